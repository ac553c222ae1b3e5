// Bytes for the local screen's ANSI driver (ANSI art, a caller's echo): any
// bytes, written once whole and once in chunks whose sizes the first input
// byte seeds. A sequence split across writes must draw as the whole one
// does, so both screens must end equal, cell for cell.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include <holtrane/portable/ansi_console.h>
#include <holtrane/portable/screen.h>

namespace {

bool SameScreen(const holtrane::Screen& a, const holtrane::Screen& b) {
  for (int row = 1; row <= holtrane::kScreenRows; ++row) {
    for (int col = 1; col <= holtrane::kScreenCols; ++col) {
      if (!(a.At(row, col) == b.At(row, col))) return false;
    }
  }
  return a.CursorRow() == b.CursorRow() && a.CursorCol() == b.CursorCol() &&
         a.Attribute() == b.Attribute() && a.Beeps() == b.Beeps();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  holtrane::Screen whole_screen;
  holtrane::AnsiConsole whole(whole_screen);
  whole.Write(bytes);

  holtrane::Screen chunked_screen;
  holtrane::AnsiConsole chunked(chunked_screen);
  std::uint32_t seed = data[0];
  for (std::size_t pos = 0; pos < bytes.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = (seed >> 16) % 9;  // 0 to 8: empty writes too
    chunked.Write(bytes.substr(pos, length));
    pos += length;
  }

  if (!SameScreen(whole_screen, chunked_screen)) {
    std::cerr << "written in chunks, the screen differs from the whole write\n";
    std::abort();
  }
  return 0;
}

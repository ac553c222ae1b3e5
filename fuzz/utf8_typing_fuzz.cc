// What a UTF-8 caller types: any bytes, in records of a length byte (0 to
// 7) and that many bytes. The reader must give the same code page 437
// bytes whether the bytes come whole or in the records' pieces; pass every
// byte below 128 as it is and in its place; give no more bytes than came;
// and what it gives, sent to a UTF-8 terminal and typed back, must read
// again as it was.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <holtrane/portable/cp437.h>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << what << "\n";
  std::abort();
}

std::string Ascii(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  holtrane::Utf8ToCp437 pieced;
  std::string joined, pieced_out;
  for (std::size_t pos = 0; pos < size;) {
    const std::size_t length = std::min<std::size_t>(data[pos] % 8, size - pos - 1);
    const std::string_view piece = all.substr(pos + 1, length);
    joined += piece;
    pieced.Decode(piece, pieced_out);
    pos += 1 + length;
  }
  holtrane::Utf8ToCp437 whole;
  std::string out;
  whole.Decode(joined, out);
  if (out != pieced_out) Fail("the result depends on how the bytes were split");
  if (out.size() > joined.size()) Fail("more bytes than came");
  if (Ascii(out) != Ascii(joined)) Fail("a byte below 128 lost, added or moved");

  holtrane::Utf8ToCp437 again;
  std::string typed_back;
  again.Decode(holtrane::Cp437TextToUtf8(out), typed_back);
  if (typed_back != out) Fail("what was read does not read again as it was");
  return 0;
}

// A text file the door reads (the configuration file, a mail-box index
// file) holding any bytes, read to its end by LineInput and InputField
// mixed as the first input byte says (bit n: read n is a field), the rest
// being the file. Each read must consume something, so that a loop reading
// until Eof ends; neither kind of read may return a line end or the Ctrl-Z
// that ends the text; reading past the end fails with 62. Lof is the
// file's length, Ctrl-Z and what follows it included.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include <holtrane/core/dos_files.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"

namespace {

constexpr const char* kPath = "16.NUM";

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << what << "\n";
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned script = data[0];
  const std::string contents(reinterpret_cast<const char*>(data) + 1, size - 1);
  holtrane::testing::FakeFileSystem disk;
  disk.Put(kPath, contents);
  holtrane::DosFiles files(disk);
  const int file = files.FreeFile();
  files.Open(file, kPath, holtrane::DosFiles::Mode::kInput);

  const auto text_end = contents.find('\x1a');
  const std::size_t text_size = text_end == std::string::npos ? contents.size() : text_end;
  if (files.Lof(file) != static_cast<std::int64_t>(contents.size())) {
    Fail("Lof is not the file's size");
  }

  std::size_t reads = 0;
  while (!files.Eof(file)) {
    if (++reads > text_size) Fail("a read consumed nothing");
    const bool field = (script >> (reads % 8) & 1) != 0;
    const std::string got = field ? files.InputField(file) : files.LineInput(file);
    if (got.find_first_of("\r\n\x1a") != std::string::npos) {
      Fail(std::string(field ? "InputField" : "LineInput") + " returned a line end or Ctrl-Z");
    }
  }
  for (const bool field : {false, true}) {
    try {
      field ? files.InputField(file) : files.LineInput(file);
      Fail("a read past the end succeeded");
    } catch (const holtrane::RunTimeError& error) {
      if (error.number != holtrane::kInputPastEnd) Fail("past the end: not error 62");
    }
  }
  files.Close(file);
  return 0;
}

// DOOR.SYS as the BBS hands it over: any bytes. A file the reader cannot
// take ends the program (ProgramEnd); one it takes must survive the trip
// through the writer and back: reading what was written and writing it again
// gives the same file, so the BBS gets back what the door read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "drop_files/door_sys.h"
#include "fakes.h"

namespace {

constexpr const char* kPath = "C:\\BBS\\DOOR.SYS";

// Reads `contents` as DOOR.SYS and returns what the writer writes from it;
// false when the reader ended the program.
bool ReadAndWriteBack(const std::string& contents, std::string& written) {
  holtrane::testing::FakeDoor fake;
  fake.door.state.DropPath = kPath;
  fake.files.Put(kPath, contents);
  try {
    holtrane::ReadDoorSys(fake.door);
  } catch (const holtrane::ProgramEnd&) {
    return false;
  }
  holtrane::WriteDoorSys(fake.door);
  written = fake.files.Contents(kPath);
  return true;
}

// Line 17, the last-call date, is rewritten from mm/dd/yy to mm-dd-yy by
// character positions; a date of another shape changes on every pass, as
// it does for the BBS's own door, so it is left out of the comparison.
std::string WithoutLine17(const std::string& file) {
  std::size_t start = 0;
  for (int line = 1; line < 17; ++line) start = file.find("\r\n", start) + 2;
  const std::size_t end = file.find("\r\n", start);
  return file.substr(0, start) + file.substr(end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string first;
  if (!ReadAndWriteBack(input, first)) return 0;
  std::string second;
  if (!ReadAndWriteBack(first, second)) {
    std::cerr << "the reader refused what the writer wrote:\n" << first;
    std::abort();
  }
  if (WithoutLine17(first) != WithoutLine17(second)) {
    std::cerr << "written back:\n" << first << "read and written again:\n" << second;
    std::abort();
  }
  return 0;
}

// DOOR.SYS as the BBS hands it over, read and written back twice.

#include <cstddef>
#include <cstdint>
#include <string>

#include <holtrane/drop_files/door_sys.h>

#include "text_drop_file_round_trip.h"

namespace {

// Line 17, the last-call date, is rewritten from mm/dd/yy to mm-dd-yy by
// character positions; a date of another shape changes on every pass, as
// it does for the BBS's own door, so it is left out of the comparison.
std::string WithoutLine17(const std::string& file) {
  std::size_t start = 0;
  for (int line = 1; line < 17; ++line) start = file.find("\r\n", start) + 2;
  const std::size_t end = file.find("\r\n", start);
  return file.substr(0, start) + file.substr(end);
}

void KeepLastCallDate(holtrane::fuzzing::ReadBack& second,
                      const holtrane::fuzzing::ReadBack& first) {
  second.state.LastCallDate = first.state.LastCallDate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  holtrane::fuzzing::CheckRoundTrip(
      "C:\\BBS\\DOOR.SYS", holtrane::ReadDoorSys, holtrane::WriteDoorSys,
      std::string(reinterpret_cast<const char*>(data), size), {KeepLastCallDate, WithoutLine17});
  return 0;
}

// DORINFO1.DEF as the BBS hands it over, read and written back twice.

#include <cstddef>
#include <cstdint>
#include <string>

#include <holtrane/drop_files/dorinfo.h>

#include "text_drop_file_round_trip.h"

namespace {

// Line 1, the BBS's name, goes back trimmed; line 4 goes back as COM0 for
// a local call, whatever port text the BBS wrote beside a LOCAL speed.
void KeepRewrittenLines(holtrane::fuzzing::ReadBack& second,
                        const holtrane::fuzzing::ReadBack& first) {
  second.kept.DropBbsName = first.kept.DropBbsName;
  if (first.state.LocalMode) second.state.ComPortText = first.state.ComPortText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  holtrane::fuzzing::CheckRoundTrip(
      "C:\\BBS\\DORINFO1.DEF", holtrane::ReadDorinfo, holtrane::WriteDorinfo,
      std::string(reinterpret_cast<const char*>(data), size), {KeepRewrittenLines, nullptr});
  return 0;
}

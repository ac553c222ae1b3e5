// CALLINFO.BBS as the BBS hands it over, read and written back twice.

#include <cstddef>
#include <cstdint>
#include <string>

#include <holtrane/drop_files/callinfo.h>

#include "text_drop_file_round_trip.h"

namespace {

// Line 33 names an error-correcting connection only when a line follows
// it; a file that ends there goes back with 36 lines, and the same line 33
// then counts.
void KeepErrorCorrected(holtrane::fuzzing::ReadBack& second,
                        const holtrane::fuzzing::ReadBack& first) {
  if (first.kept.Callinfo.Line34.empty()) second.state.ErrorCorrected = first.state.ErrorCorrected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  holtrane::fuzzing::CheckRoundTrip(
      "C:\\BBS\\CALLINFO.BBS", holtrane::ReadCallinfo, holtrane::WriteCallinfo,
      std::string(reinterpret_cast<const char*>(data), size), {KeepErrorCorrected, nullptr});
  return 0;
}

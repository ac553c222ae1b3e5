// CHAIN.TXT as the BBS hands it over, read and written back twice.

#include <cstddef>
#include <cstdint>
#include <string>

#include <holtrane/drop_files/chain_txt.h>

#include "text_drop_file_round_trip.h"

namespace {

// Line 21 goes back as the port's number (" 1" for "1"). A file of 21
// lines takes the log-on minute from the clock and goes back with 30, its
// line 24 (the log-on second) 0, from which the next read takes minute 0.
void KeepRewrittenFields(holtrane::fuzzing::ReadBack& second,
                         const holtrane::fuzzing::ReadBack& first) {
  second.state.ComPortText = first.state.ComPortText;
  if (first.state.LogonSeconds == 0) second.state.LogonMinute = first.state.LogonMinute;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  holtrane::fuzzing::CheckRoundTrip(
      "C:\\BBS\\CHAIN.TXT", holtrane::ReadChainTxt, holtrane::WriteChainTxt,
      std::string(reinterpret_cast<const char*>(data), size), {KeepRewrittenFields, nullptr});
  return 0;
}

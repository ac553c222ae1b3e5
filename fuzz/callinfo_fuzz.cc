// CALLINFO.BBS as the BBS hands it over, read and written back twice.

#include <cstddef>
#include <cstdint>
#include <string>

#include "drop_files/callinfo.h"
#include "text_drop_file_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  holtrane::fuzzing::CheckRoundTrip("C:\\BBS\\CALLINFO.BBS", holtrane::ReadCallinfo,
                                    holtrane::WriteCallinfo,
                                    std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

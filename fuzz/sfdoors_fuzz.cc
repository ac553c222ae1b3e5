// SFDOORS.DAT as the BBS hands it over, read and written back twice.

#include <cstddef>
#include <cstdint>
#include <string>

#include <holtrane/drop_files/sfdoors.h>

#include "text_drop_file_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  holtrane::fuzzing::CheckRoundTrip("C:\\BBS\\SFDOORS.DAT", holtrane::ReadSfdoors,
                                    holtrane::WriteSfdoors,
                                    std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

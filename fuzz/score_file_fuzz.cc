// A top-ten score file holding any bytes, entered into by an update: it
// either goes to the error trap or leaves a score file that reads back as
// written. The first update sorts the list (its newcomer may then find the
// tenth place lower); after the second, the same update again changes
// nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include <holtrane/bulletins/top_ten.h>

#include "fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  holtrane::testing::FakeDoor fake;
  holtrane::DoorState& s = StateOf(fake.door);
  s.DoorTitle = "Fuzz";
  s.ScoreFileBase = "TOPTEN";
  s.CallerName = "MARY";
  fake.files.Put("TOPTEN.BUL", std::string(reinterpret_cast<const char*>(data), size));
  try {
    holtrane::UpdateTopTenLatest(fake.door, 50);
  } catch (const holtrane::ProgramEnd&) {
    return 0;
  }
  try {
    holtrane::UpdateTopTenLatest(fake.door, 50);
  } catch (const holtrane::ProgramEnd&) {
    std::cerr << "the score file written does not read back\n";
    std::abort();
  }
  const std::string written = fake.files.Contents("TOPTEN.BUL");
  // A first line naming the score file itself has a bulletin written over it.
  if (written.rfind(s.BulletinName + "\r\n", 0) != 0) return 0;
  try {
    holtrane::UpdateTopTenLatest(fake.door, 50);
  } catch (const holtrane::ProgramEnd&) {
    std::cerr << "the score file written does not read back\n";
    std::abort();
  }
  if (fake.files.Contents("TOPTEN.BUL") != written) {
    std::cerr << "the same update again changed the score file\n";
    std::abort();
  }
  return 0;
}

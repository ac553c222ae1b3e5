// DOOR32.SYS as the BBS hands it over: any bytes. The reader ends the
// program or fills the door state; the write-back leaves the file byte for
// byte as the BBS wrote it, which reads again to the same values; the
// caller's line is named, as the handle, only for comm type 1 or 2, a
// telnet line only for 2.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include <holtrane/drop_files/door32_sys.h>
#include <holtrane/drop_files/drop_file.h>

#include "fakes.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << what << "\n";
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr const char* kPath = "/bbs/node1/DOOR32.SYS";
  const std::string contents(reinterpret_cast<const char*>(data), size);
  holtrane::testing::FakeDoor fake;
  auto& s = StateOf(fake.door);
  s.DropPath = kPath;
  fake.files.Put(kPath, contents);
  try {
    holtrane::ReadDoor32Sys(fake.door);
  } catch (const holtrane::ProgramEnd&) {
    return 0;
  }
  const holtrane::Door32SysLines& kept = KeptOf(fake.door).Door32Sys;
  const int type = kept.CommType;
  const bool remote = type == 1 || type == 2;
  if (fake.line.drop_file_handle != (remote ? kept.CommHandle : -1) ||
      fake.line.telnet != (type == 2)) {
    Fail("the line named does not follow comm type " + std::to_string(type));
  }
  const holtrane::DoorState first = s;
  const holtrane::DropFileKept first_kept = KeptOf(fake.door);
  holtrane::WriteBackDrop(fake.door);
  if (fake.files.Contents(kPath) != contents) Fail("the write-back changed DOOR32.SYS");
  // Read again, the file gives the same values.
  holtrane::testing::FakeDoor again;
  StateOf(again.door).DropPath = kPath;
  again.files.Put(kPath, fake.files.Contents(kPath));
  holtrane::ReadDoor32Sys(again.door);
  if (!(StateOf(again.door) == first) || !(KeptOf(again.door) == first_kept))
    Fail("DOOR32.SYS read again gives other values");
  return 0;
}

// PCBOARD.SYS and USERS.SYS as the BBS hands them over: any bytes, beside a
// sound PCBOARD.DAT and users file. A record the readers cannot take ends
// the program (ProgramEnd); one they take is written back with every byte
// the writer does not own as it was, the file's length unchanged, reads
// again to the same values, and writing it again gives the same file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

#include <holtrane/drop_files/pcboard_sys.h>

#include "text_drop_file_round_trip.h"

namespace {

constexpr const char* kPcboardSys = "C:\\PCB\\PCBOARD.SYS";
constexpr const char* kUsersSys = "C:\\PCB\\USERS.SYS";

// The bytes each writer sets.
std::set<std::size_t> Written(std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
  std::set<std::size_t> offsets;
  for (const auto& [offset, width] : ranges) {
    for (std::size_t i = 0; i < width; ++i) offsets.insert(offset + i);
  }
  return offsets;
}
const std::set<std::size_t> kPcboardWritten =
    Written({{0, 9}, {11, 2}, {54, 2}, {63, 2}, {109, 2}});
const std::set<std::size_t> kUsersSysWritten =
    Written({{39, 1}, {141, 1}, {145, 2}, {149, 9}, {220, 2}, {226, 11}});

struct Files {
  std::string pcboard_sys;
  std::string users_sys;
  holtrane::DoorState state;  // what the readers read
  holtrane::DropFileKept kept;
};

// Reads the files (a USERS.SYS run when there is one) and writes them back;
// false when the reader ended the program.
bool ReadAndWriteBack(const Files& in, Files& out) {
  holtrane::testing::FakeDoor fake;
  const bool users_sys = !in.users_sys.empty();
  StateOf(fake.door).DropPath = users_sys ? kUsersSys : kPcboardSys;
  fake.files.Put(kPcboardSys, in.pcboard_sys);
  if (users_sys) fake.files.Put(kUsersSys, in.users_sys);
  std::string dat;
  for (int n = 1; n <= 90; ++n) dat += n == 29 ? "C:\\PCB\\USERS\r\n" : "\r\n";
  fake.files.Put("C:\\PCB\\PCBOARD.DAT", dat);
  fake.files.Put("C:\\PCB\\USERS", std::string(400 * 3, '\0'));
  try {
    users_sys ? holtrane::ReadUsersSys(fake.door) : holtrane::ReadPcboardSys(fake.door);
  } catch (const holtrane::ProgramEnd&) {
    return false;
  }
  holtrane::fuzzing::AsIfNoTimePassed(StateOf(fake.door));
  out.state = StateOf(fake.door);
  out.kept = KeptOf(fake.door);
  users_sys ? holtrane::WriteUsersSys(fake.door) : holtrane::WritePcboardSys(fake.door);
  out.pcboard_sys = fake.files.Contents(kPcboardSys);
  if (users_sys) out.users_sys = fake.files.Contents(kUsersSys);
  return true;
}

void ExpectKept(const std::string& before, const std::string& after, std::size_t record,
                const std::set<std::size_t>& written) {
  bool kept = before.size() == after.size();
  for (std::size_t i = 0; kept && i < before.size(); ++i) {
    kept = before[i] == after[i] || (i < record && written.count(i) == 1);
  }
  if (!kept) {
    std::cerr << "a byte the writer does not own changed, or the length did\n";
    std::abort();
  }
}

void CheckRoundTrip(const Files& input) {
  Files first;
  if (!ReadAndWriteBack(input, first)) return;
  ExpectKept(input.pcboard_sys, first.pcboard_sys, 128, kPcboardWritten);
  ExpectKept(input.users_sys, first.users_sys, 258, kUsersSysWritten);
  Files second;
  if (!ReadAndWriteBack(first, second)) {
    std::cerr << "the reader refused what the writer wrote\n";
    std::abort();
  }
  if (first.pcboard_sys != second.pcboard_sys || first.users_sys != second.users_sys) {
    std::cerr << "written back differently the second time\n";
    std::abort();
  }
  // The record images are the files as read, which the writer changed.
  second.kept.PcboardRecord = first.kept.PcboardRecord;
  second.kept.UsersSysRecord = first.kept.UsersSysRecord;
  if (!(second.state == first.state) || !(second.kept == first.kept)) {
    std::cerr << "what was written reads as other values\n";
    std::abort();
  }
}

}  // namespace

// The input is PCBOARD.SYS alone, and its first 144 bytes as PCBOARD.SYS
// with the rest as USERS.SYS.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip({input, "", {}, {}});
  if (input.size() > 144) CheckRoundTrip({input.substr(0, 144), input.substr(144), {}, {}});
  return 0;
}

#pragma once

// Drop files as a BBS writes them, one builder per format, for the unit
// tests (on the fake file system) and the end-to-end tests (on disk) alike.
// Line numbers count from 1, as the formats' own descriptions do.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// Lines to put in place of others: line number, its text.
using LineChanges = std::vector<std::pair<int, std::string>>;

// `lines` with each change made; a change past the last line is ignored.
std::vector<std::string> Changed(std::vector<std::string> lines, const LineChanges& changes);

// "L1", "L2", ... up to `count`: lines that each show where they went.
std::vector<std::string> NumberedLines(int count);

// DOOR.SYS, 52 lines, every one "0" but those of a remote call: COM1: at
// 38400 (lines 1, 2), MARY TESTER (10), 60 minutes (19), graphics GR (20),
// user 16 (26), logged on at 15:00 (44); then `changes`.
std::vector<std::string> DoorSysLines(const LineChanges& changes = {});

inline constexpr std::string_view kCallerName = "MARY TESTER";
inline constexpr std::string_view kCallerCity = "Springfield, OR";

// DOOR.SYS, 52 lines, every one filled in, for a remote call on COM1 of
// user `user_number` with `minutes_left`, as the door writes them back
// (numbers plain, the last-call date with hyphens).
std::vector<std::string> RemoteDoorSys(int user_number, int minutes_left);

// DOOR32.SYS, 11 lines: connection `type` (0 local, 1 serial, 2 telnet)
// on handle 5 at 115200, user 3 Ann (alias ann), level 10, 20 minutes,
// `emulation`, node 4.
std::vector<std::string> Door32SysLines(const char* type, const char* emulation);

// CHAIN.TXT, the first 21 lines: a remote call at 2400 on port 1.
std::vector<std::string> ChainTxtLines();

// DORINFO*.DEF, 12 lines: Ann Le Blanc of Eugene, OR on COM2 at 9600, level
// 20, 35 minutes.
std::vector<std::string> DorinfoLines();

// CALLINFO.BBS, the 36 lines of the sample in tests/fixtures.
std::vector<std::string> CallinfoLines();

// SFDOORS.DAT, the 32 lines of the sample in tests/fixtures.
std::vector<std::string> SfdoorsLines();

// PCBOARD.SYS and USERS.SYS are records: little-endian numbers and texts
// padded to their width, each at its offset.
std::string Le16(long long value);
std::string Le32(long long value);
std::string Byte(int value);
std::string Padded(const std::string& text, std::size_t width, char pad = ' ');
struct Field {
  std::size_t offset;
  std::string bytes;
};
// `length` bytes of a pattern no field holds, so that a byte the door
// should not touch shows when it changes; then each field at its offset.
std::string Record(std::size_t length, const std::vector<Field>& fields);
// `record` with `fields` written over it.
std::string With(std::string record, const std::vector<Field>& fields);

// PCBOARD.SYS: a remote call on COM2 at 9600 for user 2, with its 16-byte
// extension; then `changes` to the 128-byte record.
std::string PcboardSys(const std::vector<Field>& changes = {});

}  // namespace kit

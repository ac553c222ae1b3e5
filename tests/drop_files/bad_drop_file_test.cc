// Bad drop files, in one table for every format: a file that is not there,
// ends too soon or holds a number too large for its field ends the door
// through the error handler, with the reader's location in the log; a file
// of a few lines ends it with the reader's own message. Neither writes
// anything back.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <holtrane/drop_files/callinfo.h>
#include <holtrane/drop_files/chain_txt.h>
#include <holtrane/drop_files/door32_sys.h>
#include <holtrane/drop_files/door_sys.h>
#include <holtrane/drop_files/dorinfo.h>
#include <holtrane/drop_files/sfdoors.h>
#include <holtrane/portable/screen.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/lines.h"
#include "kit/text_drop_file.h"

namespace holtrane {
namespace {

using kit::Changed;
using kit::JoinLines;

// The first `count` of `lines`, then `more`.
std::vector<std::string> First(std::vector<std::string> lines, std::size_t count,
                               const std::vector<std::string>& more = {}) {
  lines.resize(count);
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

struct BadFile {
  std::string what;
  std::optional<std::string> contents;  // none: no file at all
  int number;
};

struct Format {
  std::string name;
  kit::DropFileRoutine read;
  std::string dir;
  std::string path;
  int location;
  bool goes_local;  // the handler turns the door local after this reader
  std::vector<BadFile> bad;
};

std::vector<Format> Formats() {
  const auto door32 = kit::Door32SysLines("2", "1");
  const auto chain = kit::ChainTxtLines();
  const auto dorinfo = kit::DorinfoLines();
  const auto callinfo = kit::CallinfoLines();
  const auto sfdoors = kit::SfdoorsLines();
  return {
      {"DOOR.SYS",
       ReadDoorSys,
       "C:\\BBS",
       "C:\\BBS\\DOOR.SYS",
       30,
       true,
       {{"40 lines", JoinLines(Changed(kit::NumberedLines(40), {{1, "COM1:"}})), 62},
        {"no file", std::nullopt, 53}}},
      {"DOOR32.SYS",
       ReadDoor32Sys,
       "/home/bbs/node2",
       "/home/bbs/node2/DOOR32.SYS",
       140,
       false,
       {{"empty", std::string(), 62}, {"10 lines", JoinLines(First(door32, 10)), 62}}},
      {"CHAIN.TXT",
       ReadChainTxt,
       "C:\\WWIV",
       "C:\\WWIV\\CHAIN.TXT",
       130,
       false,
       {{"20 lines", JoinLines(First(chain, 20)), 62},
        {"line 22 and only 3 more", JoinLines(First(chain, 21, {"1", "1", "1", "1"})), 62},
        {"no file", std::nullopt, 53},
        {"seconds past 32 bits", JoinLines(Changed(chain, {{16, "2147483648"}})), 6},
        {"user number past 32 bits", JoinLines(Changed(chain, {{1, "99999999999"}})), 6},
        // A real of 400 digits is past a double: never written back as "inf".
        {"real past a double",
         JoinLines(
             First(chain, 21, {"1", "1", "1", "1", "1", "1", std::string(400, '9'), "1", "1"})),
         6}}},
      {"DORINFO*.DEF",
       ReadDorinfo,
       "C:\\BBS",
       "C:\\BBS\\DORINFO3.DEF",
       40,
       true,
       {{"11 lines", JoinLines(First(dorinfo, 11)), 62},
        {"no file", std::nullopt, 53},
        {"level", JoinLines(Changed(dorinfo, {{11, "2147483648"}})), 6},
        {"minutes", JoinLines(Changed(dorinfo, {{12, "-99999999999"}})), 6}}},
      {"CALLINFO.BBS",
       ReadCallinfo,
       "C:\\WC",
       "C:\\WC\\CALLINFO.BBS",
       20,
       true,
       {{"29 lines", JoinLines(First(callinfo, 29)), 62},
        {"no file", std::nullopt, 53},
        {"level past 32 bits", JoinLines(Changed(First(callinfo, 30), {{4, "2147483648"}})), 6},
        {"node past 32 bits", JoinLines(Changed(First(callinfo, 36), {{35, "-2147483649"}})), 6}}},
      {"SFDOORS.DAT",
       ReadSfdoors,
       "D:\\SF",
       "D:\\SF\\SFDOORS.DAT",
       120,
       false,
       {{"31 lines", JoinLines(First(sfdoors, 31)), 62},
        {"no file", std::nullopt, 53},
        {"line 16 past 32 bits", JoinLines(Changed(sfdoors, {{16, "2147483648"}})), 6}}},
  };
}

TEST(BadDropFile, IsLoggedAtTheReadersLocationAndNothingIsWrittenBack) {
  for (const Format& format : Formats()) {
    for (const BadFile& bad : format.bad) {
      SCOPED_TRACE(format.name + ": " + bad.what);
      testing::FakeDoor one;
      StateOf(one.door).DropPath = format.path;
      one.files.MakeDir(format.dir);
      if (bad.contents) one.files.Put(format.path, *bad.contents);
      EXPECT_THROW(format.read(one.door), ProgramEnd);
      EXPECT_EQ(one.files.Contents("HOLTRANE.ERR"), kit::ErrorLogged(bad.number, format.location));
      if (format.goes_local) {
        EXPECT_TRUE(StateOf(one.door).LocalMode);
      }
      EXPECT_TRUE(one.files.replaced.empty());
    }
  }
}

// A file of a few lines ends with the reader's message on the local screen
// for three seconds, before anything is written.
TEST(BadDropFile, AFileOfAFewLinesEndsWithTheReadersMessage) {
  const struct {
    std::string path;
    kit::DropFileRoutine read;
    std::string contents;
    std::optional<int> attr;  // the message's colours, where they are red
  } cases[] = {
      {"C:\\BBS\\DOOR.SYS", ReadDoorSys, "COM1:\r\n2400", std::nullopt},
      {"C:\\BBS\\DORINFO3.DEF", ReadDorinfo, "X\r\nY\r\nCOM1", MakeAttr(12, 0)},
      {"C:\\WC\\CALLINFO.BBS", ReadCallinfo, "MARY\r\n3\r\nX", MakeAttr(12, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testing::FakeDoor fake;
    StateOf(fake.door).DropPath = c.path;
    fake.files.Put(c.path, c.contents);
    fake.screen.Locate(2, 1);
    EXPECT_THROW(c.read(fake.door), ProgramEnd);
    const std::string message = "Error reading " + c.path;
    EXPECT_EQ(fake.Row(2, 1, static_cast<int>(message.size())), message);
    if (c.attr) {
      EXPECT_EQ(fake.screen.ReadAttr(2, 1), *c.attr);
    }
    EXPECT_DOUBLE_EQ(fake.waiter.waited, 3);
    EXPECT_TRUE(fake.files.replaced.empty());
    EXPECT_TRUE(fake.files.appended.empty());
  }
}

}  // namespace
}  // namespace holtrane

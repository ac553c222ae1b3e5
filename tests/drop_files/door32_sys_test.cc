/*
 * Checks the DOOR32.SYS reader line by line against a table, and that the write-back leaves the
 * file alone. Each row is put at the drop path of a new fake door and read; then the door's state,
 * the values kept from the file and the settings of the fake line are compared. The second test
 * reads a file, changes the state and calls the general write-back, which must touch neither the
 * files nor the screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/drop_files/door32_sys.h>
#include <holtrane/drop_files/drop_file.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/text_drop_file.h"

namespace holtrane {
namespace {

using kit::JoinLines;
using testing::FakeDoor;

constexpr const char* kPath = "/home/bbs/node2/DOOR32.SYS";

// The rows are filled by position, so a new field needs a value in every row and in the same
// place.
struct Door32Case {
  const char* what;
  std::string file;
  int comm_type, comm_handle;
  const char* connect_speed;
  int com_port;
  const char* bbs_name;
  int user_number;
  const char* caller_name;
  const char* first_name;
  const char* alias;
  int security, minutes;
  bool color_on;
  int node;
};

TEST(Door32Sys, LinesToFields) {
  const std::vector<Door32Case> cases = {
      {"telnet fixture", kit::Fixture("door32_telnet.sys"), 2, 7, "38400", 1, "Harbour BBS 1.12",
       16, "Mary Tester", "Mary", "mtester", 30, 45, true, 2},
      {"local fixture, LF and no last line end", kit::Fixture("door32_local.sys"), 0, 0, "LOCAL", 0,
       "Synthetic BBS v3", 5, "John Q Local", "John", "JQ", 255, 1440, false, 1},
      {"serial", JoinLines(kit::Door32SysLines("1", "1")), 1, 5, "115200", 1, "BBS", 3, "Ann",
       "Ann", "ann", 10, 20, true, 4},
      {"blanks around",
       JoinLines({" 2 ", " 12", "  9600 ", " BBS ", " 40000 ", "  Ann Lee  ", " ann ", " 10", "20 ",
                  " 0", " 4 "}),
       2, 12, "9600", 1, "BBS", 40000, "Ann Lee", "Ann", "ann", 10, 20, false, 4},
      {"ASCII", JoinLines(kit::Door32SysLines("2", "0")), 2, 5, "115200", 1, "BBS", 3, "Ann", "Ann",
       "ann", 10, 20, false, 4},
      {"Avatar", JoinLines(kit::Door32SysLines("2", "2")), 2, 5, "115200", 1, "BBS", 3, "Ann",
       "Ann", "ann", 10, 20, true, 4},
      {"RIP", JoinLines(kit::Door32SysLines("2", "3")), 2, 5, "115200", 1, "BBS", 3, "Ann", "Ann",
       "ann", 10, 20, true, 4},
      {"max graphics, LF", JoinLines(kit::Door32SysLines("2", "4"), "\n"), 2, 5, "115200", 1, "BBS",
       3, "Ann", "Ann", "ann", 10, 20, true, 4},
      {"a twelfth line", JoinLines(kit::Door32SysLines("2", "1")) + "extra\r\n", 2, 5, "115200", 1,
       "BBS", 3, "Ann", "Ann", "ann", 10, 20, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDoor fake;
    auto& s = StateOf(fake.door);
    // Set before the read, because the reader gets its path from the state.
    s.DropPath = kPath;
    fake.files.Put(kPath, c.file);
    ReadDoor32Sys(fake.door);
    EXPECT_EQ(s.ReadFormat, DropFormat::kDoor32Sys);
    EXPECT_EQ(KeptOf(fake.door).Door32Sys.CommType, c.comm_type);
    EXPECT_EQ(KeptOf(fake.door).Door32Sys.CommHandle, c.comm_handle);
    EXPECT_EQ(s.ConnectSpeed, c.connect_speed);
    EXPECT_EQ(s.ComPort, c.com_port);
    EXPECT_EQ(KeptOf(fake.door).DropBbsName, c.bbs_name);
    EXPECT_EQ(s.UserNumber.Number, c.user_number);
    EXPECT_EQ(s.CallerName, c.caller_name);
    EXPECT_EQ(s.FirstName, c.first_name);
    EXPECT_EQ(s.AliasName, c.alias);
    EXPECT_EQ(s.SecurityLevel, c.security);
    EXPECT_EQ(s.MinutesAllowed, c.minutes);
    EXPECT_EQ(s.ColorOn, c.color_on);
    EXPECT_EQ(s.NodeNumber, c.node);
    EXPECT_EQ(fake.line.drop_file_handle, c.comm_type == 0 ? -1 : c.comm_handle);
    // Types 1 and 2 both pass a handle, so this flag is what tells a socket from a serial port.
    EXPECT_EQ(fake.line.telnet, c.comm_type == 2);
    // The rest as a BBS sets it for a call of its own, the log-on from the
    // clock (16:01:02).
    EXPECT_TRUE(s.LocalDisplay);
    EXPECT_EQ(s.LogonTime, "16:01");
    EXPECT_EQ(s.LogonMinute, 16 * 60 + 1);
    EXPECT_EQ(s.TimesOn, 1);
    // The file has no date of the last call, so the same fixed date is expected in every row.
    EXPECT_EQ(s.LastCallDate, "01-01-80");
  }
}

// The BBS does not read it back: the write-back leaves it, without a word.
TEST(Door32Sys, WriteBackLeavesTheFileAsItIs) {
  FakeDoor fake;
  auto& s = StateOf(fake.door);
  s.DropPath = kPath;
  const std::string file = kit::Fixture("door32_telnet.sys");
  fake.files.Put(kPath, file);
  ReadDoor32Sys(fake.door);
  // The fixture gave 45 minutes, so a write-back that did store the time would change the
  // contents.
  s.MinutesLeft = 3;
  WriteBackDrop(fake.door);
  EXPECT_EQ(fake.files.Contents(kPath), file);
  // Equal contents alone would not show a file replaced by the same text; the list of replaced
  // files does.
  EXPECT_TRUE(fake.files.replaced.empty());
  // No beep, and the first 20 cells of the top row still blank: leaving the file is not reported
  // as an error.
  EXPECT_EQ(fake.screen.Beeps(), 0);
  EXPECT_EQ(fake.Row(1, 1, 20), std::string(20, ' '));
}

}  // namespace
}  // namespace holtrane

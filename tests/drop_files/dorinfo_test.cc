/*
 * Runs ReadDorinfo and WriteDorinfo over DORINFOx.DEF files held in a fake file system: text goes
 * in under the drop path, the fields are checked, a few are changed, and the rewritten lines are
 * compared. The path is input too, since the node number comes from the file name. Several lines
 * are kept whole next to the fields taken from them, so that they can go back as read. The tests
 * set MinutesLeft, and LocalMode where the call is local, between the read and the write.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/drop_files/dorinfo.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/text_drop_file.h"

namespace holtrane {
namespace {

using kit::JoinLines;
using kit::SplitLines;
using testing::FakeDoor;

// The 3 before the extension is what the tests below expect as the node number.
constexpr const char* kPath = "C:\\BBS\\DORINFO3.DEF";

struct DorinfoTest : kit::TextDropFileTest {
  DorinfoTest() : TextDropFileTest(kPath, ReadDorinfo, WriteDorinfo) {}
};

TEST_F(DorinfoTest, ALocalCallFromTheFixtureRoundTrips) {
  const std::string original = kit::Fixture("dorinfo1.def");
  // Replaces the path given to the base fixture before the read, since the name must end in 1 for
  // the node number to be 1.
  StateOf(fake.door).DropPath = "C:\\BBS\\DORINFO1.DEF";
  fake.files.Put(s.DropPath, original);
  ReadDorinfo(fake.door);
  s.LocalMode = true;
  EXPECT_EQ(s.ReadFormat, DropFormat::kDorinfo);
  EXPECT_EQ(KeptOf(fake.door).DropBbsName, "TEST BBS");
  EXPECT_EQ(s.ComPortText, "COM0");
  // COM0 gives port 1 here, not 0 as in DOOR.SYS; it is the connect speed LOCAL that tells a local
  // call.
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.ConnectSpeed, "LOCAL");
  // The whole line is kept, because LOCAL has taken the place of the speed and the line could not
  // be rebuilt from it.
  EXPECT_EQ(KeptOf(fake.door).SpeedLine, "0 BAUD,N,8,1");
  EXPECT_EQ(s.CallerName, "TEST USER");
  EXPECT_EQ(s.FirstName, "TEST");
  EXPECT_EQ(s.LastName, "USER");
  EXPECT_EQ(s.CallerCity, "UNKNOWN LOCATION");
  EXPECT_TRUE(s.ColorOn);
  EXPECT_EQ(s.SecurityLevel, 10);
  EXPECT_EQ(s.MinutesAllowed, 60);
  EXPECT_EQ(s.NodeNumber, 1);

  s.MinutesLeft = 60;
  WriteDorinfo(fake.door);
  std::vector<std::string> expected = SplitLines(original, "\n");
  ASSERT_EQ(expected.size(), 12u);
  expected[10] = " 10";
  expected[11] = " 60";
  EXPECT_EQ(fake.files.Contents(s.DropPath), JoinLines(expected));
}

TEST_F(DorinfoTest, LinesToFieldsAndBack) {
  std::vector<std::string> file = kit::DorinfoLines();
  file.push_back("  13th line kept ");
  Read(JoinLines(file));
  // The name keeps its blanks when read and loses them only when written, as the expected first
  // line below shows.
  EXPECT_EQ(KeptOf(fake.door).DropBbsName, "  THE OAK BBS ");
  EXPECT_EQ(KeptOf(fake.door).Dorinfo.SysopGiven, "JOE");
  EXPECT_EQ(KeptOf(fake.door).Dorinfo.SysopSurname, "SYSOP");
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.ConnectSpeed, "9600");
  EXPECT_EQ(s.PortSpeed, "9600");
  EXPECT_FALSE(s.LocalMode);
  EXPECT_EQ(KeptOf(fake.door).Dorinfo.Line6, " 0");
  EXPECT_EQ(s.CallerName, "Ann Le Blanc");
  EXPECT_EQ(s.FirstName, "Ann");
  // Only the first name is split off; the blank inside the last name stays.
  EXPECT_EQ(s.LastName, "Le Blanc");
  EXPECT_EQ(s.CallerCity, "Eugene, OR");
  EXPECT_EQ(s.GraphicsText, "1");
  EXPECT_TRUE(s.ColorOn);
  EXPECT_EQ(s.SecurityLevel, 20);
  EXPECT_EQ(s.MinutesAllowed, 35);
  EXPECT_EQ(KeptOf(fake.door).Dorinfo.Line13, "  13th line kept ");
  EXPECT_EQ(s.NodeNumber, 3);
  // The rest from the clock (16:01:02) and fixed values.
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_EQ(s.LogonTime, "16:01");
  EXPECT_EQ(s.LogonMinute, 16 * 60 + 1);
  EXPECT_EQ(s.TimesOn, 1);
  EXPECT_EQ(s.LastCallDate, "01-01-80");

  // The sysop took the level below zero; 12 minutes are left.
  s.SecurityLevel = -3;
  s.MinutesLeft = 12;
  // The lines read now serve as the expected ones. Three change; the others, with the blanks
  // around the 13th, must come back untouched. The -3 has no blank in front because its sign takes
  // that place.
  file[0] = "THE OAK BBS";
  file[10] = "-3";
  file[11] = " 12";
  EXPECT_EQ(WrittenBack(), file);
}

TEST_F(DorinfoTest, PortAndSpeedLines) {
  struct Case {
    std::string port_line;
    std::string speed_line;
    int port;
    std::string speed;
    std::string written_port_line;
  };
  // Ports 1 to 4 are taken from the text, and the other entries fall back to port 1. The speed is
  // what stands before the first blank, except that COM0 makes it LOCAL. The port line goes back
  // as text, so COM7 is not rewritten as COM1.
  const std::vector<Case> cases = {
      {"COM0", "38400 BAUD,N,8,1", 1, "LOCAL", "COM0"},
      {"COM2", "9600 BAUD,N,8,1", 2, "9600", "COM2"},
      {"COM4", "19200 BAUD-R,N,8,1", 4, "19200", "COM4"},
      {"COM7", "2400 BAUD,N,8,1", 1, "2400", "COM7"},
      {"com1", "2400 BAUD,N,8,1", 1, "2400", "com1"},
      // Without a blank the speed stays empty: a remote call.
      {"COM3", "14400", 3, "", "COM3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port_line + " / " + c.speed_line);
    FakeDoor one;
    StateOf(one.door).DropPath = kPath;
    std::vector<std::string> file = kit::DorinfoLines();
    file[3] = c.port_line;
    file[4] = c.speed_line;
    one.files.Put(kPath, JoinLines(file));
    ReadDorinfo(one.door);
    auto& t = StateOf(one.door);
    // Done by the test before the write; an empty speed therefore counts as a remote call.
    t.LocalMode = t.ConnectSpeed == "LOCAL";
    EXPECT_EQ(t.ComPort, c.port);
    EXPECT_EQ(t.ConnectSpeed, c.speed);
    WriteDorinfo(one.door);
    const auto lines = SplitLines(one.files.Contents(kPath));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[3], c.written_port_line);
    EXPECT_EQ(lines[4], c.speed_line);
  }
}

// The line is not taken as a number: "0 " and an empty line would both be 0, yet both leave colour
// on. Blanks in front of the zero do no harm.
TEST_F(DorinfoTest, GraphicsLine) {
  for (const auto& [line, color] : std::vector<std::pair<std::string, bool>>{
           {"0", false}, {"  0", false}, {"0 ", true}, {"1", true}, {"2", true}, {"", true}}) {
    FakeDoor one;
    StateOf(one.door).DropPath = kPath;
    std::vector<std::string> file = kit::DorinfoLines();
    file[9] = line;
    one.files.Put(kPath, JoinLines(file));
    ReadDorinfo(one.door);
    EXPECT_EQ(StateOf(one.door).ColorOn, color) << "'" << line << "'";
  }
}

// A digit from 1 to 9 before the extension is the node. With no digit, a 0, a letter or no
// extension, the node is 1.
TEST_F(DorinfoTest, NodeNumberFromTheName) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"C:\\BBS\\DORINFO3.DEF", 3},   {"C:\\BBS\\DORINFO.DEF", 1}, {"DORINFO0.DEF", 1},
      {"/bbs/node9/DORINFO9.DEF", 9}, {"C:\\DORINFOA.DEF", 1},     {"DORINFO", 1},
  };
  for (const auto& [path, node] : cases) {
    FakeDoor one;
    StateOf(one.door).DropPath = path;
    one.files.Put(path, JoinLines(kit::DorinfoLines()));
    ReadDorinfo(one.door);
    EXPECT_EQ(StateOf(one.door).NodeNumber, node) << path;
  }
}

TEST_F(DorinfoTest, LineEnds) {
  struct Case {
    std::string name;
    std::string file;
    std::string line13;
  };
  // JoinLines ends the last line too, so that one character has to come off to get a file without
  // a final end.
  std::string no_final_end = JoinLines(kit::DorinfoLines(), "\n");
  no_final_end.pop_back();
  std::vector<std::string> thirteen = kit::DorinfoLines();
  thirteen.push_back("X");
  std::string thirteen_no_end = JoinLines(thirteen, "\n");
  thirteen_no_end.pop_back();
  // An empty 13th line counts as none: it is read as an empty text and the rewrite has 12 lines,
  // not 13.
  const std::vector<Case> cases = {
      {"LF", JoinLines(kit::DorinfoLines(), "\n"), ""},
      {"LF, no final end", no_final_end, ""},
      {"13 lines LF, no final end", thirteen_no_end, "X"},
      {"an empty 13th line", JoinLines(kit::DorinfoLines()) + "\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor one;
    StateOf(one.door).DropPath = kPath;
    one.files.Put(kPath, c.file);
    ReadDorinfo(one.door);
    auto& t = StateOf(one.door);
    EXPECT_EQ(t.CallerName, "Ann Le Blanc");
    EXPECT_EQ(t.MinutesAllowed, 35);
    EXPECT_EQ(KeptOf(one.door).Dorinfo.Line13, c.line13);
    t.MinutesLeft = 35;
    WriteDorinfo(one.door);
    EXPECT_EQ(SplitLines(one.files.Contents(kPath)).size(), c.line13.empty() ? 12u : 13u);
  }
}

}  // namespace
}  // namespace holtrane

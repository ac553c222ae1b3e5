/*
 * Puts CALLINFO.BBS texts into a fake door's files, reads them into the door's state and checks
 * both the fields and the file that is written back. Callinfo() builds a text from the fixture's
 * lines, Read() stores and reads it, and WrittenBack() writes over the same path and splits the
 * result. A write takes the state as the read left it, so Read() comes first and a test changes
 * minutes or level between the two. The tables start a new FakeDoor for each case, so nothing
 * carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/drop_files/callinfo.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/text_drop_file.h"

namespace holtrane {
namespace {

using kit::JoinLines;
using kit::SplitLines;
using testing::FakeDoor;

constexpr const char* kPath = "C:\\WC\\CALLINFO.BBS";

// The first `count` lines of the fixture with `changes` made, CR LF.
std::string Callinfo(std::size_t count, const std::vector<std::pair<int, std::string>>& changes) {
  // A change is given by its line number in the file, counted from 1, and must not lie past
  // `count`: the lines are cut first and the index is not checked. So {33, "V.32"} needs at least
  // 33 lines and lands at index 32.
  std::vector<std::string> lines = kit::CallinfoLines();
  lines.resize(count);
  for (const auto& [n, text] : changes) lines[static_cast<std::size_t>(n - 1)] = text;
  return JoinLines(lines);
}

// Reads `contents` as start-up does (the local mode from the speed).
DoorState& Read(FakeDoor& fake, const std::string& contents) {
  // The path and the file must both be in place before the reader runs, as it is handed only the
  // door.
  StateOf(fake.door).DropPath = kPath;
  fake.files.Put(kPath, contents);
  ReadCallinfo(fake.door);
  // Set here from the speed, so a check of LocalMode after Read() tests the speed the reader
  // chose, not a flag of the reader's own.
  StateOf(fake.door).LocalMode = StateOf(fake.door).ConnectSpeed == "LOCAL";
  return StateOf(fake.door);
}

std::vector<std::string> WrittenBack(FakeDoor& fake) {
  // Replaces the text that was read: a test that needs the original afterwards must keep its own
  // copy, as the fixture test does.
  WriteCallinfo(fake.door);
  return SplitLines(fake.files.Contents(kPath));
}

TEST(Callinfo, TheFixtureReadsFieldByFieldAndIsWrittenBack) {
  FakeDoor fake;
  const std::string original = kit::Fixture("callinfo.bbs");
  DoorState& s = Read(fake, original);
  EXPECT_EQ(s.ReadFormat, DropFormat::kCallinfo);
  EXPECT_EQ(s.CallerName, "MARY TESTER");
  EXPECT_EQ(s.FirstName, "MARY");
  EXPECT_EQ(s.ConnectSpeed, "9600");
  EXPECT_FALSE(s.LocalMode);
  EXPECT_EQ(s.CallerCity, "Springfield, OR");
  EXPECT_EQ(s.SecurityLevel, 30);
  EXPECT_EQ(s.MinutesAllowed, 60);
  EXPECT_EQ(s.GraphicsText, "COLOR");
  EXPECT_TRUE(s.ColorOn);
  EXPECT_EQ(s.Password, "SECRET");
  EXPECT_EQ(s.UserNumber.Number, 16);
  EXPECT_EQ(s.MinutesUsed, 5);
  EXPECT_EQ(s.LogonTime, "14:07");
  // 14:07 as minutes of the day: 14 * 60 + 7 = 847.
  EXPECT_EQ(s.LogonMinute, 847);
  EXPECT_EQ(KeptOf(fake.door).ConferenceList, "1,2,3");
  EXPECT_EQ(KeptOf(fake.door).FilesToday, 2);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).DownloadLimitK, 2048);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).DownloadTodayK, 12.5);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).Callinfo.Line16, 1.5);
  EXPECT_EQ(s.HomePhone, "541-555-0100");
  EXPECT_EQ(s.LastCallDate, "03-15-93");
  EXPECT_EQ(s.ExpertMode, "N");
  EXPECT_EQ(s.Protocol, "Z");
  EXPECT_EQ(KeptOf(fake.door).LastScanDate, "12/20/26");
  EXPECT_EQ(s.TimesOn, 12);
  EXPECT_EQ(s.PageLength, 24);
  EXPECT_EQ(s.Uploads, 3);
  EXPECT_EQ(s.Downloads, 7);
  EXPECT_EQ(s.ComPortText, "COM1");
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.BirthDate, "01/01/70");
  EXPECT_EQ(s.PortSpeed, "38400");
  EXPECT_TRUE(s.ErrorCorrected);
  EXPECT_EQ(s.NodeNumber, 3);
  EXPECT_TRUE(s.LocalDisplay);

  s.MinutesLeft = 44;
  s.MinutesUsed = 21;
  s.SecurityLevel = 29;
  // The fixture ends its lines in LF, while the file written back has CR LF, which the last check
  // of this test compares byte for byte.
  std::vector<std::string> expected = SplitLines(original, "\n");
  ASSERT_EQ(expected.size(), 36u);
  expected[3] = "29";
  expected[4] = "44";
  expected[8] = "21";
  EXPECT_EQ(WrittenBack(fake), expected);
  EXPECT_EQ(fake.files.Contents(kPath), JoinLines(expected));
}

TEST(Callinfo, SpeedCodesAndPorts) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, std::string>> changes;
    std::string speed;
    int port;
    std::string written_speed;
  };
  const std::vector<Case> cases = {
      {"code 0", {{2, "0"}}, "2400", 1, "0"},
      {"code 4", {{2, "4"}}, "19200", 1, "4"},
      {"code 5 is local", {{2, "5"}}, "LOCAL", 1, "5"},
      // No code of the table: kept as the speed and written as read.
      {"another code", {{2, "7"}}, "7", 1, "7"},
      {"COM5 is local", {{29, "COM5"}}, "LOCAL", 0, "5"},
      {"COM2 with a colon", {{29, "COM2:"}}, "9600", 2, "3"},
      {"a bare port number", {{29, "4"}}, "9600", 4, "3"},
      {"port 0 is local", {{29, "0"}}, "LOCAL", 0, "5"},
      {"line 28 local", {{28, " local "}}, "LOCAL", 1, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor fake;
    const DoorState& s = Read(fake, Callinfo(36, c.changes));
    EXPECT_EQ(s.ConnectSpeed, c.speed);
    EXPECT_EQ(s.ComPort, c.port);
    const auto lines = WrittenBack(fake);
    // ASSERT rather than EXPECT, since the lines below are indexed and a shorter file would be
    // read past its end.
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[1], c.written_speed);
    EXPECT_EQ(lines[28], c.changes.back().first == 29 ? c.changes.back().second : "COM1");
  }
}

TEST(Callinfo, TheLinesAfter30AndLineEnds) {
  struct Case {
    std::string name;
    std::string contents;
    bool corrected;
    int node;
    std::string port_speed;
  };
  std::string lf_no_end = JoinLines(kit::CallinfoLines(), "\n");
  lf_no_end.pop_back();
  std::string thirty_no_end = Callinfo(30, {});
  thirty_no_end.resize(thirty_no_end.size() - 2);
  const std::vector<Case> cases = {
      {"36 lines, LF, no final end", lf_no_end, true, 3, "38400"},
      {"30 lines", Callinfo(30, {}), false, 1, ""},
      {"30 lines, no final end", thirty_no_end, false, 1, ""},
      {"31 lines", Callinfo(31, {}), false, 1, "38400"},
      // MNP on line 33 counts only when a line follows it.
      {"33 lines", Callinfo(33, {}), false, 1, "38400"},
      {"34 lines", Callinfo(34, {}), true, 1, "38400"},
      {"34 lines without MNP", Callinfo(34, {{33, "V.32"}}), false, 1, "38400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor fake;
    DoorState& s = Read(fake, c.contents);
    EXPECT_EQ(s.CallerName, "MARY TESTER");
    EXPECT_EQ(s.BirthDate, "01/01/70");
    EXPECT_EQ(s.ErrorCorrected, c.corrected);
    EXPECT_EQ(s.NodeNumber, c.node);
    EXPECT_EQ(s.PortSpeed, c.port_speed);
    s.MinutesLeft = 60;
    s.MinutesUsed = 5;
    const auto lines = WrittenBack(fake);
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[34], std::to_string(c.node));
  }
  // A 30-line file gets lines 31 to 34 and 36 empty, 35 "1".
  FakeDoor fake;
  Read(fake, Callinfo(30, {}));
  StateOf(fake.door).MinutesLeft = 60;
  StateOf(fake.door).MinutesUsed = 5;
  std::vector<std::string> expected = kit::CallinfoLines();
  expected.resize(30);
  for (const char* line : {"", "", "", "", "1", ""}) expected.push_back(line);
  EXPECT_EQ(WrittenBack(fake), expected);
}

// The first name by the rule of the other formats; the log-on time and the
// date taken from the start of their lines whatever follows.
TEST(Callinfo, FirstNameLogonTimeAndDate) {
  struct Case {
    std::string name;
    std::string first;
    std::string line11;
    std::string line18;
    std::string logon_time;
    int logon_minute;
    std::string date;
  };
  const std::vector<Case> cases = {
      {" Cher ", "Cher", "9:05", "1/2/93", "9:05", 545, "1-2-93"},
      {"Ann Marie Smith", "Ann", " 9:05 later", "12/31/1999 10:00", "9:05", 545, "12-31-19"},
      {"", "", "", "", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor fake;
    const DoorState& s = Read(fake, Callinfo(30, {{1, c.name}, {11, c.line11}, {18, c.line18}}));
    // The full name keeps its blanks, as in " Cher "; only the first name is trimmed.
    EXPECT_EQ(s.CallerName, c.name);
    EXPECT_EQ(s.FirstName, c.first);
    EXPECT_EQ(s.LogonTime, c.logon_time);
    EXPECT_EQ(s.LogonMinute, c.logon_minute);
    EXPECT_EQ(s.LastCallDate, c.date);
    // The line is kept whole beside the shortened date, so the text cut from it is not lost.
    EXPECT_EQ(KeptOf(fake.door).Callinfo.Line18, c.line18);
  }
}

}  // namespace
}  // namespace holtrane

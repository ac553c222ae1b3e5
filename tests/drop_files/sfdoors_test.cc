/*
 * Checks that SFDOORS.DAT is read into the door's state line by line and written back with CR LF
 * ends. The first test follows a fixture through a read, two changes and a write; the second lays
 * single odd lines over a known file and compares both the state and the text written. Unchanged
 * lines must survive as they were, so the whole file is compared each time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/drop_files/sfdoors.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/text_drop_file.h"

namespace holtrane {
namespace {

using kit::JoinLines;
using kit::SplitLines;
using testing::FakeDoor;

constexpr const char* kPath = "D:\\SF\\SFDOORS.DAT";

// Passes the path, reader and writer to the shared base, which also supplies the fake door and its
// state s used below.
struct SfdoorsTest : kit::TextDropFileTest {
  SfdoorsTest() : TextDropFileTest(kPath, ReadSfdoors, WriteSfdoors) {}
};

TEST_F(SfdoorsTest, TheFixtureReadsFieldByFieldAndIsWrittenBack) {
  const std::string original = kit::Fixture("sfdoors.dat");
  fake.files.Put(kPath, original);
  ReadSfdoors(fake.door);
  EXPECT_EQ(s.ReadFormat, DropFormat::kSfdoors);
  EXPECT_EQ(s.UserNumber.Number, 16);
  EXPECT_EQ(s.CallerName, "MARY TESTER");
  EXPECT_EQ(s.Password, "SECRET");
  EXPECT_EQ(s.FirstName, "MARY");
  EXPECT_EQ(s.ConnectSpeed, "38400");
  EXPECT_EQ(s.ComPortText, "1");
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.MinutesAllowed, 60);
  EXPECT_EQ(KeptOf(fake.door).Sfdoors.Line8, 1);
  EXPECT_EQ(KeptOf(fake.door).Sfdoors.Line9, "C:\\SF\\");
  EXPECT_TRUE(s.AnsiOn);
  EXPECT_TRUE(s.ColorOn);
  EXPECT_EQ(s.SecurityLevel, 30);
  EXPECT_EQ(s.Uploads, 3);
  EXPECT_EQ(s.Downloads, 7);
  EXPECT_EQ(s.TimeLimit, 90);
  EXPECT_EQ(s.LogonSeconds, 34200);
  // 34200 seconds after midnight are 9 hours and 30 minutes.
  EXPECT_EQ(s.LogonTime, "9:30");
  EXPECT_TRUE(s.ErrorCorrected);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(KeptOf(fake.door).Sfdoors.Line25, 5);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).DownloadTodayK, 120.5);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).UploadTotalK, 300);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).DownloadTotalK, 4096);
  EXPECT_EQ(s.HomePhone, "541-555-0100");
  EXPECT_EQ(s.CallerCity, "Springfield, OR");
  // From the clock (12-21-1990 16:01:02), whatever the file holds.
  EXPECT_EQ(s.LastCallDate, "12-21-90");
  // 961, from the clock, although LogonTime above is still the file's 9:30.
  EXPECT_EQ(s.LogonMinute, 16 * 60 + 1);
  EXPECT_EQ(s.TimesOn, 1);
  EXPECT_TRUE(s.LocalDisplay);

  s.MinutesLeft = 48;
  s.SecurityLevel = 31;
  WriteSfdoors(fake.door);
  // Split at LF but joined again with the default CR LF: the writer's line ends do not depend on
  // those it read.
  std::vector<std::string> expected = SplitLines(original, "\n");
  ASSERT_EQ(expected.size(), 32u);
  expected[6] = "48";
  expected[10] = "31";
  EXPECT_EQ(fake.files.Contents(kPath), JoinLines(expected));
}

TEST_F(SfdoorsTest, EdgeLinesAndLineEnds) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, std::string>> lines;
    bool lf_without_final_end;
    std::string speed;
    bool ansi;
    bool corrected;
    std::string logon_time;
    std::vector<std::pair<int, std::string>> written;
  };
  const std::vector<Case> cases = {
      {"speed 0 is local", {{5, "0"}}, false, "LOCAL", true, true, "9:30", {{5, "0"}}},
      {"speed kept as read", {{5, " 9600 "}}, true, " 9600 ", true, true, "9:30", {{5, " 9600 "}}},
      {"true in lower case", {{10, " true "}}, true, "38400", true, true, "9:30", {{10, " true "}}},
      {"no ANSI", {{10, "FALSE"}}, false, "38400", false, true, "9:30", {{10, "FALSE"}}},
      {"line 21 true", {{21, "true"}}, false, "38400", true, true, "9:30", {{21, "TRUE"}}},
      {"line 21 other", {{21, " TRUE"}}, true, "38400", true, false, "9:30", {{21, "FALSE"}}},
      {"log-on without leading zeros", {{15, "3900"}}, false, "38400", true, true, "1:5", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor one;
    auto& t = StateOf(one.door);
    t.DropPath = kPath;
    std::vector<std::string> file = kit::SfdoorsLines();
    for (const auto& [n, text] : c.lines) file[static_cast<std::size_t>(n - 1)] = text;
    std::string contents = JoinLines(file, c.lf_without_final_end ? "\n" : "\r\n");
    // Takes off the final LF, so the last line has no end and must still be read.
    if (c.lf_without_final_end) contents.pop_back();
    one.files.Put(kPath, contents);
    ReadSfdoors(one.door);
    EXPECT_EQ(t.ConnectSpeed, c.speed);
    EXPECT_EQ(t.AnsiOn, c.ansi);
    EXPECT_EQ(t.ColorOn, c.ansi);
    EXPECT_EQ(t.ErrorCorrected, c.corrected);
    EXPECT_EQ(t.LogonTime, c.logon_time);
    EXPECT_EQ(t.CallerCity, "Springfield, OR");

    t.MinutesLeft = 60;
    WriteSfdoors(one.door);
    // Laid over the lines already changed for the read, so a case lists what it expects in the
    // output and may leave the list empty.
    for (const auto& [n, text] : c.written) file[static_cast<std::size_t>(n - 1)] = text;
    EXPECT_EQ(one.files.Contents(kPath), JoinLines(file));
  }
}

}  // namespace
}  // namespace holtrane

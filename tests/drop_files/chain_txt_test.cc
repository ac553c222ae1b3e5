/*
 * Checks that CHAIN.TXT is read into the door's state and written back with the call's new
 * numbers, for the full file of 30 lines and for the short one of 21. The fixture class hands the
 * path, the reader and the writer to a shared base, whose Read() and WrittenBack() serve the first
 * and last tests. The table in between makes a door of its own for each case and calls the reader
 * and writer directly. The file counts time in seconds and the state in minutes, so much of the
 * checking is of that conversion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/drop_files/chain_txt.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/text_drop_file.h"

namespace holtrane {
namespace {

using kit::JoinLines;
using kit::SplitLines;
using testing::FakeDoor;

constexpr const char* kPath = "C:\\WWIV\\CHAIN.TXT";

// Only the path and the two routines are particular to this format; the door and the helpers the
// tests use come from the base.
struct ChainTxtTest : kit::TextDropFileTest {
  ChainTxtTest() : TextDropFileTest(kPath, ReadChainTxt, WriteChainTxt) {}
};

TEST_F(ChainTxtTest, TheFixtureReadsFieldByFieldAndIsWrittenBack) {
  const std::string original = kit::Fixture("chain.txt");
  Read(original);
  EXPECT_EQ(s.ReadFormat, DropFormat::kChainTxt);
  EXPECT_EQ(s.UserNumber.Number, 7);
  EXPECT_EQ(s.AliasName, "ZIPPY");
  EXPECT_EQ(s.CallerName, "Jane Doe");
  EXPECT_EQ(s.FirstName, "Jane");
  EXPECT_EQ(KeptOf(fake.door).ChainTxt.Line7, "      0.00");
  EXPECT_EQ(s.LastCallDate, "12/20/26");
  EXPECT_EQ(s.PageLength, 24);
  EXPECT_EQ(s.SecurityLevel, 50);
  EXPECT_TRUE(s.ColorOn);
  EXPECT_EQ(s.MinutesAllowed, 59);  // 3599 seconds
  EXPECT_EQ(s.ConnectSpeed, "2400");
  EXPECT_FALSE(s.LocalMode);
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(KeptOf(fake.door).DropBbsName, "The Oak BBS");
  EXPECT_EQ(s.LogonSeconds, 57600);
  EXPECT_EQ(s.LogonMinute, 960);
  EXPECT_EQ(s.MinutesUsed, 10);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).UploadTotalK, 1234.5);
  EXPECT_EQ(s.Uploads, 3);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).DownloadTotalK, 512);
  EXPECT_EQ(s.Downloads, 9);
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_EQ(s.NodeNumber, 1);

  // 600 minutes left (more than 16 bits of seconds), 12 used, the level
  // raised by the sysop.
  s.MinutesLeft = 600;
  s.MinutesUsed = 12;
  s.SecurityLevel = 51;
  std::vector<std::string> expected = SplitLines(original, "\n");
  ASSERT_EQ(expected.size(), 30u);
  // The lines listed are those the writer makes anew from numbers, with a blank in front where the
  // number is not negative. A line not listed must come back exactly as the fixture has it.
  for (const auto& [line, text] : std::vector<std::pair<int, std::string>>{{1, " 7"},
                                                                           {10, " 24"},
                                                                           {11, " 51"},
                                                                           {12, " 0"},
                                                                           {13, " 0"},
                                                                           {16, " 36000"},
                                                                           {21, " 1"},
                                                                           {24, " 57600"},
                                                                           {25, " 720"},
                                                                           {26, " 1234.5"},
                                                                           {27, " 3"},
                                                                           {28, " 512"},
                                                                           {29, " 9"}}) {
    expected[static_cast<std::size_t>(line - 1)] = text;
  }
  EXPECT_EQ(WrittenBack(), expected);
  EXPECT_EQ(fake.files.Contents(kPath), JoinLines(expected));
}

TEST_F(ChainTxtTest, ShortFileLineEndsAndEdgeLines) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, std::string>> lines;  // changed lines of ChainTxt21
    std::string end;
    bool final_end;
    std::string speed;
    int port;
    int allowed;
    std::string first_name;
  };
  const std::vector<Case> cases = {
      {"CR LF", {}, "\r\n", true, "2400", 1, 59, "Jane"},
      {"LF, no final end", {}, "\n", false, "2400", 1, 59, "Jane"},
      {"KB is local whatever line 15 says",
       {{20, "64KB"}, {15, "1"}},
       "\r\n",
       true,
       "LOCAL",
       1,
       59,
       "Jane"},
      {"speed trimmed, port 2", {{20, " 14400 "}, {21, "2"}}, "\n", true, "14400", 2, 59, "Jane"},
      {"a name without a blank is the first name",
       {{3, "  Sysop "}},
       "\r\n",
       true,
       "2400",
       1,
       59,
       "Sysop"},
      {"seconds as a real", {{16, "   3600.00"}}, "\n", false, "2400", 1, 60, "Jane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor one;
    auto& t = StateOf(one.door);
    t.DropPath = kPath;
    std::vector<std::string> file = kit::ChainTxtLines();
    for (const auto& [n, text] : c.lines) file[static_cast<std::size_t>(n - 1)] = text;
    std::string contents = JoinLines(file, c.end);
    // Takes off one line end of whichever kind the case uses, two characters for CR LF and one for
    // LF.
    if (!c.final_end) contents.resize(contents.size() - c.end.size());
    one.files.Put(kPath, contents);
    ReadChainTxt(one.door);
    t.LocalMode = t.ConnectSpeed == "LOCAL";
    EXPECT_EQ(t.ConnectSpeed, c.speed);
    EXPECT_EQ(t.ComPort, c.port);
    EXPECT_EQ(t.MinutesAllowed, c.allowed);
    EXPECT_EQ(t.FirstName, c.first_name);
    // Without the 9 extra lines: nothing of theirs, the log-on minute now.
    EXPECT_EQ(t.LogonSeconds, 0);
    EXPECT_EQ(t.MinutesUsed, 0);
    // The log-on minute is the fake clock's 16:01, though LogonSeconds stays 0 because the file
    // gave none.
    EXPECT_EQ(t.LogonMinute, 16 * 60 + 1);

    t.MinutesLeft = 45;
    WriteChainTxt(one.door);
    const auto lines = SplitLines(one.files.Contents(kPath));
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[14], t.LocalMode ? "0" : "1");
    EXPECT_EQ(lines[15], " 2700");
    // The state holds the trimmed "14400" or "LOCAL", but the line goes back as " 14400 " or
    // "64KB".
    EXPECT_EQ(lines[19], file[19]);  // the speed line as the BBS wrote it
    EXPECT_EQ(lines[20], " " + std::to_string(c.port));
    EXPECT_EQ(lines[23] + lines[24] + lines[25], " 0 0 0");
    EXPECT_EQ(lines[29], "");
  }
}

TEST_F(ChainTxtTest, NegativeNumbersAndColour) {
  std::vector<std::string> file = kit::ChainTxtLines();
  file[13] = "0";
  Read(JoinLines(file));
  EXPECT_FALSE(s.ColorOn);
  s.SecurityLevel = -2;
  s.MinutesUsed = -1;
  const auto lines = WrittenBack();
  EXPECT_EQ(lines[10], "-2");
  EXPECT_EQ(lines[13], "0");
  EXPECT_EQ(lines[24], "-60");
}

}  // namespace
}  // namespace holtrane

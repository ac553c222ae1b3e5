/*
 * Checks the top ten list from end to end: a score file of ten entries, the plain and colour
 * bulletins made from it, and their display to a caller. An update reads the score file under a
 * lock, places the caller's score, and writes the list and both bulletins. Most tests run on a
 * fake door whose files, clock, screen and line are in memory, and compare whole files byte for
 * byte. The last one uses real files and two processes to show that the lock keeps concurrent
 * updates apart.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <holtrane/bulletins/top_ten.h>
#include <holtrane/linux/file_system_posix.h>

#include "fakes.h"
#include "kit/files.h"
#include "kit/lines.h"

namespace holtrane {
namespace {

using kit::JoinLines;
using testing::FakeDoor;

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

const std::string kEsc = "\x1b";
// Red marks the first place and cyan the other nine, in the colour bulletin.
const std::string kRed = kEsc + "[1;31;40m";
const std::string kCyan = kEsc + "[1;36;40m";
const std::string kPlainRule(79, '=');
const std::string kAnsiRule = kEsc + "[1;33;40m" + std::string(79, '\xcd');
// Title and date are centred in 80 columns, rounded down: 28 characters leave (80 - 28) / 2 = 26
// blanks, and the 35 of the date line leave 22.
const std::string kTitle = "The Test Door Top Ten Scores";
// This is the fake clock's starting time, so expectations hold until a test moves the clock.
const std::string kDateLine = "Last updated on 12-21-1990 at 16:01";

class TopTenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    s.DoorTitle = "The Test Door";
    s.ScoreFileBase = "TOPTEN";
    s.CallerName = "MARY TESTER";
    s.IdleLimit = 240;
  }

  FakeDoor fake;
  // Refers into fake.door, so it must be declared after fake.
  DoorState& s = StateOf(fake.door);
};

// A door reads the list as it stands, sets it by a rule of its own and
// titles the bulletins itself; what it sets is kept as updates keep it.
TEST_F(TopTenTest, ADoorReadsAndSetsTheEntriesAndTheHeading) {
  // With no score file the list reads as ten placeholders and not as an empty list.
  const std::vector<TopTenEntry> none(10, TopTenEntry{0, "NO NAME"});
  EXPECT_EQ(TopTenEntries(fake.door), none);
  EXPECT_EQ(TopTenHeading(fake.door), kTitle);

  SetTopTenHeading(fake.door, "Top Ten Posters");
  // Two entries are given and the other eight are filled with placeholders. The escape byte in
  // BOB's name comes back as a question mark.
  const TopTenEntry posters[] = {{12, "BOB\x1b[2J"}, {7, "MARY TESTER"}};
  SetTopTenEntries(fake.door, posters);
  std::vector<TopTenEntry> expected(10, TopTenEntry{0, "NO NAME"});
  expected[0] = {12, "BOB?[2J"};
  expected[1] = {7, "MARY TESTER"};
  EXPECT_EQ(TopTenEntries(fake.door), expected);
  // The list was read twice and set once, yet one lock is recorded: reading takes none.
  EXPECT_EQ(fake.files.locked, (std::vector<std::string>{"/TOPTEN.LCK"}));
  EXPECT_EQ(TopTenHeading(fake.door), "Top Ten Posters");
  const std::string plain = fake.files.Contents("TOPTEN.BLT");
  // 32 blanks, 15 characters of heading and the line end make 49.
  EXPECT_EQ(plain.substr(0, 49), Blanks(32) + "Top Ten Posters\r\n") << plain;
  EXPECT_EQ(fake.files.Contents("TOPTENG.BLT")
                .rfind(kEsc + "[1;37;40m" + kEsc + "[32CTop Ten Posters\r\n", 0),
            0u);

  // MARY's 9 beats her 7 but not BOB's 12, so it goes in at index 1 and the old entry, pushed to
  // index 2, is erased. The heading set earlier must survive this update.
  UpdateTopTenBest(fake.door, 9);
  expected.insert(expected.begin() + 1, TopTenEntry{9, "MARY TESTER"});
  expected.erase(expected.begin() + 2);
  expected.push_back({0, "NO NAME"});
  expected.resize(10);
  EXPECT_EQ(TopTenEntries(fake.door), expected);
  EXPECT_EQ(fake.files.Contents("TOPTEN.BLT").substr(0, 49), Blanks(32) + "Top Ten Posters\r\n");

  // An empty heading brings back the one built from the door's title.
  SetTopTenHeading(fake.door, "");
  EXPECT_EQ(TopTenHeading(fake.door), kTitle);
}

TEST_F(TopTenTest, FirstUpdateCreatesTheScoreFileAndBothBulletins) {
  UpdateTopTenBest(fake.door, 95);

  // The first line names the plain bulletin, then come ten entries of score, blank, comma and
  // name. A score that is not negative has a blank where the minus sign would be.
  std::vector<std::string> score_file = {"TOPTEN.BLT", " 95 ,MARY TESTER"};
  for (int r = 2; r <= 10; ++r) score_file.push_back(" 0 ,NO NAME");
  EXPECT_EQ(fake.files.Contents("TOPTEN.BUL"), JoinLines(score_file));

  // Scores are right-aligned to end in column 66: 10 blanks, 15 characters of place and name, 31
  // blanks and a score field of 10.
  std::vector<std::string> plain = {Blanks(26) + kTitle, Blanks(22) + kDateLine, kPlainRule,
                                    Blanks(10) + " 1. MARY TESTER" + Blanks(31) + "        95"};
  for (int r = 2; r <= 9; ++r) {
    plain.push_back(Blanks(10) + " " + std::to_string(r) + ". NO NAME" + Blanks(35) + "         0");
  }
  // The two-digit place takes one blank less in front, so the dots stay in line.
  plain.push_back(Blanks(9) + " 10. NO NAME" + Blanks(35) + "         0");
  plain.push_back(kPlainRule);
  EXPECT_EQ(fake.files.Contents("TOPTEN.BLT"), JoinLines(plain));

  // The colour bulletin moves the cursor forward where the plain one has blanks. Its scores end in
  // column 70: 11 + 15 + 34 + 10 for the first entry.
  std::vector<std::string> ansi = {
      kEsc + "[1;37;40m" + kEsc + "[26C" + kTitle,
      kEsc + "[1;32;40m" + kEsc + "[22C" + kDateLine,
      kAnsiRule,
      kRed + kEsc + "[11C" + " 1. MARY TESTER" + kRed + kEsc + "[34C" + "        95",
  };
  for (int r = 2; r <= 9; ++r) {
    ansi.push_back(kCyan + kEsc + "[11C" + " " + std::to_string(r) + ". NO NAME" + kCyan + kEsc +
                   "[38C" + "         0");
  }
  ansi.push_back(kCyan + kEsc + "[10C" + " 10. NO NAME" + kCyan + kEsc + "[38C" + "         0");
  ansi.push_back(kAnsiRule);
  EXPECT_EQ(fake.files.Contents("TOPTENG.BLT"), JoinLines(ansi));

  EXPECT_EQ(s.BulletinName, "TOPTEN.BLT");
  EXPECT_EQ(fake.files.locked, std::vector<std::string>{"/TOPTEN.LCK"});
  // The lock must be released by the time the update returns.
  EXPECT_EQ(fake.files.locks_held, 0);
}

// Rounding to the nearest whole number, a name that pushes its score onto
// a line of its own, a negative score and the tenth entry's indent.
TEST_F(TopTenTest, BulletinsOfAFullList) {
  const std::string long_name = "BARTHOLOMEW MAXIMILIAN FITZGERALD-WORTHINGTON";
  // The first line names TOPSCORE.BLT, so the bulletins go there although the score file is
  // TOPTEN.BUL.
  std::vector<std::string> score_file = {"TOPSCORE.BLT", " 1000 ,ALICE", " 950.5 ,BOB",
                                         " 900 ," + long_name};
  for (int r = 4; r <= 9; ++r) score_file.push_back(" 0 ,NO NAME");
  score_file.push_back("-3 ,NEG");
  fake.files.Put("TOPTEN.BUL", JoinLines(score_file));
  // The name matches ALICE whatever its case, and the score equals the stored one. The stored
  // spelling stays, so the file must come out unchanged, with BOB's 950.5 unrounded.
  s.CallerName = "alice";
  UpdateTopTenLatest(fake.door, 1000);

  EXPECT_EQ(fake.files.Contents("TOPTEN.BUL"), JoinLines(score_file));

  // The long name has 45 letters, so 10 + 4 + 45 = 59 columns run past column 56, after which the
  // score field starts. The score therefore goes on a line of its own. BOB's 950.5 shows as 951.
  std::vector<std::string> plain = {
      Blanks(26) + kTitle,
      Blanks(22) + kDateLine,
      kPlainRule,
      Blanks(10) + " 1. ALICE" + Blanks(37) + "      1000",
      Blanks(10) + " 2. BOB" + Blanks(39) + "       951",
      Blanks(10) + " 3. " + long_name,
      Blanks(56) + "       900",
  };
  for (int r = 4; r <= 9; ++r) {
    plain.push_back(Blanks(10) + " " + std::to_string(r) + ". NO NAME" + Blanks(35) + "         0");
  }
  plain.push_back(Blanks(9) + " 10. NEG" + Blanks(39) + "        -3");
  plain.push_back(kPlainRule);
  EXPECT_EQ(fake.files.Contents("TOPSCORE.BLT"), JoinLines(plain));

  // The long name stays on one line here. It ends in column 60, right where the score field would
  // begin, but the cursor still moves one column to keep a gap, so that score ends in column 71.
  std::vector<std::string> ansi = {
      kEsc + "[1;37;40m" + kEsc + "[26C" + kTitle,
      kEsc + "[1;32;40m" + kEsc + "[22C" + kDateLine,
      kAnsiRule,
      kRed + kEsc + "[11C" + " 1. ALICE" + kRed + kEsc + "[40C" + "      1000",
      kCyan + kEsc + "[11C" + " 2. BOB" + kCyan + kEsc + "[42C" + "       951",
      kCyan + kEsc + "[11C" + " 3. " + long_name + kCyan + kEsc + "[1C" + "       900",
  };
  for (int r = 4; r <= 9; ++r) {
    ansi.push_back(kCyan + kEsc + "[11C" + " " + std::to_string(r) + ". NO NAME" + kCyan + kEsc +
                   "[38C" + "         0");
  }
  ansi.push_back(kCyan + kEsc + "[10C" + " 10. NEG" + kCyan + kEsc + "[42C" + "        -3");
  ansi.push_back(kAnsiRule);
  EXPECT_EQ(fake.files.Contents("TOPSCORG.BLT"), JoinLines(ansi));
}

// Distinct scores in falling order, so a case's result has one right position. One name is in
// lower case to test matching without regard to case.
std::vector<std::string> FullList() {
  return {" 90 ,ANN", " 80 ,BEN", " 70 ,CAL", " 60 ,dot", " 50 ,EVE",
          " 40 ,FAY", " 30 ,GUS", " 20 ,HAL", " 10 ,IVY", " 5 ,JOE"};
}

// The score file's entries after one update of a given list.
TEST_F(TopTenTest, UpdatesOfTheList) {
  // Best keeps the caller's higher score, latest takes the new one even when lower. CAL's 70 under
  // best with 85 lands between ANN's 90 and BEN's 80, while BEN's 80 under latest with 15 falls to
  // eighth. In both, a new score equal to another caller's goes below it.
  enum Routine { kBest, kLatest };
  // In the last case NEG's -20 does not beat the stored -15, so the file shows how entries were
  // read. Blanks inside a number are dropped ("9 0" is 90), reading stops at a letter ("7x" is 7),
  // the first comma ends the score, and a line without a comma becomes 0 with an empty name. The
  // entries are not sorted again: -15 stays above 7.
  struct Case {
    const char* name;
    std::string before;  // the score file; empty: none
    Routine routine;
    const char* caller;
    double score;
    // Leaves out the bulletin name, which the loop below puts in front. Callers named twice lose
    // the lower entry of their own, while another caller's duplicates are left alone.
    std::vector<std::string> after;  // entries 1 to 10
  } cases[] = {
      {"a file under 10 bytes starts anew",
       "X\r\n",
       kBest,
       "MARY",
       50,
       {" 50 ,MARY", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME",
        " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME"}},
      {"best: a lower score changes nothing", JoinLines(FullList()), kBest, "CAL", 65, FullList()},
      {"best: an equal score changes nothing", JoinLines(FullList()), kBest, "CAL", 70, FullList()},
      {"best: a higher score moves up, the name as now given",
       JoinLines(FullList()),
       kBest,
       "cal",
       85,
       {" 90 ,ANN", " 85 ,cal", " 80 ,BEN", " 60 ,dot", " 50 ,EVE", " 40 ,FAY", " 30 ,GUS",
        " 20 ,HAL", " 10 ,IVY", " 5 ,JOE"}},
      {"best: a name stored in lower case is the same caller",
       JoinLines(FullList()),
       kBest,
       "DOT",
       75,
       {" 90 ,ANN", " 80 ,BEN", " 75 ,DOT", " 70 ,CAL", " 50 ,EVE", " 40 ,FAY", " 30 ,GUS",
        " 20 ,HAL", " 10 ,IVY", " 5 ,JOE"}},
      {"best: a newcomer enters and the tenth drops off",
       JoinLines(FullList()),
       kBest,
       "MARY",
       45,
       {" 90 ,ANN", " 80 ,BEN", " 70 ,CAL", " 60 ,dot", " 50 ,EVE", " 45 ,MARY", " 40 ,FAY",
        " 30 ,GUS", " 20 ,HAL", " 10 ,IVY"}},
      {"best: a newcomer goes below an equal score",
       JoinLines(FullList()),
       kBest,
       "MARY",
       50,
       {" 90 ,ANN", " 80 ,BEN", " 70 ,CAL", " 60 ,dot", " 50 ,EVE", " 50 ,MARY", " 40 ,FAY",
        " 30 ,GUS", " 20 ,HAL", " 10 ,IVY"}},
      {"best: a newcomer equal to the tenth stays out", JoinLines(FullList()), kBest, "MARY", 5,
       FullList()},
      {"latest: a lower score moves the caller down",
       JoinLines(FullList()),
       kLatest,
       "BEN",
       15,
       {" 90 ,ANN", " 70 ,CAL", " 60 ,dot", " 50 ,EVE", " 40 ,FAY", " 30 ,GUS", " 20 ,HAL",
        " 15 ,BEN", " 10 ,IVY", " 5 ,JOE"}},
      {"latest: a higher score moves up, the stored name kept",
       JoinLines(FullList()),
       kLatest,
       "ben",
       95,
       {" 95 ,BEN", " 90 ,ANN", " 70 ,CAL", " 60 ,dot", " 50 ,EVE", " 40 ,FAY", " 30 ,GUS",
        " 20 ,HAL", " 10 ,IVY", " 5 ,JOE"}},
      {"latest: equal scores keep their order",
       JoinLines(FullList()),
       kLatest,
       "JOE",
       80,
       {" 90 ,ANN", " 80 ,BEN", " 80 ,JOE", " 70 ,CAL", " 60 ,dot", " 50 ,EVE", " 40 ,FAY",
        " 30 ,GUS", " 20 ,HAL", " 10 ,IVY"}},
      {"latest: a newcomer above the tenth replaces it",
       JoinLines(FullList()),
       kLatest,
       "MARY",
       7,
       {" 90 ,ANN", " 80 ,BEN", " 70 ,CAL", " 60 ,dot", " 50 ,EVE", " 40 ,FAY", " 30 ,GUS",
        " 20 ,HAL", " 10 ,IVY", " 7 ,MARY"}},
      {"latest: a newcomer equal to the tenth stays out", JoinLines(FullList()), kLatest, "MARY", 5,
       FullList()},
      {"latest: a caller named twice keeps one entry",
       JoinLines({" 90 ,MARY", " 80 ,mary", " 70 ,BOB", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME",
                  " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME"}),
       kLatest,
       "MARY",
       50,
       {" 70 ,BOB", " 50 ,MARY", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME",
        " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME"}},
      {"best: a caller named twice keeps the first entry, another caller's twice stays",
       JoinLines({" 90 ,MARY", " 80 ,BOB", " 80 ,MARY", " 70 ,BOB", " 0 ,NO NAME", " 0 ,NO NAME",
                  " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME"}),
       kBest,
       "MARY",
       60,
       {" 90 ,MARY", " 80 ,BOB", " 70 ,BOB", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME",
        " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME"}},
      {"entries read as written: blanks, fractions, signs, commas in names, no comma",
       JoinLines({" 9 0 ,ANN", "80.25,SMITH, JOHN", "NO COMMA", "-1.5e1 ,NEG", "  ,BLANK",
                  "7x,SEVEN", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME"}),
       kBest,
       "NEG",
       -20,
       {" 90 ,ANN", " 80.25 ,SMITH, JOHN", " 0 ,", "-15 ,NEG", " 0 ,BLANK", " 7 ,SEVEN",
        " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME", " 0 ,NO NAME"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new door for each case, so no file or heading carries over.
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    DoorState& state = StateOf(f.door);
    state.DoorTitle = "The Test Door";
    state.ScoreFileBase = "TOPTEN";
    state.CallerName = c.caller;
    if (!c.before.empty()) {
      // A file under 10 bytes holds no bulletin name.
      f.files.Put("TOPTEN.BUL", c.before.size() < 10 ? c.before : "TOPTEN.BLT\r\n" + c.before);
    }
    if (c.routine == kBest) {
      UpdateTopTenBest(f.door, c.score);
    } else {
      UpdateTopTenLatest(f.door, c.score);
    }
    std::vector<std::string> expected = {"TOPTEN.BLT"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(f.files.Contents("TOPTEN.BUL"), JoinLines(expected));
  }
}

TEST_F(TopTenTest, ACallersNameReachesTheListAndTheBulletinsWithoutItsControlBytes) {
  // A name an older door stored as it came is cleaned as well.
  std::vector<std::string> before = {"TOPTEN.BLT", " 90 ,ANN\x1b[5m"};
  for (int r = 2; r <= 10; ++r) before.push_back(" 0 ,NO NAME");
  fake.files.Put("TOPTEN.BUL", JoinLines(before));
  // The two escapes, the bell and the two backspaces each become one question mark. The length is
  // unchanged, so columns can be counted from the cleaned name.
  s.CallerName = "EVIL\x1b[2J\x1b]0;pwn\x07\b\b";
  UpdateTopTenBest(fake.door, 95);

  const std::string evil = "EVIL?[2J?]0;pwn???";
  std::vector<std::string> lines;
  ASSERT_TRUE(kit::SplitCrLf(fake.files.Contents("TOPTEN.BUL"), lines));
  EXPECT_EQ(lines[1], " 95 ," + evil);
  EXPECT_EQ(lines[2], " 90 ,ANN?[5m");
  ASSERT_TRUE(kit::SplitCrLf(fake.files.Contents("TOPTEN.BLT"), lines));
  // 10 + 4 + 18 + 24 + 10 again ends in column 66, so the cleaned name does not disturb the
  // layout.
  EXPECT_EQ(lines[3], Blanks(10) + " 1. " + evil + Blanks(24) + "        95");
  EXPECT_EQ(lines[4], Blanks(10) + " 2. ANN?[5m" + Blanks(35) + "        90");
  ASSERT_TRUE(kit::SplitCrLf(fake.files.Contents("TOPTENG.BLT"), lines));
  EXPECT_EQ(lines[3], kRed + kEsc + "[11C 1. " + evil + kRed + kEsc + "[27C        95");

  // A bulletin written by anything else is shown without them too.
  fake.files.Put("TOPTEN.BLT", JoinLines({"A TITLE", "A DATE", kPlainRule,
                                          " 1. EVIL\x1b[2J\x1b]0;pwn\x07", kPlainRule}));
  fake.line.sent.clear();
  // The key is queued before the call, since the display ends by waiting for one at its "Press <"
  // prompt.
  fake.line.Type("\r");
  ShowTopTen(fake.door, "N");
  EXPECT_NE(fake.line.sent.find(" 1. EVIL?[2J?]0;pwn?"), std::string::npos) << fake.line.sent;
  // The door sends escape sequences of its own for colour, so the checks look for the ones in the
  // name and not for any escape byte.
  EXPECT_EQ(fake.line.sent.find("EVIL\x1b"), std::string::npos);
  EXPECT_EQ(fake.line.sent.find("\x1b]"), std::string::npos);
  EXPECT_EQ(fake.line.sent.find('\x07'), std::string::npos);
}

TEST_F(TopTenTest, ABulletinThatCannotBeWrittenLeavesTheListAndTheOtherBulletinAsTheyWere) {
  // The plain bulletin's directory is missing, or the plain bulletin cannot
  // be replaced while its colour twin can.
  for (const bool directory_missing : {true, false}) {
    SCOPED_TRACE(directory_missing ? "no directory" : "plain bulletin read-only");
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    StateOf(f.door).ScoreFileBase = "TOPTEN";
    StateOf(f.door).CallerName = "MARY";
    // The bulletin's directory comes from the score file's first line, written with a backslash;
    // the fake file system is asked for it with a slash.
    std::vector<std::string> list = {directory_missing ? "GONE\\TOPTEN.BLT" : "TOPTEN.BLT"};
    for (int r = 1; r <= 10; ++r) list.push_back(" 0 ,NO NAME");
    f.files.Put("TOPTEN.BUL", JoinLines(list));
    if (!directory_missing) {
      f.files.Put("TOPTENG.BLT", "the colour bulletin before\r\n");
      f.files.Put("TOPTEN.BLT", "the bulletin before\r\n");
      // Only the plain bulletin is locked against writing. The colour one could be written, so
      // finding it unchanged shows that a failure with one leaves both alone.
      f.files.read_only.insert("/TOPTEN.BLT");
    }
    // The failure ends the door by an exception, and the score of 95 must not have reached the
    // list by then.
    EXPECT_THROW(UpdateTopTenBest(f.door, 95), ProgramEnd);
    EXPECT_EQ(f.files.Contents("TOPTEN.BUL"), JoinLines(list));
    if (directory_missing) {
      EXPECT_FALSE(f.files.Exists("GONE/TOPTENG.BLT"));
    } else {
      EXPECT_EQ(f.files.Contents("TOPTENG.BLT"), "the colour bulletin before\r\n");
      EXPECT_EQ(f.files.Contents("TOPTEN.BLT"), "the bulletin before\r\n");
    }
    // The lock has to be released on the way out through the exception too, or other nodes would
    // be kept waiting.
    EXPECT_EQ(f.files.locks_held, 0);
  }
}

TEST_F(TopTenTest, AnUpdateThatChangesNothingStillDatesTheBulletins) {
  UpdateTopTenBest(fake.door, 95);
  const std::string score_file = fake.files.Contents("TOPTEN.BUL");
  const std::string plain = fake.files.Contents("TOPTEN.BLT");
  const std::string ansi = fake.files.Contents("TOPTENG.BLT");
  fake.clock.date = "12-22-1990";
  fake.clock.SetTime(9, 5, 30);
  // 60 is below the stored 95, so the list stays as it is while both bulletins get the new time.
  UpdateTopTenBest(fake.door, 60);

  EXPECT_EQ(fake.files.Contents("TOPTEN.BUL"), score_file);
  const std::string old_date = Blanks(22) + kDateLine;
  const std::string new_date = Blanks(22) + "Last updated on 12-22-1990 at 09:05";
  std::string expected_plain = plain;
  // Replacing the date in the old text and comparing the whole shows that nothing else changed. If
  // the old date were not found, replace() would throw and fail the test.
  expected_plain.replace(expected_plain.find(old_date), old_date.size(), new_date);
  EXPECT_EQ(fake.files.Contents("TOPTEN.BLT"), expected_plain);
  std::string expected_ansi = ansi;
  const std::string old_ansi_date = "[22C" + kDateLine;
  expected_ansi.replace(expected_ansi.find(old_ansi_date), old_ansi_date.size(),
                        "[22CLast updated on 12-22-1990 at 09:05");
  EXPECT_EQ(fake.files.Contents("TOPTENG.BLT"), expected_ansi);
}

TEST_F(TopTenTest, AScoreFileThatEndsEarlyGoesToTheErrorTrap) {
  // Two entries where ten are expected. The list is not padded: the update ends in the error log,
  // before a bulletin is written.
  fake.files.Put("TOPTEN.BUL", JoinLines({"TOPTEN.BLT", " 90 ,ANN", " 80 ,BEN"}));
  EXPECT_THROW(UpdateTopTenBest(fake.door, 95), ProgramEnd);
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR").substr(0, 35),
            "Holtrane: ERROR #  62  in Line 1000");
  EXPECT_FALSE(fake.files.Exists("TOPTEN.BLT"));
  EXPECT_EQ(fake.files.locks_held, 0);
}

// A G goes in before the first dot of the last path component, so dots in directory names do not
// count. An eight-letter name gives up its last letter to stay at eight: TOPSCORE becomes
// TOPSCORG. TOPSCORES is cut the same way without an extension, but keeps its nine letters with
// one.
TEST(AnsiBulletinName, Table) {
  struct Case {
    const char* plain;
    const char* ansi;
  } cases[] = {
      {"TOPTEN.BLT", "TOPTENG.BLT"},
      {"TOPTENS.BLT", "TOPTENSG.BLT"},
      {"TOPSCORE.BLT", "TOPSCORG.BLT"},
      {"TOPSCORES.BLT", "TOPSCORESG.BLT"},
      {"TOPTEN", "TOPTENG"},
      {"TOPTENS", "TOPTENSG"},
      {"TOPSCORE", "TOPSCORG"},
      {"TOPSCORES", "TOPSCORG"},
      {"A.B.C", "AG.B.C"},
      {".BLT", "G.BLT"},
      {"C:\\BBS\\GEN\\TOPSCORE.BLT", "C:\\BBS\\GEN\\TOPSCORG.BLT"},
      {"/srv/bbs.d/node1/topten.blt", "/srv/bbs.d/node1/toptenG.blt"},
      {"/srv/bbs.d/SCORES", "/srv/bbs.d/SCORESG"},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiBulletinName(c.plain), c.ansi) << c.plain;
}

TEST_F(TopTenTest, ShowsThePlainBulletinInItsColours) {
  UpdateTopTenBest(fake.door, 95);
  // Dropping what was sent so far makes the searches below see this display alone.
  fake.line.sent.clear();
  fake.line.Type("\r");
  ShowTopTen(fake.door, "N");

  // One colour per screen row: title, date, rule, first place, nine other places and the closing
  // rule.
  const int colours[] = {15, 10, 14, 12, 11, 11, 11, 11, 11, 11, 11, 11, 11, 14};
  const std::vector<std::string> plain = {Blanks(26) + kTitle, Blanks(22) + kDateLine, kPlainRule};
  for (int row = 1; row <= 14; ++row) {
    SCOPED_TRACE(row);
    // The colour is read at the first character that is not blank, as the indent says nothing
    // about the text's colour.
    int first = 1;
    while (first < 80 && fake.screen.ReadChar(row, first) == ' ') ++first;
    EXPECT_EQ(fake.screen.ReadAttr(row, first), MakeAttr(colours[row - 1], 0));
    if (row <= 3) {
      EXPECT_EQ(fake.Row(row, 1, static_cast<int>(plain[row - 1].size())), plain[row - 1]);
    }
  }
  // Screen columns count from 1, so ten blanks put the entry at column 11 and the score field at
  // 57 to 66.
  EXPECT_EQ(fake.Row(4, 11, 25), " 1. MARY TESTER");
  EXPECT_EQ(fake.Row(4, 57, 66), "        95");
  // The plain file holds no colours; they are added on the way to the caller, ahead of the indent.
  EXPECT_NE(fake.line.sent.find("\x1b[1;31;40m" + Blanks(10) + " 1. MARY TESTER"),
            std::string::npos);
  EXPECT_NE(fake.line.sent.find("Press <"), std::string::npos);
  EXPECT_TRUE(fake.files.Exists("TOPTEN.BUL"));
}

TEST_F(TopTenTest, AskingFirstAnNShowsNothing) {
  UpdateTopTenBest(fake.door, 95);
  // One key without Enter answers the question, in either case.
  for (const char* answer : {"n", "N"}) {
    fake.line.sent.clear();
    fake.line.Type(answer);
    ShowTopTen(fake.door, "y");
    EXPECT_NE(fake.line.sent.find("\x1b[11;1f\x1b[1;33;40m" + Blanks(16) +
                                  "Would you like to see the Top Ten List? [Y/n] > "),
              std::string::npos);
    EXPECT_EQ(fake.line.sent.find("Top Ten Scores"), std::string::npos);
  }
  fake.line.sent.clear();
  // Neither key is an N, so the list is shown.
  fake.line.Type("x\r");
  ShowTopTen(fake.door, "Y");
  EXPECT_NE(fake.line.sent.find("Top Ten Scores"), std::string::npos);
}

// No list to show: a score file under 10 bytes (deleted), or none at all
// with no update in this visit (no bulletin to open).
TEST_F(TopTenTest, WithoutAListTheCallerIsTold) {
  struct Case {
    const char* name;
    const char* score_file;  // nullptr: none
  } cases[] = {{"short score file", "TOPTEN\r\n"}, {"no score file", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    StateOf(f.door).ScoreFileBase = "TOPTEN";
    // "TOPTEN" and its line end are 8 bytes, short of the 10 that a score file needs.
    if (c.score_file != nullptr) f.files.Put("TOPTEN.BUL", c.score_file);
    f.line.Type("\r");
    ShowTopTen(f.door, "N");
    const std::string sorry = "Sorry, couldn't find the Top Ten List!";
    EXPECT_NE(f.line.sent.find("\r\n\r\n\x1b[3;21f\x1b[1;31;40m" + sorry + "\a"),
              std::string::npos);
    EXPECT_EQ(f.Row(3, 21, 58), sorry);
    EXPECT_NE(f.line.sent.find("Press <"), std::string::npos);
    // The short file is gone afterwards, and a missing one is not created by looking at it.
    // Neither counts as an error, so nothing is logged.
    EXPECT_FALSE(f.files.Exists("TOPTEN.BUL"));
    EXPECT_FALSE(f.files.Exists("HOLTRANE.ERR"));
  }
}

// Two nodes' doors finishing their games at once: each enters five callers,
// and every one of the ten is on the list at the end.
TEST(TopTenProcesses, TwoDoorsUpdatingOneScoreFileLoseNoScore) {
  const kit::TempDir temp("vendle-topten");
  const std::string dir = temp.path().string();
  // The pipe is a starting gate. Children block in read() until the parent closes the last write
  // end, which releases both together.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);

  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = ::fork();
    ASSERT_GE(children[child], 0);
    // The parent goes on to fork the next child; the rest of the loop body runs in a child and
    // ends in _exit.
    if (children[child] != 0) continue;
    ::close(start[1]);
    // Nothing is ever written, so read() returns at end of file. For that each child first has to
    // close its own copy of the write end.
    char go;
    (void)!::read(start[0], &go, 1);
    int status = 0;
    try {
      FakeDoor fake;
      // The fake files live in one process's memory, so the real file system is needed for the
      // children to share a score file and its lock. The remaining devices stay fake.
      const auto files = MakePosixFileSystem();
      Platform platform{fake.line,      fake.screen, fake.console, fake.clock, *files,
                        fake.processes, fake.waiter, fake.report,  HostInfo{}};
      Door door(platform);
      StateOf(door).DoorTitle = "The Test Door";
      StateOf(door).ScoreFileBase = dir + "/TOPTEN";
      for (int i = 0; i < 5; ++i) {
        StateOf(door).CallerName =
            std::string(1, static_cast<char>('A' + child)) + std::to_string(i);
        // A's scores are 10, 20, 30, 40 and 50, B's 15, 25, 35, 45 and 55. Ten callers with
        // different scores just fill the list, so a missing name means that an update was
        // overwritten.
        UpdateTopTenBest(door, 10 + i * 10 + child * 5);
      }
    } catch (...) {
      // An exception becomes an exit status the parent can check, and does not unwind into the
      // test runner's copy in the child.
      status = 1;
    }
    ::_exit(status);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t child : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const auto files = MakePosixFileSystem();
  const std::string score_file = files->ReadAll(dir + "/TOPTEN.BUL");
  for (const char* name : {"A0", "A1", "A2", "A3", "A4", "B0", "B1", "B2", "B3", "B4"}) {
    // The comma before and the line end after make this match a whole name field.
    EXPECT_NE(score_file.find(std::string(",") + name + "\r\n"), std::string::npos)
        << name << " lost:\n"
        << score_file;
  }
  // B4 has the highest score, 55, so the bulletin must put it first whichever process finished
  // last.
  EXPECT_NE(files->ReadAll(dir + "/TOPTEN.BLT").find(" 1. B4"), std::string::npos);
}

}  // namespace
}  // namespace holtrane

// A visit read from each drop-file format on the real program, and the
// drop file it writes back for the BBS.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

// The caller's lines as the BBS's MAIL.CFG names the drop file.
void Configure(const TempBbs& bbs, const std::string& drop_name) {
  bbs.Write("MAIL.CFG", CrLfLines({drop_name, "HARNESS BBS", "third line", "fourth line", "N"}));
}

// A remote call whose greeting names `caller` from `city`:
// the caller presses a key, finds the mail box empty and goes back.
void VisitAnEmptyMailBox(const TempBbs& bbs, const std::string& caller, const std::string& city) {
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("Your " + caller)) << door.Diagnostics();
  if (!city.empty()) {
    EXPECT_TRUE(door.WaitForScreen("From " + city)) << door.ScreenText();
  }
  door.Type(" ");
  ASSERT_TRUE(door.WaitForScreen("Sorry You have No File<s> Mail")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
}

// The written file is `expected` with CR LF, except that a line of
// `clocked` (1-based) may hold any of its texts: the minutes move on while
// the visit runs.
void ExpectWrittenBack(const std::string& written, std::vector<std::string> expected,
                       const std::map<int, std::set<std::string>>& clocked) {
  std::vector<std::string> lines;
  ASSERT_TRUE(SplitCrLf(written, lines)) << written;
  ASSERT_EQ(lines.size(), expected.size()) << written;
  for (const auto& [n, texts] : clocked) {
    const std::string& line = lines[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(texts.count(line), 1u) << "line " << n << ": " << line;
    if (texts.count(line) == 1) expected[static_cast<std::size_t>(n - 1)] = line;
  }
  EXPECT_EQ(written, CrLfLines(expected));
}

TEST(DropFormats, DorinfoDef) {
  TempBbs bbs(16);
  Configure(bbs, "DORINFO1.DEF");
  std::vector<std::string> file = {"  THE OAK BBS ",         "JOE", "SYSOP", "COM1",
                                   "38400 BAUD,N,8,1",       " 0",  "MARY",  "TESTER",
                                   std::string(kCallerCity), "1",   "30",    "60"};
  bbs.Write("DORINFO1.DEF", std::string(CrLfLines(file)));
  VisitAnEmptyMailBox(bbs, std::string(kCallerName), std::string(kCallerCity));
  file[0] = "THE OAK BBS";
  file[10] = " 30";
  ExpectWrittenBack(bbs.Read("DORINFO1.DEF"), file, {{12, {" 60", " 59"}}});
}

TEST(DropFormats, ChainTxt) {
  TempBbs bbs(16);
  Configure(bbs, "CHAIN.TXT");
  // Logged on at 00:00:00, by line 24: the minutes used are those since
  // midnight.
  std::vector<std::string> file = {"16",
                                   "MARY",
                                   std::string(kCallerName),
                                   "",
                                   "33",
                                   "F",
                                   "0",
                                   "12/20/26",
                                   "80",
                                   "24",
                                   "30",
                                   "0",
                                   "0",
                                   "1",
                                   "1",
                                   "3600.00",
                                   "G\\",
                                   "D\\",
                                   "LOG",
                                   "38400",
                                   "1",
                                   "The Oak BBS",
                                   "0",
                                   "0",
                                   "120",
                                   "10.5",
                                   "3",
                                   "20",
                                   "4",
                                   "8N1"};
  bbs.Write("CHAIN.TXT", CrLfLines(file));
  const auto before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  VisitAnEmptyMailBox(bbs, std::string(kCallerName), "");
  const auto after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::set<std::string> used;
  for (auto t : {before, after}) {
    std::tm local{};
    localtime_r(&t, &local);
    used.insert(" " + std::to_string((local.tm_hour * 60 + local.tm_min) * 60));
  }
  for (const int n : {1, 10, 11, 12, 13, 21, 24, 27, 29}) {
    file[static_cast<std::size_t>(n - 1)] = " " + file[static_cast<std::size_t>(n - 1)];
  }
  file[25] = " 10.5";
  file[27] = " 20";
  ExpectWrittenBack(bbs.Read("CHAIN.TXT"), file, {{16, {" 3600", " 3540"}}, {25, used}});
}

}  // namespace
}  // namespace e2e

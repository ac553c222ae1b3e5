// The real vendle-guess on a pty, a caller on libvterm: a game found by
// halving the range the hints leave, the score on the list, and the list
// on the caller's screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The game's score for a number found in `guesses` guesses.
int Score(int guesses) { return guesses <= 10 ? 110 - 10 * guesses : 1; }

// Plays a game by halving the range the hints leave, up to the score and
// its pause; `guesses` is how many it took.
void PlayByHalving(DoorSession& door, int& guesses) {
  int low = 1;
  int high = 100;
  guesses = 0;
  std::string found;
  while (found.empty()) {
    ASSERT_LE(low, high);
    const std::string prompt = "Guess number " + std::to_string(guesses + 1) + ":";
    ASSERT_TRUE(door.WaitForScreen(prompt)) << door.Diagnostics();
    const int guess = (low + high) / 2;
    const std::string number = std::to_string(guess);
    door.Type(number + "\r");
    ++guesses;
    std::string hint;
    ASSERT_TRUE(door.WaitUntil(
        [&] {
          hint = door.Row(14);
          return hint.find(" than " + number + "!") != std::string::npos ||
                 hint.find(number + " it is") != std::string::npos;
        },
        30))
        << door.ScreenText() << door.Diagnostics();
    if (hint.find("Higher than") != std::string::npos) {
      low = guess + 1;
    } else if (hint.find("Lower than") != std::string::npos) {
      high = guess - 1;
    } else {
      found = number;
    }
  }
  ASSERT_TRUE(door.WaitForScreen("Your score:")) << door.Diagnostics();
  EXPECT_EQ(door.Row(14), "    " + found + " it is: found in " + std::to_string(guesses) +
                              (guesses == 1 ? " guess!" : " guesses!"));
  EXPECT_EQ(door.Row(16), "    Your score: " + std::to_string(Score(guesses)));
  ASSERT_TRUE(door.WaitForScreen("to Continue")) << door.Diagnostics();
}

TEST(GuessDoor, ACallerFindsTheNumberAndSeesTheTopTenList) {
  TempBbs bbs(16);
  // Line 6 names the score file in a directory of its own, DOS-style and
  // upper-cased, as a sysop might write it.
  bbs.Write("GUESS.CFG", JoinLines({"DOOR.SYS", "HARNESS BBS", "third line", "fourth line", "",
                                    "GAMES\\GUESS"}));
  fs::create_directories(bbs.Path("games"));
  DoorSession door(GUESS_BINARY, bbs.Path(""), bbs.Path("GUESS.CFG").string(), PtyRole::kCallerLine,
                   {"--activity-log", bbs.Path("activity.log").string()});

  int guesses = 0;
  PlayByHalving(door, guesses);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const int score = Score(guesses);
  door.Type("\r");
  ASSERT_TRUE(door.WaitForScreen("Would you like to see the Top Ten List? [Y/n] >"))
      << door.Diagnostics();
  door.Type("y");
  ASSERT_TRUE(door.WaitForScreen("to Continue")) << door.Diagnostics();

  // The plain bulletin as the caller sees it.
  const std::string score_text = std::to_string(score);
  const std::string rule(79, '=');
  EXPECT_EQ(door.Row(1), std::string(20, ' ') + "The Vendle Guessing Game Top Ten Scores");
  EXPECT_TRUE(std::regex_match(door.Row(2), std::regex(" {22}Last updated on "
                                                       "\\d\\d-\\d\\d-\\d{4} at \\d\\d:\\d\\d")))
      << door.Row(2);
  EXPECT_EQ(door.Row(3), rule);
  EXPECT_EQ(door.Row(4), std::string(10, ' ') + " 1. MARY TESTER" + std::string(31, ' ') +
                             std::string(10 - score_text.size(), ' ') + score_text);
  for (int r = 2; r <= 10; ++r) {
    EXPECT_EQ(door.Row(3 + r), std::string(r == 10 ? 9 : 10, ' ') + " " + std::to_string(r) +
                                   ". NO NAME" + std::string(44, ' ') + "0")
        << "entry " << r;
  }
  EXPECT_EQ(door.Row(14), rule);

  door.Type("\r");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_NE(door.ScreenText().find("Thank you for using The Vendle Guessing Game"),
            std::string::npos)
      << door.ScreenText();
  const std::string list = bbs.Read("games/GUESS.BUL");
  EXPECT_EQ(list.substr(0, list.find(" 0 ,")),
            "GAMES\\GUESS.BLT\r\n " + score_text + " ,MARY TESTER\r\n");
  EXPECT_NE(bbs.Read("games/GUESS.BLT").find(" 1. MARY TESTER"), std::string::npos);
  EXPECT_NE(bbs.Read("games/GUESSG.BLT").find(" 1. MARY TESTER"), std::string::npos);
  std::vector<std::string> lines;
  ASSERT_TRUE(SplitCrLf(bbs.Read("DOOR.SYS"), lines));
  EXPECT_EQ(lines.size(), 52u);
  // The sysop's activity log: who played and what it scored.
  const std::string activity = bbs.Read("activity.log");
  const std::string logged = " MARY TESTER: scored " + score_text + " in the guessing game\n";
  EXPECT_TRUE(activity.size() > logged.size() &&
              activity.compare(activity.size() - logged.size(), logged.size(), logged) == 0)
      << activity;
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
}

// A caller who hangs up ends the game as a lost carrier: DOOR.SYS written
// back, and a score only once the number was found.
TEST(GuessDoor, AHangUpEndsTheVisitAsALostCarrier) {
  struct Case {
    const char* name;
    bool found;  // hang up at the list's question, the score entered
  } cases[] = {{"in the middle of a game", false}, {"at the list's question", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempBbs bbs(16);
    bbs.Write("GUESS.CFG", JoinLines({"DOOR.SYS", "HARNESS BBS", "", "", "", "GUESS"}));
    DoorSession door(GUESS_BINARY, bbs.Path(""), bbs.Path("GUESS.CFG").string(),
                     PtyRole::kCallerLine);
    if (c.found) {
      int guesses = 0;
      PlayByHalving(door, guesses);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      door.Type("\r");
      ASSERT_TRUE(door.WaitForScreen("[Y/n] >")) << door.Diagnostics();
    } else {
      ASSERT_TRUE(door.WaitForScreen("Guess number 1:")) << door.Diagnostics();
    }
    door.HangUp();
    ASSERT_TRUE(door.WaitForExit(15)) << door.Diagnostics();
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(bbs.Read("DOOR.SYS"), lines));
    EXPECT_EQ(lines.size(), 52u);
    EXPECT_EQ(bbs.Read("GUESS.BUL").find(" ,MARY TESTER\r\n") != std::string::npos, c.found);
    EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
  }
}

// The bundled demo BBS, as scripts/demo guess runs it: a local call, the
// sysop at the keyboard playing.
TEST(GuessDoor, DemoGameAtTheSysopsKeyboard) {
  TempDir bbs("vendle-e2e-demo");
  fs::copy(DEMO_DIR, bbs.path(), fs::copy_options::recursive);
  DoorSession door(GUESS_BINARY, bbs.path(), "GUESS.CFG", PtyRole::kSysopConsole);
  int guesses = 0;
  PlayByHalving(door, guesses);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  door.Type("\r");
  ASSERT_TRUE(door.WaitForScreen("[Y/n] >")) << door.Diagnostics();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForScreen(" 1. SAMPLE CALLER")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitForScreen("to Continue")) << door.Diagnostics();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_NE(ReadFile(bbs.path() / "GUESS.BUL").find(" ,SAMPLE CALLER\r\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(bbs.path() / "GUESS.BLT"));
  EXPECT_TRUE(fs::exists(bbs.path() / "GUESSG.BLT"));
}

}  // namespace
}  // namespace e2e

// The sysop's console on a real terminal: the door started in a tmux window
// (its console on the window's terminal) with the caller on a pty, seen
// through libvterm. The sysop's keys go in with tmux send-keys and the
// sysop's screen comes back with capture-pane.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A call on node 7 at 2400 with error correction, and mail box 16 with one
// file and no message.
void PrepareCall(const TempBbs& bbs, bool local = false) {
  std::vector<std::string> lines = RemoteDoorSys(16, 60);
  lines[0] = local ? "COM0:" : "COM1:";
  lines[1] = "2400";
  lines[3] = "7";
  bbs.Write("DOOR.SYS", JoinLines(lines));
  bbs.Write("16.NUM", "MSG.TXT,MAIL16\r\n");
  bbs.Write("MAIL16/notes.txt", "Notes for Mary.\r\n");
}

std::vector<std::string> DoorSysLines(const TempBbs& bbs) {
  std::vector<std::string> lines;
  EXPECT_TRUE(SplitCrLf(bbs.Read("DOOR.SYS"), lines));
  lines.resize(52);
  return lines;
}

class SysopConsole : public ::testing::Test {
 protected:
  // Waits, with the caller's line pumped, until the sysop's window shows
  // `text`; the window is drawn a piece at a time, and on a busy machine
  // slowly.
  bool SysopSees(std::string_view text, double seconds = 60) {
    return door.WaitUntil([&] { return sysop.Text().find(text) != std::string::npos; }, seconds);
  }
  // The same for row `row` of the window.
  bool SysopRowShows(int row, std::string_view text) {
    return door.WaitUntil([&] { return SysopRow(row).find(text) != std::string::npos; }, 60);
  }
  std::string SysopRow(int row) {
    const auto rows = sysop.Rows();
    return row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
  }
  // The caller's card, the pause prompt and the transfer, up to the
  // question, which asks again every 60 seconds until it has an answer.
  void UpToQuestion() {
    ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
    door.Type(" ");
    ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
    door.Type("\r");
    ASSERT_TRUE(door.WaitForOutput("Y/N?> ", 120)) << door.Diagnostics();
  }
  void AnswerYesAndEnd() {
    door.Type("y");
    ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
    EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
  }

  TempBbs bbs{16};
  bool prepared = (PrepareCall(bbs), true);  // before the door starts
  SysopTmux sysop;
  DoorSession door{bbs, sysop};
};

TEST_F(SysopConsole, StatusRowsLegendDisplayAndTime) {
  ASSERT_TRUE(SysopSees("(2400E) MARY TESTER")) << sysop.Text() << door.Diagnostics();
  EXPECT_EQ(SysopRow(24).substr(0, 19), "7 (2400E) MARY TEST");
  EXPECT_TRUE(SysopRowShows(24, "The Vendle-Mail Door V1.1")) << SysopRow(24);
  EXPECT_TRUE(SysopRowShows(25, "HOME=Help")) << SysopRow(25);
  UpToQuestion();

  sysop.Keys({"Home"});
  ASSERT_TRUE(SysopSees("F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]")) << sysop.Text();
  EXPECT_TRUE(SysopRowShows(24, "= Add Time")) << SysopRow(24);
  sysop.Keys({"Home"});
  ASSERT_TRUE(SysopSees("HOME=Help")) << sysop.Text();

  sysop.Keys({"Up"});
  ASSERT_TRUE(door.WaitUntil(
      [&] {
        const std::string row = SysopRow(25);
        return row.size() >= 73 && (row.substr(70, 3) == " 65" || row.substr(70, 3) == " 64");
      },
      60))
      << sysop.Text();
  EXPECT_EQ(door.Output().find("HOME=Help"), std::string::npos);  // never the caller's

  sysop.Keys({"F9"});
  ASSERT_TRUE(
      door.WaitUntil([&] { return sysop.Text().find_first_not_of('\n') == std::string::npos; }, 60))
      << sysop.Text();
  AnswerYesAndEnd();
  const auto lines = DoorSysLines(bbs);
  EXPECT_EQ(lines[5], "N");  // the local display
  EXPECT_TRUE(lines[18] == "65" || lines[18] == "64") << lines[18];
}

TEST_F(SysopConsole, ChatBothWaysEndedByEsc) {
  UpToQuestion();
  sysop.Keys({"F10"});
  ASSERT_TRUE(door.WaitForScreen("Sysop CHAT active at")) << door.Diagnostics();
  ASSERT_TRUE(SysopSees("Sysop CHAT active at")) << sysop.Text();
  door.Type("hello from mary\r");
  ASSERT_TRUE(SysopSees("hello from mary")) << sysop.Text();
  // Sent at once, as a paste: it arrives whole.
  sysop.Type("hi mary, the sysop here");
  sysop.Keys({"Enter"});
  ASSERT_TRUE(door.WaitForScreen("hi mary, the sysop here")) << door.Diagnostics();
  sysop.Keys({"Escape"});
  ASSERT_TRUE(door.WaitForScreen("Sysop CHAT ended at")) << door.Diagnostics();
  ASSERT_TRUE(SysopSees("HOME=Help")) << sysop.Text();
  AnswerYesAndEnd();
  EXPECT_FALSE(bbs.Exists("16.NUM"));  // the answer after the chat counted
}

TEST_F(SysopConsole, ShellInTheWindowWhileTheCallerWaits) {
  UpToQuestion();
  sysop.Keys({"F5"});
  ASSERT_TRUE(door.WaitForScreen("Sysop has exited to DOS ...")) << door.Diagnostics();
  // The shell has the terminal with the modes the sysop had, and job control.
  const fs::path modes = bbs.Path("modes.shell");
  sysop.Type("stty -g >'" + modes.string() + "'; echo shell-$((6 * 7)) pgid-$(ps -o pgid= $$)");
  sysop.Keys({"Enter"});
  ASSERT_TRUE(SysopSees("shell-42")) << sysop.Text();
  EXPECT_EQ(ReadFile(modes), ReadFile(door.SysopModesFile()));
  door.Type("typed meanwhile");
  sysop.Type("exit");
  sysop.Keys({"Enter"});
  ASSERT_TRUE(door.WaitForScreen("I'm back. Thanks for waiting!")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitForScreen("Press ENTER to continue")) << door.Diagnostics();
  ASSERT_TRUE(SysopSees("I'm back. Thanks for waiting!")) << sysop.Text();
  EXPECT_TRUE(SysopRowShows(25, "HOME=Help")) << sysop.Text();
  EXPECT_TRUE(
      door.WaitUntil([&] { return sysop.Text().find("shell-42") == std::string::npos; }, 60))
      << sysop.Text();
  // The shell never touched the caller's line.
  EXPECT_EQ(door.Output().find("shell-42"), std::string::npos);
  AnswerYesAndEnd();
}

TEST_F(SysopConsole, F8SendsTheCallerBackWithTheFarewell) {
  UpToQuestion();
  sysop.Keys({"F8"});
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_NE(door.ScreenText().find("Thank you for using The Vendle-Mail Door"), std::string::npos)
      << door.ScreenText();
  EXPECT_TRUE(bbs.Exists("16.NUM"));
  EXPECT_EQ(DoorSysLines(bbs)[9], "MARY TESTER");
}

TEST_F(SysopConsole, OddKeysAPasteAndASmallWindowLeaveTheCallerAlone) {
  UpToQuestion();
  const std::string before = door.Output();
  // None of these answers the question.
  sysop.Keys({"F12", "PageDown", "End", "F1", "M-q", "C-c", "C-z", "F6", "BTab", "IC"});
  sysop.Resize(40, 10);
  door.WaitUntil([] { return false; }, 1);
  EXPECT_EQ(SysopRow(11), "");
  EXPECT_EQ(sysop.Rows().size(), 10u);
  sysop.Resize(80, 25);
  ASSERT_TRUE(SysopSees("HOME=Help")) << sysop.Text();
  // The caller saw nothing of it: the question's wait goes on.
  EXPECT_EQ(door.Output().size(), before.size());
  AnswerYesAndEnd();
}

TEST_F(SysopConsole, TheSysopsTerminalClosingEndsTheVisitAsALostCarrier) {
  UpToQuestion();
  sysop.Close();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_TRUE(bbs.Exists("16.NUM"));
  EXPECT_TRUE(bbs.Exists("MAIL16/notes.txt"));
  EXPECT_EQ(DoorSysLines(bbs)[9], "MARY TESTER");
  EXPECT_EQ(door.ScreenText().find("Thank you for using"), std::string::npos);
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
}

// The door started apart from the sysop's terminal (as a BBS starts it,
// --console naming the sysop's window): the window closing leaves the
// visit to the caller.
TEST(SysopConsoleApart, TheVisitGoesOnWhenTheSysopsTerminalCloses) {
  TempBbs bbs(16);
  PrepareCall(bbs);
  SysopTmux sysop;
  DoorSession door(bbs, sysop, /*own_session=*/true);
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitUntil(
      [&] { return sysop.Text().find("(2400E) MARY TESTER") != std::string::npos; }, 60))
      << sysop.Text();
  sysop.Close();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForOutput("Y/N?> ", 120)) << door.Diagnostics();
  door.Type("y");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_FALSE(bbs.Exists("16.NUM"));
  EXPECT_NE(door.ScreenText().find("Thank you for using"), std::string::npos);
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
}

TEST(SysopConsoleLocal, StatusRowsOfALocalCall) {
  TempBbs bbs(16);
  PrepareCall(bbs, /*local=*/true);
  SysopTmux sysop;
  DoorSession door(bbs, sysop);
  ASSERT_TRUE(door.WaitUntil(
      [&] { return sysop.Text().find("7 (LOCAL) MARY TESTER") != std::string::npos; }, 60))
      << sysop.Text() << door.Diagnostics();
  sysop.Keys({"F8"});
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
}

}  // namespace
}  // namespace e2e

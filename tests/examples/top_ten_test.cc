// The second example door, built from examples/top-ten on the framework
// alone, run as the BBS runs it: the rules file it ships, the typed line
// scored, the score on the top-ten list and the list on the caller's screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/harness.h"

namespace e2e {
namespace {

TEST(TopTenDoor, ACallerReadsTheRulesTypesTheLineAndMakesTheList) {
  TempBbs bbs(16);
  // Line 5 the rules the door ships, line 6 the score file's base name.
  bbs.Write("TYPING.CFG", JoinLines({"DOOR.SYS", "HARNESS BBS", "", "", TOP_TEN_RULES, "SCORES"}));
  DoorSession door(TOP_TEN_BINARY, bbs.Path(""), bbs.Path("TYPING.CFG").string(),
                   PtyRole::kCallerLine, {"--activity-log", bbs.Path("activity.log").string()});
  ASSERT_TRUE(door.WaitForScreen("The Typing Test: the rules")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitForScreen("to Continue")) << door.ScreenText();
  door.Type("\r");

  ASSERT_TRUE(door.WaitForScreen("Type this line as it stands")) << door.Diagnostics();
  EXPECT_EQ(door.Row(10), "    The quick brown fox jumps over the lazy dog.");
  // One slip, and one character short.
  door.Type("The quick brown fox jumps over the lazy cog\r");
  ASSERT_TRUE(door.WaitForScreen("You typed 42 of the 44 characters in their place."))
      << door.ScreenText();
  // Another try: a key outside Y and N is passed over, a lower-case y taken.
  ASSERT_TRUE(door.WaitForScreen("Another try? [Y/N]")) << door.ScreenText();
  door.Type("xy");
  ASSERT_TRUE(door.WaitForScreen("> ")) << door.ScreenText();
  ASSERT_TRUE(door.WaitForScreen("Type this line as it stands")) << door.Diagnostics();
  door.Type("The quick brown fox jumps over the lazy dog.\r");
  ASSERT_TRUE(door.WaitForScreen("You typed 44 of the 44 characters in their place."))
      << door.ScreenText();
  ASSERT_TRUE(door.WaitForScreen("Another try? [Y/N]")) << door.ScreenText();
  door.Type("n");

  ASSERT_TRUE(door.WaitForScreen("Would you like to see the Top Ten List? [Y/n] >"))
      << door.Diagnostics();
  door.Type("y");
  // The door's own heading.
  ASSERT_TRUE(door.WaitForScreen("The Typing Test's Best Typists")) << door.Diagnostics();
  // The best of the two tries.
  EXPECT_EQ(door.Row(4), std::string(10, ' ') + " 1. MARY TESTER" + std::string(39, ' ') + "44");
  ASSERT_TRUE(door.WaitForScreen("to Continue")) << door.ScreenText();
  door.Type("\r");

  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_NE(door.ScreenText().find("Thank you for using The Typing Test"), std::string::npos)
      << door.ScreenText();
  const std::string list = bbs.Read("SCORES.BUL");
  EXPECT_EQ(list.substr(0, list.find(" 0 ,")), "SCORES.BLT\r\n 44 ,MARY TESTER\r\n");
  // The door's own data, and the sysop's activity log.
  EXPECT_EQ(bbs.Read("TYPING.DAT"), "1,MARY TESTER\r\n");
  const std::string activity = bbs.Read("activity.log");
  const std::string logged = " MARY TESTER: took typing test 1: 44 of 44 characters, place 1\n";
  ASSERT_GE(activity.size(), logged.size()) << activity;
  EXPECT_EQ(activity.substr(activity.size() - logged.size()), logged) << activity;
  EXPECT_EQ(std::count(activity.begin(), activity.end(), '\n'), 1) << activity;
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
}

}  // namespace
}  // namespace e2e

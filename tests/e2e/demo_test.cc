// The bundled demo BBS, as scripts/demo runs it: a local call, the sysop at
// the keyboard of a terminal (a pty here, libvterm drawing it).

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(Demo, LocalVisitAtTheSysopsKeyboardClearsTheDemoMailBox) {
  TempDir bbs("vendle-e2e-demo");
  fs::copy(DEMO_DIR, bbs.path(), fs::copy_options::recursive);
  DoorSession door(bbs.path(), "MAIL.CFG", PtyRole::kSysopConsole);

  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  EXPECT_NE(door.ScreenText().find("Your SAMPLE CALLER"), std::string::npos);
  door.Type(" ");
  ASSERT_TRUE(door.WaitForScreen("to Continue")) << door.Diagnostics();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForScreen("-- The SysOp")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitForScreen("to Continue")) << door.Diagnostics();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForScreen("Y/N?>")) << door.Diagnostics();
  door.Type("y");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  // The sysop's screen was last drawn with the farewell, the window cleared.
  const std::string screen = door.ScreenText();
  EXPECT_NE(screen.find("Thank you for using The Vendle-Mail Door"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Please wait while Vendle Demo BBS reloads."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Good-bye From Your Vendle-Mail Box"), std::string::npos) << screen;

  EXPECT_FALSE(fs::exists(bbs.path() / "16.NUM"));
  EXPECT_FALSE(fs::exists(bbs.path() / "MESSAGE.TXT"));
  EXPECT_FALSE(fs::exists(bbs.path() / "MAIL16"));
  EXPECT_TRUE(std::regex_match(ReadFile(bbs.path() / "1.NUM"),
                               std::regex("SAMPLE CALLER Used Vendle-DOOR,  on "
                                          "\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n")));
  std::vector<std::string> lines;
  ASSERT_TRUE(SplitCrLf(ReadFile(bbs.path() / "DOOR.SYS"), lines));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "COM0:");
  EXPECT_TRUE(lines[18] == "60" || lines[18] == "59") << lines[18];
}

}  // namespace
}  // namespace e2e

// The sample set-up of examples/bbs-setup/, as a sysop copies it: node 1's
// configuration and a socket door's DOOR32.SYS, with the paths and the
// socket's descriptor made the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(BbsSetUp, TheSampleFilesRunASocketDoor) {
  std::vector<std::string> config;
  std::vector<std::string> door32;
  ASSERT_TRUE(SplitCrLf(ReadFile(fs::path(BBS_SETUP_DIR) / "node1.cfg"), config));
  ASSERT_TRUE(SplitCrLf(ReadFile(fs::path(BBS_SETUP_DIR) / "DOOR32.SYS"), door32));
  ASSERT_EQ(config.size(), 5u);
  ASSERT_EQ(door32.size(), 11u);
  EXPECT_EQ(config[0], "/srv/bbs/node1/DOOR32.SYS");
  EXPECT_EQ(door32[0], "2");  // a telnet socket

  TempBbs bbs(16);
  config[0] = bbs.Path("DOOR32.SYS").string();
  door32[1] = std::to_string(kSocketLine);
  bbs.Write("node1.cfg", JoinLines(config));
  bbs.Write("DOOR32.SYS", JoinLines(door32));
  DoorSession door(bbs.Path(""), bbs.Path("node1.cfg").string(), PtyRole::kTelnetCaller);
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  EXPECT_NE(door.ScreenText().find("Your Mary Tester"), std::string::npos) << door.ScreenText();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForScreen("Please wait while My Linux BBS reloads.")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
}

}  // namespace
}  // namespace e2e

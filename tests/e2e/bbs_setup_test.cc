// The sample set-up of examples/bbs-setup/, as a sysop copies it: node 1's
// configuration and a socket door's DOOR32.SYS, with the paths and the
// socket's descriptor made the test's own; the sample mail root, as the
// post tool leaves it and as a visit delivers and clears it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs the real programs against the sample files, reading the originals and writing changed
// copies into a TempBbs that each test makes for itself. The first test swaps two lines of the
// sample and plays a whole visit on the result. The second has the post program fill a mail root,
// compares that with the sample, then lets a visit use the same root; posting has to come first,
// as the visit removes what was posted. MovedFromSrvBbs bridges the sample's fixed paths and the
// temporary ones.
TEST(BbsSetUp, TheSampleFilesRunASocketDoor) {
  std::vector<std::string> config;
  std::vector<std::string> door32;
  ASSERT_TRUE(SplitCrLf(ReadFile(fs::path(BBS_SETUP_DIR) / "node1.cfg"), config));
  ASSERT_TRUE(SplitCrLf(ReadFile(fs::path(BBS_SETUP_DIR) / "DOOR32.SYS"), door32));
  // The sizes are asserted, not just expected, because the lines are indexed below and a short
  // file would be read out of range.
  ASSERT_EQ(config.size(), 5u);
  ASSERT_EQ(door32.size(), 11u);
  // Has to be checked here, before the sample's path is overwritten with the test's own.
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

// The sample's text with its paths under /srv/bbs moved to `root`.
std::string MovedFromSrvBbs(std::string text, const std::string& root) {
  const std::string_view from = "/srv/bbs";
  // The search resumes after the inserted root, so a root that itself contains "/srv/bbs" is not
  // replaced again without end. With root "/tmp/t/srv", "/srv/bbs/mail" becomes "/tmp/t/srv/mail"
  // and the search goes on at offset 10.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + root.size())) {
    text.replace(at, from.size(), root);
  }
  return text;
}

TEST(BbsSetUp, TheSampleMailBoxIsWhatThePostToolLeavesAndAVisitClearsIt) {
  const fs::path sample = BBS_SETUP_DIR;
  // Kept in sorted order, since the sorted directory listings are compared with it as a whole.
  const std::vector<std::string> files = {"MINUTES.TXT", "SCHEDULE.TXT"};
  TempBbs bbs(16);
  const std::string root = bbs.Path("srv").string();
  fs::create_directories(bbs.Path("srv/mail"));
  std::vector<std::string> post = {"--door-dir",  bbs.Path("").string(),
                                   "--mail-root", root + "/mail",
                                   "--message",   (sample / "mail/MAIL16.MSG").string(),
                                   "16"};
  // The files follow the mail-box number, 16, which ends the fixed arguments.
  for (const auto& file : files) post.push_back((sample / "mail/MAIL16" / file).string());
  const ProgramResult posted = RunDoorProgram(post, 10, POST_BINARY);
  ASSERT_EQ(posted.status, 0) << posted.err;

  EXPECT_EQ(bbs.Read("16.NUM"), MovedFromSrvBbs(ReadFile(sample / "vmail/16.NUM"), root));
  EXPECT_EQ(bbs.Read("srv/mail/MAIL16.MSG"), ReadFile(sample / "mail/MAIL16.MSG"));
  // The sample's mail directory holds those files alone, as the posted one.
  for (const fs::path& box : {sample / "mail/MAIL16", bbs.Path("srv/mail/MAIL16")}) {
    std::vector<std::string> in_box;
    for (const auto& entry : fs::directory_iterator(box)) {
      in_box.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no specified order.
    std::sort(in_box.begin(), in_box.end());
    EXPECT_EQ(in_box, files) << box;
  }

  DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerLine,
                   {"--mail-root", root + "/mail"});
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
  EXPECT_NE(door.ScreenText().find("Your mail box holds the minutes"), std::string::npos)
      << door.ScreenText();
  door.Type("\r");
  // The question comes after the transfer, so the received copies can be compared before "y" is
  // answered.
  ASSERT_TRUE(door.WaitForOutput("Y/N?> ", 120)) << door.Diagnostics();
  ASSERT_EQ(door.Transfers(), 1);
  for (const auto& file : files) {
    EXPECT_EQ(ReadFile(door.ReceiveDir(1) / file), ReadFile(sample / "mail/MAIL16" / file)) << file;
  }
  door.Type("y");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_FALSE(bbs.Exists("16.NUM"));
  EXPECT_FALSE(bbs.Exists("srv/mail/MAIL16"));
  EXPECT_FALSE(bbs.Exists("srv/mail/MAIL16.MSG"));
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
}

}  // namespace
}  // namespace e2e

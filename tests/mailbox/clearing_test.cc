// The mail box on the real file system: an index file whose fields name the
// door's own files or directories, in any spelling, is refused before
// anything is shown, sent or deleted; a yes deletes what was listed for the
// transfer, each file by its own name. Every case runs in a child shut in
// (chroot) a temporary tree, so that a clearing that goes wrong can reach
// nothing outside it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fakes.h"
#include "mailbox/visit.h"
#include "platform/file_system_posix.h"

namespace holtrane::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEarlierError =
    "Holtrane: ERROR #  53  in Line 30  ON 01-01-2026 AT 00:00:00\r\n";
constexpr const char* kUsageLine = "EARLIER CALLER Used Vendle-DOOR,  on 12-20-1990 10:00:00\r\n";

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Every file, directory and link under `root`: path to contents, "<dir>"
// or "-> target".
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    const std::string name = "/" + fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      found[name] = "-> " + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      found[name] = "<dir>";
    } else {
      found[name] = Read(it->path());
    }
  }
  return found;
}

// The door's tree: the door works in /bbs (usage log, index files, error
// log, mail box 16 with a message, another caller's mail box 17), its
// configuration is /cfg/MAIL.CFG, the BBS's drop file /node1/DOOR.SYS.
class ClearingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs chroot";
    char pattern[] = "/tmp/clearing-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::vector<std::string> door_sys(52, "0");
    door_sys[0] = "COM1:";
    door_sys[1] = "38400";
    door_sys[9] = "MARY TESTER";
    door_sys[13] = "SECRETPW";
    door_sys[18] = "60";
    door_sys[19] = "GR";
    door_sys[25] = "16";
    door_sys[43] = "15:00";
    Write(root_ / "node1/DOOR.SYS", CrLf(door_sys));
    Write(root_ / "cfg/MAIL.CFG", CrLf({"C:\\NODE1\\DOOR.SYS", "TEST BBS", "", "", "N"}));
    Write(root_ / "bbs/1.NUM", kUsageLine);
    Write(root_ / "bbs/HOLTRANE.ERR", kEarlierError);
    Write(root_ / "bbs/16.NUM", "MSG.TXT,MAIL16\r\n");
    Write(root_ / "bbs/MSG.TXT", "Your files are ready.\r\n");
    Write(root_ / "bbs/MAIL16/A.BIN", std::string("\0\1\2", 3));
    Write(root_ / "bbs/MAIL16/README", "no extension\r\n");
    Write(root_ / "bbs/17.NUM", "OTHER.TXT,MAIL17\r\n");
    Write(root_ / "bbs/MAIL17/THEIRS.ZIP", "theirs");
    Write(root_ / "ROOTFILE.DAT", "the system's");
    fs::create_directories(root_ / "usr");
    fs::create_symlink("/bbs", root_ / "bbs/LINK");
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Runs the door shut in the tree, the caller answering "y" once the
  // transfer has run; `during_transfer` happens while it runs. What the
  // caller received is left in /CALLER.OUT, and /SENT marks a transfer.
  void RunDoor(const std::function<void()>& during_transfer = {}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chroot(root_.c_str()) != 0 || chdir("/bbs") != 0) _exit(3);
      FakeDoor fd;
      auto files = MakePosixFileSystem();
      Platform platform{fd.line, fd.screen,    fd.console, fd.clock,
                        *files,  fd.processes, fd.waiter,  HostInfo{"C:\\CFG\\MAIL.CFG", 5, 0, {}}};
      Door door{platform};
      fd.line.on_send = [&](std::string_view bytes) {
        if (bytes.find("\x1b[6n") != std::string_view::npos) fd.line.Type("\x1b[1;1R");
      };
      fd.processes.on_run = [&](const std::vector<std::string>&) {
        Write("/SENT", "");
        if (during_transfer) during_transfer();
        fd.waiter.At(fd.clock.monotonic + 5, [&] { fd.line.Type("y"); });
      };
      for (char c : std::string(" \r\r")) fd.console.Press(c);
      RunVisit(door, kMailboxDoor, MailboxVisit);
      Write("/CALLER.OUT", fd.line.sent);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  fs::path root_;
};

// Each case asserts: nothing sent, nothing deleted or changed but one more
// line in the error log (76 at 1001), and none of the door's files shown.
TEST_F(ClearingTest, IndexFilesNamingTheDoorsOwnFilesAreRefused) {
  const struct {
    const char* message;
    const char* directory;
  } cases[] = {
      // The door's working directory, spelt every way.
      {"MSG.TXT", "."},
      {"MSG.TXT", ".\\"},
      {"MSG.TXT", "C:."},
      {"MSG.TXT", "MAIL16\\.."},
      {"MSG.TXT", "MAIL16/../"},
      {"MSG.TXT", "/bbs"},
      {"MSG.TXT", "/bbs/"},
      {"MSG.TXT", "C:\\BBS"},
      {"MSG.TXT", "LINK"},
      {"MSG.TXT", "LINK\\MAIL16\\.."},
      // The directories of the configuration and the drop file, and every
      // directory above the door's.
      {"MSG.TXT", "\\CFG"},
      {"MSG.TXT", "C:\\NODE1\\."},
      {"MSG.TXT", "MAIL16\\..\\..\\node1"},
      {"MSG.TXT", ".."},
      // Roots, however written, and what is no directory at all.
      {"MSG.TXT", ""},
      {"MSG.TXT", "\\"},
      {"MSG.TXT", "/"},
      {"MSG.TXT", "C:\\"},
      {"MSG.TXT", "/."},
      {"MSG.TXT", "/usr/.."},
      {"MSG.TXT", "C:\\."},
      {"MSG.TXT", "NOSUCH"},
      {"MSG.TXT", "MSG.TXT"},
      // A message field naming one of the door's own files.
      {"\\CFG\\MAIL.CFG", "MAIL16"},
      {"C:\\NODE1\\DOOR.SYS", "MAIL16"},
      {"1.NUM", "MAIL16"},
      {"16.NUM", "MAIL16"},
      {"MAIL16\\..\\17.num", "MAIL16"},
      {"LINK\\HOLTRANE.ERR", "MAIL16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message) + "," + c.directory);
    TearDown();
    SetUp();
    Write(root_ / "bbs/16.NUM", std::string(c.message) + "," + c.directory + "\r\n");
    auto before = Snapshot(root_);
    RunDoor();
    EXPECT_FALSE(fs::exists(root_ / "SENT"));
    const std::string errors = Read(root_ / "bbs/HOLTRANE.ERR");
    EXPECT_EQ(errors.rfind(kEarlierError, 0), 0u) << errors;
    EXPECT_NE(errors.find("ERROR #  76  in Line 1001 ", 1), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    const std::string caller = Read(root_ / "CALLER.OUT");
    for (const char* secret : {"SECRETPW", "EARLIER CALLER", "TEST BBS", "MAIL16"}) {
      EXPECT_EQ(caller.find(secret), std::string::npos) << secret;
    }
    auto after = Snapshot(root_);
    after.erase("/CALLER.OUT");
    after.erase("/bbs/HOLTRANE.ERR");
    before.erase("/bbs/HOLTRANE.ERR");
    EXPECT_EQ(after, before);
  }
}

// A name holding '\' is one name: the file itself goes, not the door's
// DOOR.SYS or another caller's index file that the name spells. What came
// into the mail box while the transfer ran was not sent and stays.
TEST_F(ClearingTest, AYesDeletesWhatWasListedEachByItsOwnName) {
  Write(root_ / "bbs/MAIL16/..\\17.NUM", "uploaded");
  Write(root_ / "bbs/MAIL16/..\\..\\node1\\DOOR.SYS", "unpacked");
  const std::string drop_file = Read(root_ / "node1/DOOR.SYS");
  RunDoor([] { Write("/bbs/MAIL16/LATE.TXT", "came during the transfer"); });
  EXPECT_TRUE(fs::exists(root_ / "SENT"));
  EXPECT_EQ(Read(root_ / "bbs/17.NUM"), "OTHER.TXT,MAIL17\r\n");
  EXPECT_EQ(Read(root_ / "node1/DOOR.SYS"), drop_file);
  EXPECT_FALSE(fs::exists(root_ / "bbs/16.NUM"));
  EXPECT_FALSE(fs::exists(root_ / "bbs/MSG.TXT"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root_ / "bbs/MAIL16")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"LATE.TXT"});
  // The directory still holds the late file: its removal is refused.
  EXPECT_NE(Read(root_ / "bbs/HOLTRANE.ERR").find("ERROR #  75  in Line 2001 "), std::string::npos);
  EXPECT_EQ(Read(root_ / "bbs/MAIL17/THEIRS.ZIP"), "theirs");
}

}  // namespace
}  // namespace holtrane::testing

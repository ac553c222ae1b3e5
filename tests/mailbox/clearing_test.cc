// The mail box on the real file system: an index file whose fields name the
// door's own files or directories, in any spelling or by another name, is
// refused before anything is shown, sent or deleted; a yes deletes what was
// listed for the transfer, each file by its own name, and only inside the
// mail root. Every case runs in a child shut in (chroot) a temporary tree,
// so that a clearing that goes wrong can reach nothing outside it.

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <holtrane/linux/file_system_posix.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/lines.h"
#include "mailbox/post.h"
#include "mailbox/visit.h"

namespace holtrane::testing {
namespace {

namespace fs = std::filesystem;

using kit::JoinLines;
using kit::ReadFile;
using kit::WriteFile;

constexpr const char* kEarlierError =
    "Holtrane: ERROR #  53  in Line 30  ON 01-01-2026 AT 00:00:00\r\n";
constexpr const char* kUsageLine = "EARLIER CALLER Used Vendle-DOOR,  on 12-20-1990 10:00:00\r\n";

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
      found[name] = ReadFile(it->path());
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
    temp_.emplace("clearing");
    root_ = temp_->path();
    WriteFile(root_ / "node1/DOOR.SYS", JoinLines(kit::DoorSysLines({{14, "SECRETPW"}})));
    WriteFile(root_ / "cfg/MAIL.CFG", JoinLines({"C:\\NODE1\\DOOR.SYS", "TEST BBS", "", "", "N"}));
    WriteFile(root_ / "bbs/1.NUM", kUsageLine);
    WriteFile(root_ / "bbs/HOLTRANE.ERR", kEarlierError);
    WriteFile(root_ / "bbs/16.NUM", "MSG.TXT,MAIL16\r\n");
    WriteFile(root_ / "bbs/MSG.TXT", "Your files are ready.\r\n");
    WriteFile(root_ / "bbs/MAIL16/A.BIN", std::string("\0\1\2", 3));
    WriteFile(root_ / "bbs/MAIL16/README", "no extension\r\n");
    WriteFile(root_ / "bbs/17.NUM", "OTHER.TXT,MAIL17\r\n");
    WriteFile(root_ / "bbs/MAIL17/THEIRS.ZIP", "theirs");
    WriteFile(root_ / "ROOTFILE.DAT", "the system's");
    fs::create_directories(root_ / "usr");
    fs::create_symlink("/bbs", root_ / "bbs/LINK");
    // Second names of the door's own files, with and without a dot.
    fs::create_hard_link(root_ / "node1/DOOR.SYS", root_ / "bbs/HARD.TXT");
    fs::create_hard_link(root_ / "bbs/17.NUM", root_ / "bbs/NUMBERS");
    fs::create_hard_link(root_ / "cfg/MAIL.CFG", root_ / "bbs/MAIL16/CFG");
  }
  void TearDown() override { temp_.reset(); }

  // Runs the door shut in the tree, the caller answering "y" once the
  // transfer has run; `during_transfer` happens while it runs, and
  // `before` in the child before it is shut in (false: it failed). What the
  // caller received is left in /CALLER.OUT, what the door said on standard
  // error in /STDERR, and /SENT marks a transfer.
  void RunDoor(const std::function<void()>& during_transfer = {}, const std::string& mail_root = {},
               const std::function<bool()>& before = {}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (before && !before()) _exit(4);
      if (chroot(root_.c_str()) != 0 || chdir("/bbs") != 0) _exit(3);
      FakeDoor fd;
      auto files = MakePosixFileSystem();
      Platform platform{fd.line,
                        fd.screen,
                        fd.console,
                        fd.clock,
                        *files,
                        fd.processes,
                        fd.waiter,
                        fd.report,
                        HostInfo{"C:\\CFG\\MAIL.CFG", 5, 0, {{"--mail-root", mail_root}}, {}}};
      Door door{platform};
      fd.processes.files = files.get();
      fd.line.on_send = [&](std::string_view bytes) {
        if (bytes.find("\x1b[6n") != std::string_view::npos) fd.line.Type("\x1b[1;1R");
      };
      fd.processes.on_run = [&](const std::vector<std::string>&) {
        WriteFile("/SENT", "");
        if (during_transfer) during_transfer();
        fd.waiter.At(fd.clock.monotonic + 5, [&] { fd.line.Type("y"); });
      };
      for (char c : std::string(" \r\r")) fd.console.Press(c);
      RunVisit(door, kMailboxDoor, MailboxVisit);
      // What `during_transfer` started ends first.
      while (wait(nullptr) > 0) {
      }
      WriteFile("/CALLER.OUT", fd.line.sent);
      std::string said;
      for (const std::string& line : fd.report.lines) said += line + "\n";
      WriteFile("/STDERR", said);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::optional<kit::TempDir> temp_;
  fs::path root_;
};

// Puts this process in a mount namespace of its own whose mounts reach
// nowhere else.
bool EnterMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool CanEnterMountNamespace() {
  const pid_t child = fork();
  if (child == 0) _exit(EnterMountNamespace() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What the door said, line by line, that names `text`.
int LinesNaming(const std::string& said, const std::string& text) {
  int count = 0;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos;
  return count;
}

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
      // ... or a second name of one.
      {"HARD.TXT", "MAIL16"},
      {"NUMBERS", "MAIL16"},
      {"MAIL16\\CFG", "MAIL16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message) + "," + c.directory);
    TearDown();
    SetUp();
    WriteFile(root_ / "bbs/16.NUM", std::string(c.message) + "," + c.directory + "\r\n");
    auto before = Snapshot(root_);
    RunDoor();
    EXPECT_FALSE(fs::exists(root_ / "SENT"));
    const std::string errors = ReadFile(root_ / "bbs/HOLTRANE.ERR");
    EXPECT_EQ(errors.rfind(kEarlierError, 0), 0u) << errors;
    EXPECT_NE(errors.find("ERROR #  76  in Line 1001 ", 1), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    const std::string caller = ReadFile(root_ / "CALLER.OUT");
    for (const char* secret : {"SECRETPW", "EARLIER CALLER", "TEST BBS", "MAIL16", "OTHER.TXT"}) {
      EXPECT_EQ(caller.find(secret), std::string::npos) << secret;
    }
    auto after = Snapshot(root_);
    after.erase("/CALLER.OUT");
    after.erase("/STDERR");
    after.erase("/bbs/HOLTRANE.ERR");
    before.erase("/bbs/HOLTRANE.ERR");
    EXPECT_EQ(after, before);
  }
}

// The root and the system's own directories are no mail root: the door
// refuses to start (one line for the sysop, nothing shown, sent, deleted or
// written back) and the post tool refuses them as its door directory or
// mail root, before it writes anything.
TEST_F(ClearingTest, TheRootAndTheSystemsDirectoriesAreNoMailRoot) {
  for (const char* root : {"/", "C:\\", "/etc", "/usr", "/usr/lib/bbs", "/tmp", "/bbs/../"}) {
    SCOPED_TRACE(root);
    TearDown();
    SetUp();
    WriteFile(root_ / "etc/passwd", "root:x:0:0");
    WriteFile(root_ / "usr/lib/bbs/LIB.SO", "library");
    fs::create_directories(root_ / "tmp");
    WriteFile(root_ / "bbs/16.NUM", "MSG.TXT,/etc\r\n");
    const auto before = Snapshot(root_);
    RunDoor({}, root);
    EXPECT_FALSE(fs::exists(root_ / "SENT"));
    const std::string said = ReadFile(root_ / "STDERR");
    EXPECT_NE(said.find("is the system's own directory"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    const std::string errors = ReadFile(root_ / "bbs/HOLTRANE.ERR");
    EXPECT_NE(errors.find("ERROR #  75  in Line 0 ", 1), std::string::npos) << errors;
    EXPECT_EQ(ReadFile(root_ / "CALLER.OUT").find("Welcome"), std::string::npos);
    auto after = Snapshot(root_);
    for (const char* made : {"/CALLER.OUT", "/STDERR", "/bbs/HOLTRANE.ERR"}) after.erase(made);
    auto expected = before;
    expected.erase("/bbs/HOLTRANE.ERR");
    EXPECT_EQ(after, expected);
  }
  for (const auto& [door_dir, mail_root] :
       {std::pair{"/", ""}, std::pair{"/bbs", "/"}, std::pair{"/etc", "/bbs"}}) {
    SCOPED_TRACE(std::string(door_dir) + " " + mail_root);
    TearDown();
    SetUp();
    WriteFile(root_ / "etc/passwd", "root:x:0:0");
    WriteFile(root_ / "incoming/NEW.TXT", "posted");
    const auto before = Snapshot(root_);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chroot(root_.c_str()) != 0 || chdir("/") != 0) _exit(3);
      PostRequest request;
      request.door_dir = door_dir;
      request.mail_root = mail_root;
      request.box = "16";
      request.files = {"/incoming/NEW.TXT"};
      const auto host = MakePosixFileSystem(PathRules::kHost);
      const auto door = MakePosixFileSystem();
      try {
        PostMailBox(request, {*host, *door});
        _exit(1);
      } catch (const PostRefused& refused) {
        _exit(std::string(refused.what()).find("is the system's own directory") != std::string::npos
                  ? 0
                  : 2);
      }
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Snapshot(root_), before);
  }
}

// A name holding '\' is one name: the file itself goes, not the door's
// DOOR.SYS or another caller's index file that the name spells. What came
// into the mail box while the transfer ran was not sent: it stays, with the
// index file, for the next call.
TEST_F(ClearingTest, AYesDeletesWhatWasListedEachByItsOwnName) {
  fs::remove(root_ / "bbs/MAIL16/CFG");
  WriteFile(root_ / "bbs/MAIL16/..\\17.NUM", "uploaded");
  WriteFile(root_ / "bbs/MAIL16/..\\..\\node1\\DOOR.SYS", "unpacked");
  const std::string drop_file = ReadFile(root_ / "node1/DOOR.SYS");
  RunDoor([] { WriteFile("/bbs/MAIL16/LATE.TXT", "came during the transfer"); });
  EXPECT_TRUE(fs::exists(root_ / "SENT"));
  EXPECT_EQ(ReadFile(root_ / "bbs/17.NUM"), "OTHER.TXT,MAIL17\r\n");
  EXPECT_NE(ReadFile(root_ / "node1/DOOR.SYS"), drop_file);  // written back
  EXPECT_EQ(ReadFile(root_ / "bbs/16.NUM"), "MSG.TXT,MAIL16\r\n");
  EXPECT_TRUE(fs::exists(root_ / "bbs/MSG.TXT"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root_ / "bbs/MAIL16")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"LATE.TXT"});
  EXPECT_EQ(ReadFile(root_ / "bbs/HOLTRANE.ERR"), kEarlierError);
  EXPECT_EQ(ReadFile(root_ / "bbs/MAIL17/THEIRS.ZIP"), "theirs");
}

// A yes, case by case: a message named without a dot is shown and deleted
// like any other; nothing outside the mail root is deleted, and a mail
// directory kept for that keeps its index file and its message and is named
// to the sysop (standard error and the error log), never to the caller as
// deleted.
TEST_F(ClearingTest, AYesDeletesOnlyInsideTheMailRoot) {
  const struct {
    const char* index;
    const char* mail_root;  // "": the door's directory
    std::vector<std::string> gone;
    std::vector<std::string> kept;
    const char* kept_note;  // the directory named as kept; nullptr: none
  } cases[] = {
      {"NOTE,MAIL16", "", {"/bbs/16.NUM", "/bbs/NOTE", "/bbs/MAIL16"}, {"/bbs/MSG.TXT"}, nullptr},
      {"dsz,MAIL16", "", {"/bbs/16.NUM", "/bbs/dsz", "/bbs/MAIL16"}, {"/bbs/MSG.TXT"}, nullptr},
      {"MSG.TXT,/elsewhere/BOX",
       "",
       {},
       {"/bbs/16.NUM", "/bbs/MSG.TXT", "/elsewhere/BOX/F.TXT", "/bbs/MAIL16/A.BIN"},
       "/elsewhere/BOX"},
      {"/elsewhere/NOTE,MAIL16", "", {"/bbs/16.NUM", "/bbs/MAIL16"}, {"/elsewhere/NOTE"}, nullptr},
      {"LINK\\..\\..\\elsewhere\\NOTE,LINK\\MAIL16",
       "",
       {"/bbs/16.NUM", "/bbs/MAIL16"},
       {"/elsewhere/NOTE"},
       nullptr},
      {"MSG.TXT,mail/BOX",
       "/bbs/mail",
       {"/bbs/16.NUM", "/bbs/mail/BOX"},
       {"/bbs/MSG.TXT", "/bbs/mail"},
       nullptr},
      {"mail\\BOX\\M.TXT,MAIL16",
       "C:\\BBS\\MAIL",
       {},
       {"/bbs/16.NUM", "/bbs/mail/BOX/M.TXT", "/bbs/MAIL16/A.BIN", "/bbs/MAIL16/README",
        "/bbs/mail/BOX/F.TXT"},
       "/bbs/MAIL16"},
      {"MSG.TXT,MAIL16",
       "/bbs/MAIL16",
       {},
       {"/bbs/16.NUM", "/bbs/MSG.TXT", "/bbs/MAIL16/A.BIN"},
       "/bbs/MAIL16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.index) + " in " + c.mail_root);
    TearDown();
    SetUp();
    fs::remove(root_ / "bbs/MAIL16/CFG");
    WriteFile(root_ / "bbs/16.NUM", std::string(c.index) + "\r\n");
    WriteFile(root_ / "bbs/NOTE", "A note without a dot.\r\n");
    WriteFile(root_ / "bbs/dsz", "A note called dsz.\r\n");
    WriteFile(root_ / "elsewhere/NOTE", "A note from elsewhere.\r\n");
    WriteFile(root_ / "elsewhere/BOX/F.TXT", "the sysop's");
    WriteFile(root_ / "bbs/mail/BOX/F.TXT", "in the root");
    WriteFile(root_ / "bbs/mail/BOX/M.TXT", "A note in the box.\r\n");
    RunDoor({}, c.mail_root);
    EXPECT_TRUE(fs::exists(root_ / "SENT"));
    for (const std::string& path : c.gone) EXPECT_FALSE(fs::exists(root_ / path.substr(1))) << path;
    for (const std::string& path : c.kept) EXPECT_TRUE(fs::exists(root_ / path.substr(1))) << path;
    const std::string errors = ReadFile(root_ / "bbs/HOLTRANE.ERR");
    const std::string said = ReadFile(root_ / "STDERR");
    const std::string caller = ReadFile(root_ / "CALLER.OUT");
    EXPECT_EQ(errors.find("ERROR #"), errors.rfind("ERROR #")) << errors;
    EXPECT_NE(caller.find("Thanks"), std::string::npos);
    if (c.kept_note) {
      const std::string note = std::string("kept ") + c.kept_note + ", which is not inside";
      EXPECT_NE(errors.find(note), std::string::npos) << errors;
      EXPECT_NE(said.find(note), std::string::npos) << said;
      EXPECT_EQ(caller.find("Deleted"), std::string::npos);
    } else {
      EXPECT_EQ(errors, kEarlierError);
      EXPECT_NE(caller.find("Deleted"), std::string::npos);
    }
    if (std::string(c.index).find("NOTE") != std::string::npos) {
      EXPECT_NE(caller.find("A note "), std::string::npos);
    }
  }
}

// A box that holds more than files, after every file was delivered: the
// files go, and what cannot be sent as a file of the box's own (a
// directory, a FIFO, a device, a symbolic link, also one to a file outside
// that the transfer sends) keeps the box with its index file and message;
// the sysop is told once what it is, and the usage line and the drop file's
// write-back follow as after any yes.
TEST_F(ClearingTest, ABoxHoldingMoreThanFilesKeepsItsIndex) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"SUB", [](const fs::path& p) { WriteFile(p / "INNER.TXT", "inner"); }},
      {"PIPE", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"NULL",
       [](const fs::path& p) { ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }},
      {"DEV", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
      {"OUT.TXT", [](const fs::path& p) { fs::create_symlink("/elsewhere/NOTE", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    fs::remove(root_ / "bbs/MAIL16/CFG");
    WriteFile(root_ / "elsewhere/NOTE", "the sysop's note");
    c.make(root_ / "bbs/MAIL16" / c.name);
    const std::string drop_file = ReadFile(root_ / "node1/DOOR.SYS");
    RunDoor();
    EXPECT_TRUE(fs::exists(root_ / "SENT"));
    EXPECT_FALSE(fs::exists(root_ / "bbs/MAIL16/A.BIN"));
    EXPECT_FALSE(fs::exists(root_ / "bbs/MAIL16/README"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(root_ / "bbs/MAIL16" / c.name)));
    EXPECT_EQ(ReadFile(root_ / "bbs/16.NUM"), "MSG.TXT,MAIL16\r\n");
    EXPECT_TRUE(fs::exists(root_ / "bbs/MSG.TXT"));
    EXPECT_EQ(ReadFile(root_ / "elsewhere/NOTE"), "the sysop's note");
    EXPECT_NE(ReadFile(root_ / "node1/DOOR.SYS"), drop_file);  // written back
    EXPECT_NE(ReadFile(root_ / "bbs/1.NUM").find("MARY TESTER Used Vendle-DOOR"),
              std::string::npos);
    const std::string said = ReadFile(root_ / "STDERR");
    EXPECT_EQ(LinesNaming(said, std::string("holds ") + c.name + ", "), 1) << said;
    const std::string errors = ReadFile(root_ / "bbs/HOLTRANE.ERR");
    EXPECT_EQ(errors.find("ERROR #"), errors.rfind("ERROR #")) << errors;
    EXPECT_EQ(ReadFile(root_ / "CALLER.OUT").find("Your Mail Has Been "), std::string::npos);
  }
}

// A mail directory, or a message, reached through another mount than the
// mail root's (a directory bound in, another file system) is sent and
// kept: the clearing never crosses a mount point.
TEST_F(ClearingTest, TheClearingNeverCrossesAMount) {
  if (!CanEnterMountNamespace()) GTEST_SKIP() << "no mount namespace to bind directories in";
  const struct {
    const char* index;
    std::vector<std::string> gone;
    std::vector<std::string> kept;
  } cases[] = {
      {"MSG.TXT,MAILB", {}, {"/bbs/16.NUM", "/bbs/MSG.TXT", "/bbs/MAILB/F.TXT"}},
      {"MSG.TXT,MAILT", {}, {"/bbs/16.NUM", "/bbs/MSG.TXT", "/bbs/MAILT/T.TXT"}},
      {"MAILB\\F.TXT,MAIL16", {"/bbs/16.NUM", "/bbs/MAIL16"}, {"/bbs/MAILB/F.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    TearDown();
    SetUp();
    fs::remove(root_ / "bbs/MAIL16/CFG");
    WriteFile(root_ / "outside/F.TXT", "the outside directory's");
    fs::create_directories(root_ / "bbs/MAILB");
    fs::create_directories(root_ / "bbs/MAILT");
    WriteFile(root_ / "bbs/16.NUM", std::string(c.index) + "\r\n");
    const std::string drop_file = ReadFile(root_ / "node1/DOOR.SYS");
    const fs::path root = root_;
    RunDoor({}, {}, [root] {
      if (!EnterMountNamespace()) return false;
      if (mount((root / "outside").c_str(), (root / "bbs/MAILB").c_str(), nullptr, MS_BIND,
                nullptr) != 0 ||
          mount("none", (root / "bbs/MAILT").c_str(), "tmpfs", 0, nullptr) != 0) {
        return false;
      }
      WriteFile(root / "bbs/MAILT/T.TXT", "on a file system of its own");
      // What the door leaves in the tmpfs is looked at once it has gone.
      return true;
    });
    EXPECT_TRUE(fs::exists(root_ / "SENT"));
    EXPECT_EQ(ReadFile(root_ / "outside/F.TXT"), "the outside directory's");
    for (const std::string& path : c.gone) EXPECT_FALSE(fs::exists(root_ / path.substr(1))) << path;
    for (const std::string& path : c.kept) {
      // The mounts went with the door's namespace: what was on them is
      // looked for where it came from.
      if (path.rfind("/bbs/MAILT/", 0) == 0) continue;
      const std::string where =
          path.rfind("/bbs/MAILB/", 0) == 0 ? "/outside/" + path.substr(11) : path;
      EXPECT_TRUE(fs::exists(root_ / where.substr(1))) << path;
    }
    EXPECT_NE(ReadFile(root_ / "node1/DOOR.SYS"), drop_file);  // written back
    const std::string errors = ReadFile(root_ / "bbs/HOLTRANE.ERR");
    EXPECT_EQ(errors.find("ERROR #"), errors.rfind("ERROR #")) << errors;
    if (c.gone.empty()) {
      EXPECT_NE(errors.find("on another mount than the mail root"), std::string::npos) << errors;
      EXPECT_EQ(ReadFile(root_ / "CALLER.OUT").find("Deleted"), std::string::npos);
    }
  }
}

// A post to the box while a caller visits it waits for the visit to end (or
// gives up, when told to wait no longer, with nothing posted): the visit
// clears what it sent and nothing else, and the posted file is a box of its
// own with its index file, never a file stranded without one.
TEST_F(ClearingTest, APostDuringAVisitWaitsForItAndStrandsNothing) {
  for (const double wait : {60.0, 0.0}) {
    SCOPED_TRACE(wait);
    TearDown();
    SetUp();
    fs::remove(root_ / "bbs/MAIL16/CFG");
    WriteFile(root_ / "incoming/NEW.TXT", "posted during the visit");
    RunDoor([wait] {
      const pid_t post = fork();
      if (post == 0) {
        // A post of its own: not holding what the door holds open.
        close_range(3, ~0U, 0);
        PostRequest request;
        request.door_dir = "/bbs";
        request.box = "16";
        request.files = {"/incoming/NEW.TXT"};
        request.wait_seconds = wait;
        try {
          const auto host = MakePosixFileSystem(PathRules::kHost);
          const auto door = MakePosixFileSystem();
          WriteFile("/POST.OUT", PostMailBox(request, {*host, *door}));
          _exit(0);
        } catch (const PostRefused& refused) {
          WriteFile("/POST.OUT", refused.what());
          _exit(1);
        }
      }
      // Once the post has its copy staged it is at the box's lock, which the
      // visit holds; without waiting it gives up there.
      if (wait == 0) {
        waitpid(post, nullptr, 0);
        return;
      }
      for (int i = 0; i < 3000; ++i) {
        bool staged = false;
        for (const auto& entry : fs::directory_iterator("/bbs")) {
          staged = staged || fs::exists(entry.path() / "NEW.TXT");
        }
        if (staged) break;
        poll(nullptr, 0, 10);
      }
    });
    EXPECT_EQ(ReadFile(root_ / "bbs/HOLTRANE.ERR"), kEarlierError);
    EXPECT_NE(ReadFile(root_ / "bbs/1.NUM").find("MARY TESTER Used Vendle-DOOR"),
              std::string::npos);
    const std::string posted = ReadFile(root_ / "POST.OUT");
    if (wait == 0) {
      EXPECT_NE(posted.find("mail box 16 is in use"), std::string::npos) << posted;
      EXPECT_FALSE(fs::exists(root_ / "bbs/16.NUM"));
      EXPECT_FALSE(fs::exists(root_ / "bbs/MAIL16"));
    } else {
      EXPECT_NE(posted.find("posted in /bbs/MAIL16"), std::string::npos) << posted;
      EXPECT_EQ(ReadFile(root_ / "bbs/16.NUM"), ",\"/bbs/MAIL16\"\r\n");
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(root_ / "bbs/MAIL16")) {
        left.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(left, std::vector<std::string>{"NEW.TXT"});
    }
  }
}

}  // namespace
}  // namespace holtrane::testing

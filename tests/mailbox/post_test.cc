// vendle-mail-post, the real program on a temporary directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/files.h"

namespace holtrane {
namespace {

namespace fs = std::filesystem;

using kit::ReadFile;
using kit::WriteFile;

// Each test runs the built post program as a child process in a fresh directory tree and judges it
// from outside: by its exit status, its two output streams and the files it leaves. The fixture
// makes sibling directories for the door, the mail root and the files to post; Post() forks,
// redirects, runs and collects a PostRun, To() adds the two directory options, and ExitCode()
// reads the status. Tree() then gives a directory's exact contents for comparison, so a stray
// leftover fails a test just as a missing file does.
struct PostRun {
  int status = -1;  // the wait status
  std::string out;
  std::string err;
};

// Every path under `dir`, relative to it.
std::set<std::string> Tree(const fs::path& dir) {
  // A set, because the directory iterator promises no order. Directories are listed as well as the
  // files in them, so an expected tree names both "MAIL16" and "MAIL16/notes.txt".
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    paths.insert(fs::relative(entry.path(), dir).string());
  }
  return paths;
}

// A sysop's directories: the door's (with its configuration), a mail root
// and the files to post.
class PostTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so no test sees another's boxes. The mail root
  // starts empty: whatever Tree(mail_) lists was put there during the test.
  PostTest() {
    root_ = temp_.path();
    door_ = root_ / "door";
    mail_ = root_ / "mail";
    files_ = root_ / "files";
    WriteFile(door_ / "MAIL.CFG", "DOOR.SYS\r\nBBS\r\n\r\n\r\nN\r\n");
    fs::create_directories(mail_);
    WriteFile(files_ / "notes.txt", "Notes for Mary.\r\n");
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once. The sizes matter to the expected reports: notes.txt is 17 bytes, data.bin 6 and
    // hello.txt 14.
    WriteFile(files_ / "data.bin", std::string("\0\xff\x18*B0", 6));
    WriteFile(files_ / "hello.txt", "Hello, Mary.\r\n");
  }

  // Runs vendle-mail-post with `args` in the files' directory; `limit`
  // runs it under a file-size limit of that many bytes.
  PostRun Post(const std::vector<std::string>& args, rlim_t limit = RLIM_INFINITY) {
    // The captured output lies in root_, beside the door's, mail and files' directories, so it
    // never turns up in a tree that a test compares.
    const fs::path out = root_ / "out", err = root_ / "err";
    // execv wants pointers to non-const char and a null at the end. The pointers reach into
    // `args`, which outlives the fork, so the child's copy is still valid.
    std::vector<char*> argv{const_cast<char*>(POST_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // The child leaves by _exit, so it runs none of the test program's destructors or exit
      // handlers. 126 and 127 mean that the program never started, and differ from the 1 and 2 the
      // tests expect of it.
      if (o < 0 || e < 0 || chdir(files_.c_str()) != 0) _exit(126);
      dup2(o, 1);
      dup2(e, 2);
      // Set last before execv, which keeps resource limits, so the limit binds the posting program
      // and not the test process. Going over it raises SIGXFSZ, which kills by default.
      const rlimit size{limit, limit};
      setrlimit(RLIMIT_FSIZE, &size);
      execv(POST_BINARY, argv.data());
      _exit(127);
    }
    PostRun run;
    waitpid(pid, &run.status, 0);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  // The options go in front, so a test's own options and operands keep their order after them.
  std::vector<std::string> To(std::vector<std::string> args) {
    args.insert(args.begin(), {"--door-dir", door_.string(), "--mail-root", mail_.string()});
    return args;
  }

  static int ExitCode(const PostRun& run) {
    // An exit status is 0 to 255, so -1 for a killed program can match no expected status.
    return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  }

  kit::TempDir temp_{"vendle-post"};
  fs::path root_, door_, mail_, files_;
};

// The message is kept beside the mail directory, so it is not sent as a
// file, unless the sysop asks for it; what a post reports the box holds is
// what --list counts.
TEST_F(PostTest, MakesTheMailBoxWithItsIndexFileLast) {
  const PostRun run = Post(To({"--message", "hello.txt", "16", "notes.txt", "data.bin"}));
  ASSERT_EQ(ExitCode(run), 0) << run.err;
  const fs::path box = mail_ / "MAIL16";
  // 17 + 6 = 23 bytes: the message, kept outside the box, is in neither the file count nor the
  // sum.
  EXPECT_EQ(run.out, "mail box 16: 2 files (23 bytes) posted in " + box.string() +
                         ", the message hello.txt kept beside it as " + box.string() + ".MSG\n");
  EXPECT_EQ(ReadFile(door_ / "16.NUM"),
            "\"" + box.string() + ".MSG\",\"" + box.string() + "\"\r\n");
  EXPECT_EQ(Tree(mail_),
            (std::set<std::string>{"MAIL16", "MAIL16/notes.txt", "MAIL16/data.bin", "MAIL16.MSG"}));
  EXPECT_EQ(ReadFile(box / "data.bin"), ReadFile(files_ / "data.bin"));
  EXPECT_EQ(ReadFile(mail_ / "MAIL16.MSG"), ReadFile(files_ / "hello.txt"));
  EXPECT_EQ(Tree(door_), (std::set<std::string>{"MAIL.CFG", "16.NUM"}));

  // A second post adds to the box; a directory MAIL17 in the way gives
  // box 17 another name; a message the sysop wants sent goes in the box.
  WriteFile(files_ / "more.txt", "More.\r\n");
  // 23 + 7 = 30 bytes in three files. The message beside the box is still left out.
  const PostRun more = Post(To({"16", "more.txt"}));
  ASSERT_EQ(ExitCode(more), 0) << more.err;
  EXPECT_EQ(more.out, "mail box 16: 1 file (7 bytes) added to " + box.string() +
                          ", which holds 3 files (30 bytes)\n");
  EXPECT_EQ(ReadFile(box / "more.txt"), "More.\r\n");
  // No 17.NUM goes with this directory, so it is not box 17's, and the post must neither use it
  // nor fail: it takes MAIL17-2.
  fs::create_directories(mail_ / "MAIL17");
  const PostRun other = Post(To({"--send-message", "--message", "hello.txt", "17", "notes.txt"}));
  ASSERT_EQ(ExitCode(other), 0) << other.err;
  const fs::path other_box = mail_ / "MAIL17-2";
  // Here the message counts, being sent from inside the box: 17 + 14 = 31 bytes in two files.
  EXPECT_EQ(other.out, "mail box 17: 2 files (31 bytes) posted in " + other_box.string() +
                           ", the message hello.txt sent among them\n");
  EXPECT_EQ(ReadFile(door_ / "17.NUM"),
            "\"" + (other_box / "hello.txt").string() + "\",\"" + other_box.string() + "\"\r\n");

  // No mail root is given, yet both boxes are found under it: the index files in the door's
  // directory hold their full paths.
  const PostRun list = Post({"--door-dir", door_.string(), "--list"});
  ASSERT_EQ(ExitCode(list), 0) << list.err;
  EXPECT_EQ(list.out,
            "  BOX  FILES        BYTES   AGE  DIRECTORY\n"
            "   16      3           30    0m  " +
                box.string() +
                "\n"
                "   17      2           31    0m  " +
                other_box.string() + "\n");
}

TEST_F(PostTest, AddsToABoxTheSysopMadeByHand) {
  // The index file's name is in lower case and must be found and rewritten as it is, with no
  // second 16.NUM beside it. It names a message MSG.TXT that does not exist, so the box can still
  // take one.
  WriteFile(door_ / "16.num", "MSG.TXT,MAIL16\r\n");
  WriteFile(door_ / "MAIL16" / "old.txt", "old");
  const PostRun run =
      Post({"--door-dir", door_.string(), "16", "notes.txt", "--message", "hello.txt"});
  ASSERT_EQ(ExitCode(run), 0) << run.err;
  const fs::path box = door_ / "MAIL16";
  EXPECT_EQ(Tree(door_), (std::set<std::string>{"MAIL.CFG", "16.num", "MAIL16", "MAIL16/old.txt",
                                                "MAIL16/notes.txt", "MAIL16.MSG"}));
  EXPECT_EQ(ReadFile(door_ / "16.num"),
            "\"" + box.string() + ".MSG\",\"" + box.string() + "\"\r\n");
}

// Each refusal: one line, exit status 1, and nothing made or changed.
TEST_F(PostTest, RefusesWhatTheDoorWouldRefuse) {
  WriteFile(files_ / "sub" / "NOTES.TXT", "same name");
  fs::create_directories(files_ / "folder");
  const struct {
    const char* what;
    // Puts the door's directory in the state the case needs; null leaves it with just its
    // configuration.
    std::function<void(const fs::path& door)> prepare;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"box 0", nullptr, {"0", "notes.txt"}, "there is no mail box 0"},
      {"box 1", nullptr, {"1", "notes.txt"}, "mail box 1 is the door's usage log"},
      {"not a number", nullptr, {"-5x", "notes.txt"}, "'-5x' is not a mail-box number"},
      {"a missing file", nullptr, {"16", "notes.txt", "gone.txt"}, "gone.txt"},
      {"a directory", nullptr, {"16", "folder"}, "folder is not a regular file"},
      {"two of a name", nullptr, {"16", "notes.txt", "sub/NOTES.TXT"}, "two files would be called"},
      {"a missing mail root", nullptr, {"--mail-root", "nowhere", "16", "notes.txt"}, "nowhere"},
      {"an index naming the door's directory",
       [](const fs::path& door) { WriteFile(door / "16.NUM", ",.\r\n"); },
       {"16", "notes.txt"},
       "the door refuses: mail directory"},
      {"an index naming its parent",
       [](const fs::path& door) { WriteFile(door / "16.NUM", ",..\r\n"); },
       {"16", "notes.txt"},
       "the door refuses: mail directory"},
      {"an index naming the root",
       [](const fs::path& door) { WriteFile(door / "16.NUM", ",C:\\\r\n"); },
       {"16", "notes.txt"},
       "is not a directory of its own"},
      {"an index naming no directory",
       [](const fs::path& door) { WriteFile(door / "16.NUM", ",MAIL99\r\n"); },
       {"16", "notes.txt"},
       "mail directory \"MAIL99\" does not exist"},
      {"a name already in the box",
       [](const fs::path& door) {
         WriteFile(door / "16.NUM", ",MAIL16\r\n");
         // Differs from notes.txt in case alone, which is enough to clash. The error gives the
         // name as the box has it.
         WriteFile(door / "MAIL16" / "Notes.Txt", "there");
       },
       {"16", "notes.txt"},
       "already holds Notes.Txt"},
      {"an index naming a directory outside the mail root",
       [](const fs::path& door) {
         // Beside the door's directory, not in it, so clearing that directory for the next case
         // leaves this one for the check after the loop.
         fs::create_directories(door.parent_path() / "outside");
         WriteFile(door / "16.NUM", ",\"" + (door.parent_path() / "outside").string() + "\"\r\n");
       },
       {"16", "notes.txt"},
       "which is not inside the mail root"},
      {"a second message",
       [](const fs::path& door) {
         WriteFile(door / "16.NUM", "MSG.TXT,MAIL16\r\n");
         // The message has to exist: an index that merely names one does not stop a post from
         // bringing its own.
         WriteFile(door / "MSG.TXT", "first");
         fs::create_directories(door / "MAIL16");
       },
       {"16", "notes.txt", "--message", "hello.txt"},
       "has a message already"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(door_);
    WriteFile(door_ / "MAIL.CFG", "");
    if (c.prepare) c.prepare(door_);
    // Taken after prepare, so that only what the post itself adds or removes can make a
    // difference.
    const std::set<std::string> door_before = Tree(door_);
    std::vector<std::string> args = {"--door-dir", door_.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const PostRun run = Post(args);
    EXPECT_EQ(ExitCode(run), 1);
    EXPECT_EQ(run.err.rfind("vendle-mail-post: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // The first newline is the last character, so there is exactly one line. Empty output would
    // pass here, as both sides wrap to npos, but the prefix check above fails on it.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Tree(door_), door_before);
    EXPECT_TRUE(Tree(mail_).empty());
  }
  EXPECT_TRUE(fs::is_empty(root_ / "outside"));
}

TEST_F(PostTest, TheHelpFitsEightyColumnsAndAWaitIsWholeSeconds) {
  const PostRun help = Post({"--help"});
  ASSERT_EQ(ExitCode(help), 0);
  for (const char* option : {"--door-dir", "--mail-root", "--message", "--send-message", "--wait",
                             "--list", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // A bad option value exits with 2, where a refused post exits with 1. 99999 is a whole number
  // and still turned down, so the range has an upper end too.
  for (const char* wait : {"-1", "1.5", "x", "99999"}) {
    const PostRun run = Post(To({"--wait", wait, "16", "notes.txt"}));
    EXPECT_EQ(ExitCode(run), 2) << wait;
    EXPECT_NE(run.err.find("option '--wait' takes a whole number of seconds"), std::string::npos)
        << run.err;
  }
}

// A post killed while it copies (here by the file-size limit, SIGXFSZ)
// leaves no index file and no mail directory; the next post of the box
// clears what the killed one left and makes the whole box.
TEST_F(PostTest, KilledPartWayLeavesNoIndexFile) {
  // Twice the limit below, while notes.txt fits well within it: the post dies in its second file,
  // with the first one already handled.
  WriteFile(files_ / "big.bin", std::string(200000, 'x'));
  const PostRun killed = Post(To({"16", "notes.txt", "big.bin"}), 100000);
  ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.status << killed.err;
  EXPECT_EQ(WTERMSIG(killed.status), SIGXFSZ);
  EXPECT_FALSE(fs::exists(door_ / "16.NUM"));
  EXPECT_FALSE(fs::exists(mail_ / "MAIL16"));
  EXPECT_EQ(Tree(door_), std::set<std::string>{"MAIL.CFG"});

  const PostRun again = Post(To({"16", "notes.txt", "big.bin"}));
  ASSERT_EQ(ExitCode(again), 0) << again.err;
  // An exact match, so anything the killed post left in the mail root must be gone by now.
  EXPECT_EQ(Tree(mail_), (std::set<std::string>{"MAIL16", "MAIL16/notes.txt", "MAIL16/big.bin"}));
  EXPECT_TRUE(fs::exists(door_ / "16.NUM"));
}

}  // namespace
}  // namespace holtrane

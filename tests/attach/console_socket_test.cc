/*
 * Exercises the Unix-domain socket through which a console reaches a running door: the choice of
 * its directory, the check that the directory is private, the claiming of a socket name and the
 * acceptance of peers. The fixture gives each test its own temporary directory, and the helpers
 * connect as a client or read a file's mode. Listeners hold their socket's name for as long as
 * they live, so several tests depend on when one is reset. The checks that involve a second user
 * run just as root.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <holtrane/attach/console_socket.h>

#include "kit/files.h"

namespace holtrane {
namespace {

namespace fs = std::filesystem;

// Serves as both user and group id. Giving files to it or becoming it takes root, so its uses are
// behind a geteuid() check.
constexpr uid_t kNobody = 65534;

// root_ refers into temp_, so temp_ has to be declared first and live as long.
class ConsoleSocketTest : public ::testing::Test {
 protected:
  kit::TempDir temp_{"console-socket"};
  const fs::path& root_ = temp_.path();
};

// Returns a connected descriptor that the caller closes, or -1. The zeroed address and the copy
// limit of one byte less than sun_path keep the path terminated, but a longer path would be cut
// short and name another file.
int ConnectTo(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// lstat looks at a link itself and not at its target. When the path is missing the zeroed info
// gives mode 0, which fails S_ISSOCK.
mode_t Mode(const fs::path& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode;
}

TEST(ConsoleSocketDirectory, IsTheRuntimeDirectoryElseOneInTmpForTheUser) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because setenv may overwrite what getenv returned; afterwards old only
  // tells whether there was a value.
  const std::string kept = old ? old : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(ConsoleSocketDirectory("door"), "/run/user/1000/door");
  setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
  EXPECT_EQ(ConsoleSocketDirectory("door"), "/tmp/door-" + std::to_string(geteuid()));
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(ConsoleSocketDirectory("door"), "/tmp/door-" + std::to_string(geteuid()));
  if (old) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}

TEST_F(ConsoleSocketTest, TheRunDirectoryIsMadePrivateAndRefusedWhenOthersCanUseIt) {
  fs::create_directory(root_ / "loose");
  // The mode is set with chmod because the one create_directory gives depends on the umask.
  chmod((root_ / "loose").c_str(), 0755);
  fs::create_directory(root_ / "private");
  chmod((root_ / "private").c_str(), 0700);
  std::ofstream(root_ / "file") << "x";
  fs::create_directory_symlink(root_ / "private", root_ / "link");
  fs::create_directory(root_ / "foreign");
  chmod((root_ / "foreign").c_str(), 0700);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((root_ / "foreign").c_str(), kNobody, kNobody), 0);
  }

  struct Case {
    const char* name;
    bool usable;
    const char* why;
  };
  // An empty reason is found in any string, so the usable rows test the result alone. A link to a
  // private directory is refused as "not a directory", so the link is not followed.
  const Case cases[] = {
      {"new", true, ""},
      {"private", true, ""},
      {"loose", false, "mode 0755"},
      {"file", false, "not a directory"},
      {"link", false, "not a directory"},
      {"missing/parent", false, "cannot create"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(PrepareRunDirectory((root_ / c.name).string(), why), c.usable) << c.name;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
  // The mask 07777 also covers the set-id and sticky bits, which must be clear.
  EXPECT_EQ(Mode(root_ / "new") & 07777, 0700u);
  if (root) {
    std::string why;
    EXPECT_FALSE(PrepareRunDirectory((root_ / "foreign").string(), why));
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
  }
}

TEST_F(ConsoleSocketTest, ANodeTakesTheFirstFreeNameAndReplacesAStaleSocket) {
  const std::string dir = root_.string();
  std::string why;
  auto first = ConsoleListener::BindNode(dir, 7, why);
  ASSERT_TRUE(first) << why;
  EXPECT_EQ(first->Path(), dir + "/node-7.sock");
  EXPECT_TRUE(S_ISSOCK(Mode(first->Path())));
  EXPECT_EQ(Mode(first->Path()) & 0777, 0600u);
  // The first listener is still alive, so its name is in use and the second gets the suffix -2.
  auto second = ConsoleListener::BindNode(dir, 7, why);
  ASSERT_TRUE(second) << why;
  EXPECT_EQ(second->Path(), dir + "/node-7-2.sock");

  // Something that is not a socket keeps its name.
  std::ofstream(root_ / "node-3.sock") << "keep";
  auto beside = ConsoleListener::BindNode(dir, 3, why);
  ASSERT_TRUE(beside) << why;
  EXPECT_EQ(beside->Path(), dir + "/node-3-2.sock");
  EXPECT_TRUE(fs::is_regular_file(root_ / "node-3.sock"));

  // A socket whose door died without removing it.
  {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (dir + "/node-5.sock").c_str());
    // Bound but not listening, and close() does not unlink the name, so node-5.sock stays behind
    // with nobody to answer it.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  auto replaced = ConsoleListener::BindNode(dir, 5, why);
  ASSERT_TRUE(replaced) << why;
  EXPECT_EQ(replaced->Path(), dir + "/node-5.sock");
  int client = ConnectTo(replaced->Path());
  EXPECT_GE(client, 0) << "the new socket listens";
  close(client);

  // The path is copied out because the listener is gone after reset().
  const std::string path = first->Path();
  first.reset();
  EXPECT_FALSE(fs::exists(path)) << "removed when the door ends";
}

TEST_F(ConsoleSocketTest, ANamedPathThatIsNotASocketIsLeftAlone) {
  fs::create_directory(root_ / "dir.sock");
  std::ofstream(root_ / "file.sock") << "keep";
  for (const char* name : {"dir.sock", "file.sock"}) {
    std::string why;
    ConsoleListener::Taken taken{};
    EXPECT_FALSE(ConsoleListener::Bind((root_ / name).string(), why, taken)) << name;
    EXPECT_EQ(taken, ConsoleListener::Taken::kByOther);
    EXPECT_NE(why.find("not a socket"), std::string::npos) << why;
  }
  EXPECT_TRUE(fs::is_directory(root_ / "dir.sock"));
  EXPECT_EQ(fs::file_size(root_ / "file.sock"), 4u);

  // The socket's name taken over while the door ran is not removed.
  std::string why;
  ConsoleListener::Taken taken{};
  auto listener = ConsoleListener::Bind((root_ / "door.sock").string(), why, taken);
  ASSERT_TRUE(listener) << why;
  // Unlinking the name leaves the listener's socket open. At reset() it must notice that the path
  // now holds a different file.
  fs::remove(root_ / "door.sock");
  std::ofstream(root_ / "door.sock") << "new";
  listener.reset();
  EXPECT_TRUE(fs::is_regular_file(root_ / "door.sock"));
}

TEST_F(ConsoleSocketTest, OnlyTheSameUserOrRootIsAccepted) {
  std::string why;
  ConsoleListener::Taken taken{};
  auto listener = ConsoleListener::Bind((root_ / "door.sock").string(), why, taken);
  ASSERT_TRUE(listener) << why;
  pollfd ready{listener->PollDescriptor(), POLLIN, 0};

  int own = ConnectTo(listener->Path());
  ASSERT_GE(own, 0);
  // The five-second limit turns a missing connection into a failure and not a hang.
  ASSERT_EQ(poll(&ready, 1, 5000), 1);
  Peer peer;
  EXPECT_GE(listener->Accept(peer).get(), 0);
  EXPECT_EQ(peer.pid, getpid());
  close(own);
  Peer none;
  EXPECT_EQ(listener->Accept(none).get(), -1) << "nothing waits";

  if (geteuid() != 0) GTEST_SKIP() << "another user's connection needs root to make";
  // Directory and socket are opened to other users so that the child's connect succeeds. The
  // refusal then has to come from Accept and not from file permissions.
  chmod(root_.c_str(), 0711);
  chmod(listener->Path().c_str(), 0666);
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. Exit codes 2,
    // 3 and 4 tell which step failed, and _exit keeps the child from running the parent's cleanup.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    int fd = ConnectTo(root_.string() + "/door.sock");
    if (fd < 0) _exit(3);
    char byte = 0;
    // Closed at once, unread.
    _exit(read(fd, &byte, 1) == 0 ? 0 : 4);
  }
  ASSERT_EQ(poll(&ready, 1, 5000), 1);
  EXPECT_EQ(listener->Accept(peer).get(), -1) << "another user is turned away";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace holtrane

// Files of any size from outside are read with bounded memory: a visit
// under an address-space limit far below their size shows a 200 MB message
// and refuses a 200 MB drop file, on the real file system.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <holtrane/linux/file_system_posix.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/lines.h"
#include "mailbox/visit.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace holtrane::testing {
namespace {

namespace fs = std::filesystem;

using kit::JoinLines;
using kit::ReadFile;
using kit::WriteFile;

constexpr off_t kHuge = 200 << 20;
// What the child may use above what it has when it starts.
constexpr rlim_t kHeadroom = 64 << 20;

// A sparse file of kHuge bytes: `head`, then nothing but NUL bytes, then
// `tail`.
void WriteHuge(const fs::path& path, const std::string& head, const std::string& tail) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), kHuge - static_cast<off_t>(tail.size())),
            static_cast<ssize_t>(tail.size()));
  close(fd);
}

// The address space in use now, from /proc.
rlim_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

class LargeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
    temp_.emplace("large");
    dir_ = temp_->path();
    WriteFile(dir_ / "MAIL.CFG", "DOOR.SYS\r\nTEST BBS\r\n\r\n\r\nN\r\n");
    WriteFile(dir_ / "DOOR.SYS", JoinLines(kit::DoorSysLines()));
    WriteFile(dir_ / "16.NUM", "MSG.TXT,MAIL16\r\n");
    WriteFile(dir_ / "MAIL16/A.BIN", "a");
  }

  // Runs the door in the directory under the limit, the caller answering
  // "y" after the transfer; what the caller received goes to CALLER.OUT.
  // True when the door ended as it should, not by running out of memory.
  bool RunDoorUnderLimit() {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(3);
      const rlim_t limit = AddressSpaceInUse() + kHeadroom;
      const rlimit address_space{limit, limit};
      if (setrlimit(RLIMIT_AS, &address_space) != 0) _exit(4);
      FakeDoor fd;
      auto files = MakePosixFileSystem();
      Platform platform{fd.line,   fd.screen, fd.console,
                        fd.clock,  *files,    fd.processes,
                        fd.waiter, fd.report, HostInfo{"MAIL.CFG", 5, 0, {}, {}}};
      Door door{platform};
      fd.processes.files = files.get();
      fd.line.on_send = [&](std::string_view bytes) {
        if (bytes.find("\x1b[6n") != std::string_view::npos) fd.line.Type("\x1b[1;1R");
      };
      fd.processes.on_run = [&](const std::vector<std::string>&) {
        fd.waiter.At(fd.clock.monotonic + 5, [&] { fd.line.Type("y"); });
      };
      for (char c : std::string(" \r\r")) fd.console.Press(c);
      RunVisit(door, kMailboxDoor, MailboxVisit);
      std::ofstream("CALLER.OUT", std::ios::binary) << fd.line.sent.substr(0, 1 << 20);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::optional<kit::TempDir> temp_;
  fs::path dir_;
};

TEST_F(LargeFilesTest, AHugeMessageIsShownAndTheMailBoxCleared) {
  WriteHuge(dir_ / "MSG.TXT", "Your files are ready.\r\n", "\r\nThe end of the message.\r\n");
  EXPECT_TRUE(RunDoorUnderLimit());
  const std::string caller = ReadFile(dir_ / "CALLER.OUT");
  EXPECT_NE(caller.find("Your files are ready."), std::string::npos);
  EXPECT_NE(caller.find("The end of the message."), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "MSG.TXT"));
  EXPECT_FALSE(fs::exists(dir_ / "MAIL16"));
  EXPECT_FALSE(fs::exists(dir_ / "HOLTRANE.ERR")) << ReadFile(dir_ / "HOLTRANE.ERR");
}

TEST_F(LargeFilesTest, AHugeDropFileIsRefusedAndLeftAsItIs) {
  WriteHuge(dir_ / "DOOR.SYS", JoinLines(kit::DoorSysLines()), "\r\n");
  EXPECT_TRUE(RunDoorUnderLimit());
  EXPECT_NE(ReadFile(dir_ / "HOLTRANE.ERR").find("ERROR #  75  in Line 30 "), std::string::npos);
  EXPECT_EQ(fs::file_size(dir_ / "DOOR.SYS"), static_cast<std::uintmax_t>(kHuge));
  EXPECT_TRUE(fs::exists(dir_ / "MAIL16/A.BIN"));
}

}  // namespace
}  // namespace holtrane::testing

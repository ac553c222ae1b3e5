#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <holtrane/linux/process_runner_posix.h>
#include <holtrane/linux/serial_line_posix.h>

#include "fakes.h"
#include "kit/files.h"
#include "linux/pty_pair.h"

namespace holtrane {
namespace {

namespace fs = std::filesystem;
using testing::PtyPair;

void WriteScript(const fs::path& path, const std::string& text, bool executable = true) {
  std::ofstream(path) << text;
  chmod(path.c_str(), executable ? 0755 : 0644);
}

// Programs in a PATH directory of their own, run on a real line (a pty).
// Every run is cut off by an alarm, so a test never hangs.
class ProcessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
    old_cwd_ = fs::current_path();
    fs::current_path(root_ / "work");
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", (root_ / "bin").c_str(), 1);
    // Reads a line from its standard input and answers on its standard
    // output; says whether it got a descriptor beyond the standard three.
    WriteScript(
        root_ / "bin" / "dsz",
        "#!/bin/sh\nread answer\necho \"$* [$answer]\"\n"
        "for fd in /proc/$$/fd/*; do [ \"${fd##*/}\" -gt 2 ] && echo \"fd ${fd##*/}\"; done\n"
        "exit 3\n");
    WriteScript(root_ / "bin" / "notexec", "#!/bin/sh\nexit 0\n", false);
    WriteScript(root_ / "bin" / "badinterp", "#!/nonexistent/interpreter\n");
    line_ = MakePosixSerialLine(pty_.slave_path);
    line_->ComOpen(1, 0);
    runner_ = MakePosixProcessRunner(*line_, console_);
    alarm(30);
  }
  void TearDown() override {
    alarm(0);
    setenv("PATH", old_path_.c_str(), 1);
    fs::current_path(old_cwd_);
  }

  kit::TempDir temp_{"runner"};
  fs::path root_;
  fs::path old_cwd_;
  std::string old_path_;
  PtyPair pty_;
  std::unique_ptr<PosixLine> line_;
  testing::FakeConsole console_;
  std::unique_ptr<ProcessRunner> runner_;
};

TEST_F(ProcessRunnerTest, TransferProgramRunsOnTheLine) {
  ASSERT_EQ(write(pty_.master, "yes\n", 4), 4);
  EXPECT_EQ(runner_->RunOnLine({"DSZ.COM", "Port", "2", "sz", "-r", "C:\\MAIL\\U17\\*.*"}).status,
            3);
  std::string answer = pty_.Read(1000, 300);
  EXPECT_EQ(answer.substr(0, answer.find('\n') + 1), "Port 2 sz -r C:\\MAIL\\U17\\*.* [yes]\n");
  EXPECT_EQ(console_.suspends, 1);
  EXPECT_EQ(console_.resumes, 1);
}

TEST_F(ProcessRunnerTest, NoDescriptorButTheStandardOnesReachesTheProgram) {
  int leak[2];
  ASSERT_EQ(pipe(leak), 0);  // not close-on-exec, as careless code leaves one
  ASSERT_EQ(write(pty_.master, "\n", 1), 1);
  EXPECT_EQ(runner_->RunOnLine({"dsz"}).status, 3);
  std::string answer = pty_.Read(1000, 300);
  EXPECT_EQ(answer.find("fd " + std::to_string(leak[0])), std::string::npos) << answer;
  EXPECT_EQ(answer.find("fd " + std::to_string(leak[1])), std::string::npos) << answer;
  close(leak[0]);
  close(leak[1]);
}

// A run takes back every descriptor it opened (the exec-error pipe, the
// message pipe, the report file, /dev/null for a line that is not open),
// whether the program ran, failed to start or was not found.
TEST_F(ProcessRunnerTest, EveryDescriptorOfARunGoesWithIt) {
  const struct {
    const char* program;
    bool line_open;
    int status;
  } cases[] = {
      {"dsz", true, 3},
      {"dsz", false, 3},
      {"badinterp", true, -1},
      {"nothere", true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.line_open ? " on the line" : " without a line"));
    if (!c.line_open) line_->ComClose();
    const std::size_t before = kit::OpenDescriptors();
    ASSERT_EQ(write(pty_.master, "\n", 1), 1);
    EXPECT_EQ(runner_->RunOnLine({c.program}, [](const FileId&, Delivery) {}).status, c.status);
    EXPECT_EQ(kit::OpenDescriptors(), before);
    pty_.Read(1000, 100);
    if (!c.line_open) line_->ComOpen(1, 0);
  }
}

// The delivery report: the program writes "DEV INO" lines into the file
// DSZ_REPORT_FD names (never the one the door was started with), and the
// well-formed, ended ones reach the door in order.
TEST_F(ProcessRunnerTest, TheProgramsDeliveryReportReachesTheDoor) {
  WriteScript(root_ / "bin" / "reporter",
              "#!/bin/sh\necho \"fd=$DSZ_REPORT_FD\"\n"
              "printf '1 2\\n12x 3\\n\\n 4 5\\n6  7\\n18446744073709551615 0\\n"
              "18446744073709551616 1\\n%0100d 1\\n8 9 10\\n3 4 skipped\\n5 6 skipped 7\\n"
              "skipped\\n' 0 >>/proc/self/fd/$DSZ_REPORT_FD\n"
              "printf '2049 131\\n77 77' >>/proc/self/fd/$DSZ_REPORT_FD\n");
  setenv("DSZ_REPORT_FD", "1", 1);
  std::vector<FileId> reported;
  std::vector<FileId> skipped;
  const auto report = [&](const FileId& id, Delivery delivery) {
    (delivery == Delivery::kWhole ? reported : skipped).push_back(id);
  };
  EXPECT_EQ(runner_->RunOnLine({"reporter"}, report).status, 0);
  unsetenv("DSZ_REPORT_FD");
  const std::string said = pty_.Read(1000, 300);
  EXPECT_EQ(said.find("fd=1\n"), std::string::npos) << said;
  EXPECT_NE(said.find("fd="), std::string::npos) << said;
  EXPECT_EQ(reported, (std::vector<FileId>{{1, 2}, {18446744073709551615ULL, 0}, {2049, 131}}));
  EXPECT_EQ(skipped, (std::vector<FileId>{{3, 4}}));

  // Without a report, or a program that wrote none: nothing delivered.
  reported.clear();
  EXPECT_EQ(runner_->RunOnLine({"notexec"}, report).status, -1);
  EXPECT_TRUE(reported.empty());
}

// A program given the line learns what the door's telnet line agreed on
// BINARY, and never a DSZ_TELNET the door itself was started with.
TEST_F(ProcessRunnerTest, OnlyATelnetLineTellsTheProgramWhatWasAgreed) {
  WriteScript(root_ / "bin" / "telldsz", "#!/bin/sh\necho \"[${DSZ_TELNET-none}]\"\n");
  setenv("DSZ_TELNET", "binary", 1);
  EXPECT_EQ(runner_->RunOnLine({"telldsz"}).status, 0);
  EXPECT_EQ(pty_.Read(7, 1000), "[none]\n");

  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  const int far = sockets[1];
  auto line = MakePosixSerialLine("telnet:" + std::to_string(sockets[0]));
  line->ComOpen(1, 0);
  EXPECT_EQ(testing::ReadFrom(far, 12, 1000).size(), 12u);  // the server's opening
  auto runner = MakePosixProcessRunner(*line, console_);
  EXPECT_EQ(runner->RunOnLine({"telldsz"}).status, 0);
  EXPECT_EQ(testing::ReadFrom(far, 13, 1000), "[unanswered]\n");
  // The client takes binary: DO BINARY.
  ASSERT_EQ(write(far, "\xff\xfd\x00", 3), 3);
  while (!line->TelnetAgreement().server_sends) {
    pollfd ready{line->PollDescriptor(), POLLIN, 0};
    ASSERT_GT(poll(&ready, 1, 5000), 0);
    line->ComCharsWaiting();
  }
  EXPECT_EQ(runner->RunOnLine({"telldsz"}).status, 0);
  EXPECT_EQ(testing::ReadFrom(far, 19, 1000), "[binary-to-caller]\n");
  unsetenv("DSZ_TELNET");
  runner.reset();
  line.reset();
  close(sockets[0]);
  close(far);
}

// The transfer escape reaches the transfer program as DSZ_ESCAPE, and a
// DSZ_ESCAPE the door was started with never does. Without a
// --transfer-escape the line decides: a socket handed over plain (a BBS
// relays it, unseen) escapes controls, a telnet line or a pty nothing.
TEST_F(ProcessRunnerTest, TheTransferProgramIsToldWhatToEscape) {
  WriteScript(root_ / "bin" / "escaper", "#!/bin/sh\necho \"escape=[$DSZ_ESCAPE]\"\n");
  setenv("DSZ_ESCAPE", "controls", 1);
  const struct {
    std::string line;  // "": the pty; else the --line form on a socket
    std::optional<TransferEscape> escape;
    std::string said;
  } cases[] = {
      {"", std::nullopt, "escape=[]"},
      {"", TransferEscape::kControls, "escape=[controls]"},
      {"", TransferEscape::kControlsAndFf, "escape=[controls-and-ff]"},
      {"fd:", std::nullopt, "escape=[controls]"},
      {"fd:", TransferEscape::kNone, "escape=[]"},
      {"telnet:", std::nullopt, "escape=[]"},
  };
  for (const auto& c : cases) {
    if (c.line.empty()) {
      auto runner = MakePosixProcessRunner(*line_, console_, {}, c.escape);
      EXPECT_EQ(runner->RunOnLine({"escaper"}).status, 0);
      const std::string said = pty_.Read(1000, 300);
      EXPECT_NE(said.find(c.said + "\n"), std::string::npos) << said;
      continue;
    }
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    auto line = MakePosixSerialLine(c.line + std::to_string(sockets[0]));
    line->ComOpen(1, 0);
    auto runner = MakePosixProcessRunner(*line, console_, {}, c.escape);
    EXPECT_EQ(runner->RunOnLine({"escaper"}).status, 0);
    runner.reset();
    line.reset();
    close(sockets[0]);
    const std::string said = testing::ReadFrom(sockets[1], 4096, 1000);
    EXPECT_NE(said.find(c.said + "\n"), std::string::npos) << c.line << ": " << said;
    close(sockets[1]);
  }
  unsetenv("DSZ_ESCAPE");
}

TEST_F(ProcessRunnerTest, FindsTheProgramAsTheDosInterpreterWould) {
  std::string bin = (root_ / "bin").string();
  std::string dos_bin = "C:" + bin;
  std::replace(dos_bin.begin(), dos_bin.end(), '/', '\\');
  std::transform(dos_bin.begin(), dos_bin.end(), dos_bin.begin(), ::toupper);
  struct Case {
    std::string word;
    int status;  // -1: nothing runs
  };
  const Case cases[] = {
      {"dsz", 3},
      {"DSZ", 3},
      {"DSZ.COM", 3},
      {"dsz.exe", 3},
      {"Dsz.Bat", 3},
      {"dsz.txt", -1},
      {"nosuch", -1},
      {"notexec", -1},
      {"badinterp", -1},
      {bin + "/DSZ.COM", 3},
      {dos_bin + "\\dsz", 3},
      {"/nonexistent/dsz", -1},
      {"..\\BIN\\Dsz.com", 3},
      {"./dsz", -1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(write(pty_.master, "\n", 1), 1);
    EXPECT_EQ(runner_->RunOnLine({c.word}).status, c.status) << c.word;
    line_->ComPurge();
    pty_.Read(1000, 50);
  }
}

// What the sysop's log is told of a transfer program: why it did not
// start (where it was looked for, or the system's reason), or the last line
// it wrote on its standard error, which reaches the sysop's terminal all the
// same, progress rewritten in place and all.
TEST_F(ProcessRunnerTest, SaysWhyAProgramDidNotStartAndKeepsItsLastMessage) {
  auto runner = MakePosixProcessRunner(*line_, console_, (root_ / "libexec").string());
  const ProgramRun missing = runner->RunOnLine({"NOSUCH.COM", "port", "1"});
  EXPECT_EQ(missing.status, -1);
  EXPECT_EQ(missing.not_started, "NOSUCH.COM: not found in " + fs::current_path().string() +
                                     ", along PATH (" + (root_ / "bin").string() + ") or in " +
                                     (root_ / "libexec").string());
  EXPECT_EQ(runner->RunOnLine({"/nonexistent/dsz"}).not_started,
            "/nonexistent/dsz: not found in /nonexistent");
  EXPECT_EQ(runner->RunOnLine({"badinterp"}).not_started,
            (root_ / "bin" / "badinterp").string() + ": No such file or directory");

  PtyPair terminal;
  const int slave = open(terminal.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  console_.terminal_fd = slave;
  WriteScript(root_ / "bin" / "sayer",
              "#!/bin/sh\necho 'dsz: sending' >&2\nprintf 'a.bin 10%%\\ra.bin 50%%\\r' >&2\n"
              "echo 'sz: the receiver \033[2Jcancelled' >&2\nprintf '\\r   \\r' >&2\nexit 1\n");
  const ProgramRun said = runner->RunOnLine({"sayer"});
  EXPECT_EQ(said.status, 1);
  EXPECT_EQ(said.not_started, "");
  EXPECT_EQ(said.last_message, "dsz: sending / sz: the receiver \x1b[2Jcancelled");
  EXPECT_NE(terminal.Read(1000, 300).find("a.bin 50%\r"), std::string::npos);
  WriteScript(root_ / "bin" / "quiet", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(runner->RunOnLine({"quiet"}).last_message, "");
  close(slave);
}

// The door's helper directory comes after the current directory and PATH:
// a program the sysop put on PATH wins over the one installed with the door.
TEST_F(ProcessRunnerTest, TheHelperDirectoryIsLookedInLast) {
  fs::create_directories(root_ / "libexec");
  WriteScript(root_ / "libexec" / "dsz", "#!/bin/sh\nexit 4\n");
  WriteScript(root_ / "libexec" / "helper", "#!/bin/sh\nexit 5\n");
  auto runner = MakePosixProcessRunner(*line_, console_, (root_ / "libexec").string());
  const struct {
    const char* word;
    int status;
  } cases[] = {{"DSZ.COM", 3}, {"HELPER.EXE", 5}, {"nosuch", -1}};
  for (const auto& c : cases) {
    ASSERT_EQ(write(pty_.master, "\n", 1), 1);  // what PATH's dsz reads
    EXPECT_EQ(runner->RunOnLine({c.word}).status, c.status) << c.word;
    line_->ComPurge();
    pty_.Read(1000, 50);
  }
  fs::remove(root_ / "bin" / "dsz");
  EXPECT_EQ(runner->RunOnLine({"DSZ.COM"}).status, 4);
  EXPECT_EQ(runner_->RunOnLine({"DSZ.COM"}).status, -1);  // no helper directory
}

TEST_F(ProcessRunnerTest, ShellRunsOnTheSysopsTerminalOnly) {
  WriteScript(root_ / "bin" / "shell", "#!/bin/sh\necho shell here\n: >ran\n");
  setenv("SHELL", (root_ / "bin" / "shell").c_str(), 1);

  runner_->RunShell();
  EXPECT_FALSE(fs::exists("ran")) << "a shell ran without a sysop terminal";
  EXPECT_EQ(console_.suspends, 0);

  PtyPair terminal;
  int slave = open(terminal.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  console_.terminal_fd = slave;
  runner_->RunShell();
  EXPECT_TRUE(fs::exists("ran"));
  EXPECT_NE(terminal.Read(100, 300).find("shell here"), std::string::npos);
  EXPECT_EQ(pty_.Read(1, 50), "") << "the shell reached the caller's line";
  EXPECT_EQ(console_.suspends, 1);
  EXPECT_EQ(console_.resumes, 1);
  close(slave);
  unsetenv("SHELL");
}

// On a terminal that is not the door's controlling terminal the shell
// starts a session there and is its foreground group, so the terminal's
// Ctrl+C and job control are its own; a shell that is killed is a shell
// that ended.
TEST_F(ProcessRunnerTest, ShellOwnsTheSysopsTerminalAndMayDieThere) {
  // /proc/PID/stat after the name: state ppid pgrp session tty tpgid.
  WriteScript(root_ / "bin" / "shell",
              "#!/bin/sh\nread -r stat </proc/$$/stat\nset -- ${stat##*)}\n"
              "echo \"pid=$$ pgrp=$3 session=$4 tpgid=$6 tty=$5\"\nkill -9 $$\n");
  setenv("SHELL", (root_ / "bin" / "shell").c_str(), 1);
  PtyPair terminal;
  int slave = open(terminal.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  console_.terminal_fd = slave;
  runner_->RunShell();
  const std::string said = terminal.Read(100, 300);
  const auto at = said.find("pid=");
  ASSERT_NE(at, std::string::npos) << said;
  const std::string pid = said.substr(at + 4, said.find(' ', at) - at - 4);
  EXPECT_NE(said.find("pgrp=" + pid + " session=" + pid + " tpgid=" + pid), std::string::npos)
      << said;
  EXPECT_EQ(said.find("tty=0"), std::string::npos) << said;
  EXPECT_EQ(console_.resumes, 1);
  // The terminal is free again for the next shell.
  WriteScript(root_ / "bin" / "shell", "#!/bin/sh\n: >again\n");
  runner_->RunShell();
  EXPECT_TRUE(fs::exists("again"));
  EXPECT_EQ(console_.resumes, 2);
  close(slave);
  unsetenv("SHELL");
}

}  // namespace
}  // namespace holtrane

#pragma once

// The real door as a remote call on COM1 of a copy of the demo BBS, its
// line a pty whose master the benchmark drains and types into. DOOR_BINARY
// and DEMO_DIR come from the build.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string_view>

#include "bench/bench_util.h"

namespace bench {

namespace fs = std::filesystem;

// A copy of the demo BBS as a remote call on COM1; without mail box 16's
// index file when `empty`.
inline fs::path MakeBbs(bool empty) {
  const fs::path dir = TempDir("vendle-bench");
  fs::copy(DEMO_DIR, dir, fs::copy_options::recursive);
  std::string door_sys = ReadWhole(dir / "DOOR.SYS");
  door_sys.replace(0, door_sys.find('\r'), "COM1:");
  std::ofstream(dir / "DOOR.SYS", std::ios::binary) << door_sys;
  if (empty) fs::remove(dir / "16.NUM");
  return dir;
}

// A program on a pty, started in `dir`: by default the door, its line the
// pty's slave by path and no sysop terminal (with `console`, the sysop's
// terminal is a pty of its own, an xterm of 80 by 25 whose master is kept
// drained); with `words` that program with the slave as its standard input
// and output. The caller's side is the master. The door's console socket (offered, as by default)
// goes in `dir` too, so that no other door on this machine, of the same node, reaches it.
class Visit {
 public:
  explicit Visit(const fs::path& dir, std::vector<std::string> words = {}, bool console = false) {
    fcntl(pty_.master, F_SETFL, fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
    const bool door = words.empty();
    if (console) {
      console_ = std::make_unique<Pty>();
      fcntl(console_->master, F_SETFL, fcntl(console_->master, F_GETFL) | O_NONBLOCK);
    }
    if (door) {
      words = {DOOR_BINARY,
               "--line",
               pty_.slave_path,
               "--console",
               console_ ? console_->slave_path : "none",
               "MAIL.CFG"};
    }
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) Die("fork");
    if (pid_ == 0) {
      setsid();
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || chdir(dir.c_str()) != 0) _exit(126);
      if (door) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      if (console_) setenv("TERM", "xterm", 1);
      const int io = door ? null : pty_.slave;
      dup2(io, 0);
      dup2(io, 1);
      dup2(null, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }

  ~Visit() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  const std::string& output() const { return output_; }

  // Reads what the program sends until `text` has come or `seconds` pass.
  bool WaitFor(std::string_view text, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() >= deadline) return false;
      Drain(50);
    }
    return true;
  }

  // Reads until some more bytes have come or `seconds` pass; true when they
  // came.
  bool WaitForMore(double seconds) {
    const std::size_t had = output_.size();
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (output_.size() == had) {
      if (Clock::now() >= deadline) return false;
      Drain(10);
    }
    return true;
  }

  // Keeps the master drained for `seconds`.
  void Idle(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) Drain(100);
  }

  // Reads what has come, without waiting.
  void DrainNow() { Drain(0); }

  void Type(std::string_view keys) {
    if (write(pty_.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      Die("write to the pty master");
    }
  }

  // The caller goes: both ends of the pty close under the program (the
  // sysop's terminal stays).
  void HangUp() { pty_.Close(); }

  // A descriptor that becomes readable when the program ends (it is reaped
  // only at destruction, so its /proc entry stays readable).
  int OpenPidfd() const {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0) Die("pidfd_open");
    return pidfd;
  }

  // Waits up to `seconds` for the program to end; true when it did.
  bool WaitForExit(double seconds) {
    const int pidfd = OpenPidfd();
    pollfd p{pidfd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(seconds * 1000));
    close(pidfd);
    return ready > 0;
  }

 private:
  void Drain(int timeout_ms) {
    if (pty_.master < 0) return;
    pollfd p[2] = {{pty_.master, POLLIN, 0}, {console_ ? console_->master : -1, POLLIN, 0}};
    if (poll(p, 2, timeout_ms) <= 0) return;
    char buffer[65536];
    if (p[1].revents != 0 && read(console_->master, buffer, sizeof buffer) < 0) {
      console_.reset();
    }
    if (p[0].revents == 0) return;
    const ssize_t n = read(pty_.master, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
  }

  Pty pty_;
  std::unique_ptr<Pty> console_;
  pid_t pid_ = -1;
  Clock::time_point started_;
  std::string output_;
};

// Leads a door from its start to the message's "Press <ENTER> to
// Continue" (a full mail box); the ANSI probe goes unanswered.
inline bool ReachPressEnter(Visit& visit) {
  if (!visit.WaitFor("User Number", 30)) return false;
  visit.Type(" ");
  return visit.WaitFor("to Continue", 30);
}

}  // namespace bench

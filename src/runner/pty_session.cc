/*
 * Runs a program in a given directory on a new pty and carries bytes between it and this program's
 * own input and output. RunOnPty blocks signals and sets the terminal raw before it forks; then
 * one poll loop serves signals, pty and input. The loop goes on until the exit status is known and
 * the pty is closed, in whichever order these come. Both guards undo their changes on return.
 */
#include "runner/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace holtrane {

namespace {

// The terminal on a descriptor raw for as long as this lives, then as found.
class RawTerminal {
 public:
  // When the descriptor is no terminal, found_ stays empty, and the destructor then has nothing to
  // restore.
  explicit RawTerminal(int fd) : fd_(fd) {
    termios modes{};
    if (tcgetattr(fd_, &modes) != 0) return;
    found_ = modes;
    cfmakeraw(&modes);
    tcsetattr(fd_, TCSANOW, &modes);
  }
  ~RawTerminal() {
    if (found_) tcsetattr(fd_, TCSANOW, &*found_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  const std::optional<termios>& found() const { return found_; }

 private:
  int fd_;
  std::optional<termios> found_;
};

// The signals taken through the wait instead of by handlers, blocked for as
// long as this lives.
class BlockedSignals {
 public:
  // A blocked signal waits in the signalfd, so it wakes the poll and cannot end the program while
  // the terminal is raw. SFD_NONBLOCK lets the loop read until nothing is left. SIGINT and SIGQUIT
  // are read and dropped.
  BlockedSignals() {
    sigemptyset(&set_);
    for (const int signal_number : {SIGCHLD, SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
      sigaddset(&set_, signal_number);
    }
    sigprocmask(SIG_BLOCK, &set_, &before_);
    fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~BlockedSignals() {
    if (fd_ >= 0) close(fd_);
    sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  int fd() const { return fd_; }
  const sigset_t& before() const { return before_; }

 private:
  sigset_t set_{};
  sigset_t before_{};
  int fd_ = -1;
};

// Writes all of `bytes`; false once the descriptor takes no more.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd wait{fd, POLLOUT, 0};
      poll(&wait, 1, -1);
      continue;
    }
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, const std::string& dir,
                              const sigset_t& mask) {
  // The signal mask and an ignored SIGPIPE both outlive exec, so the door would start with them if
  // they were not put back.
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  if (chdir(dir.c_str()) == 0) execvp(args[0], args.data());
  // Reached only when chdir or execvp failed. Standard error is the pty here, so the text travels
  // to the caller's terminal; _exit skips the exit handlers and destructors copied from the
  // parent.
  std::fprintf(stderr, "holtrane-run: cannot start %s: %s\r\n", argv[0].c_str(),
               std::strerror(errno));
  _exit(127);
}

int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // As a shell reports it: SIGKILL, 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

int RunOnPty(const std::vector<std::string>& argv, const std::string& dir, bool raw_line) {
  signal(SIGPIPE, SIG_IGN);
  BlockedSignals signals;
  winsize size{};
  const bool sized = ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0;
  // Made after the signals are blocked and so undone before they are unblocked: a signal still
  // pending then finds the terminal restored.
  RawTerminal terminal(STDIN_FILENO);
  termios modes{};
  // A local door gets the terminal's modes from before it went raw; a remote line is raw, so bytes
  // pass unchanged.
  if (terminal.found()) modes = *terminal.found();
  if (raw_line || !terminal.found()) cfmakeraw(&modes);

  int master = -1;
  const pid_t child = forkpty(&master, nullptr, &modes, sized ? &size : nullptr);
  if (child < 0) {
    std::fprintf(stderr, "holtrane-run: cannot open a pty: %s\r\n", std::strerror(errno));
    return 127;
  }
  if (child == 0) ExecInChild(argv, dir, signals.before());
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);

  // Hanging up closes the pty's side: the door's terminal is gone, as when
  // a caller's modem drops. A second request kills what is left of it.
  bool hung_up = false;
  const auto hang_up = [&] {
    if (hung_up) {
      // forkpty made the child a session leader, so its pid also names its process group, and the
      // minus reaches that whole group.
      kill(-child, SIGKILL);
      return;
    }
    hung_up = true;
    close(master);
    master = -1;
  };

  std::optional<int> status;
  bool input_open = true;
  char buffer[4096];
  while (!status || master >= 0) {
    pollfd fds[3] = {{signals.fd(), POLLIN, 0},
                     {master, POLLIN, 0},
                     {input_open && master >= 0 ? STDIN_FILENO : -1, POLLIN, 0}};
    // Once the door has ended, what it left on the pty is read without
    // waiting for more.
    if (poll(fds, 3, status ? 0 : -1) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      while (read(signals.fd(), &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGWINCH && master >= 0 &&
            ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) {
          ioctl(master, TIOCSWINSZ, &size);
        } else if (info.ssi_signo == SIGHUP || info.ssi_signo == SIGTERM) {
          hang_up();
        }
      }
      int child_status = 0;
      if (!status && waitpid(child, &child_status, WNOHANG) == child) {
        status = ExitStatusOf(child_status);
      }
    }
    if (master >= 0 && fds[1].revents != 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0 && !WriteAll(STDOUT_FILENO, buffer, static_cast<std::size_t>(n))) hang_up();
      // EIO: no process has the pty's other side open any more.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(master);
        master = -1;
      }
    } else if (status && master >= 0) {
      // The door has ended and nothing was waiting, so a background process that still holds the
      // pty cannot keep the loop going.
      close(master);
      master = -1;
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        WriteAll(master, buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // End of input counts as the caller hanging up, so input from /dev/null drops the line at
        // once.
        input_open = false;
        hang_up();
      }
    }
  }
  if (!status) {
    // Only a failed poll leaves the loop without a status; this wait then blocks until the door
    // ends.
    int child_status = 0;
    while (waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
    }
    status = ExitStatusOf(child_status);
  }
  return *status;
}

}  // namespace holtrane

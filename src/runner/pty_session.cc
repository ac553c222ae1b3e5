#include "runner/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/standard_error.h>
#include <holtrane/linux/write_without_waiting.h>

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
  BlockedSignals() {
    sigemptyset(&set_);
    for (const int signal_number : {SIGCHLD, SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
      sigaddset(&set_, signal_number);
    }
    sigprocmask(SIG_BLOCK, &set_, &before_);
    fd_ = Descriptor(signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK));
  }
  ~BlockedSignals() {
    fd_.Close();
    sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  int fd() const { return fd_.get(); }
  const sigset_t& before() const { return before_; }

 private:
  sigset_t set_{};
  sigset_t before_{};
  Descriptor fd_;
};

// What either side may have waiting for the other before that side is read
// no more: a stalled terminal or a door that reads nothing holds the rest
// back where it is.
constexpr std::size_t kMostHeld = 64 * 1024;

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// The working directory of process `pid`; empty when it cannot be read.
std::string WorkingDirectoryOf(pid_t pid) {
  char path[PATH_MAX];
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, const std::string& dir,
                              const sigset_t& mask) {
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  if (chdir(dir.c_str()) == 0) execvp(args[0], args.data());
  PrintErrorLine("holtrane-run: cannot start " + argv[0] + ": " + std::strerror(errno), kLogText,
                 "\r\n");
  _exit(127);
}

int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // As a shell reports it: SIGKILL, 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

PtyRun RunOnPty(const std::vector<std::string>& argv, const std::string& dir, bool raw_line,
                const DirectorySeen& seen) {
  signal(SIGPIPE, SIG_IGN);
  BlockedSignals signals;
  winsize size{};
  const bool sized = ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0;
  RawTerminal terminal(STDIN_FILENO);
  termios modes{};
  if (terminal.found()) modes = *terminal.found();
  if (raw_line || !terminal.found()) cfmakeraw(&modes);

  PtyRun run;
  int pty_master = -1;
  const pid_t child = forkpty(&pty_master, nullptr, &modes, sized ? &size : nullptr);
  Descriptor master(pty_master);
  if (child < 0) {
    PrintErrorLine(std::string("holtrane-run: cannot open a pty: ") + std::strerror(errno),
                   kLogText, "\r\n");
    run.status = 127;
    return run;
  }
  if (child == 0) ExecInChild(argv, dir, signals.before());
  fcntl(master.get(), F_SETFL, fcntl(master.get(), F_GETFL) | O_NONBLOCK);
  fcntl(master.get(), F_SETFD, FD_CLOEXEC);
  const int out_flags = fcntl(STDOUT_FILENO, F_GETFL);
  const bool out_socket = IsSocket(STDOUT_FILENO);

  std::string to_door;    // typed, not yet taken by the door's side
  std::string to_caller;  // written by the door, not yet taken by this terminal
  std::optional<int> status;
  bool input_open = true;
  std::string door_directory;

  // Typing waiting for a side that is gone goes with it.
  const auto close_master = [&] {
    master.Close();
    to_door.clear();
  };
  // Hanging up closes the pty's side: the door's terminal is gone, as when
  // a caller's modem drops, and what it still had to show goes with the
  // caller. A second request kills what is left of the door.
  const auto hang_up = [&](std::string why) {
    if (!run.hung_up.empty()) {
      if (!status) kill(-child, SIGKILL);
      return;
    }
    run.hung_up = std::move(why);
    close_master();
    to_caller.clear();
  };
  const auto send_to_door = [&] {
    while (!to_door.empty()) {
      const ssize_t n = write(master.get(), to_door.data(), to_door.size());
      if (n > 0) {
        to_door.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // EAGAIN: the door's side is full; anything else: it is gone.
        if (n == 0 || errno != EAGAIN) to_door.clear();
        return;
      }
    }
  };
  const auto send_to_caller = [&] {
    while (!to_caller.empty()) {
      const ssize_t n = WriteWithoutWaiting(STDOUT_FILENO, to_caller, out_flags, out_socket);
      if (n > 0) {
        to_caller.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno == EAGAIN) return;
        hang_up(std::string("standard output failed (") +
                (n == 0 ? "it took nothing" : std::strerror(errno)) + ")");
        return;
      }
    }
  };

  char buffer[4096];
  while (!status || master.get() >= 0 || !to_caller.empty()) {
    const bool caller_room = to_caller.size() < kMostHeld;
    short master_events = 0;
    if (master.get() >= 0 && caller_room) master_events |= POLLIN;
    if (master.get() >= 0 && !to_door.empty()) master_events |= POLLOUT;
    pollfd fds[4] = {
        {signals.fd(), POLLIN, 0},
        {master_events != 0 ? master.get() : -1, master_events, 0},
        {!status && input_open && master.get() >= 0 && to_door.size() < kMostHeld ? STDIN_FILENO
                                                                                  : -1,
         POLLIN, 0},
        {to_caller.empty() ? -1 : STDOUT_FILENO, POLLOUT, 0}};
    // Once the door has ended, what it left on the pty is read without
    // waiting for more.
    const bool draining = status && (master_events & POLLIN) != 0;
    if (poll(fds, 4, draining ? 0 : -1) < 0 && errno != EINTR) break;
    if (!status) {
      std::string directory = WorkingDirectoryOf(child);
      if (!directory.empty() && directory != door_directory) {
        door_directory = std::move(directory);
        seen(door_directory);
      }
    }
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      while (read(signals.fd(), &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGWINCH && master.get() >= 0 &&
            ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) {
          ioctl(master.get(), TIOCSWINSZ, &size);
        } else if (info.ssi_signo == SIGHUP || info.ssi_signo == SIGTERM) {
          hang_up(info.ssi_signo == SIGHUP ? "SIGHUP" : "SIGTERM");
        }
      }
      int child_status = 0;
      if (!status && waitpid(child, &child_status, WNOHANG) == child) {
        status = ExitStatusOf(child_status);
      }
    }
    const short master_ready = master.get() >= 0 && fds[1].fd >= 0 ? fds[1].revents : 0;
    if (master_ready & POLLOUT) send_to_door();
    if ((master_events & POLLIN) && (master_ready & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n =
          read(master.get(), buffer, std::min(sizeof buffer, kMostHeld - to_caller.size()));
      if (n > 0) {
        to_caller.append(buffer, static_cast<std::size_t>(n));
        send_to_caller();
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // EIO: no process has the pty's other side open any more.
        close_master();
      }
    } else if (master_ready & (POLLHUP | POLLERR)) {
      // The door's side is gone: nothing will take the typing.
      to_door.clear();
    } else if (draining && master_ready == 0) {
      close_master();
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n =
          read(STDIN_FILENO, buffer, std::min(sizeof buffer, kMostHeld - to_door.size()));
      if (n > 0) {
        to_door.append(buffer, static_cast<std::size_t>(n));
        send_to_door();
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        input_open = false;
        hang_up(n == 0 ? std::string("standard input ended")
                       : std::string("standard input failed (") + std::strerror(errno) + ")");
      }
    }
    if (fds[3].fd >= 0 && fds[3].revents != 0) send_to_caller();
  }
  if (!status) {
    int child_status = 0;
    while (waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
    }
    status = ExitStatusOf(child_status);
  }
  run.status = *status;
  return run;
}

}  // namespace holtrane

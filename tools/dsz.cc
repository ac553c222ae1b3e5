// dsz: the Zmodem sender the door runs for its transfers.
//
//   dsz port N sz [-r] PATTERN...
//
// The words may be in any case. Each PATTERN is a DOS or Unix path whose
// last component may hold the wildcards '*' and '?' ("C:\MAIL\U17\*.*");
// the files it names are sent with lrzsz's `sz` in binary mode, `-r` asking
// for crash recovery. Standard input and output are the caller's line;
// messages go to standard error. Port 0 is a local call: nothing is sent.
//
// sz waits for ever when the receiver stops reading while the line stays
// open, so dsz stands between the two: it relays the bytes, and ends sz
// when the line hangs up or nothing has moved over it for 60 seconds.
// The environment variable DSZ_SILENCE_SECONDS sets another limit (tests
// use it).
//
// Exit status: that of sz; 1 when sz was ended or no file matched; 2 for a
// usage error; 127 when sz cannot be started.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock_system.h"
#include "platform/file_system_posix.h"
#include "platform/run_time_error.h"

namespace {

using holtrane::MonotonicSeconds;

constexpr int kDefaultSilenceSeconds = 60;
// How long sz has to end after SIGTERM before it is killed.
constexpr int kTermGraceMs = 2000;
constexpr std::size_t kChunk = 16384;

volatile std::sig_atomic_t hangup_signalled = 0;

void NoteHangupSignal(int) { hangup_signalled = 1; }

struct Request {
  int port = 0;
  bool recover = false;
  std::vector<std::string> patterns;
};

bool SameWithoutCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

std::optional<int> Number(const char* text) {
  if (!*text || std::strlen(text) > 6) return std::nullopt;
  int value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + (*c - '0');
  }
  return value;
}

std::optional<Request> ParseArguments(int argc, char** argv) {
  if (argc < 4 || !SameWithoutCase(argv[1], "port") || !SameWithoutCase(argv[3], "sz")) {
    return std::nullopt;
  }
  Request request;
  std::optional<int> port = Number(argv[2]);
  if (!port) return std::nullopt;
  request.port = *port;
  int next = 4;
  if (next < argc && SameWithoutCase(argv[next], "-r")) {
    request.recover = true;
    ++next;
  }
  for (; next < argc; ++next) request.patterns.emplace_back(argv[next]);
  if (request.patterns.empty() && request.port != 0) return std::nullopt;
  return request;
}

int SilenceSeconds() {
  const char* text = std::getenv("DSZ_SILENCE_SECONDS");
  std::optional<int> value = text ? Number(text) : std::nullopt;
  return value && *value > 0 ? *value : kDefaultSilenceSeconds;
}

std::vector<std::string> ExpandPatterns(const std::vector<std::string>& patterns) {
  auto files = holtrane::MakePosixFileSystem();
  std::vector<std::string> names;
  for (const std::string& pattern : patterns) {
    std::vector<std::string> matched;
    try {
      matched = files->Match(pattern);
    } catch (const holtrane::RunTimeError&) {
    }
    if (matched.empty()) std::fprintf(stderr, "dsz: no file matches %s\n", pattern.c_str());
    names.insert(names.end(), matched.begin(), matched.end());
  }
  return names;
}

// Starts sz on one end of a socket pair and returns its pid; the other end
// is left in `relay`.
pid_t StartSz(const Request& request, const std::vector<std::string>& files, int& relay) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  std::vector<std::string> words{"sz", "-b"};
  if (request.recover) words.emplace_back("-r");
  // A file name that begins with '-' is still a file name.
  words.emplace_back("--");
  words.insert(words.end(), files.begin(), files.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(pair[1], STDIN_FILENO);
    dup2(pair[1], STDOUT_FILENO);
    for (int sig : {SIGHUP, SIGTERM, SIGPIPE, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
    execvp("sz", argv.data());
    const char message[] = "dsz: cannot run sz\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
  }
  close(pair[1]);
  if (pid < 0) {
    close(pair[0]);
    return -1;
  }
  relay = pair[0];
  return pid;
}

enum class RelayEnd { kDone, kHangup, kSilence };

// Moves bytes between the line (standard input and output) and sz until sz
// closes its end and everything it sent has gone out, the line hangs up, or
// the line stays silent for `silence_seconds`.
RelayEnd Relay(int sz_fd, int silence_seconds) {
  std::string to_sz, to_line;
  bool sz_done = false;
  double last_activity = MonotonicSeconds();
  char chunk[kChunk];
  while (!(sz_done && to_line.empty())) {
    if (hangup_signalled) return RelayEnd::kHangup;
    double left = last_activity + silence_seconds - MonotonicSeconds();
    if (left <= 0) return RelayEnd::kSilence;
    // The line's descriptors are always polled, so that a hang-up is seen
    // while the relay is waiting for the other side.
    pollfd fds[3] = {
        {STDIN_FILENO, static_cast<short>(to_sz.empty() ? POLLIN : 0), 0},
        {STDOUT_FILENO, static_cast<short>(to_line.empty() ? 0 : POLLOUT), 0},
        {sz_fd,
         static_cast<short>((to_line.empty() && !sz_done ? POLLIN : 0) |
                            (to_sz.empty() || sz_done ? 0 : POLLOUT)),
         0},
    };
    int ready = poll(fds, 3, static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno != EINTR) return RelayEnd::kHangup;
    if (ready <= 0) continue;

    if (fds[0].revents & POLLIN) {
      ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n > 0) {
        to_sz.append(chunk, static_cast<std::size_t>(n));
        last_activity = MonotonicSeconds();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        return RelayEnd::kHangup;
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      return RelayEnd::kHangup;
    }
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return RelayEnd::kHangup;
    if (fds[1].revents & POLLOUT) {
      ssize_t n = write(STDOUT_FILENO, to_line.data(), to_line.size());
      if (n > 0) {
        to_line.erase(0, static_cast<std::size_t>(n));
        last_activity = MonotonicSeconds();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        return RelayEnd::kHangup;
      }
    }
    if (fds[2].revents & POLLOUT) {
      ssize_t n = write(sz_fd, to_sz.data(), to_sz.size());
      if (n > 0) {
        to_sz.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        sz_done = true;
      }
    }
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = read(sz_fd, chunk, sizeof chunk);
      if (n > 0) {
        to_line.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        sz_done = true;
      }
    }
    if (sz_done) to_sz.clear();
  }
  return RelayEnd::kDone;
}

// Ends sz: SIGTERM, then SIGKILL when it has not gone within the grace
// time. What it still sends meanwhile is read and dropped, so that it
// cannot stay blocked on a full socket.
void StopSz(pid_t pid, int sz_fd) {
  kill(pid, SIGTERM);
  double deadline = MonotonicSeconds() + kTermGraceMs / 1000.0;
  char chunk[kChunk];
  while (true) {
    double left = deadline - MonotonicSeconds();
    if (left <= 0) {
      kill(pid, SIGKILL);
      return;
    }
    pollfd fd{sz_fd, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left * 1000) + 1) > 0 &&
        read(sz_fd, chunk, sizeof chunk) <= 0) {
      return;
    }
  }
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The line as dsz needs it while relaying: raw when it is a terminal (the
// door leaves its line raw already; a terminal at a shell is not), and
// nonblocking, so that a full line never blocks the relay. Put back as
// found when dsz ends.
class LineSetup {
 public:
  LineSetup() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
      flags_[fd] = fcntl(fd, F_GETFL);
      if (flags_[fd] >= 0) fcntl(fd, F_SETFL, flags_[fd] | O_NONBLOCK);
    }
    if (tcgetattr(STDIN_FILENO, &found_) == 0) {
      termios raw = found_;
      cfmakeraw(&raw);
      terminal_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
  }
  ~LineSetup() {
    if (terminal_) tcsetattr(STDIN_FILENO, TCSANOW, &found_);
    for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
      if (flags_[fd] >= 0) fcntl(fd, F_SETFL, flags_[fd]);
    }
  }
  LineSetup(const LineSetup&) = delete;
  LineSetup& operator=(const LineSetup&) = delete;

 private:
  int flags_[2] = {-1, -1};
  termios found_{};
  bool terminal_ = false;
};

void InstallSignals() {
  struct sigaction hangup {};
  hangup.sa_handler = NoteHangupSignal;
  sigemptyset(&hangup.sa_mask);
  sigaction(SIGHUP, &hangup, nullptr);
  sigaction(SIGTERM, &hangup, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int Send(const Request& request) {
  std::vector<std::string> files = ExpandPatterns(request.patterns);
  if (files.empty()) {
    std::fprintf(stderr, "dsz: nothing to send\n");
    return 1;
  }
  InstallSignals();
  LineSetup line;
  int sz_fd = -1;
  pid_t pid = StartSz(request, files, sz_fd);
  if (pid < 0) {
    std::fprintf(stderr, "dsz: cannot start sz: %s\n", std::strerror(errno));
    return 127;
  }
  int silence = SilenceSeconds();
  RelayEnd end = Relay(sz_fd, silence);
  if (end != RelayEnd::kDone) StopSz(pid, sz_fd);
  close(sz_fd);
  int status = WaitFor(pid);
  switch (end) {
    case RelayEnd::kDone:
      return status;
    case RelayEnd::kHangup:
      std::fprintf(stderr, "dsz: the line hung up; transfer ended\n");
      return 1;
    case RelayEnd::kSilence:
      std::fprintf(stderr, "dsz: the line was silent for %d seconds; transfer ended\n", silence);
      return 1;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Request> request = ParseArguments(argc, argv);
  if (!request) {
    std::fprintf(stderr, "usage: dsz port N sz [-r] PATTERN...\n");
    return 2;
  }
  if (request->port == 0) {
    std::fprintf(stderr, "dsz: port 0 is a local call; nothing sent\n");
    return 0;
  }
  return Send(*request);
}

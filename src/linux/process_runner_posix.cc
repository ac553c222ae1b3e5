#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <holtrane/linux/clock_system.h>
#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/file_system_posix.h>
#include <holtrane/linux/hangup_signal.h>
#include <holtrane/linux/process_runner_posix.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/telnet.h>
#include <holtrane/portable/text.h>

namespace holtrane {
namespace {

// Signals the door ignores or catches; a program it runs gets them back as
// a program started from a shell has them.
// How long a program has, once the door passed it a hang-up signal, to end
// before it is killed.
constexpr double kHangupGraceSeconds = 0.5;

constexpr int kResetSignals[] = {SIGHUP,  SIGTERM, SIGPIPE, SIGINT, SIGQUIT,
                                 SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD};

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The name without a .COM, .EXE or .BAT extension; empty when it has none.
std::string_view WithoutDosExtension(std::string_view name) {
  if (name.size() <= 4 || name[name.size() - 4] != '.') return {};
  std::string_view extension = name.substr(name.size() - 3);
  for (std::string_view dos : {"com", "exe", "bat"}) {
    if (SameWithoutCase(extension, dos)) return name.substr(0, name.size() - 4);
  }
  return {};
}

// The executable file `name` names in `dir`: the exact name first, then a
// name equal without regard to case, then the same for the name without
// its DOS extension. Ties go to the first entry in byte order.
std::optional<std::string> FindInDirectory(const std::string& dir, std::string_view name) {
  std::string prefix = dir.empty() ? std::string("./") : dir.back() == '/' ? dir : dir + "/";
  std::string_view stem = WithoutDosExtension(name);
  std::vector<std::string> wanted{std::string(name)};
  if (!stem.empty()) wanted.emplace_back(stem);

  std::vector<std::string> entries;
  ListDirectory(prefix, entries);
  for (const std::string& want : wanted) {
    if (IsExecutableFile(prefix + want)) return prefix + want;
    for (const std::string& entry : entries) {
      if (SameWithoutCase(entry, want) && IsExecutableFile(prefix + entry)) return prefix + entry;
    }
  }
  return std::nullopt;
}

// Finds the program a command's first word names, as the DOS command
// interpreter does: a word with a directory part is looked for in that
// directory only, the directory reached by the door's path rules (either
// separator, the drive dropped, names matched without regard to case); a
// bare name in the current directory, then along PATH, then in the door's
// own `helper_directory` (where the programs installed with it are).
std::optional<std::string> FindProgram(const FileSystem& files, std::string word,
                                       const std::string& helper_directory) {
  std::replace(word.begin(), word.end(), '\\', '/');
  std::size_t slash = word.rfind('/');
  if (slash != std::string::npos) {
    std::string dir = word.substr(0, slash + 1);
    try {
      dir = files.Resolve(dir);
    } catch (const RunTimeError&) {
      return std::nullopt;
    }
    return FindInDirectory(dir, std::string_view(word).substr(slash + 1));
  }
  if (word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0]))) {
    word.erase(0, 2);
  }
  if (word.empty()) return std::nullopt;
  if (auto here = FindInDirectory("", word)) return here;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (auto found = FindInDirectory(dir, word)) return found;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (helper_directory.empty()) return std::nullopt;
  return FindInDirectory(helper_directory, word);
}

std::string CurrentDirectory() {
  char here[4096];
  return getcwd(here, sizeof here) ? here : ".";
}

ProgramRun NotStarted(std::string why) {
  ProgramRun run;
  run.not_started = std::move(why);
  return run;
}

// Where FindProgram looked for the program `word` names, for the sysop.
std::string NotFound(const FileSystem& files, const std::string& word,
                     const std::string& helper_directory) {
  std::string slashed = word;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::size_t slash = slashed.rfind('/');
  if (slash != std::string::npos) {
    std::string dir = slashed.substr(0, slash + 1);
    try {
      dir = files.Resolve(dir);
    } catch (const RunTimeError&) {
    }
    return word + ": not found in " + dir;
  }
  const char* path = std::getenv("PATH");
  std::string places = "not found in " + CurrentDirectory() + ", along PATH (" +
                       (path ? path : "/usr/local/bin:/usr/bin:/bin") + ")";
  if (!helper_directory.empty()) places += " or in " + helper_directory;
  return word + ": " + places;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const int (&stdio)[3], const char* program, char* const argv[],
                            char* const envp[], int error_pipe, int report_fd) {
  // Lifted above the standard numbers first, so that putting one in place
  // cannot overwrite another that is still to be moved.
  int lifted[3];
  for (int i = 0; i < 3; ++i) lifted[i] = fcntl(stdio[i], F_DUPFD_CLOEXEC, 3);
  for (int i = 0; i < 3; ++i) dup2(lifted[i], i);
  // Whatever was opened without close-on-exec (a terminal, the far end of
  // a pty) must not reach the program: a far end it held would keep the
  // caller's line alive after a hang-up.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (report_fd >= 0) fcntl(report_fd, F_SETFD, 0);
  for (int sig : kResetSignals) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program, argv, envp);
  int err = errno;
  ssize_t ignored = write(error_pipe, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// What a program writes on its standard error, a pipe: passed on to the
// sysop's terminal as it comes (when there is one), its last line kept.
class MessageRelay {
 public:
  // `from` is the pipe's reading end, made non-blocking here; `to` the
  // sysop's terminal, -1 when there is none.
  MessageRelay(int from, int to) : from_(from), to_(to) {
    fcntl(from_, F_SETFL, fcntl(from_, F_GETFL) | O_NONBLOCK);
  }

  int fd() const { return open_ ? from_ : -1; }

  // Takes what the pipe holds now; at its end the relay closes.
  void Take() {
    char buffer[4096];
    while (open_) {
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        open_ = false;
        return;
      }
      const std::string_view bytes(buffer, static_cast<std::size_t>(n));
      PassOn(bytes);
      for (const char c : bytes) Keep(c);
    }
  }

  // The last two lines that hold more than blanks, joined by " / ": a
  // transfer program's last word ("Transfer complete") may need the one
  // before it (what became of the last file). A line rewritten in place
  // (CR, a progress line) is what it shows last.
  std::string LastLines() const {
    const std::string& pending = Blank(segment_) ? shown_ : segment_;
    if (!Blank(pending)) return last_.empty() ? pending : last_ + " / " + pending;
    return before_.empty() ? last_ : before_ + " / " + last_;
  }

 private:
  // The longest line kept: a message, not a file someone wrote there.
  static constexpr std::size_t kLongestLine = 400;

  static bool Blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
  }

  void PassOn(std::string_view bytes) const {
    if (to_ >= 0) WriteAll(to_, bytes);
  }

  void Keep(char c) {
    if (c != '\r' && c != '\n') {
      if (segment_.size() < kLongestLine) segment_ += c;
      return;
    }
    if (!Blank(segment_)) shown_ = segment_;
    segment_.clear();
    if (c == '\n' && !Blank(shown_)) {
      before_ = last_;
      last_ = shown_;
    }
    if (c == '\n') shown_.clear();
  }

  int from_;
  int to_;
  bool open_ = true;
  std::string segment_;  // what came since the last CR or LF
  std::string shown_;    // what the line being written shows
  std::string last_;     // the last line ended
  std::string before_;   // the one before it
};

// Waits for child `pid` and returns its wait status, taking what `relay`
// (when given) brings meanwhile and, once the child has ended, what it
// still holds. A hang-up signal to the door meanwhile is passed on to it at
// once, and a child still there kHangupGraceSeconds later is killed: the
// door must end as on a lost carrier without waiting for the program's own
// time-outs. The suspended `console` is served meanwhile, so that a sysop
// can attach at any moment.
int WaitPassingHangup(pid_t pid, PosixConsole& console, MessageRelay* relay) {
  const Descriptor pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  bool passed = false;
  bool killed = false;
  double kill_at = 0;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    int timeout_ms = -1;
    if (HangupSignalled() && !killed) {
      const double now = MonotonicSeconds();
      if (!passed) {
        kill(pid, HangupSignalNumber());
        passed = true;
        kill_at = now + kHangupGraceSeconds;
      }
      if (now >= kill_at) {
        kill(pid, SIGKILL);
        killed = true;
      } else {
        timeout_ms = PollTimeoutMs(kill_at - now);
      }
    }
    // Without a pidfd (an old kernel) the wait looks again every tenth of
    // a second.
    if (pidfd.get() < 0 && timeout_ms < 0) timeout_ms = 100;
    pollfd fds[3] = {{console.PollDescriptor(), POLLIN, 0},
                     {pidfd.get(), POLLIN, 0},
                     {relay ? relay->fd() : -1, POLLIN, 0}};
    if (PollTakingHangup(fds, 3, timeout_ms) > 0) {
      if (fds[0].revents != 0) console.ServeSuspended();
      if (relay && fds[2].revents != 0) relay->Take();
    }
  }
  // A program that left a child of its own holding the pipe is not waited
  // for: what is there is taken.
  if (relay) relay->Take();
  return status;
}

// How a program stands to the terminal `stdio[0]`.
enum class Terminal {
  kShared,      // in the door's own process group (the transfer program)
  kForeground,  // a process group of its own in the foreground of the door's
                // controlling terminal
  kOwnSession,  // a session of its own that takes the terminal as its
                // controlling terminal when no other session holds it
};

// The door's environment for a program it runs: DSZ_TELNET when the
// program is given a telnet line, saying what was agreed on it, so that the
// transfer program escapes its bytes as the door does, DSZ_REPORT_FD=N when
// it is given the delivery report as descriptor N, DSZ_ESCAPE=controls when
// it is to escape every control byte (controls-and-ff: and 0xFF), and never
// a DSZ_TELNET, DSZ_REPORT_FD or DSZ_ESCAPE the door itself was started
// with.
std::vector<std::string> ProgramEnvironment(std::optional<TelnetBinary> telnet, int report_fd = -1,
                                            TransferEscape escape = TransferEscape::kNone) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.substr(0, 11) != "DSZ_TELNET=" && text.substr(0, 14) != "DSZ_REPORT_FD=" &&
        text.substr(0, 11) != "DSZ_ESCAPE=") {
      environment.emplace_back(text);
    }
  }
  if (telnet) environment.emplace_back("DSZ_TELNET=" + TelnetBinaryText(*telnet));
  if (report_fd >= 0) environment.push_back("DSZ_REPORT_FD=" + std::to_string(report_fd));
  if (escape == TransferEscape::kControls) environment.emplace_back("DSZ_ESCAPE=controls");
  if (escape == TransferEscape::kControlsAndFf) {
    environment.emplace_back("DSZ_ESCAPE=controls-and-ff");
  }
  return environment;
}

// An empty anonymous file for the delivery report, close-on-exec and above
// the standard descriptors; none (-1) when none can be made.
Descriptor MakeReportFile() {
  Descriptor made(memfd_create("dsz-report", MFD_CLOEXEC));
  if (made.get() < 0 || made.get() > 2) return made;
  return Descriptor(fcntl(made.get(), F_DUPFD_CLOEXEC, 3));
}

// One record of the report without its line end, "DEV INO" or "DEV INO
// skipped": two unsigned decimal numbers that fit 64 bits, one blank
// between them.
std::optional<std::pair<FileId, Delivery>> ReportRecord(std::string_view text) {
  constexpr std::string_view kSkipped = " skipped";
  const bool skipped =
      text.size() > kSkipped.size() && text.substr(text.size() - kSkipped.size()) == kSkipped;
  if (skipped) text.remove_suffix(kSkipped.size());
  const auto blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> device = DecimalNumber(text.substr(0, blank));
  const std::optional<std::uint64_t> inode = DecimalNumber(text.substr(blank + 1));
  if (!device || !inode) return std::nullopt;
  return std::pair{FileId{*device, *inode}, skipped ? Delivery::kSkipped : Delivery::kWhole};
}

// Hands every well-formed, ended record of the report file to `delivered`,
// reading it a piece at a time: a line longer than any record is skipped
// without being kept, and an unended last line is no record.
void ReadReport(int fd, const DeliveryReport& delivered) {
  constexpr std::size_t kLongestRecord = 49;  // two 20-digit numbers, a blank, " skipped"
  char buffer[4096];
  std::string line;
  bool overlong = false;
  for (off_t offset = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    offset += n;
    for (const char c : std::string_view(buffer, static_cast<std::size_t>(n))) {
      if (c == '\n') {
        if (!overlong) {
          if (const auto record = ReportRecord(line)) delivered(record->first, record->second);
        }
        line.clear();
        overlong = false;
      } else if (line.size() < kLongestRecord) {
        line += c;
      } else {
        overlong = true;
      }
    }
  }
}

// Runs `program` with `words` as its arguments, `environment` as its
// environment and the given standard descriptors, and waits for it, taking
// what `relay` brings meanwhile. Returns its exit status, or -1 and why
// when it could not be started.
ProgramRun RunAndWait(const std::string& program, const std::vector<std::string>& words,
                      const std::vector<std::string>& environment, const int (&stdio)[3],
                      Terminal terminal, PosixConsole& console, int report_fd = -1,
                      MessageRelay* relay = nullptr) {
  const bool own_group = terminal == Terminal::kForeground;
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const auto failed = [&](int error) { return NotStarted(program + ": " + std::strerror(error)); };
  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) != 0) return failed(errno);
  Descriptor error_from(error_pipe[0]);
  Descriptor error_to(error_pipe[1]);

  const pid_t pid = fork();
  const int fork_error = errno;
  if (pid == 0) {
    error_from.Close();
    if (own_group) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(stdio[0], getpid());
    } else if (terminal == Terminal::kOwnSession && setsid() >= 0) {
      // Fails when another session (a shell in the sysop's window) holds
      // the terminal: the program then runs without job control.
      ioctl(stdio[0], TIOCSCTTY, 0);
    }
    ExecChild(stdio, program.c_str(), argv.data(), envp.data(), error_to.get(), report_fd);
  }
  error_to.Close();
  if (pid < 0) return failed(fork_error);
  if (own_group) {
    setpgid(pid, pid);
    tcsetpgrp(stdio[0], pid);
  }
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(error_from.get(), &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  error_from.Close();

  const int status = WaitPassingHangup(pid, console, relay);
  if (own_group) {
    // The door is a background process of the terminal until it takes the
    // terminal back; SIGTTOU would stop it.
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(stdio[0], getpgrp());
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  if (got > 0) return failed(exec_error);
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (relay) run.last_message = relay->LastLines();
  return run;
}

class PosixProcessRunner : public ProcessRunner {
 public:
  PosixProcessRunner(PosixLine& line, PosixConsole& console, std::string helper_directory,
                     std::optional<TransferEscape> escape)
      : line_(line),
        console_(console),
        helper_directory_(std::move(helper_directory)),
        escape_(escape) {}

  // What the door sent reaches the line before the program does.
  ProgramRun RunOnLine(const std::vector<std::string>& words,
                       const DeliveryReport& delivered) override {
    line_.Flush();
    if (words.empty()) return NotStarted("no program named");
    std::optional<std::string> program = FindProgram(*files_, words[0], helper_directory_);
    if (!program) return NotStarted(NotFound(*files_, words[0], helper_directory_));
    // Named as the sysop finds it, should it fail to start.
    if (program->rfind("./", 0) == 0) *program = CurrentDirectory() + program->substr(1);
    auto [in, out] = line_.TransferDescriptors();
    Descriptor null_line;
    if (in < 0 || out < 0) {
      null_line = Descriptor(open("/dev/null", O_RDWR | O_CLOEXEC));
      if (null_line.get() < 0) {
        return NotStarted(std::string("/dev/null: ") + std::strerror(errno));
      }
      in = out = null_line.get();
    }
    // Its standard error reaches the sysop's terminal through the door,
    // which keeps its last line for the log.
    int messages[2];
    if (pipe2(messages, O_CLOEXEC) != 0) {
      return NotStarted(std::string("a pipe: ") + std::strerror(errno));
    }
    Descriptor messages_from(messages[0]);
    Descriptor messages_to(messages[1]);
    MessageRelay relay(messages_from.get(), console_.TerminalDescriptor());
    // The transfer program expects a line that blocks; the door's own
    // flags come back afterwards.
    int in_flags = fcntl(in, F_GETFL);
    int out_flags = fcntl(out, F_GETFL);
    if (in_flags >= 0) fcntl(in, F_SETFL, in_flags & ~O_NONBLOCK);
    if (out_flags >= 0) fcntl(out, F_SETFL, out_flags & ~O_NONBLOCK);

    Descriptor report = MakeReportFile();
    console_.Suspend();
    ProgramRun run =
        RunAndWait(*program, words,
                   ProgramEnvironment(
                       line_.SpeaksTelnet() ? std::optional(line_.TelnetAgreement()) : std::nullopt,
                       report.get(),
                       escape_.value_or(line_.RelayUnseen() ? TransferEscape::kControls
                                                            : TransferEscape::kNone)),
                   {in, out, messages_to.get()}, Terminal::kShared, console_, report.get(), &relay);
    messages_to.Close();
    messages_from.Close();
    console_.Resume();
    if (report.get() >= 0) {
      if (delivered) ReadReport(report.get(), delivered);
      report.Close();
    }

    if (in_flags >= 0) fcntl(in, F_SETFL, in_flags);
    if (out_flags >= 0) fcntl(out, F_SETFL, out_flags);
    null_line.Close();
    return run;
  }

  void RunShell() override {
    line_.Flush();
    int terminal = console_.TerminalDescriptor();
    if (terminal < 0) return;
    const char* shell = std::getenv("SHELL");
    std::string program = shell && *shell ? shell : "/bin/sh";
    // On the door's controlling terminal, where the door is in the
    // foreground, the shell becomes the foreground group; on any other
    // terminal it starts a session of its own there, so that the terminal's
    // Ctrl+C and job control reach it. Whatever way it ends, killed or
    // failing, the console is taken back.
    const Terminal relation =
        tcgetpgrp(terminal) == getpgrp() ? Terminal::kForeground : Terminal::kOwnSession;
    console_.Suspend();
    RunAndWait(program, {program}, ProgramEnvironment(std::nullopt), {terminal, terminal, terminal},
               relation, console_);
    console_.Resume();
  }

 private:
  PosixLine& line_;
  PosixConsole& console_;
  std::string helper_directory_;
  std::optional<TransferEscape> escape_;
  std::unique_ptr<FileSystem> files_ = MakePosixFileSystem();
};

}  // namespace

std::unique_ptr<ProcessRunner> MakePosixProcessRunner(PosixLine& line, PosixConsole& console,
                                                      std::string helper_directory,
                                                      std::optional<TransferEscape> escape) {
  return std::make_unique<PosixProcessRunner>(line, console, std::move(helper_directory), escape);
}

}  // namespace holtrane

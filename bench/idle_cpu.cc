// What the real door costs while it waits for a caller who does nothing,
// and once that caller has hung up in the middle of the wait: CPU seconds
// from /proc/PID/stat, wake-ups (voluntary context switches) and peak
// resident memory. The door runs a remote call on COM1 with the demo BBS,
// its line a pty whose master this program drains. Prints figures, checks
// nothing.
//
//   bench_idle_cpu [seconds]   (default 10: the length of each measurement)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench_idle_cpu: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// CPU seconds (user and system) the process has used so far.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks; the fields after it do not. utime and
  // stime are fields 14 and 15, the 12th and 13th after the name.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stol(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A number field of /proc/PID/status ("VmHWM", "voluntary_ctxt_switches").
long StatusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

// A copy of the demo BBS as a remote call on COM1; without mail box 16's
// index file when `empty`.
fs::path MakeBbs(bool empty) {
  std::string pattern = (fs::temp_directory_path() / "vendle-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) Die("mkdtemp");
  const fs::path dir = pattern;
  fs::copy(DEMO_DIR, dir, fs::copy_options::recursive);
  std::ifstream in(dir / "DOOR.SYS", std::ios::binary);
  std::string door_sys((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  door_sys.replace(0, door_sys.find('\r'), "COM1:");
  std::ofstream(dir / "DOOR.SYS", std::ios::binary) << door_sys;
  if (empty) fs::remove(dir / "16.NUM");
  return dir;
}

// The door on a pty: the caller's side is the master.
class Visit {
 public:
  explicit Visit(const fs::path& dir) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) Die("posix_openpt");
    std::string slave_path = ptsname(master_);
    slave_ = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) Die(slave_path);
    const winsize size{25, 80, 0, 0};
    ioctl(slave_, TIOCSWINSZ, &size);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    std::vector<std::string> args = {DOOR_BINARY, "--line", slave_path,
                                     "--console", "none",   "MAIL.CFG"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    door_ = fork();
    if (door_ < 0) Die("fork");
    if (door_ == 0) {
      setsid();
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || chdir(dir.c_str()) != 0) _exit(126);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execv(DOOR_BINARY, argv.data());
      _exit(127);
    }
  }

  ~Visit() {
    if (door_ > 0) {
      kill(door_, SIGKILL);
      waitpid(door_, nullptr, 0);
    }
    HangUp();
  }

  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  pid_t pid() const { return door_; }

  // Reads what the door sends until `text` has come or `seconds` pass.
  bool WaitFor(std::string_view text, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() >= deadline) return false;
      Drain(50);
    }
    return true;
  }

  // Keeps the master drained for `seconds`.
  void Idle(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) Drain(100);
  }

  void Type(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      Die("write to the pty master");
    }
  }

  // The caller goes: both ends of the pty close under the door.
  void HangUp() {
    for (int* fd : {&master_, &slave_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  // Waits up to `seconds` for the door to end; true when it did. The door
  // is reaped only at destruction, so its /proc entry stays readable.
  bool WaitForExit(double seconds) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, door_, 0));
    if (pidfd < 0) Die("pidfd_open");
    pollfd p{pidfd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(seconds * 1000));
    close(pidfd);
    return ready > 0;
  }

 private:
  void Drain(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t door_ = -1;
  std::string output_;
};

// Measures the door in its wait for `seconds`, hangs up and measures again
// until the door ends.
void MeasureWait(Visit& visit, double seconds) {
  const pid_t pid = visit.pid();
  const double cpu_before = CpuSeconds(pid);
  const long wakeups_before = StatusField(pid, "voluntary_ctxt_switches");
  visit.Idle(seconds);
  const double cpu_waiting = CpuSeconds(pid);
  const long wakeups = StatusField(pid, "voluntary_ctxt_switches") - wakeups_before;
  const long peak_kb = StatusField(pid, "VmHWM");

  visit.HangUp();
  const auto hung_up = Clock::now();
  const bool ended = visit.WaitForExit(seconds);
  const double ended_after = std::chrono::duration<double>(Clock::now() - hung_up).count();
  const double cpu_after = CpuSeconds(pid) - cpu_waiting;
  std::printf("  waiting %4.1f s:      %.2f CPU s, %ld wake-ups\n", seconds,
              cpu_waiting - cpu_before, wakeups);
  if (ended) {
    std::printf("  after the hang-up:   %.2f CPU s, ended %.2f s after it\n", cpu_after,
                ended_after);
  } else {
    std::printf("  after the hang-up:   %.2f CPU s in %.1f s, still running\n", cpu_after, seconds);
  }
  std::printf("  peak resident:       %ld kB (VmHWM)\n", peak_kb);
}

// One visit on a fresh copy of the demo BBS, led by `reached` up to the wait
// that is measured.
template <typename Reach>
void Measure(const char* name, bool empty, double seconds, Reach reached) {
  const fs::path dir = MakeBbs(empty);
  std::printf("%s\n", name);
  {
    Visit visit(dir);
    if (reached(visit)) {
      MeasureWait(visit, seconds);
    } else {
      std::printf("  the door never reached the wait\n");
    }
  }
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  // Each measurement has to end inside the greeting's 15-second wait.
  if (seconds <= 0 || seconds > 14) {
    std::fputs("usage: bench_idle_cpu [seconds, above 0 and at most 14]\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::printf("idle_cpu: %s on a pty, a remote call on COM1\n", DOOR_BINARY);
  Measure("empty mail box, at the greeting's 15-second wait for a key", true, seconds,
          [](Visit& visit) { return visit.WaitFor("User Number", 30); });
  Measure("full mail box, at the message's \"Press <ENTER> to Continue\"", false, seconds,
          [](Visit& visit) {
            if (!visit.WaitFor("User Number", 30)) return false;
            visit.Type(" ");
            return visit.WaitFor("to Continue", 30);
          });
  return 0;
}

#pragma once

// What the benchmarks share: a pty to stand for the caller's line, a fresh
// temporary directory, the figures of a process from /proc, and the minimum
// and median of repeated runs. Header only; each benchmark is one program.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] inline void Die(const std::string& what) {
  std::fprintf(stderr, "bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// A pty: the master is the caller's side, the slave's path the door's line.
// The slave is held open as well, so the pty never hangs up between runs;
// it starts raw, 80 by 25.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string slave_path;

  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Die("posix_openpt");
    slave_path = ptsname(master);
    slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) Die(slave_path);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    const winsize size{25, 80, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);
  }
  ~Pty() { Close(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Both ends close: the caller hangs up.
  void Close() {
    for (int* fd : {&master, &slave}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
};

// A new empty directory NAME-XXXXXX in the system's temporary directory.
inline std::filesystem::path TempDir(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  if (!mkdtemp(pattern.data())) Die("mkdtemp");
  return pattern;
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// CPU seconds a process has used so far: its time on a CPU in nanoseconds
// from /proc/PID/schedstat, else utime + stime of /proc/PID/stat in clock
// ticks.
inline double CpuSeconds(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::istringstream schedstat(ReadWhole(proc + "/schedstat"));
  double nanoseconds = 0;
  if (schedstat >> nanoseconds) return nanoseconds / 1e9;
  const std::string stat = ReadWhole(proc + "/stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0;
  // The command name may hold blanks; the fields after it do not. utime and
  // stime are fields 14 and 15, the 12th and 13th after the name.
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  long ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stol(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The exit status of a child, waited for through interruptions; -1 when
// there is no such child.
inline int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// rz has had the last file; it may still wait for sz's lost "over and out":
// a second, then it is killed.
inline void EndReceiver(pid_t rz) {
  for (int i = 0; i < 20; ++i) {
    if (waitpid(rz, nullptr, WNOHANG) == rz) return;
    usleep(50000);
  }
  kill(rz, SIGKILL);
  WaitFor(rz);
}

// A number field of /proc/PID/status ("VmHWM", "voluntary_ctxt_switches")
// or, with `file` "smaps_rollup", of that file ("Pss"); -1 when missing.
inline long ProcField(pid_t pid, const std::string& name, const std::string& file = "status") {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

// The runs' ratios door / limit, paired run by run.
inline std::vector<double> Ratios(const std::vector<double>& door,
                                  const std::vector<double>& limit) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < door.size() && i < limit.size(); ++i) {
    ratios.push_back(door[i] / limit[i]);
  }
  return ratios;
}

// One line of figures: "name  min x  median y  max z unit".
inline void PrintSpread(const char* name, const std::vector<double>& values, const char* unit,
                        double scale = 1.0) {
  const Spread s = SpreadOf(values);
  std::printf("  %-34s min %9.3f  median %9.3f  max %9.3f %s\n", name, s.min * scale,
              s.median * scale, s.max * scale, unit);
}

// One of the rows bench/run gathers into its table of goals: the figure,
// its value (a ratio to its limit, as a rule) and the goal, "<=" or ">=" `goal`. bench/run
// picks out the lines that begin with "row:".
inline void PrintRow(const char* figure, double value, const char* relation, double goal) {
  const bool met = std::string(relation) == "<=" ? value <= goal : value >= goal;
  std::printf("row: %s | %.2f | %s %.2f | %s\n", figure, value, relation, goal,
              met ? "met" : "NOT MET");
}

}  // namespace bench

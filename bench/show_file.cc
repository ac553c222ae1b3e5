// ShowFile of a large ANSI file through the caller's line (a pty) against
// cat of the same file into the same kind of pty, in the same run. The door
// is the real framework on the Linux platform (no sysop terminal; the local
// screen model is kept and drawn through the ANSI driver, as with one). A
// thread reads the pty's master as the caller's terminal would; each run
// ends with the last byte read. Two files: one whose lines all end inside
// an escape sequence, so no "more" prompt comes ("no pausing"), and one of
// whole lines, paged, whose every "more" the reader answers at once.
// Prints figures, checks nothing.
//
//   bench_show_file [kilobytes] [runs]   (default 1024 kB, 5 runs)

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "bench/bench_util.h"
#include "core/door.h"
#include "platform/linux_platform.h"
#include "terminal/prompts.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Die;

// Lines of ANSI art: eight runs of ten cells, each run in its own colour.
// With `open_ended` every line ends in a reset (inside its last 7
// characters, so the door counts no line and never pauses); otherwise the
// last run is plain text and every line counts toward the page.
std::string AnsiArt(std::size_t bytes, bool open_ended) {
  std::string art;
  for (int row = 0; art.size() < bytes; ++row) {
    for (int run = 0; run < 8; ++run) {
      art += "\x1b[" + std::to_string(run % 2) + ";" + std::to_string(30 + (row + run) % 8) + ";" +
             std::to_string(40 + (row * 3 + run) % 8) + "m";
      for (int cell = 0; cell < 10; ++cell) {
        art += static_cast<char>(0xB0 + (row + run + cell) % 3);
      }
    }
    if (open_ended) art += "\x1b[0m";
    art += "\r\n";
  }
  return art;
}

// The caller's terminal: reads the master until `expected` bytes came (or,
// with expected 0, until it has been quiet for half a second), answering
// each "more" prompt with Enter when `answer_more`.
struct Reader {
  int master;
  bool answer_more;
  std::size_t expected;
  std::size_t got = 0;

  void Run() {
    std::string tail;
    char buffer[65536];
    for (;;) {
      if (expected != 0 && got >= expected) return;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, expected != 0 ? 10000 : 500) <= 0) return;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return;
      got += static_cast<std::size_t>(n);
      if (!answer_more) continue;
      tail.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t at; (at = tail.find("> to Exit")) != std::string::npos;) {
        if (write(master, "\r", 1) != 1) Die("write to the pty master");
        tail.erase(0, at + 1);
      }
      if (tail.size() > 16) tail.erase(0, tail.size() - 16);
    }
  }
};

// User and system CPU seconds of this thread so far.
struct Cpu {
  double user = 0;
  double system = 0;
};

Cpu ThreadCpu() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

void MakeRemoteAnsiCall(holtrane::DoorState& s) {
  s.LocalMode = 0;
  s.LocalDisplay = -1;
  s.AnsiOn = -1;
  s.ColorOn = -1;
  s.CursorRow = 1;
  s.CursorCol = 1;
  s.IdleLimit = 240;
}

struct Result {
  double seconds = 0;
  Cpu cpu;
  std::size_t bytes = 0;
};

// One ShowFile of `path`; `expected` 0 counts the bytes instead.
Result ShowThroughDoor(holtrane::Door& door, int master, const std::string& path, bool paged,
                       std::size_t expected) {
  Reader reader{master, paged, expected};
  std::thread thread([&reader] { reader.Run(); });
  std::string name = path;
  const Cpu before = ThreadCpu();
  const auto start = Clock::now();
  door.state.CursorRow = 1;
  door.state.CursorCol = 1;
  holtrane::ShowFile(door, name, 0);
  // What the door does next is wait, which writes what is still gathered.
  door.os.line.Flush();
  const Cpu after = ThreadCpu();
  thread.join();
  return {bench::SecondsSince(start), {after.user - before.user, after.system - before.system},
          reader.got};
}

Result Cat(int master, int slave, const std::string& path, std::size_t size) {
  Reader reader{master, false, size};
  std::thread thread([&reader] { reader.Run(); });
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    dup2(slave, 1);
    execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  thread.join();
  const double seconds = bench::SecondsSince(start);
  waitpid(pid, nullptr, 0);
  return {seconds, {}, reader.got};
}

void Measure(const char* name, holtrane::Door& door, const bench::Pty& pty, const fs::path& path,
             bool paged, int runs) {
  const std::size_t size = fs::file_size(path);
  const std::size_t door_bytes = ShowThroughDoor(door, pty.master, path, paged, 0).bytes;
  std::vector<double> door_rates, cat_rates, user, system;
  for (int run = 0; run < runs; ++run) {
    const Result shown = ShowThroughDoor(door, pty.master, path, paged, door_bytes);
    const Result cat = Cat(pty.master, pty.slave, path, size);
    door_rates.push_back(static_cast<double>(size) / shown.seconds);
    cat_rates.push_back(static_cast<double>(size) / cat.seconds);
    user.push_back(shown.cpu.user);
    system.push_back(shown.cpu.system);
  }
  std::printf("%s: %zu bytes of file, %zu bytes to the caller\n", name, size, door_bytes);
  bench::PrintSpread("cat", cat_rates, "MB/s of file", 1e-6);
  bench::PrintSpread("ShowFile", door_rates, "MB/s of file", 1e-6);
  bench::PrintSpread("ShowFile's user CPU", user, "ms", 1e3);
  bench::PrintSpread("ShowFile's system CPU", system, "ms", 1e3);
  bench::PrintSpread("ratio ShowFile / cat (run by run)", bench::Ratios(door_rates, cat_rates),
                     "");
}

}  // namespace

int main(int argc, char** argv) {
  const double kilobytes = argc > 1 ? std::atof(argv[1]) : 1024;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (kilobytes <= 0 || runs < 1) {
    std::fputs("usage: bench_show_file [kilobytes] [runs]\n", stderr);
    return 2;
  }
  const fs::path dir = bench::TempDir("vendle-bench-show");
  const auto bytes = static_cast<std::size_t>(kilobytes * 1024);
  std::ofstream(dir / "OPEN.ANS", std::ios::binary) << AnsiArt(bytes, true);
  std::ofstream(dir / "PAGED.ANS", std::ios::binary) << AnsiArt(bytes, false);

  bench::Pty pty;
  holtrane::HostOptions options;
  options.line = pty.slave_path;
  options.console = "none";
  options.console_socket = "none";
  holtrane::LinuxPlatform host(options, holtrane::HostInfo{}, "bench_show_file");
  holtrane::Platform platform{*host.line,  host.screen,     *host.console, *host.clock,
                              *host.files, *host.processes, *host.waiter,  host.host};
  holtrane::Door door(platform);
  MakeRemoteAnsiCall(door.state);
  host.line->ComOpen(1, 0);

  std::printf("show_file: ShowFile against cat through %s, %d runs each\n",
              pty.slave_path.c_str(), runs);
  Measure("no pausing", door, pty, dir / "OPEN.ANS", false, runs);
  Measure("paged, every \"more\" answered at once", door, pty, dir / "PAGED.ANS", true, runs);
  host.line->ComClose();
  fs::remove_all(dir);
  return 0;
}

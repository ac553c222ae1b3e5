// ShowFile of a large ANSI file through the caller's line (a pty) against
// cat of the same file into the same kind of pty, in the same run. The door
// is the real framework on the Linux platform (no sysop terminal; the local
// screen model is kept and drawn through the ANSI driver, as with one). The
// caller's terminal is a process of its own, as it would be, that reads the
// pty's master the same way for both; each run counts from the first byte
// it reads to the last, so that cat's start is not counted against cat.
// Two files: one whose lines all end inside an escape sequence, so no
// "more" prompt comes ("no pausing"), and one of whole lines, paged, whose
// every "more" the reader answers at once. Prints figures, checks nothing.
//
//   bench_show_file [kilobytes] [runs]   (default 1024 kB, 41 runs)

#include <poll.h>
#include <sys/wait.h>
#include <time.h>

#include <filesystem>

#include <holtrane/core/door.h>
#include <holtrane/frame/linux_platform.h>
#include <holtrane/terminal/prompts.h>

#include "bench/bench_util.h"
#include "tests/kit/state_writer.h"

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

// What the caller's terminal read in one run.
struct Reading {
  std::size_t got = 0;
  Clock::time_point first{};
  Clock::time_point last{};
};

// Reads the master until `expected` bytes came (or, with expected 0, until
// it has been quiet for half a second), answering each "more" prompt with
// Enter when `answer_more`.
Reading Read(int master, std::size_t expected, bool answer_more) {
  Reading reading;
  std::string tail;
  char buffer[65536];
  while (expected == 0 || reading.got < expected) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, expected != 0 ? 10000 : 500) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    reading.last = Clock::now();
    if (reading.got == 0) reading.first = reading.last;
    reading.got += static_cast<std::size_t>(n);
    if (!answer_more) continue;
    tail.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = tail.find("> to Exit")) != std::string::npos;) {
      if (write(master, "\r", 1) != 1) Die("write to the pty master");
      tail.erase(0, at + 1);
    }
    if (tail.size() > 16) tail.erase(0, tail.size() - 16);
  }
  return reading;
}

// The caller's terminal: a child process, started before the door is, that
// reads one run at a time as it is told over a pipe and answers with its
// Reading over another.
class Caller {
 public:
  explicit Caller(int master) {
    int orders[2], answers[2];
    if (pipe(orders) != 0 || pipe(answers) != 0) Die("pipe");
    pid_ = fork();
    if (pid_ < 0) Die("fork");
    if (pid_ == 0) {
      close(orders[1]);
      close(answers[0]);
      Order order;
      while (read(orders[0], &order, sizeof order) == sizeof order) {
        const Reading reading = Read(master, order.expected, order.answer_more);
        if (write(answers[1], &reading, sizeof reading) != sizeof reading) _exit(1);
      }
      _exit(0);
    }
    close(orders[0]);
    close(answers[1]);
    orders_ = orders[1];
    answers_ = answers[0];
  }
  ~Caller() {
    close(orders_);
    close(answers_);
    waitpid(pid_, nullptr, 0);
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  void Start(std::size_t expected, bool answer_more) {
    const Order order{expected, answer_more};
    if (write(orders_, &order, sizeof order) != sizeof order) Die("order to the reader");
  }
  Reading Finish() {
    Reading reading;
    if (read(answers_, &reading, sizeof reading) != sizeof reading) Die("the reader's answer");
    return reading;
  }

 private:
  struct Order {
    std::size_t expected;
    bool answer_more;
  };
  pid_t pid_ = -1;
  int orders_ = -1;
  int answers_ = -1;
};

// CPU seconds of this thread so far.
double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void MakeRemoteAnsiCall(holtrane::DoorState& s) {
  s.LocalMode = false;
  s.LocalDisplay = true;
  s.AnsiOn = true;
  s.ColorOn = true;
  s.CursorRow = 1;
  s.CursorCol = 1;
  s.IdleLimit = 240;
}

struct Result {
  double seconds = 0;  // from the first byte read to the last
  double cpu = 0;
  std::size_t bytes = 0;
};

Result Timed(const Reading& reading, double cpu = 0) {
  return {std::chrono::duration<double>(reading.last - reading.first).count(), cpu, reading.got};
}

// One ShowFile of `path`; `expected` 0 counts the bytes instead.
Result ShowThroughDoor(holtrane::Door& door, Caller& caller, const std::string& path, bool paged,
                       std::size_t expected) {
  caller.Start(expected, paged);
  std::string name = path;
  const double before = ThreadCpu();
  holtrane::StateOf(door).CursorRow = 1;
  holtrane::StateOf(door).CursorCol = 1;
  holtrane::ShowFile(door, name, false);
  // What the door does next is wait, which writes what is still gathered.
  door.os.line.Flush();
  const double cpu = ThreadCpu() - before;
  return Timed(caller.Finish(), cpu);
}

Result Cat(Caller& caller, int slave, const std::string& path, std::size_t size) {
  caller.Start(size, false);
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    dup2(slave, 1);
    execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const Result result = Timed(caller.Finish());
  waitpid(pid, nullptr, 0);
  return result;
}

// Door and cat take turns, each going first in every other pair; after
// each pair the door shows the file once more with the local display off,
// which leaves the bytes to the caller as they are and draws nothing.
void Measure(const char* name, holtrane::Door& door, Caller& caller, const bench::Pty& pty,
             const fs::path& path, bool paged, int runs) {
  const std::size_t size = fs::file_size(path);
  const std::size_t door_bytes = ShowThroughDoor(door, caller, path, paged, 0).bytes;
  std::vector<double> door_rates, cat_rates, cpu, cpu_undrawn;
  for (int run = 0; run < runs; ++run) {
    Result shown, cat;
    if (run % 2 == 0) {
      shown = ShowThroughDoor(door, caller, path, paged, door_bytes);
      cat = Cat(caller, pty.slave, path, size);
    } else {
      cat = Cat(caller, pty.slave, path, size);
      shown = ShowThroughDoor(door, caller, path, paged, door_bytes);
    }
    door_rates.push_back(static_cast<double>(size) / shown.seconds);
    cat_rates.push_back(static_cast<double>(size) / cat.seconds);
    cpu.push_back(shown.cpu);
    holtrane::StateOf(door).LocalDisplay = false;
    cpu_undrawn.push_back(ShowThroughDoor(door, caller, path, paged, door_bytes).cpu);
    holtrane::StateOf(door).LocalDisplay = true;
  }
  std::printf("%s: %zu bytes of file, %zu bytes to the caller\n", name, size, door_bytes);
  bench::PrintSpread("cat", cat_rates, "MB/s of file", 1e-6);
  bench::PrintSpread("ShowFile", door_rates, "MB/s of file", 1e-6);
  bench::PrintSpread("ShowFile's CPU", cpu, "ms", 1e3);
  bench::PrintSpread("the same, local display off", cpu_undrawn, "ms", 1e3);
  std::printf("  %-34s %9.2f (1 - median off / median on)\n", "drawing's share of the CPU",
              1 - bench::SpreadOf(cpu_undrawn).median / bench::SpreadOf(cpu).median);
  bench::PrintSpread("ratio ShowFile / cat (run by run)", bench::Ratios(door_rates, cat_rates), "");
}

}  // namespace

int main(int argc, char** argv) {
  const double kilobytes = argc > 1 ? std::atof(argv[1]) : 1024;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 41;
  if (kilobytes <= 0 || runs < 1) {
    std::fputs("usage: bench_show_file [kilobytes] [runs]\n", stderr);
    return 2;
  }
  const fs::path dir = bench::TempDir("vendle-bench-show");
  const auto bytes = static_cast<std::size_t>(kilobytes * 1024);
  std::ofstream(dir / "OPEN.ANS", std::ios::binary) << AnsiArt(bytes, true);
  std::ofstream(dir / "PAGED.ANS", std::ios::binary) << AnsiArt(bytes, false);

  bench::Pty pty;
  Caller caller(pty.master);
  holtrane::HostOptions options;
  options.line = pty.slave_path;
  options.console = "none";
  options.console_socket = "none";
  holtrane::LinuxPlatform host(options, holtrane::HostInfo{}, "bench_show_file");
  holtrane::Platform platform{*host.line,   host.screen,  *host.console,
                              *host.clock,  *host.files,  *host.processes,
                              *host.waiter, *host.report, host.host};
  holtrane::Door door(platform);
  MakeRemoteAnsiCall(holtrane::StateOf(door));
  host.line->ComOpen(1, 0);

  std::printf("show_file: ShowFile against cat through %s, %d runs each\n", pty.slave_path.c_str(),
              runs);
  Measure("no pausing", door, caller, pty, dir / "OPEN.ANS", false, runs);
  Measure("paged, every \"more\" answered at once", door, caller, pty, dir / "PAGED.ANS", true,
          runs);
  host.line->ComClose();
  fs::remove_all(dir);
  return 0;
}

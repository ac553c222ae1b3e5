// A box of many files of a few bytes each: dsz alone against raw sz, in
// pairs that take turns going first. dsz runs as the door runs it, `dsz port
// 1 sz -r DIR/*.*` with its standard input and output on a pty's slave, its
// standard error (the sysop's screen) on a second pty whose master is read
// and dropped, and its delivery report on a pipe read to the end; raw sz is
// `sz -b -r -- NAME...` in the files' directory on the same kind of pty
// (its soft stack limit raised as dsz raises it for as many names). rz
// receives on the line's master into an empty directory. Each run counts
// from the start to the sender's exit; beside it, the CPU time (user and
// system) that the run's processes used, sender, sz and rz, which a shared
// machine disturbs less.
// Prints figures, checks nothing but that every file arrived and was
// reported.
//
//   bench_small_files [files] [pairs]   (default 10000 files, 6 pairs)

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "bench/bench_util.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Die;
using bench::EndReceiver;
using bench::TempDir;
using bench::WaitFor;

std::vector<std::string> MakeFiles(const fs::path& dir, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MSG%06d.TXT", i);
    names.emplace_back(name);
    std::ofstream(dir / name) << "mail " << i << "\r\n";
  }
  return names;
}

// Starts `words` in `dir` with standard input and output on `line`,
// standard error on `errors` and, when `report` is not -1, DSZ_REPORT_FD
// naming it; the soft stack limit raised to the hard one.
pid_t Spawn(const fs::path& dir, int line, int errors, int report,
            const std::vector<std::string>& words) {
  std::vector<std::string> args = words;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string variable = "DSZ_REPORT_FD=" + std::to_string(report);
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) == 0) {
      stack.rlim_cur = stack.rlim_max;
      setrlimit(RLIMIT_STACK, &stack);
    }
    dup2(line, 0);
    dup2(line, 1);
    dup2(errors, 2);
    if (report >= 0) {
      dup2(report, 3);
      putenv(const_cast<char*>("DSZ_REPORT_FD=3"));
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// CPU seconds of the children waited for so far.
double ChildrenCpu() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::size_t FilesIn(const fs::path& dir) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++count;
  return count;
}

// Reads `fd` until its end in a thread of its own, counting the lines.
class Drain {
 public:
  explicit Drain(int fd)
      : thread_([this, fd] {
          char chunk[65536];
          for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
            lines_ += static_cast<std::size_t>(std::count(chunk, chunk + n, '\n'));
          }
        }) {}
  std::size_t Lines() {
    thread_.join();
    return lines_;
  }

 private:
  std::size_t lines_ = 0;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 6;
  if (files < 1 || pairs < 1) {
    std::fputs("usage: bench_small_files [files] [pairs]\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const fs::path data = TempDir("vendle-bench-small");
  const std::vector<std::string> names = MakeFiles(data, files);
  std::vector<std::string> raw = {"sz", "-b", "-r", "--"};
  raw.insert(raw.end(), names.begin(), names.end());
  const std::vector<std::string> door = {DSZ_BINARY, "port", "1",
                                         "sz",       "-r",   (data / "*.*").string()};

  bench::Pty line;
  bench::Pty screen;
  Drain screen_reader(dup(screen.master));
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);

  std::printf(
      "small files: %d files of a few bytes, raw sz and dsz alone to rz on a pty, "
      "%d pairs\n",
      files, pairs);
  std::vector<double> seconds[2];
  std::vector<double> cpu[2];
  bool complete = true;
  for (int pair = 0; pair < pairs; ++pair) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool through_dsz = (pair + turn) % 2 == 1;
      usleep(100000);
      tcflush(line.slave, TCIOFLUSH);
      const fs::path inbox = TempDir("vendle-bench-receive");
      const pid_t rz = Spawn(inbox, line.master, null, -1, {"rz", "-b", "-y"});
      int report[2];
      if (pipe2(report, O_CLOEXEC) != 0) Die("pipe");
      Drain report_reader(report[0]);
      const double cpu_before = ChildrenCpu();
      const auto start = Clock::now();
      const pid_t sender = through_dsz ? Spawn(data, line.slave, screen.slave, report[1], door)
                                       : Spawn(data, line.slave, null, -1, raw);
      close(report[1]);
      const int status = WaitFor(sender);
      seconds[through_dsz].push_back(bench::SecondsSince(start));
      const std::size_t reported = report_reader.Lines();
      close(report[0]);
      EndReceiver(rz);
      cpu[through_dsz].push_back(ChildrenCpu() - cpu_before);
      const std::size_t received = FilesIn(inbox);
      if (status != 0 || received != names.size() || (through_dsz && reported != names.size())) {
        std::printf("  %s run: exit %d, %zu files received, %zu reported\n",
                    through_dsz ? "dsz" : "raw sz", status, received, reported);
        complete = false;
      }
      fs::remove_all(inbox);
    }
  }
  close(null);
  screen.Close();
  const std::size_t shown = screen_reader.Lines();
  fs::remove_all(data);

  // Time against time: raw over dsz, so that 1 is raw sz's pace.
  bench::PrintSpread("raw sz", seconds[0], "s");
  bench::PrintSpread("dsz", seconds[1], "s");
  bench::PrintSpread("ratio raw / dsz (pair by pair)", bench::Ratios(seconds[0], seconds[1]), "");
  bench::PrintSpread("CPU, raw sz and rz", cpu[0], "s");
  bench::PrintSpread("CPU, dsz, sz and rz", cpu[1], "s");
  bench::PrintSpread("CPU ratio raw / dsz (pair by pair)", bench::Ratios(cpu[0], cpu[1]), "");
  std::printf("  lines on the sysop's screen: %zu for %d files in %d runs\n", shown, files, pairs);
  const std::string row = std::to_string(files) + " files of a few bytes, dsz alone / raw sz";
  bench::PrintRow(row.c_str(), bench::SpreadOf(bench::Ratios(seconds[0], seconds[1])).median,
                  ">=", 0.95);
  if (!complete) std::puts("  some run did not deliver and report every file");
  return complete ? 0 : 1;
}

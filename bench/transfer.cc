// A Zmodem transfer through the door's own path against raw sz, in the
// same run: the door's process runner starts dsz on the caller's line (a
// pty), dsz starts sz there and feeds it what comes back, rz receives on
// the pty's master; the limit is sz itself on the same kind of pty. A
// third run goes the door's way with --transfer-escape controls: its cost
// on a clean line, against the door's plain run, and against its own
// limit, raw `sz -e`, the fourth. Each run counts to the sender's last byte (dsz's or sz's exit:
// after raw sz, rz's own exit may wait on what sz's closing flush threw away). Prints figures,
// checks nothing but that rz received every byte.
//
//   bench_transfer [megabytes] [runs]   (default 40 MB in 3 files, 4 runs)

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <random>

#include <holtrane/linux/console_ncurses.h>
#include <holtrane/linux/process_runner_posix.h>
#include <holtrane/linux/serial_line_posix.h>

#include "bench/bench_util.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Die;
using bench::EndReceiver;
using bench::TempDir;
using bench::WaitFor;

// Three files of random bytes, half, a third and a sixth of the total.
std::vector<std::uintmax_t> MakeFiles(const fs::path& dir, std::uintmax_t total) {
  std::mt19937_64 random(12);
  std::vector<std::uintmax_t> sizes = {total / 2, total / 3, total - total / 2 - total / 3};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::ofstream out(dir / ("MAIL" + std::to_string(i + 1) + ".BIN"), std::ios::binary);
    std::vector<std::uint64_t> block(8192);
    for (std::uintmax_t left = sizes[i]; left > 0;) {
      for (auto& word : block) word = random();
      const std::uintmax_t n = std::min<std::uintmax_t>(left, block.size() * 8);
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  return sizes;
}

pid_t Spawn(const fs::path& dir, int in, int out, const std::vector<std::string>& words) {
  std::vector<std::string> args = words;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

bool Received(const fs::path& dir, const std::vector<std::uintmax_t>& sizes) {
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::error_code error;
    if (fs::file_size(dir / ("MAIL" + std::to_string(i + 1) + ".BIN"), error) != sizes[i]) {
      return false;
    }
  }
  return true;
}

// Everything the last run left in the pty goes.
void Quiet(const bench::Pty& pty) {
  usleep(100000);
  tcflush(pty.slave, TCIOFLUSH);
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 40;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 4;
  if (megabytes <= 0 || runs < 1) {
    std::fputs("usage: bench_transfer [megabytes] [runs]\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const auto total = static_cast<std::uintmax_t>(megabytes * 1e6);
  const fs::path data = TempDir("vendle-bench-send");
  const std::vector<std::uintmax_t> sizes = MakeFiles(data, total);

  bench::Pty pty;
  auto line = holtrane::MakePosixSerialLine(pty.slave_path);
  auto console = holtrane::MakeConsole("none", false, "bench_transfer");
  auto runner = holtrane::MakePosixProcessRunner(*line, *console);
  auto escaping_runner =
      holtrane::MakePosixProcessRunner(*line, *console, {}, holtrane::TransferEscape::kControls);
  line->ComOpen(1, 0);

  std::printf("transfer: %.0f MB in 3 files, %s to rz on a pty, %d runs each\n", megabytes,
              "raw sz, the door's dsz, dsz escaping every control byte and raw sz -e", runs);
  enum Kind { kRaw, kDoor, kEscaped, kRawEscaped };
  std::vector<double> rates[4];
  bool complete = true;
  for (int run = 0; run < runs; ++run) {
    // The four take turns going first.
    for (int turn = 0; turn < 4; ++turn) {
      const int kind = (run + turn) % 4;
      Quiet(pty);
      const fs::path inbox = TempDir("vendle-bench-receive");
      const pid_t rz = Spawn(inbox, pty.master, pty.master, {"rz", "-b", "-y"});
      const auto start = Clock::now();
      if (kind == kRaw || kind == kRawEscaped) {
        std::vector<std::string> words = {"sz", "-b", "-r"};
        if (kind == kRawEscaped) words.push_back("-e");
        words.insert(words.end(), {"--", "MAIL1.BIN", "MAIL2.BIN", "MAIL3.BIN"});
        WaitFor(Spawn(data, pty.slave, pty.slave, words));
      } else {
        (kind == kDoor ? runner : escaping_runner)
            ->RunOnLine({DSZ_BINARY, "port", "1", "sz", "-r", (data / "*.*").string()});
      }
      const double seconds = bench::SecondsSince(start);
      EndReceiver(rz);
      complete = complete && Received(inbox, sizes);
      fs::remove_all(inbox);
      rates[kind].push_back(static_cast<double>(total) / seconds);
    }
  }
  line->ComClose();
  fs::remove_all(data);

  bench::PrintSpread("raw sz on a pty", rates[kRaw], "MB/s", 1e-6);
  bench::PrintSpread("door, dsz, sz", rates[kDoor], "MB/s", 1e-6);
  bench::PrintSpread("door, dsz, sz -e", rates[kEscaped], "MB/s", 1e-6);
  bench::PrintSpread("raw sz -e on a pty", rates[kRawEscaped], "MB/s", 1e-6);
  bench::PrintSpread("ratio door / raw (run by run)", bench::Ratios(rates[kDoor], rates[kRaw]), "");
  bench::PrintSpread("ratio escaped / door (run by run)",
                     bench::Ratios(rates[kEscaped], rates[kDoor]), "");
  const std::vector<double> escaped = bench::Ratios(rates[kEscaped], rates[kRawEscaped]);
  bench::PrintSpread("ratio escaped / raw sz -e (run by run)", escaped, "");
  bench::PrintRow("--transfer-escape controls, against raw sz -e", bench::SpreadOf(escaped).median,
                  ">=", 0.95);
  if (!complete) std::puts("  rz did not receive every byte in some run");
  return complete ? 0 : 1;
}

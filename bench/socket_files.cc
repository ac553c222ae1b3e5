// Many small files over a socket line: the door's process runner starts
// dsz on a TCP connection on the loopback handed over as the caller's line
// (--line fd:N), rz receives on the other end. The line sends at once
// (TCP_NODELAY, as the door sets it on every TCP line); the second row
// turns Nagle's algorithm back on for the same run, as the line was before:
// each small piece sz writes then waits for rz's delayed acknowledgement.
// Each run counts from the start of dsz to its exit. Prints figures, checks
// nothing but that rz received every file.
//
//   bench_socket_files [files] [runs]   (default 50 files of 100 bytes, 4 runs)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>

#include <holtrane/linux/console_ncurses.h>
#include <holtrane/linux/process_runner_posix.h>
#include <holtrane/linux/serial_line_posix.h>

#include "bench/bench_util.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Die;
using bench::TempDir;

// The two ends of a TCP connection on the loopback.
void ConnectedPair(int ends[2]) {
  const int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listening < 0 || bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listening, 1) != 0 ||
      getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Die("listen on the loopback");
  }
  ends[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ends[0] < 0 || connect(ends[0], reinterpret_cast<sockaddr*>(&address), length) != 0) {
    Die("connect");
  }
  ends[1] = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  if (ends[1] < 0) Die("accept");
  close(listening);
}

pid_t SpawnReceiver(const fs::path& dir, int line) {
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(line, 0);
    dup2(line, 1);
    dup2(null, 2);
    execlp("rz", "rz", "-b", "-y", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 50;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 4;
  if (files < 1 || runs < 1) {
    std::fputs("usage: bench_socket_files [files] [runs]\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const fs::path data = TempDir("vendle-bench-small");
  for (int i = 0; i < files; ++i) {
    // Built in steps: GCC 12's Release build takes "F" + a temporary for
    // an overlapping copy (a false -Wrestrict).
    std::string name = "F";
    name += std::to_string(i) + ".TXT";
    std::ofstream(data / name, std::ios::binary)
        << std::string(100, static_cast<char>('a' + i % 26));
  }
  auto console = holtrane::MakeConsole("none", false, "bench_socket_files");

  std::printf(
      "socket line: %d files of 100 bytes, the door's dsz to rz over TCP on the "
      "loopback, %d runs each\n",
      files, runs);
  std::vector<double> seconds[2];
  bool complete = true;
  for (int run = 0; run < runs; ++run) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool nagle = (run + turn) % 2 == 1;
      int ends[2];
      ConnectedPair(ends);
      auto line = holtrane::MakePosixSerialLine("fd:" + std::to_string(ends[0]));
      auto runner = holtrane::MakePosixProcessRunner(*line, *console);
      line->ComOpen(1, 0);
      if (nagle) {
        const int off = 0;
        setsockopt(ends[0], IPPROTO_TCP, TCP_NODELAY, &off, sizeof off);
      }
      const fs::path inbox = TempDir("vendle-bench-receive");
      const pid_t rz = SpawnReceiver(inbox, ends[1]);
      const auto start = Clock::now();
      runner->RunOnLine({DSZ_BINARY, "port", "1", "sz", (data / "*.*").string()});
      seconds[nagle ? 1 : 0].push_back(bench::SecondsSince(start));
      line->ComClose();
      runner.reset();
      line.reset();
      close(ends[0]);
      close(ends[1]);
      int status = 0;
      waitpid(rz, &status, 0);
      int got = 0;
      for (const auto& entry : fs::directory_iterator(inbox)) {
        got += entry.file_size() == 100 ? 1 : 0;
      }
      complete = complete && got == files;
      fs::remove_all(inbox);
    }
  }
  fs::remove_all(data);

  bench::PrintSpread("TCP_NODELAY (the door's line)", seconds[0], "s");
  bench::PrintSpread("Nagle on (the line before)", seconds[1], "s");
  bench::PrintSpread("ratio Nagle / TCP_NODELAY (run by run)",
                     bench::Ratios(seconds[1], seconds[0]), "");
  if (!complete) std::puts("  rz did not receive every file in some run");
  return complete ? 0 : 1;
}

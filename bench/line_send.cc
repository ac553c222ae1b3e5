// How fast the caller's line takes a full ANSI screen through a pty, and in
// how many write calls; then the same bytes handed over one byte a call,
// which the line gathers as well. Prints figures, checks nothing.
//
//   bench_line_send [screens]   (default 20000; the byte-a-call run sends
//                                one in 200 of them)

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <holtrane/linux/serial_line_posix.h>
#include <holtrane/portable/serial_line.h>

namespace {

using Clock = std::chrono::steady_clock;

// 25 rows of 80 cells, each row placed by cursor position and cut into
// eight runs of ten cells that each change colour, bold and background:
// about 4 KB, as a full-screen menu of the door is.
std::string AnsiScreen() {
  std::string screen = "\x1b[2J";
  for (int row = 1; row <= 25; ++row) {
    screen += "\x1b[" + std::to_string(row) + ";1H";
    for (int run = 0; run < 8; ++run) {
      const int fg = 30 + (row + run) % 8;
      const int bg = 40 + (row * 3 + run) % 8;
      screen += "\x1b[" + std::to_string(run % 2) + ";" + std::to_string(fg) + ";" +
                std::to_string(bg) + "m";
      for (int cell = 0; cell < 10; ++cell) {
        screen += static_cast<char>(0xB0 + (row + run + cell) % 3);
      }
    }
  }
  return screen + "\x1b[0m";
}

// The write calls this thread has made so far (the kernel's syscw).
long WriteCalls() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

struct Run {
  double seconds = 0;
  long writes = 0;
  std::size_t bytes = 0;
};

// Sends `screen` `sends` times through the line, each send one
// ComSendString call, or one call per byte when `byte_a_call`; a thread
// drains the master meanwhile. The time runs until the last byte is read.
Run Send(int master, const std::string& slave_path, const std::string& screen, int sends,
         bool byte_a_call) {
  const std::unique_ptr<holtrane::SerialLine> line = holtrane::MakePosixSerialLine(slave_path);
  line->ComOpen(1, 0);
  Run run;
  run.bytes = screen.size() * static_cast<std::size_t>(sends);
  std::thread reader([master, total = run.bytes] {
    char buffer[65536];
    for (std::size_t got = 0; got < total;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) {
        std::perror("read from the pty master");
        std::exit(1);
      }
      got += static_cast<std::size_t>(n);
    }
  });
  const long writes_before = WriteCalls();
  const auto start = Clock::now();
  for (int i = 0; i < sends; ++i) {
    if (byte_a_call) {
      for (char c : screen) line->ComSendString(std::string_view(&c, 1));
    } else {
      line->ComSendString(screen);
    }
  }
  line->Flush();
  run.writes = WriteCalls() - writes_before;
  reader.join();
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (line->ComCarrierLost()) {
    std::fputs("the line lost its carrier during the run\n", stderr);
    std::exit(1);
  }
  line->ComClose();
  return run;
}

void Print(const char* name, const Run& run, int sends) {
  std::printf("%-22s %9zu bytes %8.3f s %12.0f bytes/s %9.1f writes/send\n", name, run.bytes,
              run.seconds, static_cast<double>(run.bytes) / run.seconds,
              static_cast<double>(run.writes) / sends);
}

}  // namespace

int main(int argc, char** argv) {
  const int screens = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (screens < 200) {
    std::fputs("usage: bench_line_send [screens, at least 200]\n", stderr);
    return 2;
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("posix_openpt");
    return 1;
  }
  const std::string slave_path = ptsname(master);
  // Held open across both runs, so the pty never hangs up between them.
  const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    std::perror(slave_path.c_str());
    return 1;
  }

  const std::string screen = AnsiScreen();
  std::printf("line_send: a %zu-byte ANSI screen through %s\n", screen.size(), slave_path.c_str());
  const Run whole = Send(master, slave_path, screen, screens, false);
  Print("ComSendString(screen)", whole, screens);
  const int byte_sends = screens / 200;
  const Run bytewise = Send(master, slave_path, screen, byte_sends, true);
  Print("one byte a call", bytewise, byte_sends);
  const double whole_rate = static_cast<double>(whole.bytes) / whole.seconds;
  const double byte_rate = static_cast<double>(bytewise.bytes) / bytewise.seconds;
  std::printf("ratio (whole screen / byte a call): %.0f times faster\n", whole_rate / byte_rate);
  close(slave);
  close(master);
  return 0;
}

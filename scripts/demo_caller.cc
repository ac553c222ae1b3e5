// demo-caller: the caller's side of scripts/demo, on the terminal it runs
// on. It opens a pty whose slave is the door's line (the path goes into
// PATH-FILE for the door's --line) and joins this terminal to it: what the
// door sends is shown, code page 437 turned into UTF-8, and the keys typed
// go to the door. When the door starts a Zmodem transfer, the line goes to
// a real rz until it ends; rz saves the files in the current directory and
// shows its progress here. Ends when the door lets go of the line.
//
//   demo-caller [--rate BYTES-PER-SECOND] PATH-FILE
//
// --rate passes the transfer to rz no faster than that, as a modem would,
// so that it can be watched.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include <holtrane/portable/cp437.h>

namespace {

// sz opens every Zmodem session with a ZRQINIT hex header.
constexpr std::string_view kZmodemStart =
    "**\x18"
    "B00";

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "demo-caller: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Bytes below 128, the ANSI sequences among them, go to the terminal as
// they are.
void Show(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) {
      utf8 += c;
    } else {
      utf8 += holtrane::Cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  WriteAll(1, utf8);
}

// rz with its input and output on pipes that this program joins to the
// line, so that rz never sets the line's modes; `first` is what the door
// sent from the Zmodem start on. `rate` bytes a second at most reach rz
// (0: no limit).
void Receive(int line, std::string_view first, long rate) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) Die("pipe2");
  const pid_t rz = fork();
  if (rz < 0) Die("fork");
  if (rz == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execlp("rz", "rz", "-b", "-y", "-vv", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  bool rz_takes = WriteAll(in[1], first);
  const auto start = std::chrono::steady_clock::now();
  double passed = 0;
  char buffer[16384];
  // Twenty pieces a second at the rate keep it smooth.
  const std::size_t piece =
      rate > 0 ? std::clamp<std::size_t>(rate / 20, 1, sizeof buffer) : sizeof buffer;
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {line, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Die("poll");
    }
    if (fds[0].revents) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      WriteAll(line, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    if (fds[1].revents) {
      const ssize_t n = read(line, buffer, piece);
      if (n <= 0) break;
      if (rate > 0) {
        passed += static_cast<double>(n);
        std::this_thread::sleep_until(
            start + std::chrono::duration<double>(passed / static_cast<double>(rate)));
      }
      // What rz no longer takes once it has ended is dropped.
      if (rz_takes)
        rz_takes = WriteAll(in[1], std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
  close(in[1]);
  close(out[0]);
  waitpid(rz, nullptr, 0);
}

termios found_modes;

void RestoreTerminal() { tcsetattr(0, TCSAFLUSH, &found_modes); }

}  // namespace

int main(int argc, char** argv) {
  long rate = 0;
  if (argc == 4 && std::string_view(argv[1]) == "--rate") {
    rate = std::atol(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc != 2 || rate < 0) {
    std::fprintf(stderr, "usage: demo-caller [--rate BYTES-PER-SECOND] PATH-FILE\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const int line = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line < 0 || grantpt(line) != 0 || unlockpt(line) != 0) Die("posix_openpt");
  const std::string slave = ptsname(line);
  // Held open until the door has opened the line: a pty master whose slave
  // nobody holds reads as hung up.
  int held = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (held < 0) Die(slave.c_str());
  termios modes{};
  tcgetattr(held, &modes);
  cfmakeraw(&modes);
  tcsetattr(held, TCSANOW, &modes);

  const std::string path_file = argv[1];
  const std::string written = path_file + ".new";
  FILE* file = std::fopen(written.c_str(), "w");
  if (file == nullptr || std::fprintf(file, "%s\n", slave.c_str()) < 0 || std::fclose(file) != 0 ||
      std::rename(written.c_str(), path_file.c_str()) != 0) {
    Die(path_file.c_str());
  }

  // Keys go to the door as they are typed; the door's line ends are CR LF.
  if (tcgetattr(0, &found_modes) == 0) {
    termios raw = found_modes;
    cfmakeraw(&raw);
    raw.c_oflag |= OPOST | ONLCR;
    tcsetattr(0, TCSAFLUSH, &raw);
    std::atexit(RestoreTerminal);
  }

  std::string carry;  // a possible start of the Zmodem header
  char buffer[16384];
  for (;;) {
    pollfd fds[2] = {{line, POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Die("poll");
    }
    if (fds[0].revents) {
      const ssize_t n = read(line, buffer, sizeof buffer);
      if (n <= 0) break;  // the door has closed the line
      if (held >= 0) {
        close(held);
        held = -1;
      }
      std::string data = carry + std::string(buffer, static_cast<std::size_t>(n));
      carry.clear();
      const auto start = data.find(kZmodemStart);
      if (start != std::string::npos) {
        Show(std::string_view(data).substr(0, start));
        Receive(line, std::string_view(data).substr(start), rate);
        continue;
      }
      // A tail that may begin the header waits for the next read.
      std::size_t shown = data.size();
      for (std::size_t k = std::min(kZmodemStart.size() - 1, data.size()); k > 0; --k) {
        if (data.compare(data.size() - k, k, kZmodemStart.substr(0, k)) == 0) {
          shown = data.size() - k;
          break;
        }
      }
      Show(std::string_view(data).substr(0, shown));
      carry = data.substr(shown);
    }
    if (fds[1].revents) {
      const ssize_t n = read(0, buffer, sizeof buffer);
      if (n <= 0) break;
      WriteAll(line, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
  return 0;
}

#pragma once

// A pty pair for tests of the real line: the far end (the master, where
// the caller's terminal would be) and the path of the near end (the slave,
// which the door opens as its line).

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace holtrane::testing {

// Reads from `fd` until `count` bytes came or nothing came for `quiet_ms`.
inline std::string ReadFrom(int fd, std::size_t count, int quiet_ms = 5000) {
  std::string got;
  char chunk[4096];
  while (got.size() < count) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, quiet_ms) <= 0) break;
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

struct PtyPair {
  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave_path = ptsname(master);
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  void CloseMaster() {
    if (master >= 0) close(master);
    master = -1;
  }

  std::string Read(std::size_t count, int quiet_ms = 5000) const {
    return ReadFrom(master, count, quiet_ms);
  }

  int master = -1;
  std::string slave_path;
};

}  // namespace holtrane::testing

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

  // Reads from the far end until `count` bytes came or nothing came for
  // `quiet_ms`.
  std::string Read(std::size_t count, int quiet_ms = 5000) const {
    std::string got;
    char chunk[4096];
    while (got.size() < count) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, quiet_ms) <= 0) break;
      ssize_t n = read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }

  int master = -1;
  std::string slave_path;
};

}  // namespace holtrane::testing

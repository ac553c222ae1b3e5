/*
 * Makes one write attempt: on a socket with send's per-call flags, elsewhere with O_NONBLOCK set
 * around the write when `flags` lack it.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <holtrane/linux/write_without_waiting.h>

namespace holtrane {

ssize_t WriteWithoutWaiting(int fd, std::string_view bytes, int flags, bool socket) {
  if (socket) return send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  const bool blocking = flags >= 0 && !(flags & O_NONBLOCK);
  if (blocking) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  // The restoring fcntl may overwrite errno, which the caller reads after -1.
  const int error = errno;
  if (blocking) fcntl(fd, F_SETFL, flags);
  errno = error;
  return n;
}

}  // namespace holtrane

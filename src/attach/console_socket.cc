/*
 * Names, creates, probes and removes the Unix socket a door listens on, and filters who gets
 * through it. ConsoleSocketDirectory gives the directory and PrepareRunDirectory checks it;
 * BindNode does not repeat that check, but walks the NodeSocketPath names through Bind until one
 * gives a listener. Bind's `taken` tells it whether another name is worth trying, and `why`
 * carries the reason of a failure. The listener keeps the device and inode of its socket file, by
 * which its destructor recognises the file as its own.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <holtrane/attach/console_socket.h>

namespace holtrane {
namespace {

// How many names one node tries before the door runs without a socket.
constexpr int kNodeSocketNames = 99;
constexpr int kListenBacklog = 16;

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path exactly is refused too, so the zeroed address keeps its closing
  // NUL: with Linux's 108 bytes, 107 characters still fit.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Whether a door listens on the socket at `address`.
bool Listening(const sockaddr_un& address) {
  const Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // Without a descriptor to probe with, the answer is yes, so that Bind does not unlink a socket
  // that may be in use.
  if (fd.get() < 0) return true;
  const int result =
      connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // A full backlog (EAGAIN) is a running door too.
  return result == 0 || (errno != ECONNREFUSED && errno != ENOENT);
}

}  // namespace

std::string ConsoleSocketDirectory(std::string_view program) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty or relative value is passed over. The user id in the fallback keeps users apart in
  // the shared /tmp: "door" for user 1000 gives /tmp/door-1000.
  if (runtime != nullptr && runtime[0] == '/')
    return std::string(runtime) + "/" + std::string(program);
  return "/tmp/" + std::string(program) + "-" + std::to_string(geteuid());
}

bool PrepareRunDirectory(const std::string& dir, std::string& why) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test below.
  if (lstat(dir.c_str(), &info) != 0) {
    why = "cannot examine " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    why = dir + " is not a directory";
    return false;
  }
  if (info.st_uid != geteuid()) {
    why = dir + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    return false;
  }
  // Any group or other bit refuses the directory, and its mode is left unchanged: 0750 & 077 is
  // 050, reported as mode 0750.
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    why = dir + " may be used by others (mode " + mode + ", needs 0700)";
    return false;
  }
  return true;
}

std::string NodeSocketPath(const std::string& dir, int node, int attempt) {
  std::string name = "node-" + std::to_string(node);
  if (attempt > 1) name += '-' + std::to_string(attempt);
  return dir + "/" + name + ".sock";
}

std::optional<Peer> SocketPeer(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // The kernel recorded these credentials when the connection was made; the peer does not send
  // them.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return Peer{credentials.uid, credentials.pid};
}

bool PeerTrusted(const Peer& peer) { return peer.uid == geteuid() || peer.uid == 0; }

std::unique_ptr<ConsoleListener> ConsoleListener::Bind(const std::string& path, std::string& why,
                                                       Taken& taken) {
  taken = Taken::kNo;
  sockaddr_un address{};
  if (!SocketAddress(path, address)) {
    why = "socket path too long: " + path;
    return nullptr;
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      why = path + " exists and is not a socket";
      taken = Taken::kByOther;
      return nullptr;
    }
    if (Listening(address)) {
      why = path + " is the socket of a running door";
      taken = Taken::kByDoor;
      return nullptr;
    }
    // The door that made it is gone.
    unlink(path.c_str());
  }
  Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) {
    why = std::string("cannot make a socket: ") + std::strerror(errno);
    return nullptr;
  }
  // Only this user may connect; the credential check is the second wall.
  const mode_t old_mask = umask(0177);
  const int bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bind_error = errno;
  umask(old_mask);
  // The chain stops at the first failure, so errno is still that call's. The lstat fetches the
  // device and inode for the destructor.
  if (bound != 0 || listen(fd.get(), kListenBacklog) != 0 || lstat(path.c_str(), &info) != 0) {
    const int error = bound != 0 ? bind_error : errno;
    why = "cannot listen on " + path + ": " + std::strerror(error);
    // Another door bound the name first.
    if (error == EADDRINUSE) taken = Taken::kByDoor;
    // If bind failed, the name is not this listener's to remove.
    if (bound == 0) unlink(path.c_str());
    return nullptr;
  }
  return std::unique_ptr<ConsoleListener>(
      new ConsoleListener(std::move(fd), path, info.st_dev, info.st_ino));
}

std::unique_ptr<ConsoleListener> ConsoleListener::BindNode(const std::string& dir, int node,
                                                           std::string& why) {
  for (int attempt = 1; attempt <= kNodeSocketNames; ++attempt) {
    Taken taken = Taken::kNo;
    auto listener = Bind(NodeSocketPath(dir, node, attempt), why, taken);
    // A failure with the name not taken, such as a path too long, ends the search with Bind's own
    // reason.
    if (listener || taken == Taken::kNo) return listener;
  }
  why = "every socket name of node " + std::to_string(node) + " in " + dir + " is taken";
  return nullptr;
}

ConsoleListener::~ConsoleListener() {
  fd_.Close();
  struct stat info {};
  if (lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == dev_ &&
      info.st_ino == ino_) {
    unlink(path_.c_str());
  }
}

Descriptor ConsoleListener::Accept(Peer& peer) {
  for (;;) {
    Descriptor fd(accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (fd.get() < 0) {
      // An interrupted call or a client that left early says nothing about the next one waiting;
      // other errors, EAGAIN among them, return the empty descriptor.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return fd;
    }
    const auto found = SocketPeer(fd.get());
    if (found && PeerTrusted(*found)) {
      peer = *found;
      return fd;
    }
  }
}

}  // namespace holtrane

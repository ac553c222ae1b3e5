#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <holtrane/linux/descriptor.h>

namespace holtrane {

// Where the console sockets of `program`'s doors live:
// $XDG_RUNTIME_DIR/PROGRAM, else /tmp/PROGRAM-UID.
std::string ConsoleSocketDirectory(std::string_view program);

// Makes `dir` (mode 0700) when it is missing. True when it is then a
// directory, not a link, owned by this user, that no one else may enter or
// change; otherwise false with the reason in `why`.
bool PrepareRunDirectory(const std::string& dir, std::string& why);

// The socket name of node `node` in `dir`: node-7.sock, and for the
// second and later doors of one node node-7-2.sock, node-7-3.sock, ...
std::string NodeSocketPath(const std::string& dir, int node, int attempt);

// Who is at the other end of a connected Unix socket.
struct Peer {
  uid_t uid = 0;
  pid_t pid = 0;
};
std::optional<Peer> SocketPeer(int fd);
// Whether `peer` may use this user's console: this user, or root.
bool PeerTrusted(const Peer& peer);

// A door's listening console socket. The socket file is made mode 0600
// and removed when the listener goes, unless something else has taken its
// name meanwhile.
class ConsoleListener {
 public:
  // Why Bind found the name taken.
  enum class Taken { kNo, kByDoor, kByOther };
  // Binds `path`. A socket left there by a door that is gone is replaced;
  // a running door's socket, or anything that is not a socket, is left
  // alone: null, the reason in `why` and what holds the name in `taken`.
  static std::unique_ptr<ConsoleListener> Bind(const std::string& path, std::string& why,
                                               Taken& taken);
  // Binds the first free node socket name in `dir`.
  static std::unique_ptr<ConsoleListener> BindNode(const std::string& dir, int node,
                                                   std::string& why);
  ~ConsoleListener();
  ConsoleListener(const ConsoleListener&) = delete;
  ConsoleListener& operator=(const ConsoleListener&) = delete;

  int PollDescriptor() const { return fd_.get(); }
  const std::string& Path() const { return path_; }
  // One waiting connection, non-blocking and close-on-exec, with its peer;
  // none (-1) when none is waiting. Connections of other users are closed
  // at once and not returned.
  Descriptor Accept(Peer& peer);

 private:
  ConsoleListener(Descriptor fd, std::string path, dev_t dev, ino_t ino)
      : fd_(std::move(fd)), path_(std::move(path)), dev_(dev), ino_(ino) {}

  Descriptor fd_;
  std::string path_;
  dev_t dev_;
  ino_t ino_;
};

}  // namespace holtrane

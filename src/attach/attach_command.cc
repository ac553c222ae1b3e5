/*
 * Finds running doors through their Unix sockets, lists them, and joins this terminal to one
 * door's console. RunAttachCommand settles on a socket path and gives it to Attach, which
 * connects, sends a hello and waits for the first screen before the terminal is changed. From then
 * on a Relay moves keys, screen bytes, size changes and signals until something ends it, and
 * RawTerminal puts the terminal back before the last message is printed. One FrameReader goes from
 * Attach into the Relay, because bytes beyond the first frame may already be in it.
 */
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>

#include <holtrane/attach/attach_command.h>
#include <holtrane/attach/attach_protocol.h>
#include <holtrane/attach/console_socket.h>
#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/standard_error.h>
#include <holtrane/linux/terminfo.h>
#include <holtrane/portable/text.h>

namespace holtrane {
namespace {

// Ctrl-] then d detaches; Ctrl-] twice types one Ctrl-].
constexpr char kDetachPrefix = 0x1D;
constexpr char kDetachKey = 'd';
// How long a door may take to answer; a door that is running a transfer
// answers only afterwards.
constexpr int kAnswerMs = 1500;

void Say(const std::string& program, const std::string& text) {
  PrintErrorLine(program + " attach: " + text, kUtf8Text);
}

// A connection to a door's socket, checked to be a door of this user (or
// root's): someone else's socket is never spoken to.
Descriptor ConnectToDoor(const std::string& path, std::string& why) {
  // The zeroed address supplies the terminator, so the size test refuses a path that fills
  // sun_path: with Linux's 108 bytes the longest accepted path has 107.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    why = "socket path too long";
    return {};
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 ||
      connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    why = errno == ECONNREFUSED ? "no door is running there" : std::strerror(errno);
    return {};
  }
  // Callers get a descriptor only past this test, so no hello, which carries TERM and the tty
  // name, goes out before it.
  const auto peer = SocketPeer(fd.get());
  if (!peer || !PeerTrusted(*peer)) {
    why = "the socket belongs to another user";
    return {};
  }
  return fd;
}

// Blocks until the whole payload is sent, in several frames when it is long. False means the
// connection is lost; part of the bytes may have gone by then.
bool SendFrame(int fd, FrameType type, std::string_view payload) {
  std::string bytes;
  AppendFrames(bytes, type, payload);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The next frame from the door, waiting up to `timeout_ms` (-1 for ever).
std::optional<Frame> ReadFrame(int fd, FrameReader& reader, int timeout_ms) {
  for (;;) {
    // Buffered frames come first: one recv may have brought several, and polling before looking
    // could wait for bytes that need not come.
    if (auto frame = reader.Next()) return frame;
    if (reader.Bad()) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return std::nullopt;
    char bytes[4096];
    ssize_t got = recv(fd, bytes, sizeof bytes, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    reader.Feed(std::string_view(bytes, static_cast<std::size_t>(got)));
  }
}

struct RunningDoor {
  std::string path;
  std::optional<DoorInfo> info;  // nothing when the door did not answer in time
};

// Opens a connection just for the question. Nothing comes back when the connect fails, the answer
// is late or its payload does not parse; the caller cannot tell these apart.
std::optional<DoorInfo> AskDoor(const std::string& path) {
  std::string why;
  const Descriptor door = ConnectToDoor(path, why);
  if (door.get() < 0) return std::nullopt;
  AttachHello hello;
  hello.mode = AttachHello::Mode::kQuery;
  std::optional<DoorInfo> info;
  FrameReader reader;
  if (SendFrame(door.get(), FrameType::kHello, EncodeHello(hello))) {
    auto frame = ReadFrame(door.get(), reader, kAnswerMs);
    if (frame && frame->type == FrameType::kInfo) info = ParseInfo(frame->payload);
  }
  return info;
}

// The doors with a socket in `dir`, of node `node` only when it is given,
// in the order of their names. Stale sockets are left out.
std::vector<RunningDoor> FindDoors(const std::string& dir, std::optional<int> node) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(dir.c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string_view name = entry->d_name;
      if (name.substr(0, 5) != "node-" || name.size() < 10 ||
          name.substr(name.size() - 5) != ".sock")
        continue;
      if (node) {
        // For node 1 this keeps "node-1.sock" and names that begin "node-1-", while "node-12.sock"
        // fails both tests.
        const std::string own = "node-" + std::to_string(*node);
        if (name != own + ".sock" && name.substr(0, own.size() + 1) != own + "-") continue;
      }
      names.emplace_back(name);
    }
    closedir(listing);
  }
  std::sort(names.begin(), names.end());
  std::vector<RunningDoor> doors;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    std::string why;
    // This first connection only proves that a door listens, and closes at once. A door that
    // accepts it but does not answer AskDoor stays in the list with empty info, so a busy door is
    // not taken for a stale socket.
    if (ConnectToDoor(path, why).get() < 0) continue;
    doors.push_back({path, AskDoor(path)});
  }
  return doors;
}

std::string Since(std::int64_t when) {
  const auto time = static_cast<std::time_t>(when);
  std::tm local{};
  localtime_r(&time, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

// The caller and holder went through CleanText when ParseInfo read them; the path has not, so it
// goes through here.
void ListDoors(const std::vector<RunningDoor>& doors) {
  std::printf("%-5s %-26s %5s %-6s %s\n", "NODE", "CALLER", "LEFT", "SINCE", "SOCKET");
  for (const RunningDoor& door : doors) {
    if (!door.info) {
      std::printf("%-5s %-26s %5s %-6s %s\n", "?", "(busy, not answering)", "", "",
                  CleanText(door.path, kUtf8Text).c_str());
      continue;
    }
    const DoorInfo& info = *door.info;
    std::printf("%-5d %-26s %5d %-6s %s\n", info.node, info.caller.c_str(), info.minutes_left,
                Since(info.since).c_str(), CleanText(door.path, kUtf8Text).c_str());
    if (!info.holder.empty()) std::printf("      attached: %s\n", info.holder.c_str());
  }
}

// The entry of the sysop's terminal (TERM) in the terminal database; null
// when it has none.
std::unique_ptr<Terminfo> TerminalEntry() {
  const char* term = std::getenv("TERM");
  std::string reason;
  return term != nullptr && *term != '\0' ? Terminfo::Load(term, STDOUT_FILENO, reason) : nullptr;
}

// The sysop's terminal, raw while attached and put back exactly as found.
class RawTerminal {
 public:
  // The members are initialised before this body runs, so the terminal entry is ready for
  // Capability. TCSAFLUSH throws away input typed before the switch; raw mode then passes Ctrl-C
  // and the like on as bytes instead of turning them into signals.
  RawTerminal() {
    tcgetattr(STDIN_FILENO, &saved_);
    termios raw = saved_;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    Write(Capability("smcup"));
  }
  ~RawTerminal() {
    // The attribute, autowrap and cursor the door's drawing changed.
    Write("\x1b[0m\x1b[?7h\x1b[?25h");
    Write(Capability("rmcup"));
    // TCSADRAIN lets the bytes above leave under the raw settings before the old ones return.
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  static void Write(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }

 private:
  std::string Capability(const char* name) const { return entry_ ? entry_->String(name) : ""; }
  termios saved_{};
  std::unique_ptr<Terminfo> entry_ = TerminalEntry();
};

// Fills the hello from what the terminal reports. When it reports no size, the defaults of
// AttachHello stand, 24 rows by 80 columns; likewise 8 colours when TERM has no entry.
AttachHello DescribeTerminal(bool force) {
  AttachHello hello;
  hello.mode = force ? AttachHello::Mode::kForce : AttachHello::Mode::kAttach;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    // The limit is the one ParseHello enforces: a terminal 1200 columns wide is announced as 1000,
    // where the true number would get the whole hello refused.
    hello.rows = std::min<int>(size.ws_row, 1000);
    hello.cols = std::min<int>(size.ws_col, 1000);
  }
  const char* term = std::getenv("TERM");
  hello.term = term != nullptr ? term : "";
  if (const auto entry = TerminalEntry()) hello.colors = std::max(entry->Number("colors"), 0);
  if (const char* tty = ttyname(STDIN_FILENO)) hello.tty = tty;
  return hello;
}

// The terminal's size, at most 1000 by 1000; nothing when it has none.
std::optional<winsize> TerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  size.ws_row = std::min<unsigned short>(size.ws_row, 1000);
  size.ws_col = std::min<unsigned short>(size.ws_col, 1000);
  return size;
}

// Bytes from the door, and the descriptors that came with them.
ssize_t Receive(int fd, char* bytes, std::size_t size, std::deque<Descriptor>& descriptors) {
  iovec buffer{bytes, size};
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &buffer;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
  for (cmsghdr* part = got < 0 ? nullptr : CMSG_FIRSTHDR(&message); part != nullptr;
       part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
    // The length covers header and data: with a 16-byte header, a part of 20 bytes holds one
    // 4-byte descriptor.
    const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
      // Each descriptor gets an owner at once, so one that no frame claims is closed with the
      // queue.
      descriptors.emplace_back(received);
    }
  }
  return got;
}

// Relays between the terminal and the door until a detach, the door's last
// word or a lost connection; while the door runs a program on a pty (the
// shell), between the terminal and that pty.
class Relay {
 public:
  Relay(int door, FrameReader& reader) : door_(door), reader_(reader) {}

  // Returns what to tell the sysop.
  std::string Run(const std::string& first_screen);

 private:
  void FollowSize();
  void FromTerminal();
  void FromDoor();
  void FromPty();
  void ClosePty() { pty_.Close(); }
  // Takes its text by value, so that End(said_) may pass the member itself and keep the default
  // words.
  void End(std::string said) {
    said_ = std::move(said);
    attached_ = false;
  }

  int door_;
  FrameReader& reader_;
  std::deque<Descriptor> received_;  // the descriptors the door sent, not yet taken
  Descriptor pty_;
  // A member, since Ctrl-] and the key after it may come in separate reads.
  bool prefix_ = false;
  bool attached_ = true;
  std::string said_ = "Detached; the door carries on.";
};

// Tells both the pty, whose program then sees the change, and the door, which needs the size for
// its own drawing once the program has ended.
void Relay::FollowSize() {
  const auto size = TerminalSize();
  if (!size) return;
  if (pty_.get() >= 0) ioctl(pty_.get(), TIOCSWINSZ, &*size);
  SendFrame(door_, FrameType::kSize, EncodeSize(size->ws_row, size->ws_col));
}

void Relay::FromTerminal() {
  char bytes[1024];
  const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
  if (got < 0 && errno == EINTR) return;
  if (got <= 0) return End("The terminal went away; detached.");
  std::string keys;
  for (ssize_t i = 0; i < got; ++i) {
    const char byte = bytes[i];
    // Ctrl-] then x sends both bytes, Ctrl-] twice sends one, and Ctrl-] then d or D sends neither
    // and detaches.
    if (prefix_) {
      prefix_ = false;
      if (byte == kDetachKey || byte == 'D') return End(said_);
      keys += kDetachPrefix;
      if (byte != kDetachPrefix) keys += byte;
    } else if (byte == kDetachPrefix) {
      prefix_ = true;
    } else {
      keys += byte;
    }
  }
  if (keys.empty()) return;
  if (pty_.get() >= 0) {
    WriteAll(pty_.get(), keys);
  } else if (!SendFrame(door_, FrameType::kKeys, keys)) {
    End("The door's console connection was lost.");
  }
}

void Relay::FromDoor() {
  char bytes[16384];
  // Descriptors are queued before the frames are cut, so a kTerminal frame finds its pty at the
  // front of the queue.
  const ssize_t got = Receive(door_, bytes, sizeof bytes, received_);
  if (got < 0 && errno == EINTR) return;
  if (got <= 0) return End("The door closed the console connection.");
  reader_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)));
  while (auto frame = reader_.Next()) {
    switch (frame->type) {
      case FrameType::kScreen:
        RawTerminal::Write(frame->payload);
        break;
      case FrameType::kTerminal:
        ClosePty();
        if (!received_.empty()) {
          pty_ = std::move(received_.front());
          received_.pop_front();
          if (const auto size = TerminalSize()) ioctl(pty_.get(), TIOCSWINSZ, &*size);
        }
        break;
      case FrameType::kTerminalEnd:
        ClosePty();
        break;
      // kNotice lands here, as does a frame type that has no meaning at this point; the payload
      // becomes the last message and the relay ends.
      default:
        return End(CleanText(frame->payload, kUtf8Text));
    }
  }
  if (reader_.Bad()) End("The door sent what this command does not understand.");
}

// Reading a pty's master fails with EIO once the last slave is closed, so an error is an ordinary
// end here. With the pty closed, keys go to the door again.
void Relay::FromPty() {
  char bytes[4096];
  const ssize_t got = read(pty_.get(), bytes, sizeof bytes);
  if (got < 0 && errno == EINTR) return;
  // The program has ended; the door says so next.
  if (got <= 0) return ClosePty();
  RawTerminal::Write(std::string_view(bytes, static_cast<std::size_t>(got)));
}

std::string Relay::Run(const std::string& first_screen) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGWINCH, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&signals, signal);
  sigset_t old_mask;
  // Blocked before the terminal turns raw: otherwise the default action of SIGTERM or SIGHUP could
  // end the process with the terminal still raw. The signals are read from signal_fd instead.
  sigprocmask(SIG_BLOCK, &signals, &old_mask);
  Descriptor signal_fd(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
  {
    RawTerminal terminal;
    RawTerminal::Write(first_screen);
    while (attached_) {
      // poll skips negative descriptors, so the pty's entry is inert while no program runs.
      pollfd fds[4] = {{STDIN_FILENO, POLLIN, 0},
                       {door_, POLLIN, 0},
                       {signal_fd.get(), POLLIN, 0},
                       {pty_.get(), POLLIN, 0}};
      if (poll(fds, 4, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[2].revents != 0) {
        signalfd_siginfo info{};
        // The descriptor is non-blocking, so the loop ends when it is drained. SIGHUP and SIGTERM
        // detach; SIGINT and SIGQUIT are read and dropped.
        while (read(signal_fd.get(), &info, sizeof info) == sizeof info) {
          if (info.ssi_signo == SIGWINCH) {
            FollowSize();
          } else if (info.ssi_signo != SIGINT && info.ssi_signo != SIGQUIT) {
            End(said_);
          }
        }
      }
      // The pty goes before the door, whose kTerminalEnd would close it before this round's output
      // is read. Each step tests attached_ again because the one before may have ended the relay.
      if (attached_ && fds[3].revents != 0 && pty_.get() >= 0) FromPty();
      if (attached_ && fds[0].revents != 0) FromTerminal();
      if (attached_ && fds[1].revents != 0) FromDoor();
    }
  }
  signal_fd.Close();
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return said_;
}

// Returns 1 when no screen comes, with the terminal's modes unchanged; after a first screen it
// returns 0 whatever ended the relay.
int Attach(const std::string& program, const std::string& path, bool force) {
  std::string why;
  Descriptor door = ConnectToDoor(path, why);
  if (door.get() < 0) {
    Say(program, path + ": " + why);
    return 1;
  }
  FrameReader reader;
  if (!SendFrame(door.get(), FrameType::kHello, EncodeHello(DescribeTerminal(force)))) {
    Say(program, path + ": the door closed the connection");
    return 1;
  }
  // The first answer is the whole screen, or a notice why not.
  auto first = ReadFrame(door.get(), reader, -1);
  if (!first || first->type != FrameType::kScreen) {
    Say(program, first ? first->payload : "the door closed the connection");
    return 1;
  }
  const std::string said = Relay(door.get(), reader).Run(first->payload);
  door.Close();
  std::printf("%s\n", said.c_str());
  return 0;
}

}  // namespace

int RunAttachCommand(const std::string& program, const std::vector<std::string>& args) {
  bool force = false;
  std::optional<std::string> target;
  for (const std::string& arg : args) {
    if (arg == "--force") {
      force = true;
    } else if (arg == "--help") {
      std::printf(
          "Usage: %s attach [--force] [NODE | SOCKET]\n"
          "Shows a running door's sysop console on this terminal. Ctrl-] then d\n"
          "detaches and leaves the door running; Ctrl-] twice types one Ctrl-].\n"
          "Without NODE or SOCKET it lists the running doors and attaches when there\n"
          "is one. --force takes over a console another sysop holds.\n",
          program.c_str());
      return 0;
    } else if (!target && !arg.empty() && arg[0] != '-') {
      target = arg;
    } else {
      Say(program, "unexpected argument '" + arg + "' (try " + program + " attach --help)");
      return 2;
    }
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    if (!target) {
      // A list needs no terminal.
      ListDoors(FindDoors(ConsoleSocketDirectory(program), std::nullopt));
      return 0;
    }
    Say(program, "standard input and output must be a terminal");
    return 1;
  }
  // Up to five digits name a node; any other target is a door's socket.
  std::optional<int> node;
  if (target) {
    // The length test comes first: "12345" can name a node, while "123456" is taken as a socket
    // path. It also keeps the number within an int.
    const std::optional<std::uint64_t> number =
        target->size() < 6 ? DecimalNumber(*target) : std::nullopt;
    if (!number) return Attach(program, *target, force);
    node = static_cast<int>(*number);
  }
  const std::string dir = ConsoleSocketDirectory(program);
  const std::vector<RunningDoor> doors = FindDoors(dir, node);
  if (doors.empty()) {
    Say(program, node ? "no door of node " + *target + " is running"
                      : "no door is running (sockets in " + dir + ")");
    return 1;
  }
  // A named node with just one door is attached without a list. With no node named, the list is
  // shown even for a single door, just before attaching to it.
  if (doors.size() > 1 || !node) ListDoors(doors);
  if (doors.size() > 1) {
    Say(program, "name one of them: " + program + " attach NODE or SOCKET");
    return 1;
  }
  return Attach(program, doors.front().path, force);
}

}  // namespace holtrane

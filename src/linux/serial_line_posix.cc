#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <holtrane/linux/clock_system.h>
#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/hangup_signal.h>
#include <holtrane/linux/host_options.h>
#include <holtrane/linux/serial_line_posix.h>
#include <holtrane/linux/write_without_waiting.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/telnet.h>

namespace holtrane {
namespace {

// What poll reports on a line whose far end has gone away.
constexpr short kHangupEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

// Output gathered beyond this is written at once.
constexpr std::size_t kFlushBytes = 16 * 1024;

enum class Transport { kComPort, kPath, kStdio, kDescriptor, kConnect };

// How long making a connection may take before the line counts as one
// that cannot be opened.
constexpr int kConnectMs = 10000;

// How long a telnet client may pause inside a subnegotiation before it is
// taken to have left it open.
constexpr double kOpenSubnegotiationSeconds = 0.5;

// A terminal's settings as found at open, put back at close.
struct SavedTerminal {
  int fd;
  termios settings;
};

void SetCloseOnExec(int fd) {
  int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

class PosixSerialLine : public PosixLine {
 public:
  explicit PosixSerialLine(const std::string& option) {
    if (option.empty()) {
      transport_ = Transport::kComPort;
    } else if (option == "stdio") {
      transport_ = Transport::kStdio;
    } else if (option.rfind("connect:", 0) == 0) {
      transport_ = Transport::kConnect;
      path_ = option;
    } else if (option.rfind("fd:", 0) == 0 || LineIsTelnet(option)) {
      transport_ = Transport::kDescriptor;
      inherited_fd_ = LineDescriptor(option).value_or(-1);
      if (LineIsTelnet(option)) telnet_.emplace();
    } else {
      transport_ = Transport::kPath;
      path_ = option;
    }
  }

  ~PosixSerialLine() override { ComClose(); }

  void ComOpen(int port, int) override {
    if (open_) {
      if (!CanReopen()) return;
      ComClose();
    }
    if (in_fd_ < 0) Acquire(port);
    open_ = true;
    carrier_lost_ = false;
    stalled_ = false;
    TakeOverTerminals();
    // A telnet line cannot be reopened: the negotiation opens it once.
    if (telnet_ && !telnet_started_) {
      telnet_started_ = true;
      SendCommands(telnet_->Start());
    }
  }

  void ComClose() override {
    if (!open_) return;
    Flush();
    RestoreTerminals();
    buffer_.clear();
    buffer_pos_ = 0;
    open_ = false;
    if (CanReopen() && owned_.get() >= 0) {
      owned_.Close();
      in_fd_ = out_fd_ = -1;
    }
  }

  void ComPurge() override {
    Flush();
    buffer_.clear();
    buffer_pos_ = 0;
    typed_.Reset();
    typed_cr_ = false;
    if (!open_ || LostNow()) return;
    if (isatty(in_fd_)) {
      tcflush(in_fd_, TCIFLUSH);
      return;
    }
    // A bounded number of reads, so that a far end that never stops
    // sending cannot keep the purge going.
    for (int i = 0; i < 64 && ReadMore(); ++i) {
      buffer_.clear();
      buffer_pos_ = 0;
    }
  }

  bool ComCharsWaiting() override {
    if (!open_) return false;
    Flush();
    if (buffer_pos_ >= buffer_.size() && !LostNow()) ReadMore();
    if (LostNow()) {
      event_ = true;
      return false;
    }
    return buffer_pos_ < buffer_.size();
  }

  int ComReadChar() override {
    if (!open_) return 0;
    Flush();
    if (buffer_pos_ >= buffer_.size() && !LostNow()) ReadMore();
    // On a telnet line the bytes that came may all have been commands.
    if (buffer_pos_ >= buffer_.size()) return 0;
    return static_cast<unsigned char>(buffer_[buffer_pos_++]);
  }

  // A flush looks at the carrier itself.
  bool ComCarrierLost() override {
    if (!open_) return false;
    if (!pending_.empty()) {
      Flush();
    } else if (!carrier_lost_) {
      CheckCarrier();
    }
    return LostTaken();
  }

  void ComSetDtr(bool raise) override {
    if (!open_ || !modem_lines_) return;
    Flush();
    int dtr = TIOCM_DTR;
    ioctl(in_fd_, raise ? TIOCMBIS : TIOCMBIC, &dtr);
  }

  void ComSendString(std::string_view bytes) override {
    if (!open_) return;
    // A hang-up signal not yet taken is left to the flush.
    if (carrier_lost_) {
      event_ = true;
      return;
    }
    std::string utf8;
    if (charset_ == Charset::kUtf8) {
      utf8 = Cp437TextToUtf8(bytes);
      bytes = utf8;
    }
    if (telnet_) {
      telnet_->Send(bytes, pending_);
    } else {
      pending_.append(bytes);
    }
    if (pending_.size() >= kFlushBytes) Flush();
  }

  // The carrier and the hang-up signals are looked at once, before the
  // first write; a hang-up signal that comes while a write waits for room
  // ends the wait, and so does the stall limit.
  void Flush() override {
    if (pending_.empty()) return;
    std::string_view bytes = pending_;
    if (!carrier_lost_) CheckCarrier();
    // Since when the line has taken nothing (-1: it took the last write),
    // as far as the door can tell: a pty or a socket makes room again only
    // once its reader has taken some hundreds of bytes.
    double stuck_since = -1;
    const int flags = fcntl(out_fd_, F_GETFL);
    while (!bytes.empty() && !LostTaken()) {
      ssize_t n = WriteWithoutWaiting(out_fd_, bytes, flags, out_is_socket_);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // A write that took part of the bytes has filled the line.
        if (bytes.empty()) break;
        stuck_since = MonotonicSeconds();
        WaitForRoom(stuck_since);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (stuck_since < 0) stuck_since = MonotonicSeconds();
        WaitForRoom(stuck_since);
      } else if (n == 0 || errno != EINTR) {
        carrier_lost_ = true;
      }
    }
    // What the terminal still holds for a caller who is gone or does not
    // read goes with the rest.
    if (!bytes.empty() && isatty(out_fd_)) tcflush(out_fd_, TCOFLUSH);
    pending_.clear();
    if (LostTaken()) event_ = true;
  }

  void SetStallLimit(double seconds) override { stall_limit_ = seconds; }

  bool Stalled() const override { return stalled_; }

  // The comm handle is a descriptor inherited from the BBS.
  void UseDropFileLine(int comm_handle, bool telnet) override {
    if (transport_ != Transport::kComPort || in_fd_ >= 0) return;
    transport_ = Transport::kDescriptor;
    inherited_fd_ = comm_handle;
    if (telnet) telnet_.emplace();
  }

  bool SpeaksTelnet() const override { return telnet_.has_value(); }

  void SetCharset(Charset charset) override {
    charset_ = charset;
    typed_.Reset();
  }

  Charset CallerCharset() const override { return charset_; }

  TelnetBinary TelnetAgreement() const override {
    return telnet_ ? telnet_->Binary() : TelnetBinary{};
  }

  bool RelayUnseen() const override {
    return transport_ == Transport::kStdio || transport_ == Transport::kConnect ||
           (transport_ == Transport::kDescriptor && !telnet_);
  }

  bool TakeCarrierLossEvent() override {
    // The signal is reported once, whether or not a line is open: a local
    // call has no carrier to lose, but the BBS's hang-up or the system's
    // SIGTERM must still end it.
    if (HangupSignalled() && !hangup_reported_) {
      hangup_reported_ = true;
      event_ = true;
    }
    bool raised = event_;
    event_ = false;
    return raised;
  }

  bool IsOpen() const override { return open_; }

  bool CanReopen() const override {
    if (transport_ == Transport::kComPort) return true;
    if (transport_ != Transport::kPath) return false;
    return in_fd_ < 0 || modem_lines_;
  }

  int PollDescriptor() const override {
    if (!open_ || carrier_lost_ || HangupSignalled()) return -1;
    return in_fd_;
  }

  bool HasReadAhead() const override { return open_ && buffer_pos_ < buffer_.size(); }

  std::pair<int, int> TransferDescriptors() const override {
    if (!open_) return {-1, -1};
    return {in_fd_, out_fd_};
  }

  void NotePollEvents(short revents) override {
    if (open_ && (revents & kHangupEvents)) carrier_lost_ = true;
  }

 private:
  // Takes the descriptors of the transport; throws 68 when there is none.
  void Acquire(int port) {
    switch (transport_) {
      case Transport::kComPort:
        OpenDevice("/dev/ttyS" + std::to_string(port - 1));
        break;
      case Transport::kPath:
        OpenDevice(path_);
        break;
      case Transport::kStdio:
        UseDescriptors(STDIN_FILENO, STDOUT_FILENO);
        break;
      case Transport::kDescriptor:
        UseDescriptors(inherited_fd_, inherited_fd_);
        break;
      case Transport::kConnect:
        Connect();
        break;
    }
  }

  // Connects to the address of the connect: option, a TCP port or a Unix
  // socket, waiting in the poll that takes the hang-up signals and for
  // kConnectMs at most.
  void Connect() {
    const std::optional<LineAddress> address = LineConnectAddress(path_);
    if (!address) throw RunTimeError{kDeviceUnavailable, path_ + ": not an address"};
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    sockaddr_un local{};
    int family = AF_INET;
    const sockaddr* to = reinterpret_cast<const sockaddr*>(&v4);
    socklen_t length = sizeof v4;
    if (!address->path.empty()) {
      if (address->path.size() >= sizeof local.sun_path) {
        throw RunTimeError{kDeviceUnavailable, path_ + ": too long a path for a Unix socket"};
      }
      local.sun_family = AF_UNIX;
      address->path.copy(local.sun_path, address->path.size());
      family = AF_UNIX;
      to = reinterpret_cast<const sockaddr*>(&local);
      length = sizeof local;
    } else if (inet_pton(AF_INET6, address->host.c_str(), &v6.sin6_addr) == 1) {
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(static_cast<std::uint16_t>(address->port));
      family = AF_INET6;
      to = reinterpret_cast<const sockaddr*>(&v6);
      length = sizeof v6;
    } else {
      inet_pton(AF_INET, address->host.c_str(), &v4.sin_addr);
      v4.sin_family = AF_INET;
      v4.sin_port = htons(static_cast<std::uint16_t>(address->port));
    }
    Descriptor fd(socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) throw RunTimeError{kDeviceUnavailable, path_ + ": " + std::strerror(errno)};
    int error = connect(fd.get(), to, length) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      pollfd ready{fd.get(), POLLOUT, 0};
      const int n = PollTakingHangup(&ready, 1, kConnectMs);
      socklen_t size = sizeof error;
      if (n > 0) {
        getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
      } else {
        error = n == 0 ? ETIMEDOUT : errno;
      }
    }
    if (error != 0) throw RunTimeError{kDeviceUnavailable, path_ + ": " + std::strerror(error)};
    // Blocking as any line, for the transfer program; the door gathers what
    // it sends itself.
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    owned_ = std::move(fd);
    in_fd_ = out_fd_ = owned_.get();
    out_is_socket_ = true;
    modem_lines_ = false;
  }

  void OpenDevice(const std::string& path) {
    // O_NONBLOCK so that the open does not wait for carrier; the descriptor
    // then blocks again, as the transfer program expects it to.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw RunTimeError{kDeviceUnavailable, path + ": " + std::strerror(errno)};
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    owned_ = Descriptor(fd);
    in_fd_ = out_fd_ = fd;
    out_is_socket_ = false;
    int lines = 0;
    modem_lines_ = ioctl(fd, TIOCMGET, &lines) == 0;
  }

  void UseDescriptors(int in, int out) {
    if (in < 0 || fcntl(in, F_GETFD) < 0 || fcntl(out, F_GETFD) < 0) {
      throw RunTimeError{kDeviceUnavailable, "the line's descriptors are not open"};
    }
    // Only the transfer program gets the line, and only through its
    // standard input and output.
    if (in > STDERR_FILENO) SetCloseOnExec(in);
    in_fd_ = in;
    out_fd_ = out;
    out_is_socket_ = IsSocket(out);
    int lines = 0;
    modem_lines_ = ioctl(in, TIOCMGET, &lines) == 0;
  }

  // Raw 8-bit mode on every terminal of the line, so the caller's bytes
  // reach the door and the door's bytes leave unchanged. A serial device
  // also gets CTS flow control, carrier watched by the kernel (a drop of
  // DCD hangs the descriptor up, which wakes a wait), DTR and RTS up, and
  // HUPCL off so that no close drops the call. The speed and stop bits stay
  // as the BBS left them. Every TCP socket of the line sends at once
  // (TCP_NODELAY): sz writes a small file in small pieces, and each would
  // otherwise wait for the caller's delayed acknowledgement.
  void TakeOverTerminals() {
    saved_.clear();
    saved_nodelay_.clear();
    std::vector<int> fds{in_fd_};
    if (out_fd_ != in_fd_) fds.push_back(out_fd_);
    for (int fd : fds) {
      termios settings{};
      if (isatty(fd) && tcgetattr(fd, &settings) == 0) saved_.push_back({fd, settings});
      int nodelay = 0;
      socklen_t size = sizeof nodelay;
      // Only a TCP socket has the option.
      if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size) == 0) {
        saved_nodelay_.emplace_back(fd, nodelay);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      }
    }
    for (const SavedTerminal& found : saved_) {
      termios raw = found.settings;
      cfmakeraw(&raw);
      raw.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY | INPCK);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      if (modem_lines_) {
        raw.c_cflag |= CRTSCTS | CREAD;
        raw.c_cflag &= ~static_cast<tcflag_t>(CLOCAL | HUPCL);
      }
      tcsetattr(found.fd, TCSANOW, &raw);
    }
    if (modem_lines_) {
      ioctl(in_fd_, TIOCMGET, &found_modem_lines_);
      int up = TIOCM_DTR | TIOCM_RTS;
      ioctl(in_fd_, TIOCMBIS, &up);
    }
  }

  // Puts back what TakeOverTerminals found, except HUPCL: restoring it
  // would let the close that follows hang up the call.
  void RestoreTerminals() {
    for (const auto& [fd, nodelay] : saved_nodelay_) {
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
    }
    saved_nodelay_.clear();
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      termios settings = it->settings;
      if (modem_lines_) settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
      tcsetattr(it->fd, TCSANOW, &settings);
    }
    saved_.clear();
    if (modem_lines_) {
      int up = found_modem_lines_ & (TIOCM_DTR | TIOCM_RTS);
      int down = ~found_modem_lines_ & (TIOCM_DTR | TIOCM_RTS);
      if (up) ioctl(in_fd_, TIOCMBIS, &up);
      if (down) ioctl(in_fd_, TIOCMBIC, &down);
    }
  }

  bool LostNow() {
    if (HangupSignalled()) carrier_lost_ = true;
    return carrier_lost_;
  }

  // LostNow without asking for a pending hang-up signal: one already taken
  // counts.
  bool LostTaken() {
    if (HangupTaken()) carrier_lost_ = true;
    return carrier_lost_;
  }

  // Looks at the line without reading it, DCD on a serial device, the far
  // end's presence on anything else, and takes a pending hang-up signal.
  // The far end's presence and the signal are one ppoll: it is ready only
  // on a hang-up, and when nothing is ready a pending signal ends it.
  void CheckCarrier() {
    if (modem_lines_) {
      int lines = 0;
      if (HangupSignalled() || ioctl(in_fd_, TIOCMGET, &lines) != 0 || !(lines & TIOCM_CAR)) {
        carrier_lost_ = true;
      }
      return;
    }
    pollfd fds[2] = {{in_fd_, POLLRDHUP, 0}, {out_fd_, 0, 0}};
    nfds_t count = out_fd_ == in_fd_ ? 1 : 2;
    if (PollTakingHangup(fds, count, 0) > 0 &&
        ((fds[0].revents | fds[count - 1].revents) & kHangupEvents)) {
      carrier_lost_ = true;
    }
    LostTaken();
  }

  // Sends telnet commands as they are, at once, after what the door sent.
  void SendCommands(std::string_view commands) {
    if (carrier_lost_) return;
    pending_.append(commands);
    Flush();
  }

  // Reads what has arrived, without blocking, into the buffer: on a telnet
  // line through the filter, whose answers go back at once. True when bytes
  // came off the line (on a telnet line they may all have been commands); a
  // hang-up, end of file or error is carrier loss (bytes the caller sent
  // just before hanging up are of no use any more).
  bool ReadMore() {
    pollfd fd{in_fd_, POLLIN | POLLRDHUP, 0};
    if (poll(&fd, 1, 0) <= 0) return false;
    if (fd.revents & kHangupEvents) {
      carrier_lost_ = true;
      return false;
    }
    if (buffer_pos_ >= buffer_.size()) {
      buffer_.clear();
      buffer_pos_ = 0;
    }
    char chunk[512];
    ssize_t n = read(in_fd_, chunk, sizeof chunk);
    if (n > 0) {
      const std::string_view bytes(chunk, static_cast<std::size_t>(n));
      const std::size_t from = buffer_.size();
      if (telnet_) {
        // A real client sends a subnegotiation whole; one left open while
        // the client went quiet has lost its end, and what comes after the
        // pause is the caller's typing.
        const double now = MonotonicSeconds();
        if (telnet_->InSubnegotiation() && now - telnet_read_at_ >= kOpenSubnegotiationSeconds) {
          telnet_->EndOpenSubnegotiation();
        }
        telnet_read_at_ = now;
        std::string answers;
        telnet_->Receive(bytes, buffer_, answers);
        TypedEnters(from);
        if (!answers.empty()) SendCommands(answers);
      } else {
        buffer_.append(bytes);
      }
      if (charset_ == Charset::kUtf8) {
        const std::string typed = buffer_.substr(from);
        buffer_.resize(from);
        typed_.Decode(typed, buffer_);
      }
      return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) carrier_lost_ = true;
    return false;
  }

  // The caller's typing from `from` on: an Enter is one CR, whether the
  // client sends it as CR LF or CR NUL (data to a transfer once the client
  // sends binary, but one key to the door) or as a bare LF.
  void TypedEnters(std::size_t from) {
    std::size_t to = from;
    for (std::size_t i = from; i < buffer_.size(); ++i) {
      const char c = buffer_[i];
      const bool after_cr = typed_cr_;
      typed_cr_ = c == '\r';
      if (after_cr && (c == '\n' || c == '\0')) continue;
      buffer_[to++] = c == '\n' ? '\r' : c;
    }
    buffer_.resize(to);
  }

  // Blocks until the line has room again, the far end hangs up, a hang-up
  // signal comes or, with a stall limit, the line has taken nothing for it
  // since `stuck_since` (the line then stalled and its carrier lost).
  void WaitForRoom(double stuck_since) {
    double left = -1;
    if (stall_limit_ > 0) {
      left = stall_limit_ - (MonotonicSeconds() - stuck_since);
      if (left <= 0) {
        stalled_ = carrier_lost_ = true;
        return;
      }
    }
    pollfd fds[2] = {{out_fd_, POLLOUT | POLLRDHUP, 0}, {in_fd_, POLLRDHUP, 0}};
    const nfds_t count = out_fd_ == in_fd_ ? 1 : 2;
    if (PollTakingHangup(fds, count, PollTimeoutMs(left)) > 0 &&
        ((fds[0].revents | fds[count - 1].revents) & kHangupEvents)) {
      carrier_lost_ = true;
    }
  }

  Transport transport_;
  std::string path_;
  int inherited_fd_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  Descriptor owned_;  // the line's descriptor when the line opened it
  bool out_is_socket_ = false;
  bool modem_lines_ = false;
  int found_modem_lines_ = 0;
  std::vector<SavedTerminal> saved_;
  std::vector<std::pair<int, int>> saved_nodelay_;  // a TCP socket, TCP_NODELAY found
  bool open_ = false;
  bool carrier_lost_ = false;
  bool stalled_ = false;
  double stall_limit_ = 0;  // seconds; 0: none
  bool event_ = false;
  bool hangup_reported_ = false;
  std::string buffer_;
  std::size_t buffer_pos_ = 0;
  std::string pending_;  // sent by the door, not yet written
  // The telnet server of a telnet line; none on any other.
  std::optional<TelnetServer> telnet_;
  bool telnet_started_ = false;
  double telnet_read_at_ = 0;  // when the client's bytes were last read
  bool typed_cr_ = false;      // the last byte typed was a CR
  Charset charset_ = Charset::kCp437;
  Utf8ToCp437 typed_;  // a UTF-8 caller's typing, a character begun kept
};

}  // namespace

std::unique_ptr<PosixLine> MakePosixSerialLine(const std::string& line_option) {
  return std::make_unique<PosixSerialLine>(line_option);
}

bool LineIsStandardIo(const std::string& line_option) {
  if (line_option == "stdio") return true;
  struct stat line {};
  int found = -1;
  if (const std::optional<int> fd = LineDescriptor(line_option)) {
    found = fstat(*fd, &line);
  } else if (!line_option.empty()) {
    found = stat(line_option.c_str(), &line);
  }
  if (found != 0 || !S_ISCHR(line.st_mode)) return false;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat standard {};
    if (fstat(fd, &standard) == 0 && S_ISCHR(standard.st_mode) &&
        standard.st_rdev == line.st_rdev) {
      return true;
    }
  }
  return false;
}

void InstallLineSignalHandlers() {
  BlockHangupSignals();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGQUIT, &ignore, nullptr);
}

}  // namespace holtrane

/*
 * Shows a door's console on the local terminal and, at the same time, on one attached end across a
 * socket. The first Describe tries to open the listener; PollKey and ServeSuspended run Service,
 * which accepts connections, reads hellos and feeds keys, while Draw paints both ends. A
 * connection waits in pending_ until its hello is whole, then Greet answers it or makes it
 * attached_. Suspend hands a pty to the attached end for an outside program, and Resume takes the
 * screen back. Losing the attached end ends only the attachment, and the door goes on.
 */
#include <fcntl.h>
#include <pty.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <holtrane/attach/console_attach.h>
#include <holtrane/linux/clock_system.h>
#include <holtrane/linux/standard_error.h>
#include <holtrane/portable/cp437.h>

namespace holtrane {
namespace {

// Connections that have not said hello yet; the oldest makes room for a
// new one.
constexpr std::size_t kMaxPending = 8;
// What an attached end may fall behind by before it is dropped: many whole
// screens, beyond what the socket itself holds.
constexpr std::size_t kMaxBacklog = 64 * 1024;
// What is read from attached ends between two draws, so that a flood of
// keys cannot keep the door from its caller.
constexpr std::size_t kReadBudget = 16 * 1024;
constexpr std::size_t kReadChunk = 4096;

std::string ClockText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace

// Nothing listens yet: the default socket name needs the node number, which comes with the first
// Describe.
AttachableConsole::AttachableConsole(std::unique_ptr<PosixConsole> local, AttachSettings settings)
    : local_(std::move(local)),
      settings_(std::move(settings)),
      started_(std::time(nullptr)),
      read_budget_(kReadBudget) {
  epoll_ = Descriptor(epoll_create1(EPOLL_CLOEXEC));
  timer_ = Descriptor(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  Watch(timer_.get(), EPOLLIN, false);
  SyncLocal();
}

AttachableConsole::~AttachableConsole() {
  if (attached_) Detach("The door has ended.");
  for (Connection& connection : pending_) Close(connection);
  listener_.reset();
}

// `added` tells whether epoll already holds the descriptor. A negative one is passed over, so
// callers need not check that opening it worked.
void AttachableConsole::Watch(int fd, unsigned events, bool added) {
  if (fd < 0 || epoll_.get() < 0) return;
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  epoll_ctl(epoll_.get(), added ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
}

// The local descriptor may change, so the old one leaves epoll before the new one enters. Service
// has no branch for it; PollKey asks the local console itself.
void AttachableConsole::SyncLocal() {
  const int fd = local_->PollDescriptor();
  if (fd == local_fd_) return;
  if (local_fd_ >= 0) epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, local_fd_, nullptr);
  local_fd_ = fd;
  Watch(fd, EPOLLIN, false);
}

void AttachableConsole::Describe(const VisitSummary& summary) {
  visit_ = summary;
  if (!socket_tried_) OpenSocket();
}

void AttachableConsole::ShellRefused() {
  if (attached_) {
    attached_->painter.ShowNotice(
        " F5: the shell is not offered here; the door's --console-shell offers it. ");
  }
}

void AttachableConsole::OpenSocket() {
  // Set before the attempt, so a failure is reported once and not again at each Describe.
  socket_tried_ = true;
  std::string why;
  if (!settings_.socket_path.empty()) {
    ConsoleListener::Taken taken{};
    listener_ = ConsoleListener::Bind(settings_.socket_path, why, taken);
  } else {
    const std::string dir = ConsoleSocketDirectory(settings_.program);
    if (PrepareRunDirectory(dir, why)) listener_ = ConsoleListener::BindNode(dir, visit_.node, why);
  }
  if (!listener_) {
    PrintErrorLine(settings_.program + ": no console socket (" + why + "); running without one",
                   kUtf8Text);
    return;
  }
  Watch(listener_->PollDescriptor(), EPOLLIN, false);
}

void AttachableConsole::Adopt(Descriptor fd, Peer peer) {
  // With eight waiting, a ninth pushes out the first. ReadPending moves an entry with a partial
  // hello to the back, so the first is the one that has been silent longest.
  if (pending_.size() == kMaxPending) {
    Close(pending_.front());
    pending_.erase(pending_.begin());
  }
  Connection connection;
  const int watched = fd.get();
  connection.fd = std::move(fd);
  connection.peer = peer;
  pending_.push_back(std::move(connection));
  Watch(watched, EPOLLIN, false);
}

void AttachableConsole::Close(Connection& connection) {
  if (connection.fd.get() < 0) return;
  // Done while the number still names this connection; after Close it may be given to another
  // descriptor.
  epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, connection.fd.get(), nullptr);
  connection.fd.Close();
}

// Sends what the socket takes without blocking and keeps the rest. False means that the connection
// is lost or that more than 65536 bytes are still waiting; exactly 65536 still passes.
bool AttachableConsole::Flush(Connection& connection) {
  std::size_t sent = 0;
  while (sent < connection.backlog.size()) {
    const ssize_t n = send(connection.fd.get(), connection.backlog.data() + sent,
                           connection.backlog.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      return false;
    }
  }
  connection.backlog.erase(0, sent);
  return connection.backlog.size() <= kMaxBacklog;
}

bool AttachableConsole::Send(Connection& connection, FrameType type, std::string_view payload) {
  const bool had_backlog = !connection.backlog.empty();
  AppendFrames(connection.backlog, type, payload);
  if (!Flush(connection)) return false;
  // Woken when the other end can take more.
  if (had_backlog != !connection.backlog.empty()) {
    // EPOLLOUT is asked for only while bytes are left over, since a socket with room would report
    // it without end. If 10000 bytes are queued on an empty backlog and 6000 go out, 4000 remain
    // and it is switched on.
    Watch(connection.fd.get(), connection.backlog.empty() ? EPOLLIN : EPOLLIN | EPOLLOUT, true);
  }
  return true;
}

void AttachableConsole::SayAndClose(Connection& connection, FrameType type,
                                    std::string_view payload) {
  Send(connection, type, payload);
  Close(connection);
}

std::string AttachableConsole::Holder() const {
  if (!attached_) return "";
  const AttachHello& hello = attached_->hello;
  std::string holder = "pid " + std::to_string(attached_->connection.peer.pid);
  if (!hello.tty.empty()) holder += " on " + hello.tty;
  return holder + " since " + ClockText(attached_->since);
}

DoorInfo AttachableConsole::Info() const {
  return DoorInfo{visit_.node, Cp437ToUtf8(visit_.caller), visit_.minutes_left,
                  static_cast<std::int64_t>(started_), Holder()};
}

void AttachableConsole::Detach(std::string_view notice) {
  SayAndClose(attached_->connection, FrameType::kNotice, notice);
  EndAttachment();
}

// The pty goes first because ClosePty reaches it through attached_. Arming the timer last clears a
// deadline that belonged to the keys of the end that left.
void AttachableConsole::EndAttachment() {
  ClosePty();
  attached_.reset();
  ArmEscTimer();
}

// Made ahead of need, so that TerminalDescriptor can offer the slave before a program starts.
// Without the shell setting, or when openpty fails, the attachment goes on without a pty.
void AttachableConsole::OpenPty() {
  if (!settings_.shell) return;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(attached_->hello.rows);
  size.ws_col = static_cast<unsigned short>(attached_->hello.cols);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
  // openpty does not set close-on-exec. A program that inherited the master would keep the pty
  // from hanging up when the attach command goes.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  attached_->pty_master = Descriptor(master);
  attached_->pty_slave = Descriptor(slave);
}

void AttachableConsole::ClosePty() {
  attached_->pty_master.Close();
  attached_->pty_slave.Close();
  attached_->handed_over = false;
}

int AttachableConsole::TerminalDescriptor() const {
  const int local = local_->TerminalDescriptor();
  if (local >= 0 || !attached_) return local;
  return attached_->pty_slave.get();
}

void AttachableConsole::Suspend() {
  local_->Suspend();
  suspended_ = true;
  // The program has the local terminal now: its keys are not the door's.
  SyncLocal();
  if (!attached_ || attached_->pty_master.get() < 0 || local_->HasTerminal()) return;
  Attachment& attachment = *attached_;
  // The master goes with a frame of its own, after every screen byte.
  if (Flush(attachment.connection) && attachment.connection.backlog.empty()) {
    // The backlog must be empty here: this frame is sent around it and would overtake frames that
    // still wait.
    std::string frame;
    AppendFrames(frame, FrameType::kTerminal, {});
    iovec bytes{frame.data(), frame.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    const int master = attachment.pty_master.get();
    std::memcpy(CMSG_DATA(rights), &master, sizeof(int));
    const ssize_t sent =
        sendmsg(attachment.connection.fd.get(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    // Only a complete send counts as handed over; Resume sends kTerminalEnd, and ServeSuspended
    // holds back the screen, on the strength of this flag.
    attachment.handed_over = sent == static_cast<ssize_t>(frame.size());
  }
  // The door keeps no master: when the attach command goes, the program on
  // the pty is hung up and the door carries on. A master not handed over
  // hangs it up at once.
  attachment.pty_master.Close();
}

void AttachableConsole::Resume() {
  local_->Resume();
  suspended_ = false;
  SyncLocal();
  if (!attached_ || attached_->pty_slave.get() < 0 || local_->HasTerminal()) return;
  // Read before ClosePty, which resets the flag.
  const bool handed_over = attached_->handed_over;
  ClosePty();
  // kTerminalEnd goes before new screen bytes, so the other end lets go of the pty before the door
  // draws.
  if (handed_over && !Send(attached_->connection, FrameType::kTerminalEnd, {})) {
    DropAttached();
    return;
  }
  attached_->painter.Redraw();
  // Suspend gave up the old master, so the next program needs a fresh pty.
  OpenPty();
}

// A query is answered even while a sysop is attached and changes nothing. An attach is refused,
// naming the holder, while the console is taken; kForce detaches the holder first, so there is at
// most one attachment at a time.
void AttachableConsole::Greet(Connection connection, const AttachHello& hello) {
  if (hello.mode == AttachHello::Mode::kQuery) {
    SayAndClose(connection, FrameType::kInfo, EncodeInfo(Info()));
    return;
  }
  if (attached_) {
    if (hello.mode != AttachHello::Mode::kForce) {
      SayAndClose(connection, FrameType::kNotice,
                  "The console is held by " + Holder() + "; attach with --force to take it over.");
      return;
    }
    std::string by = "pid " + std::to_string(connection.peer.pid);
    if (!hello.tty.empty()) by += " on " + hello.tty;
    Detach("The console was taken over by " + by + ".");
  }
  attached_ = std::make_unique<Attachment>(Attachment{
      std::move(connection), hello, TerminalPainter(hello.rows, hello.cols, hello.colors),
      KeyDecoder{}, std::time(nullptr)});
  attached_->painter.ShowNotice(" Attached to node " + std::to_string(visit_.node) +
                                ". Ctrl-] then d detaches; the door carries on. ");
  OpenPty();
}

void AttachableConsole::AcceptWaiting() {
  if (!listener_) return;
  // The backlog bounds how many wait; each is taken or closed at once.
  Peer peer;
  for (Descriptor fd = listener_->Accept(peer); fd.get() >= 0; fd = listener_->Accept(peer)) {
    Adopt(std::move(fd), peer);
  }
}

void AttachableConsole::ReadPending(std::size_t index) {
  Connection& connection = pending_[index];
  std::array<char, kReadChunk> bytes{};
  const ssize_t got = recv(connection.fd.get(), bytes.data(), bytes.size(), MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // The entry leaves pending_ before it is judged, so each branch below has to close it, put it
  // back or pass it on.
  Connection taken = std::move(connection);
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
  if (got <= 0) {
    Close(taken);
    return;
  }
  taken.reader.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
  const auto frame = taken.reader.Next();
  if (!frame) {
    if (taken.reader.Bad()) {
      Close(taken);
    } else {
      // The hello is still on its way.
      pending_.push_back(std::move(taken));
    }
    return;
  }
  const auto hello = frame->type == FrameType::kHello ? ParseHello(frame->payload) : std::nullopt;
  if (!hello) {
    Close(taken);
    return;
  }
  // The move empties `taken`, so the number is kept to tell whether Greet attached this
  // connection. After a query or a refusal it does not match, and no more frames are read.
  const int fd = taken.fd.get();
  Greet(std::move(taken), *hello);
  // Keys sent right after the hello came in with it.
  if (attached_ && attached_->connection.fd.get() == fd) TakeFrames();
}

// Returns false once it has detached; attached_ is empty then, and the caller must not touch it.
bool AttachableConsole::TakeFrames() {
  FrameReader& reader = attached_->connection.reader;
  bool understood = true;
  while (auto frame = reader.Next()) {
    if (frame->type == FrameType::kKeys) {
      // Keys that come while a program has the terminal are dropped, not saved up for the door.
      if (!suspended_) attached_->keys.Feed(frame->payload, MonotonicSeconds());
      attached_->painter.ClearNotice();
      continue;
    }
    // After the hello only keys and sizes are understood; another type ends the attachment just as
    // a malformed size does.
    const auto size = frame->type == FrameType::kSize ? ParseSize(frame->payload) : std::nullopt;
    if (!size) {
      understood = false;
      break;
    }
    attached_->painter.Resize(size->first, size->second);
    attached_->hello.rows = size->first;
    attached_->hello.cols = size->second;
    if (attached_->pty_slave.get() >= 0) {
      winsize pty_size{};
      pty_size.ws_row = static_cast<unsigned short>(size->first);
      pty_size.ws_col = static_cast<unsigned short>(size->second);
      ioctl(attached_->pty_slave.get(), TIOCSWINSZ, &pty_size);
    }
  }
  if (!understood || reader.Bad()) {
    Detach("The attach command sent what the door does not understand; detached.");
    return false;
  }
  return true;
}

void AttachableConsole::ReadAttached() {
  // Four full reads of 4096 bytes use up the budget of 16384. epoll is level-triggered here, so
  // the unread rest is reported again and is read once Draw or ServeSuspended has refilled the
  // budget.
  while (read_budget_ > 0) {
    std::array<char, kReadChunk> bytes{};
    const ssize_t got = recv(attached_->connection.fd.get(), bytes.data(),
                             std::min(bytes.size(), read_budget_), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      // A lost connection is a detach, never the end of the visit.
      DropAttached();
      return;
    }
    read_budget_ -= static_cast<std::size_t>(got);
    attached_->connection.reader.Feed(
        std::string_view(bytes.data(), static_cast<std::size_t>(got)));
    if (!TakeFrames()) return;
  }
}

void AttachableConsole::DropAttached() {
  Close(attached_->connection);
  EndAttachment();
}

void AttachableConsole::Service() {
  std::array<epoll_event, 16> events{};
  const int ready = epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), 0);
  for (int i = 0; i < ready; ++i) {
    const int fd = events[static_cast<std::size_t>(i)].data.fd;
    const unsigned what = events[static_cast<std::size_t>(i)].events;
    if (fd == timer_.get()) {
      std::uint64_t expirations = 0;
      if (read(timer_.get(), &expirations, sizeof expirations) < 0) continue;
      // The timer has fired, so it is no longer set; forgetting the deadline lets ArmEscTimer set
      // it again, even for the same time.
      armed_.reset();
    } else if (listener_ && fd == listener_->PollDescriptor()) {
      AcceptWaiting();
    } else if (attached_ && fd == attached_->connection.fd.get()) {
      if ((what & EPOLLOUT) != 0 && !Flush(attached_->connection)) {
        DropAttached();
        continue;
      }
      if (attached_->connection.backlog.empty()) {
        Watch(attached_->connection.fd.get(), EPOLLIN, true);
      }
      // A hang-up or an error also goes to ReadAttached, where recv finds out what happened.
      if ((what & ~static_cast<unsigned>(EPOLLOUT)) != 0) ReadAttached();
    } else {
      // Looked up afresh by descriptor, since an earlier event of this batch may have closed or
      // moved entries; a miss is ignored.
      for (std::size_t p = 0; p < pending_.size(); ++p) {
        if (pending_[p].fd.get() == fd) {
          ReadPending(p);
          break;
        }
      }
    }
  }
}

void AttachableConsole::ArmEscTimer() {
  const auto deadline = attached_ ? attached_->keys.Deadline() : std::nullopt;
  if (deadline == armed_) return;
  armed_ = deadline;
  itimerspec when{};
  if (deadline) {
    // Just after the deadline, so that the decoder has decided by then.
    const double whole = std::floor(*deadline);
    when.it_value.tv_sec = static_cast<time_t>(whole);
    // A deadline of 12.25 becomes 12 seconds and 250001000 nanoseconds. The cap keeps the sum
    // below a full second, which timerfd_settime would refuse. With no deadline the zeroed time
    // disarms the timer.
    when.it_value.tv_nsec =
        std::min(static_cast<long>((*deadline - whole) * 1e9) + 1000, 999999999L);
  }
  timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
}

void AttachableConsole::Draw(const Screen& screen) {
  local_->Draw(screen);
  // A pointer, not a copy: the screen has to stay alive as long as ServeSuspended may paint it
  // again.
  drawn_ = &screen;
  read_budget_ = kReadBudget;
  PaintAttached(screen);
}

void AttachableConsole::PaintAttached(const Screen& screen) {
  if (!attached_) return;
  std::string bytes;
  attached_->painter.Paint(screen, bytes);
  if (!bytes.empty() && !Send(attached_->connection, FrameType::kScreen, bytes)) {
    // Too far behind: dropped, the door carries on.
    DropAttached();
  }
}

// Keeps the socket served while a program runs and Draw does not, which is why the read budget is
// refilled here too.
void AttachableConsole::ServeSuspended() {
  read_budget_ = kReadBudget;
  Service();
  // A sysop who has the program's pty sees the program, not the screen.
  if (drawn_ != nullptr && attached_ && !attached_->handed_over) PaintAttached(*drawn_);
}

std::optional<Key> AttachableConsole::PollKey() {
  // A local key wins, and the socket then waits for a later call.
  if (auto key = local_->PollKey()) return key;
  SyncLocal();
  Service();
  if (!attached_) return std::nullopt;
  auto key = attached_->keys.Next(MonotonicSeconds());
  // Comes after Next, because taking a key may change the decoder's deadline.
  ArmEscTimer();
  return key;
}

}  // namespace holtrane

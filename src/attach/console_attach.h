#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <holtrane/attach/attach_protocol.h>
#include <holtrane/attach/console_socket.h>
#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/posix_console.h>
#include <holtrane/portable/key_decoder.h>
#include <holtrane/portable/terminal_painter.h>

namespace holtrane {

struct AttachSettings {
  std::string program;      // names the run directory and the messages
  std::string socket_path;  // the socket itself; "" for the run directory's node name
  // An attached sysop may have the shell (F5), on a pty whose master the
  // attach command is handed; the transfer program's messages go there too.
  bool shell = false;
};

// The sysop's console offered on a Unix socket, beside `local` (the
// terminal console or the null one), for the attach command. The socket
// comes with the first Describe, which tells the node. One sysop at a time
// is attached: a second attach is refused with who holds the console,
// unless it asks to take it over. The attached terminal is drawn from the
// screen model and its keys come after the local ones.
//
// Nothing the attached end does can hold the door up: every socket is
// non-blocking; an end that reads too slowly, sends what is not the
// protocol, or goes away is dropped and the door carries on. While nobody
// is attached the console costs one descriptor in the wait's poll set.
class AttachableConsole final : public PosixConsole {
 public:
  AttachableConsole(std::unique_ptr<PosixConsole> local, AttachSettings settings);
  ~AttachableConsole() override;
  AttachableConsole(const AttachableConsole&) = delete;
  AttachableConsole& operator=(const AttachableConsole&) = delete;

  void Draw(const Screen& screen) override;
  std::optional<Key> PollKey() override;
  // One epoll descriptor that is ready when the local terminal, the socket
  // or an attached end has something, or an Esc key's wait is over.
  int PollDescriptor() const override { return epoll_.get(); }
  // Without a local terminal, an attached sysop allowed the shell gets the
  // program on a pty: Suspend hands its master to the attach command and
  // Resume takes the screen back.
  void Suspend() override;
  void Resume() override;
  // While a program runs, connections are taken and answered as ever (a
  // query, an attach shown the door's screen, another user refused), and
  // what an attached sysop types is dropped: the door takes no key then.
  void ServeSuspended() override;
  int TerminalDescriptor() const override;
  void Describe(const VisitSummary& summary) override;
  // A shell from a socket would be a new way into the machine: an attached
  // sysop is told that it is not offered.
  void ShellRefused() override;

  // Takes a connected socket as if the listener had accepted it.
  void Adopt(Descriptor fd, Peer peer);
  // The socket's path; "" while there is none.
  std::string SocketPath() const { return listener_ ? listener_->Path() : ""; }
  bool Attached() const { return attached_ != nullptr; }

 private:
  struct Connection {
    Descriptor fd;
    Peer peer;
    FrameReader reader;
    std::string backlog;  // bytes the other end has not taken yet
  };
  struct Attachment {
    Connection connection;
    AttachHello hello;
    TerminalPainter painter;
    KeyDecoder keys;
    std::time_t since = 0;
    // The pty for a program the sysop sees (settings' shell), -1 without.
    Descriptor pty_master{};
    Descriptor pty_slave{};
    bool handed_over = false;  // the attach command has the master
  };

  void OpenSocket();
  // Takes in what the epoll descriptor reports, without waiting.
  void Service();
  // Sends the attached end what changed on `screen` since it last saw it.
  void PaintAttached(const Screen& screen);
  void AcceptWaiting();
  void ReadPending(std::size_t index);
  void ReadAttached();
  // Takes the whole frames the attached end has sent; false when they were
  // not the protocol and it was detached.
  bool TakeFrames();
  // Closes the attached end without a word (it went away or fell behind).
  void DropAttached();
  // Ends the attachment once its connection is closed.
  void EndAttachment();
  void OpenPty();
  void ClosePty();
  void Greet(Connection connection, const AttachHello& hello);
  // Queues frames and sends what the other end takes now; false when it
  // has fallen too far behind.
  bool Send(Connection& connection, FrameType type, std::string_view payload);
  bool Flush(Connection& connection);
  // Sends one last frame if it fits, then closes.
  void SayAndClose(Connection& connection, FrameType type, std::string_view payload);
  void Detach(std::string_view notice);
  void Close(Connection& connection);
  void Watch(int fd, unsigned events, bool added);
  void SyncLocal();
  void ArmEscTimer();
  std::string Holder() const;
  DoorInfo Info() const;

  std::unique_ptr<PosixConsole> local_;
  AttachSettings settings_;
  Descriptor epoll_;
  Descriptor timer_;
  int local_fd_ = -1;  // the local console's descriptor as watched
  bool socket_tried_ = false;
  std::unique_ptr<ConsoleListener> listener_;
  std::vector<Connection> pending_;  // connected, hello not yet read
  // Made at attach: a door nobody attaches to keeps no painter.
  std::unique_ptr<Attachment> attached_;
  VisitSummary visit_;
  std::time_t started_ = 0;
  std::size_t read_budget_ = 0;
  const Screen* drawn_ = nullptr;  // the screen of the last Draw
  bool suspended_ = false;         // between Suspend and Resume
  std::optional<double> armed_;    // the Esc timer's deadline, when it is set
};

}  // namespace holtrane

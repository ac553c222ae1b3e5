#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <holtrane/linux/serial_line_posix.h>
#include <holtrane/portable/run_time_error.h>

#include "kit/files.h"
#include "linux/pty_pair.h"

namespace holtrane {
namespace {

using namespace std::string_literals;

using testing::PtyPair;

enum class Transport { kPty, kSocket, kConnect, kConnectUnix };

// A TCP socket listening on the loopback, its port chosen by the system.
int ListenOnTheLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A Unix socket listening at `path`.
int ListenOnAUnixSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0) {
    return -1;
  }
  return fd;
}

// The line on a real transport: a pty (opened by path), a connected socket
// handed over as an inherited descriptor, or a connection the line makes
// to a port on the loopback or to a Unix socket. `far` is the caller's end.
class LineTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    if (GetParam() == Transport::kPty) {
      ASSERT_FALSE(pty_.slave_path.empty());
      far_ = pty_.master;
      line_ = MakePosixSerialLine(pty_.slave_path);
    } else if (GetParam() == Transport::kSocket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets_), 0);
      far_ = sockets_[1];
      line_ = MakePosixSerialLine("fd:" + std::to_string(sockets_[0]));
    } else {
      if (GetParam() == Transport::kConnect) {
        int port = 0;
        sockets_[0] = ListenOnTheLoopback(port);
        ASSERT_GE(sockets_[0], 0);
        line_ = MakePosixSerialLine("connect:" + std::to_string(port));
      } else {
        // A BBS's Unix socket for its door (WWIV's Listen UNIX Socket).
        const std::string path = directory_.path() / "door.sock";
        sockets_[0] = ListenOnAUnixSocket(path);
        ASSERT_GE(sockets_[0], 0);
        line_ = MakePosixSerialLine("connect:" + path);
      }
      // As a DOOR32.SYS that names no descriptor and says telnet: the line
      // the option names stays plain.
      line_->UseDropFileLine(-1, true);
      line_->ComOpen(1, 0);
      sockets_[1] = far_ = accept4(sockets_[0], nullptr, nullptr, SOCK_CLOEXEC);
      ASSERT_GE(far_, 0);
      return;
    }
    line_->ComOpen(1, 0);
  }

  void TearDown() override {
    line_.reset();
    for (int fd : sockets_) {
      if (fd >= 0) close(fd);
    }
  }

  void HangUp() {
    if (GetParam() == Transport::kPty) {
      pty_.CloseMaster();
    } else {
      close(sockets_[1]);
      sockets_[1] = -1;
    }
  }

  std::string ReadFar(std::size_t count, int quiet_ms = 5000) {
    return testing::ReadFrom(far_, count, quiet_ms);
  }

  // A socket makes room only once much of its buffer is free, and a TCP
  // socket grows its buffer as it goes: a small one makes room come about
  // as often as on a pty, and fills as soon.
  void SmallSendBuffer() {
    if (GetParam() == Transport::kPty) return;
    const int size = 16 * 1024;
    const int fd = line_->TransferDescriptors().second;
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
  }

  // Reads `count` bytes through the line, waiting for them in poll.
  std::string ReadLine(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      while (line_->ComCharsWaiting()) got += static_cast<char>(line_->ComReadChar());
      pollfd fd{line_->PollDescriptor(), POLLIN, 0};
      if (got.size() < count && poll(&fd, 1, 5000) <= 0) break;
    }
    return got;
  }

  PtyPair pty_;
  kit::TempDir directory_{"line"};
  int sockets_[2] = {-1, -1};
  int far_ = -1;
  std::unique_ptr<PosixLine> line_;
};

TEST_P(LineTest, EveryByteGoesBothWaysUnchanged) {
  // Every byte value, the ones a cooked terminal would act on (CR, LF,
  // ^C, XON, XOFF, DEL) included, in a send far larger than a pty holds.
  std::string out;
  for (int i = 0; i < 48 * 1024; ++i) out += static_cast<char>((i * 7 + i / 256) & 0xFF);
  std::string arrived;
  std::thread reader([&] { arrived = ReadFar(out.size()); });
  line_->ComSendString(out);
  reader.join();
  EXPECT_EQ(arrived.size(), out.size());
  EXPECT_TRUE(arrived == out);

  std::string in;
  for (int i = 0; i < 256; ++i) in += static_cast<char>(i);
  ASSERT_EQ(write(far_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(ReadLine(in.size()), in);
  EXPECT_EQ(ReadFar(1, 100), "") << "the line echoed the caller's bytes";
  EXPECT_FALSE(line_->ComCarrierLost());
  EXPECT_FALSE(line_->TakeCarrierLossEvent());
}

TEST_P(LineTest, SendsAreGatheredUntilTheLineIsUsedOrHolds16KiB) {
  // Small sends wait, in order, for whatever comes next on the line.
  const std::vector<std::function<void()>> next_uses = {
      [&] { line_->Flush(); },    [&] { line_->ComCharsWaiting(); }, [&] { line_->ComReadChar(); },
      [&] { line_->ComPurge(); }, [&] { line_->ComCarrierLost(); },  [&] { line_->ComClose(); },
  };
  for (std::size_t i = 0; i < next_uses.size(); ++i) {
    line_->ComSendString("one ");
    line_->ComSendString("two ");
    line_->ComSendString(std::to_string(i));
    EXPECT_EQ(ReadFar(1, 50), "") << "use " << i << ": written before the line was used";
    next_uses[i]();
    EXPECT_EQ(ReadFar(9), "one two " + std::to_string(i)) << "use " << i;
  }
  line_->ComOpen(1, 0);

  // 16 KiB go out without waiting for a use.
  std::string arrived;
  std::thread reader([&] { arrived = ReadFar(16 * 1024); });
  for (int i = 0; i < 16; ++i) line_->ComSendString(std::string(1024, static_cast<char>('a' + i)));
  reader.join();
  ASSERT_EQ(arrived.size(), 16u * 1024);
  EXPECT_EQ(arrived.substr(15 * 1024), std::string(1024, 'p'));
  EXPECT_FALSE(line_->TakeCarrierLossEvent());
}

TEST_P(LineTest, CarrierLostBeforeTheFlushDropsTheQueueAndRaisesTheEvent) {
  line_->ComSendString("queued");
  HangUp();
  EXPECT_FALSE(line_->TakeCarrierLossEvent());
  line_->Flush();
  EXPECT_TRUE(line_->TakeCarrierLossEvent());
  EXPECT_TRUE(line_->ComCarrierLost());
}

TEST_P(LineTest, NothingWaitingReadsZeroAtOnce) {
  EXPECT_FALSE(line_->ComCharsWaiting());
  EXPECT_EQ(line_->ComReadChar(), 0);
  EXPECT_FALSE(line_->ComCarrierLost());
  EXPECT_GE(line_->PollDescriptor(), 0);
}

TEST_P(LineTest, FarEndGoneIsLatchedCarrierLoss) {
  HangUp();
  EXPECT_TRUE(line_->ComCarrierLost());
  EXPECT_EQ(line_->PollDescriptor(), -1);
  EXPECT_FALSE(line_->TakeCarrierLossEvent()) << "ComCarrierLost raised the event";
  EXPECT_FALSE(line_->ComCharsWaiting());
  EXPECT_TRUE(line_->TakeCarrierLossEvent());
  EXPECT_FALSE(line_->TakeCarrierLossEvent());
  line_->ComSendString("NO CARRIER");
  EXPECT_TRUE(line_->TakeCarrierLossEvent());
  EXPECT_EQ(line_->ComReadChar(), 0);
  EXPECT_TRUE(line_->ComCarrierLost());
}

TEST_P(LineTest, ClosedLineDoesNothing) {
  line_->ComClose();
  EXPECT_FALSE(line_->IsOpen());
  line_->ComSendString("lost");
  EXPECT_EQ(ReadFar(1, 100), "");
  EXPECT_FALSE(line_->ComCharsWaiting());
  EXPECT_EQ(line_->PollDescriptor(), -1);
  EXPECT_EQ(line_->TransferDescriptors(), std::make_pair(-1, -1));
  HangUp();
  EXPECT_FALSE(line_->ComCarrierLost());
  EXPECT_FALSE(line_->TakeCarrierLossEvent());
}

TEST_P(LineTest, PurgeDropsWhatCameBeforeIt) {
  ASSERT_EQ(write(far_, "old", 3), 3);
  // Let the bytes arrive, so the purge has something to drop.
  pollfd fd{line_->PollDescriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, 5000), 1);
  line_->ComPurge();
  EXPECT_FALSE(line_->ComCharsWaiting());
  ASSERT_EQ(write(far_, "new", 3), 3);
  EXPECT_EQ(ReadLine(3), "new");
}

// A caller who takes nothing: the flush waits for the stall limit, no
// longer, and the line is then lost, what was queued dropped. The
// descriptor, shared with the BBS and the transfer program, still blocks.
TEST_P(LineTest, ACallerWhoTakesNoByteStallsTheLineAtTheLimit) {
  SmallSendBuffer();
  line_->SetStallLimit(0.3);
  line_->ComSendString(std::string(1 << 20, 'x'));
  EXPECT_TRUE(line_->Stalled());
  EXPECT_TRUE(line_->TakeCarrierLossEvent());
  EXPECT_TRUE(line_->ComCarrierLost());
  const int out = line_->TransferDescriptors().second;
  EXPECT_FALSE(fcntl(out, F_GETFL) & O_NONBLOCK);
  line_->ComSendString("after");
  EXPECT_TRUE(line_->TakeCarrierLossEvent());
}

// The limit counts from the last byte the line took, not from the start of
// the flush: a reader who keeps taking bytes gets them all, however long
// that takes.
TEST_P(LineTest, AReaderWhoKeepsTakingBytesIsNotCutOffHoweverLongTheFlush) {
  SmallSendBuffer();
  const double limit = 2.0;
  line_->SetStallLimit(limit);
  std::string out;
  for (int i = 0; i < 1 << 20; ++i) out += static_cast<char>(i % 251);
  std::string arrived;
  double took = 0;
  std::thread reader([&] {
    const auto start = std::chrono::steady_clock::now();
    char chunk[4096];
    while (arrived.size() < out.size()) {
      pollfd ready{far_, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) break;
      const ssize_t n = read(far_, chunk, sizeof chunk);
      if (n <= 0) break;
      arrived.append(chunk, static_cast<std::size_t>(n));
      poll(nullptr, 0, 20);
    }
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  line_->ComSendString(out);
  reader.join();
  EXPECT_FALSE(line_->Stalled());
  EXPECT_FALSE(line_->TakeCarrierLossEvent());
  EXPECT_TRUE(arrived == out) << arrived.size() << " of " << out.size() << " bytes";
  // What makes the case: the reader took longer than the limit.
  EXPECT_GT(took, limit);
}

INSTANTIATE_TEST_SUITE_P(Transports, LineTest,
                         ::testing::Values(Transport::kPty, Transport::kSocket, Transport::kConnect,
                                           Transport::kConnectUnix),
                         [](const auto& param_info) {
                           return param_info.param == Transport::kPty       ? "Pty"
                                  : param_info.param == Transport::kSocket  ? "Socket"
                                  : param_info.param == Transport::kConnect ? "Connect"
                                                                            : "ConnectUnix";
                         });

// A telnet line, made by --line telnet:N or by a drop file that names a
// telnet handle, on a real socket: the opening negotiation, the client's
// commands answered and taken out, IAC IAC and CR LF read as one byte, a
// bare LF read as Enter, 0xFF doubled on the way out and a CR sent as CR
// NUL until the client agrees to take binary. --line fd:N wins over the
// drop file's word.
TEST(PosixSerialLine, TelnetLineNegotiatesFiltersAndEscapes) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string opening = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s;
  const struct {
    const char* what;
    bool by_option;
    bool by_drop_file;
    bool telnet;
  } cases[] = {
      {"--line telnet:N", true, false, true},
      {"DOOR32.SYS comm type 2", false, true, true},
      {"--line fd:N over DOOR32.SYS", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    const int far = sockets[1];
    const std::string fd = std::to_string(sockets[0]);
    std::unique_ptr<PosixLine> line = MakePosixSerialLine(c.by_option      ? "telnet:" + fd
                                                          : c.by_drop_file ? std::string()
                                                                           : "fd:" + fd);
    line->UseDropFileLine(sockets[0], true);
    line->ComOpen(1, 0);
    EXPECT_EQ(line->SpeaksTelnet(), c.telnet);
    EXPECT_EQ(testing::ReadFrom(far, c.telnet ? opening.size() : 1, 200), c.telnet ? opening : "");

    const std::string in =
        "\xff\xfd\x01\xff\xfd\x18"
        "a\xff\xff\r\nb\nc"s;
    const auto read_back = [&](std::string_view sent, std::size_t count) {
      EXPECT_EQ(write(far, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
      std::string got;
      for (int tries = 0; got.size() < count && tries < 100; ++tries) {
        pollfd p{line->PollDescriptor(), POLLIN, 0};
        poll(&p, 1, 50);
        while (line->ComCharsWaiting()) got += static_cast<char>(line->ComReadChar());
      }
      return got;
    };
    const std::string expected = c.telnet ? "a\xff\rb\rc" : in;
    EXPECT_EQ(read_back(in, expected.size()), expected);
    EXPECT_EQ(testing::ReadFrom(far, 3, 200), c.telnet ? "\xff\xfc\x18" : "");

    // A client that has not answered the offer of binary may be binary
    // already: a CR goes as it is.
    line->ComSendString("x\xffy\r");
    line->Flush();
    EXPECT_EQ(testing::ReadFrom(far, c.telnet ? 5 : 4, 1000),
              c.telnet ? "x\xff\xffy\r"s : "x\xffy\r");
    if (c.telnet) {
      // Refused, a CR goes as CR NUL; agreed, as it is.
      EXPECT_EQ(read_back("\xff\xfe\x00z"s, 1), "z");
      line->ComSendString("\r");
      line->Flush();
      EXPECT_EQ(testing::ReadFrom(far, 3, 200), "\r\0"s);
      EXPECT_EQ(read_back("\xff\xfd\x00z"s, 1), "z");
      EXPECT_TRUE(line->TelnetAgreement().server_sends);
      line->ComSendString("\r");
      line->Flush();
      EXPECT_EQ(testing::ReadFrom(far, 5, 200), "\xff\xfb\x00\r"s);
      // A client that sends binary: CR LF and CR NUL are data to a
      // transfer, but each is one Enter to the door.
      EXPECT_EQ(read_back("\xff\xfb\x00"
                          "a\r\nb\r\0c"s,
                          5),
                "a\rb\rc");
      EXPECT_TRUE(line->TelnetAgreement().client_sends);
    }
    line.reset();
    close(sockets[0]);
    close(far);
  }
}

// A telnet client that leaves a subnegotiation open (its terminal type
// without IAC SE) and goes quiet: the Enter the caller presses after the
// pause reaches the door.
TEST(PosixSerialLine, TheCallersTypingComesThroughASubnegotiationLeftOpen) {
  std::signal(SIGPIPE, SIG_IGN);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  const int far = sockets[1];
  auto line = MakePosixSerialLine("telnet:" + std::to_string(sockets[0]));
  line->ComOpen(1, 0);
  const auto send_and_read = [&](std::string_view sent) {
    EXPECT_EQ(write(far, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    pollfd p{line->PollDescriptor(), POLLIN, 0};
    poll(&p, 1, 1000);
    std::string got;
    while (line->ComCharsWaiting()) got += static_cast<char>(line->ComReadChar());
    return got;
  };
  EXPECT_EQ(send_and_read("\xff\xfa\x18\x00xterm"s), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(send_and_read("\r\n"), "\r");
  EXPECT_EQ(send_and_read("y"), "y");
  line.reset();
  close(sockets[0]);
  close(far);
}

// Every TCP line sends at once, handed over or made by the door: sz sends
// a small file in small pieces, each of which would wait for the caller's
// delayed acknowledgement. A socket handed over goes back as it was found.
TEST(PosixSerialLine, EveryTcpLineSendsAtOnceAndAHandedOneGoesBackAsFound) {
  std::signal(SIGPIPE, SIG_IGN);
  const struct {
    const char* what;
    std::string option;  // the --line, "fd:" and "telnet:" given the socket
    bool by_drop_file;   // DOOR32.SYS names the socket (no --line)
    bool telnet;         // DOOR32.SYS comm type 2, else 1
  } cases[] = {
      {"--line fd:N", "fd:", false, false},
      {"--line telnet:N", "telnet:", false, true},
      {"DOOR32.SYS comm type 1", "", true, false},
      {"DOOR32.SYS comm type 2", "", true, true},
      {"--line connect:PORT", "connect:", false, false},
  };
  const auto nodelay = [](int fd) {
    int on = -1;
    socklen_t size = sizeof on;
    EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
    return on != 0;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int port = 0;
    const int listening = ListenOnTheLoopback(port);
    ASSERT_GE(listening, 0);
    std::unique_ptr<PosixLine> line;
    int handed = -1;
    int far = -1;
    if (c.option == "connect:") {
      line = MakePosixSerialLine(c.option + std::to_string(port));
      line->ComOpen(1, 0);
      far = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    } else {
      handed = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      ASSERT_EQ(connect(handed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      far = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      ASSERT_FALSE(nodelay(handed));
      line =
          MakePosixSerialLine(c.by_drop_file ? std::string() : c.option + std::to_string(handed));
      if (c.by_drop_file) line->UseDropFileLine(handed, c.telnet);
      line->ComOpen(1, 0);
    }
    ASSERT_GE(far, 0);
    EXPECT_TRUE(nodelay(line->TransferDescriptors().second));
    line->ComClose();
    if (handed >= 0) {
      EXPECT_FALSE(nodelay(handed));
      close(handed);
    }
    line.reset();
    close(far);
    close(listening);
  }
}

// A UTF-8 caller, on a plain socket and on a telnet one: the door's code
// page 437 goes as UTF-8, the caller's UTF-8 typing comes back as code page
// 437 whatever pieces it arrives in, and what has no code page 437 form, or
// is no UTF-8, never comes through. Code page 437 again, bytes go as they
// are.
TEST(PosixSerialLine, Utf8LineConvertsScreensAndTyping) {
  std::signal(SIGPIPE, SIG_IGN);
  for (const bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "plain");
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    const int far = sockets[1];
    std::unique_ptr<PosixLine> line =
        MakePosixSerialLine((telnet ? "telnet:" : "fd:") + std::to_string(sockets[0]));
    line->SetCharset(Charset::kUtf8);
    line->ComOpen(1, 0);
    const std::string opening = telnet ? "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s : "";
    EXPECT_EQ(testing::ReadFrom(far, opening.size(), 200), opening);

    line->ComSendString("\x1b[1;37m\xc9\xcd\xbb Jos\x82\r\n");
    line->Flush();
    const std::string shown = "\x1b[1;37m╔═╗ José\r\n";
    EXPECT_EQ(testing::ReadFrom(far, shown.size(), 1000), shown);

    const std::string typed = telnet ? "Jos\xc3\xa9 \xe2\x82\xac\xff\xff\xc3\r\n"s
                                     : "Jos\xc3\xa9 \xe2\x82\xac\xff\xc3\r"s;
    // A byte written to a local socket is there to read when the write
    // returns: each is read alone.
    std::string got;
    for (const char c : typed) {
      ASSERT_EQ(write(far, &c, 1), 1);
      while (line->ComCharsWaiting()) got += static_cast<char>(line->ComReadChar());
    }
    EXPECT_EQ(got, "Jos\x82 \r");

    line->SetCharset(Charset::kCp437);
    line->ComSendString("\xc9");
    line->Flush();
    EXPECT_EQ(testing::ReadFrom(far, 1, 1000), "\xc9");
    line.reset();
    close(sockets[0]);
    close(far);
  }
}

TEST(PosixSerialLine, PtyIsRawWhileOpenAndAsFoundAfterClose) {
  PtyPair pty;
  termios found{};
  ASSERT_EQ(tcgetattr(pty.master, &found), 0);
  ASSERT_TRUE(found.c_lflag & ECHO);
  auto line = MakePosixSerialLine(pty.slave_path);
  EXPECT_TRUE(line->CanReopen()) << "not yet known to be a pty";
  line->ComOpen(2, 0);
  EXPECT_FALSE(line->CanReopen());
  termios open{};
  ASSERT_EQ(tcgetattr(pty.master, &open), 0);
  EXPECT_FALSE(open.c_lflag & (ECHO | ICANON | ISIG));
  EXPECT_FALSE(open.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(open.c_oflag & OPOST);
  EXPECT_EQ(open.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

  int fd = line->PollDescriptor();
  line->ComClose();
  termios closed{};
  ASSERT_EQ(tcgetattr(pty.master, &closed), 0);
  EXPECT_EQ(closed.c_lflag, found.c_lflag);
  EXPECT_EQ(closed.c_iflag, found.c_iflag);
  EXPECT_EQ(closed.c_oflag, found.c_oflag);
  EXPECT_EQ(closed.c_cflag, found.c_cflag);

  // A pty cannot be released and taken again: the reopen keeps it.
  line->ComOpen(2, 0);
  EXPECT_EQ(line->PollDescriptor(), fd);
  line->ComOpen(2, 0);
  EXPECT_EQ(line->PollDescriptor(), fd);
  EXPECT_EQ(line->TransferDescriptors(), std::make_pair(fd, fd));
}

TEST(PosixSerialLine, LineThatCannotBeOpenedIsDeviceUnavailable) {
  // A port held but not listened on refuses every connection.
  const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string refused = "connect:" + std::to_string(ntohs(address.sin_port));
  for (std::string option : {"/nonexistent/ttyS9", "fd:987", "fd:", "fd:x1", refused.c_str(),
                             "connect:/nonexistent/door.sock"}) {
    auto line = MakePosixSerialLine(option);
    try {
      line->ComOpen(1, 0);
      ADD_FAILURE() << option << " opened";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number, kDeviceUnavailable) << option;
    }
    EXPECT_FALSE(line->IsOpen()) << option;
  }
  close(held);
}

TEST(PosixSerialLineDeathTest, HangupSignalIsCarrierLossOpenOrNotAndSigpipeIsHarmless) {
  // In a child: the hang-up flag, once set, holds for the whole process.
  EXPECT_EXIT(
      {
        InstallLineSignalHandlers();
        PtyPair pty;
        auto line = MakePosixSerialLine(pty.slave_path);
        line->ComOpen(1, 0);
        // A local call never opens its line.
        auto unopened = MakePosixSerialLine("");
        raise(SIGPIPE);
        raise(SIGINT);
        raise(SIGQUIT);
        bool before = line->ComCarrierLost() || line->TakeCarrierLossEvent() ||
                      unopened->TakeCarrierLossEvent();
        // Queued when the signal comes: the flush writes none of it.
        line->ComSendString("queued");
        raise(SIGHUP);
        bool after = line->ComCarrierLost() && pty.Read(1, 100).empty() &&
                     line->PollDescriptor() == -1 && !line->ComCharsWaiting() &&
                     line->TakeCarrierLossEvent() && !line->TakeCarrierLossEvent();
        bool local_after = !unopened->ComCarrierLost() && unopened->TakeCarrierLossEvent() &&
                           !unopened->TakeCarrierLossEvent();
        std::_Exit(!before && after && local_after ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A hang-up signal while the caller takes nothing ends the flush that waits
// for room, on a pty and on a socket, with no stall limit to end it.
TEST(PosixSerialLineDeathTest, HangupSignalEndsAFlushThatWaitsForRoom) {
  EXPECT_EXIT(
      {
        InstallLineSignalHandlers();
        PtyPair pty;
        int sockets[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) std::_Exit(2);
        bool ended = true;
        for (const std::string& option : {pty.slave_path, "fd:" + std::to_string(sockets[0])}) {
          auto line = MakePosixSerialLine(option);
          line->ComOpen(1, 0);
          // The signal comes once the flush waits: the line holds far less.
          std::thread signaller([] {
            poll(nullptr, 0, 200);
            kill(getpid(), SIGTERM);
          });
          line->ComSendString(std::string(4 << 20, 'x'));
          signaller.join();
          ended =
              ended && line->TakeCarrierLossEvent() && line->ComCarrierLost() && !line->Stalled();
        }
        std::_Exit(ended ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// How many options LineIsStandardIo judges wrongly with standard input on
// a pty; 100 when the set-up fails.
int WrongStandardIoAnswers() {
  PtyPair standard;
  PtyPair other;
  int sockets[2];
  const int slave = open(standard.slave_path.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0 || dup2(slave, STDIN_FILENO) < 0 ||
      socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
    return 100;
  }
  const std::pair<std::string, bool> cases[] = {
      {"stdio", true},
      {"fd:0", true},
      {standard.slave_path, true},
      {other.slave_path, false},
      {"", false},
      {"fd:" + std::to_string(sockets[0]), false},
      {"/nonexistent/tty", false},
  };
  int wrong = 0;
  for (const auto& [option, expected] : cases) {
    if (LineIsStandardIo(option) != expected) ++wrong;
  }
  return wrong;
}

TEST(LineIsStandardIoDeathTest, TellsALineOnTheTerminalOfStandardInput) {
  // In a child, whose standard input can be moved onto a pty.
  EXPECT_EXIT(std::_Exit(WrongStandardIoAnswers()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace holtrane

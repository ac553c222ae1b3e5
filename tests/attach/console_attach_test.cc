/*
 * Drives an AttachableConsole from the far end of a connection, as the attach command would. A
 * Client sends a hello, then keys or sizes; the console reads them only when the test polls its
 * descriptor and calls PollKey, and answers with frames that the Client takes without blocking.
 * Draw sends the screen, which an Emulator turns back into rows of text. Most tests hand the
 * console one end of a socket pair; the last two go through a real socket path. Everything runs in
 * one thread, so an answer exists only after the console has had its turn.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <holtrane/attach/console_attach.h>
#include <holtrane/linux/console_ncurses.h>

#include "kit/emulator.h"
#include "kit/files.h"

namespace holtrane {

// Lets a failed comparison print a key's fields. It stands outside the unnamed namespace because
// the test library finds it by argument-dependent lookup, which searches the namespace of Key and
// does not follow the unnamed one.
static void PrintTo(const Key& key, std::ostream* out) {
  *out << "{code " << key.code << ", scan " << key.scan << ", shift " << key.shift << "}";
}

namespace {

using kit::Emulator;

namespace fs = std::filesystem;

// The attach command's end of a connection.
class Client {
 public:
  // Takes over the descriptor: the destructor closes it.
  explicit Client(int fd) : fd_(fd) {}
  ~Client() { Close(); }
  // The -1 keeps the destructor from closing the number again, when it may already belong to
  // another descriptor.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Send(FrameType type, std::string_view payload) {
    std::string bytes;
    AppendFrames(bytes, type, payload);
    SendRaw(bytes);
  }
  void SendRaw(std::string_view bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a failed send; otherwise SIGPIPE
    // would end the whole test program. A short send fails the assertion too.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void Hello(AttachHello::Mode mode, int rows = 25, int cols = 80, std::string tty = "/dev/pts/9") {
    Send(FrameType::kHello, EncodeHello({mode, rows, cols, 16, "xterm", std::move(tty)}));
  }
  // The frames that have arrived; `closed` tells whether the door hung up.
  std::vector<Frame> Take() {
    std::string bytes;
    for (;;) {
      char chunk[4096];
      // MSG_DONTWAIT keeps this from blocking even on a descriptor opened in blocking mode, as in
      // the socket path test.
      ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got <= 0) {
        // A result of 0 is an orderly hang-up; -1, as when nothing is waiting, leaves the flag
        // false.
        closed = got == 0;
        break;
      }
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    reader_.Feed(bytes);
    std::vector<Frame> frames;
    while (auto frame = reader_.Next()) frames.push_back(*frame);
    return frames;
  }
  // The screen bytes of the frames that arrived.
  std::string Screen() {
    // Frames of other types, such as notices, are dropped here; a test that needs them calls Take
    // instead.
    std::string bytes;
    for (const Frame& frame : Take()) {
      if (frame.type == FrameType::kScreen) bytes += frame.payload;
    }
    return bytes;
  }
  bool closed = false;

 private:
  int fd_;
  // Kept between calls, so a frame whose end has not yet arrived is completed by a later Take.
  FrameReader reader_;
};

class AttachTest : public ::testing::Test {
 protected:
  AttachTest() : console_(MakeNullConsole(), AttachSettings{"door-test", ""}) {}

  // A connected client the console took in as if through its socket.
  std::unique_ptr<Client> Connect() {
    int pair[2];
    // EXPECT, not ASSERT: the fatal form returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
    // The peer is this test process, so each client has the same pid, and only the tty in its
    // hello tells one holder from another.
    console_.Adopt(Descriptor(pair[0]), Peer{getuid(), getpid()});
    return std::make_unique<Client>(pair[1]);
  }
  // What the door's wait does: block on the console's descriptor, then
  // take the keys.
  std::vector<Key> WaitForKeys(int timeout_ms = 1000) {
    // One wait, then PollKey until it gives nothing. The same calls make the console read hellos,
    // sizes and hang-ups, so tests also use this where they expect no key. A time-out is not an
    // error: PollKey is called all the same.
    pollfd ready{console_.PollDescriptor(), POLLIN, 0};
    poll(&ready, 1, timeout_ms);
    std::vector<Key> keys;
    while (auto key = console_.PollKey()) keys.push_back(*key);
    return keys;
  }

  AttachableConsole console_;
  Screen screen_;
};

TEST_F(AttachTest, AnAttachedTerminalSeesTheWholeScreenAndTypesLocalKeys) {
  screen_.Locate(1, 1);
  screen_.Write("Welcome MARY");
  screen_.PutCell(24, 1, '7', 0x70);
  auto client = Connect();
  client->Hello(AttachHello::Mode::kAttach);
  // F9, Home, F10, Alt+X, a letter and the up arrow, as xterm sends them.
  client->Send(FrameType::kKeys, "\x1b[20~\x1b[H\x1b[21~");
  client->Send(FrameType::kKeys, "\x1bxa\x1bOA");
  const std::vector<Key> expected = {
      {0, kScanF1 + 8, 0},  {0, kScanHome, 0}, {0, kScanF10, 0},
      {0, kScanAltX, kAlt}, {'a', 0, 0},       {0, kScanUp, 0},
  };
  // The hello and both key frames were sent before the console's first turn, so the attach and all
  // six keys come out of this one call.
  EXPECT_EQ(WaitForKeys(), expected);
  EXPECT_TRUE(console_.Attached());

  console_.Draw(screen_);
  // Stays in use across both draws: the second sends only a change, which makes a full row only on
  // top of the first.
  Emulator terminal(25, 80);
  terminal.Feed(client->Screen());
  EXPECT_EQ(terminal.Row(1), "Welcome MARY");
  EXPECT_EQ(terminal.Row(24), "7");

  // Then only what changed.
  screen_.Write(" TESTER");
  console_.Draw(screen_);
  // The added text is 7 characters; the limit of 30 bytes leaves some room for control sequences
  // but none for a whole screen.
  std::string change = client->Screen();
  EXPECT_LT(change.size(), 30u);
  terminal.Feed(change);
  EXPECT_EQ(terminal.Row(1), "Welcome MARY TESTER");

  // A new size draws everything again.
  client->Send(FrameType::kSize, EncodeSize(30, 100));
  // Called for its effect: the console reads the size frame here, before the draw.
  WaitForKeys();
  console_.Draw(screen_);
  EXPECT_NE(client->Screen().find("\x1b[2J"), std::string::npos);
}

TEST_F(AttachTest, WhileAProgramRunsASysopAttachesAndSeesTheScreenAndWhatTheyTypeIsDropped) {
  screen_.Locate(1, 1);
  screen_.Write("Sending your files");
  // Drawn while nobody is attached. ServeSuspended is given no screen, so this is the console's
  // last sight of it before the client comes.
  console_.Draw(screen_);
  console_.Suspend();
  auto client = Connect();
  client->Hello(AttachHello::Mode::kAttach);
  client->Send(FrameType::kKeys, "x");
  // What the wait for the program does: block on the console's
  // descriptor, then let it serve what came.
  pollfd ready{console_.PollDescriptor(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 1000), 1);
  console_.ServeSuspended();
  EXPECT_TRUE(console_.Attached());
  Emulator terminal(25, 80);
  terminal.Feed(client->Screen());
  EXPECT_EQ(terminal.Row(1), "Sending your files");
  console_.Resume();
  // A wait of 0 is enough, since ServeSuspended had the key frame before it; a key kept instead of
  // dropped would show at once.
  EXPECT_TRUE(WaitForKeys(0).empty()) << "typed while the program ran";
}

TEST_F(AttachTest, TheShellsRefusalIsShownOnTheAttachedTerminalUntilTheNextKey) {
  auto client = Connect();
  // One row more than the 25 of the door's screen; the notice is later blanked on row 26.
  client->Hello(AttachHello::Mode::kAttach, 26, 80);
  client->Send(FrameType::kKeys, "x");
  WaitForKeys();
  console_.Draw(screen_);
  EXPECT_EQ(client->Screen().find("not offered"), std::string::npos);
  console_.ShellRefused();
  console_.Draw(screen_);
  EXPECT_NE(client->Screen().find(
                "F5: the shell is not offered here; the door's --console-shell offers it."),
            std::string::npos);
  client->Send(FrameType::kKeys, "y");
  WaitForKeys();
  console_.Draw(screen_);
  // Moves to row 26, column 1, resets the colours and erases to the end of the line.
  EXPECT_NE(client->Screen().find("\x1b[26;1H\x1b[0m\x1b[K"), std::string::npos)
      << "the notice's row blanked";
}

TEST_F(AttachTest, ASecondAttachIsToldWhoHoldsTheConsoleUnlessItTakesItOver) {
  auto first = Connect();
  first->Hello(AttachHello::Mode::kAttach, 25, 80, "/dev/pts/1");
  WaitForKeys();
  ASSERT_TRUE(console_.Attached());

  auto second = Connect();
  second->Hello(AttachHello::Mode::kAttach, 25, 80, "/dev/pts/2");
  WaitForKeys();
  // One Take sees both the notice and the hang-up after it, since it reads until the connection
  // has no more to give.
  auto frames = second->Take();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, FrameType::kNotice);
  EXPECT_NE(frames[0].payload.find("held by pid " + std::to_string(getpid()) + " on /dev/pts/1"),
            std::string::npos)
      << frames[0].payload;
  EXPECT_TRUE(second->closed);

  auto query = Connect();
  // Byte 1 is the smiling face of code page 437; the info must carry it as the UTF-8 character
  // U+263A.
  console_.Describe({7, "MARY \x01", 42});
  query->Hello(AttachHello::Mode::kQuery);
  WaitForKeys();
  frames = query->Take();
  ASSERT_EQ(frames.size(), 1u);
  auto info = ParseInfo(frames[0].payload);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->node, 7);
  EXPECT_EQ(info->caller, "MARY \u263a");
  EXPECT_EQ(info->minutes_left, 42);
  EXPECT_NE(info->holder.find("/dev/pts/1"), std::string::npos);
  EXPECT_TRUE(query->closed);
  EXPECT_TRUE(console_.Attached()) << "a query leaves the console where it is";

  auto third = Connect();
  third->Hello(AttachHello::Mode::kForce, 25, 80, "/dev/pts/3");
  WaitForKeys();
  // The first client has not read since it attached, so only the last of its waiting frames is
  // checked: the notice must come right before the hang-up.
  frames = first->Take();
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(frames.back().payload.find("taken over by pid"), std::string::npos);
  EXPECT_TRUE(first->closed);
  // A key from the new holder reaches the door, which shows that the console changed hands and did
  // not merely drop the first client.
  third->Send(FrameType::kKeys, "z");
  EXPECT_EQ(WaitForKeys(), (std::vector<Key>{{'z', 0, 0}}));
}

TEST_F(AttachTest, WhatIsNotTheProtocolIsClosedAndHoldsNothing) {
  auto garbage = Connect();
  garbage->SendRaw("GET / HTTP/1.0\r\n\r\n");
  auto bad_hello = Connect();
  // Well framed, but with 0 rows and 0 columns, so it is the hello that is refused and not the
  // frame.
  bad_hello->Send(FrameType::kHello, "1\nA\n0\n0\n8\nxterm\n");
  auto keys_first = Connect();
  // A valid key, sent before any hello; it must close the connection and not reach the door.
  keys_first->Send(FrameType::kKeys, "\x1b[21~");
  auto silent = Connect();
  WaitForKeys();
  for (Client* client : {garbage.get(), bad_hello.get(), keys_first.get()}) {
    client->Take();
    EXPECT_TRUE(client->closed);
  }
  EXPECT_FALSE(console_.Attached());

  // A hello that comes in pieces, beside the silent one.
  std::string hello;
  AppendFrames(hello, FrameType::kHello, EncodeHello({}));
  auto slow = Connect();
  // Five bytes: the three of the frame's header and the first two of its payload. The turn that
  // follows makes the console hold an unfinished hello.
  slow->SendRaw(hello.substr(0, 5));
  WaitForKeys(0);
  slow->SendRaw(hello.substr(5));
  WaitForKeys();
  EXPECT_TRUE(console_.Attached());

  // Door frames from the attached end detach it.
  slow->Send(FrameType::kScreen, "x");
  WaitForKeys();
  EXPECT_FALSE(console_.Attached());
  silent->Take();
  EXPECT_FALSE(silent->closed);
}

TEST_F(AttachTest, AnEndThatGoesAwayOrNeverReadsIsDroppedAndTheDoorCarriesOn) {
  auto gone = Connect();
  gone->Hello(AttachHello::Mode::kAttach);
  WaitForKeys();
  ASSERT_TRUE(console_.Attached());
  gone->Close();
  WaitForKeys();
  EXPECT_FALSE(console_.Attached()) << "a lost connection is a detach";

  auto again = Connect();
  again->Hello(AttachHello::Mode::kAttach);
  WaitForKeys();
  ASSERT_TRUE(console_.Attached());
  console_.Draw(screen_);
  EXPECT_NE(again->Screen().find("\x1b[2J"), std::string::npos) << "the whole screen again";

  // Never reads again: every frame is a whole new screen.
  for (int frame = 0; frame < 100000 && console_.Attached(); ++frame) {
    // Both character and colour depend on the frame number, so no cell keeps its last value:
    // column 1 is B in frame 0 and C in frame 1. Each draw therefore has a full screen to send to
    // a client that reads nothing. The cap on frames ends the loop if the client is never dropped.
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col)
        screen_.PutCell(row, col, 'A' + (frame + col) % 26, (frame + row) & 0x7F);
    }
    console_.Draw(screen_);
  }
  EXPECT_FALSE(console_.Attached());
}

TEST_F(AttachTest, ALoneEscIsTheEscKeyOnceItsDelayIsOverWithoutAWaitOfItsOwn) {
  auto client = Connect();
  client->Hello(AttachHello::Mode::kAttach);
  client->Send(FrameType::kKeys, "\x1b");
  // This wait ends because the hello and the ESC byte arrived, yet gives no key.
  EXPECT_EQ(WaitForKeys(), std::vector<Key>{}) << "the sequence may go on";
  // The console's descriptor wakes the door when the delay is over.
  EXPECT_EQ(WaitForKeys(2000), (std::vector<Key>{{27, 0, 0}}));
}

TEST_F(AttachTest, AFloodOfKeysIsTakenInBoundedTurns) {
  auto client = Connect();
  client->Hello(AttachHello::Mode::kAttach);
  WaitForKeys();
  const std::string flood(kMaxFramePayload, 'k');
  // The console takes no turn during these sends, so the socket's buffer has to hold all sixteen
  // frames; SendRaw fails on a short send.
  for (int i = 0; i < 16; ++i) client->Send(FrameType::kKeys, flood);
  std::size_t keys = 0;
  for (int turn = 0; turn < 100 && keys < 16 * flood.size(); ++turn) {
    console_.Draw(screen_);
    // PollKey gives nothing at the end of a turn even though more of the flood is waiting, so the
    // next turn goes on from there. The sum after the loop shows that no key was lost between
    // turns.
    const std::size_t turn_keys = WaitForKeys().size();
    EXPECT_LE(turn_keys, 16u * 1024u) << "one turn reads a bounded amount";
    keys += turn_keys;
  }
  EXPECT_EQ(keys, 16 * flood.size());
}

// The descriptor that came with the bytes waiting on `fd`, or -1.
int ReceiveDescriptor(int fd, std::string& bytes) {
  char data[256];
  iovec buffer{data, sizeof data};
  // The CMSG macros treat this buffer as a cmsghdr, so it needs that type's alignment.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message{};
  message.msg_iov = &buffer;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // The received descriptor is a new one that the caller must close; MSG_CMSG_CLOEXEC keeps it out
  // of programs started later.
  const ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (got > 0) bytes.assign(data, static_cast<std::size_t>(got));
  cmsghdr* part = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
  if (part == nullptr || part->cmsg_type != SCM_RIGHTS) return -1;
  int received = -1;
  // Copied bytewise, because CMSG_DATA does not promise an address aligned for an int.
  std::memcpy(&received, CMSG_DATA(part), sizeof received);
  return received;
}

TEST(AttachableConsole, AProgramForTheAttachedSysopRunsOnAPtyWhoseMasterIsHandedOver) {
  // The same set-up with the shell setting off and on: off, there is no terminal to run a program
  // on and the pass ends early.
  for (bool shell : {false, true}) {
    SCOPED_TRACE(shell);
    AttachableConsole console(MakeNullConsole(), AttachSettings{"door-test", "", shell});
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
    console.Adopt(Descriptor(pair[0]), Peer{getuid(), getpid()});
    std::string hello;
    AppendFrames(hello, FrameType::kHello,
                 EncodeHello({AttachHello::Mode::kAttach, 30, 90, 16, "xterm", ""}));
    ASSERT_EQ(send(pair[1], hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    pollfd ready{console.PollDescriptor(), POLLIN, 0};
    poll(&ready, 1, 1000);
    console.PollKey();
    ASSERT_TRUE(console.Attached());
    Screen screen;
    console.Draw(screen);
    // A second descriptor for the same end, with a reader of its own. Taking the first screen now
    // leaves the frames after Resume at the front of the queue; pair[1] itself stays open for
    // recvmsg and is closed by hand.
    Client drained(dup(pair[1]));
    drained.Take();

    const int terminal = console.TerminalDescriptor();
    if (!shell) {
      EXPECT_EQ(terminal, -1);
      close(pair[1]);
      continue;
    }
    ASSERT_TRUE(isatty(terminal));
    winsize size{};
    // The pty must have the size from the hello, 30 by 90, not that of the door's screen.
    ioctl(terminal, TIOCGWINSZ, &size);
    EXPECT_EQ(size.ws_row, 30);
    EXPECT_EQ(size.ws_col, 90);

    console.Suspend();
    std::string bytes;
    // Suspend sends an empty frame of type T, three bytes in all, and the master travels with it
    // as ancillary data.
    const int master = ReceiveDescriptor(pair[1], bytes);
    ASSERT_GE(master, 0);
    EXPECT_EQ(bytes, std::string("T\0\0", 3));
    // Written as a program would write to its terminal and read back from the master. Without a
    // newline the five bytes pass unchanged; the terminal may turn a newline into CR LF.
    ASSERT_EQ(write(terminal, "shell", 5), 5);
    char echoed[16] = {};
    EXPECT_EQ(read(master, echoed, sizeof echoed), 5);
    EXPECT_EQ(std::string(echoed, 5), "shell");
    // The attach command is the master's only holder: when it goes, the
    // program is hung up, and nothing keeps the door waiting.
    close(master);
    pollfd hung{terminal, POLLIN, 0};
    // The hang-up comes only when the last copy of the master is closed, so this also shows that
    // the console kept none.
    ASSERT_EQ(poll(&hung, 1, 1000), 1);
    EXPECT_NE(hung.revents & POLLHUP, 0);

    console.Resume();
    std::vector<Frame> frames = drained.Take();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().type, FrameType::kTerminalEnd);
    console.Draw(screen);
    EXPECT_NE(drained.Screen().find("\x1b[2J"), std::string::npos) << "the screen drawn anew";
    EXPECT_TRUE(isatty(console.TerminalDescriptor())) << "a new pty for the next time";
    close(pair[1]);
  }
}

TEST(AttachableConsole, OffersItsSocketOnceTheNodeIsKnownAndRemovesIt) {
  const kit::TempDir temp("attach");
  const fs::path& dir = temp.path();
  const std::string path = (dir / "door.sock").string();
  {
    // The inner block ends the console's life before the last check, which expects its destructor
    // to have removed the socket file.
    AttachableConsole console(MakeNullConsole(), AttachSettings{"door-test", path});
    EXPECT_EQ(console.SocketPath(), "");
    EXPECT_FALSE(fs::exists(path));
    console.Describe({3, "MARY", 10});
    EXPECT_EQ(console.SocketPath(), path);

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // The kernel completes this connection while it waits in the listen queue, so it succeeds
    // before the console has accepted anything.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Client client(fd);
    client.Hello(AttachHello::Mode::kQuery);
    pollfd ready{console.PollDescriptor(), POLLIN, 0};
    std::vector<Frame> frames;
    // Accepting, reading the query and answering may take several turns; twenty waits of 100 ms
    // bound them to about 2 seconds.
    for (int i = 0; i < 20 && frames.empty(); ++i) {
      poll(&ready, 1, 100);
      console.PollKey();
      frames = client.Take();
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(ParseInfo(frames[0].payload)->node, 3);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(AttachableConsole, AHundredSilentConnectionsAtOnceHoldNeitherTheDoorNorTheNextSysop) {
  const kit::TempDir temp("attach");
  const fs::path& dir = temp.path();
  const std::string path = (dir / "door.sock").string();
  AttachableConsole console(MakeNullConsole(), AttachSettings{"door-test", path});
  console.Describe({3, "MARY", 10});
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  const auto connect_one = [&] {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The result is left unchecked: on a non-blocking socket a full listen queue makes connect
    // fail at once, and the descriptor is returned either way.
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
  };
  // Both ends live in this process, so the 100 descriptors in `silent` count as well. The limit of
  // 120 below leaves fewer than 20 for those the console holds.
  const std::size_t before = kit::OpenDescriptors();
  std::vector<int> silent;
  for (int i = 0; i < 100; ++i) {
    silent.push_back(connect_one());
    if (i % 10 == 9) console.PollKey();
  }
  console.PollKey();
  // The door holds a few of them at most.
  EXPECT_LT(kit::OpenDescriptors() - before, silent.size() + 20);

  // Connects while all the silent descriptors are still open, so the console has to find room for
  // this one beside them.
  Client sysop(connect_one());
  sysop.Hello(AttachHello::Mode::kAttach);
  pollfd ready{console.PollDescriptor(), POLLIN, 0};
  for (int i = 0; i < 20 && !console.Attached(); ++i) {
    poll(&ready, 1, 100);
    console.PollKey();
  }
  EXPECT_TRUE(console.Attached());
  for (int fd : silent) close(fd);
}

}  // namespace
}  // namespace holtrane

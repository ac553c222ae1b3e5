// The sysop attaching to a door that runs without a sysop terminal: the
// real door on a pty with --console none, the attach command in tmux.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <holtrane/attach/attach_protocol.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// What a program printed on its standard output, run without a shell.
std::string Output(const std::vector<std::string>& args) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  std::string out;
  char bytes[4096];
  for (ssize_t got; (got = read(pipe_ends[0], bytes, sizeof bytes)) > 0;) {
    out.append(bytes, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
  return out;
}

// A tmux server of its own running the attach command for `door`, in a
// window of 80 by 26, so that the row below the door's screen holds the
// attach notice.
class AttachPane {
 public:
  AttachPane(const DoorSession& door, const std::string& attach_args)
      : socket_("vendle-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count_)),
        runtime_(door.RuntimeDir().string()) {
    Tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "26", "-s", "attach",
          "sh -c 'sleep 600'"});
    Tmux({"set-option", "-g", "remain-on-exit", "on"});
    Start(attach_args);
  }
  ~AttachPane() { Tmux({"kill-server"}); }

  // Runs the attach command (again) in the pane.
  void Start(const std::string& attach_args) {
    Tmux({"respawn-pane", "-k", "-t", "attach",
          "env XDG_RUNTIME_DIR=" + runtime_ + " " + DOOR_BINARY + " attach " + attach_args +
              "; echo \"[attach ended $?]\"; sleep 600"});
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "attach"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }
  std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "attach"}); }
  // Row `row` (1 to 26) of the pane.
  std::string Row(int row) {
    const std::string screen = Screen();
    std::size_t start = 0;
    for (int i = 1; i < row && start != std::string::npos; ++i) {
      start = screen.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    return screen.substr(start, screen.find('\n', start) - start);
  }

 private:
  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket_});
    return Output(args);
  }
  static inline std::atomic<int> count_{0};
  std::string socket_;
  std::string runtime_;
};

// The pane is looked at until it shows what is asked for: what the attach
// command draws arrives a piece at a time, and on a busy machine slowly.
bool Shows(AttachPane& pane, DoorSession& door, const std::string& text, double seconds = 60) {
  return door.WaitUntil([&] { return pane.Screen().find(text) != std::string::npos; }, seconds);
}

fs::path SocketOf(const DoorSession& door) {
  return door.RuntimeDir() / "vendle-mail" / "node-1.sock";
}

TEST(Attach, TheSysopSeesTheVisitDetachesAndAttachesAgainWhileTheCallerCarriesOn) {
  TempBbs bbs(16);
  bbs.Write("16.NUM", "MSG.TXT,MAIL16\r\n");
  bbs.Write("MSG.TXT", "Your files are ready, Mary.\r\n");
  bbs.Write("MAIL16/notes.txt", "Notes for Mary.\r\n");
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  ASSERT_TRUE(fs::exists(SocketOf(door))) << door.Diagnostics();

  // Without an argument the one running door is listed and attached.
  AttachPane pane(door, "");
  ASSERT_TRUE(Shows(pane, door, "User Number 16")) << pane.Screen() << door.Diagnostics();
  EXPECT_TRUE(Shows(pane, door, "Hello MARY")) << pane.Screen();
  EXPECT_TRUE(door.WaitUntil(
      [&] { return pane.Row(26).find("Ctrl-] then d detaches") != std::string::npos; }, 60))
      << pane.Screen();

  pane.Keys({"C-]", "d"});
  // The shell says how the command ended once it has.
  ASSERT_TRUE(Shows(pane, door, "[attach ended 0]")) << pane.Screen();
  EXPECT_NE(pane.Screen().find("Detached; the door carries on."), std::string::npos)
      << pane.Screen();

  // The caller goes on to the next screen meanwhile.
  door.Type(" ");
  ASSERT_TRUE(door.WaitForScreen("Mail Box Number 16")) << door.Diagnostics();
  pane.Start("1");
  ASSERT_TRUE(Shows(pane, door, "Mail Box Number 16")) << pane.Screen();
  // The whole screen anew: the text rows as the caller sees them, once the
  // drawing has come.
  const auto same_rows = [&] {
    for (int row = 1; row <= 23; ++row) {
      if (pane.Row(row) != door.Row(row)) return false;
    }
    return true;
  };
  door.WaitUntil(same_rows, 60);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(pane.Row(row), door.Row(row)) << "row " << row;

  door.HangUp();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_TRUE(Shows(pane, door, "The door has ended.")) << pane.Screen();
  EXPECT_FALSE(fs::exists(SocketOf(door))) << "the socket goes with the door";
}

TEST(Attach, TheSysopsKeysWorkFromTheAttachedTerminal) {
  TempBbs bbs(16);
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  AttachPane pane(door, "1");
  ASSERT_TRUE(Shows(pane, door, "HOME=Help")) << pane.Screen() << door.Diagnostics();
  EXPECT_NE(pane.Row(24).find("MARY TESTER"), std::string::npos) << pane.Screen();

  // Home swaps the status rows for the key legend and back.
  pane.Keys({"Home"});
  ASSERT_TRUE(Shows(pane, door, "F10=Chat")) << pane.Screen();
  EXPECT_TRUE(
      door.WaitUntil([&] { return pane.Screen().find("Ctrl-] then d") == std::string::npos; }, 60))
      << "a key ends the notice";
  pane.Keys({"Home"});
  ASSERT_TRUE(Shows(pane, door, "HOME=Help")) << pane.Screen();

  // F9 switches the sysop's display off and on again.
  pane.Keys({"F9"});
  ASSERT_TRUE(door.WaitUntil([&] { return pane.Row(24).empty() && pane.Row(4).empty(); }, 60))
      << pane.Screen();
  pane.Keys({"F9"});
  ASSERT_TRUE(Shows(pane, door, "MARY TESTER")) << pane.Screen();

  // F5 says why there is no shell here.
  pane.Keys({"F5"});
  ASSERT_TRUE(Shows(pane, door, "the shell is not offered")) << pane.Screen();

  // F10: what the sysop types reaches the caller; Esc ends the chat.
  pane.Keys({"F10"});
  ASSERT_TRUE(door.WaitForScreen("Sysop CHAT active at")) << door.Diagnostics();
  // A word at a time: the keyboard buffer holds 15 keys, as a PC's does.
  std::string typed;
  for (const std::string word : {"Hello", " from", " the", " sysop"}) {
    pane.Keys({"-l", word});
    typed += word;
    ASSERT_TRUE(door.WaitForScreen(typed)) << door.ScreenText();
  }
  ASSERT_TRUE(Shows(pane, door, "Hello from the sysop")) << pane.Screen();
  pane.Keys({"Escape"});
  ASSERT_TRUE(door.WaitForScreen("Sysop CHAT ended at")) << door.ScreenText();

  door.HangUp();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
}

// Once `pane` shows the console: F5 takes the sysop to the shell, which
// runs a command and shows its output in the pane.
void OpenTheShell(AttachPane& pane, DoorSession& door) {
  ASSERT_TRUE(Shows(pane, door, "HOME=Help")) << pane.Screen() << door.Diagnostics();
  pane.Keys({"F5"});
  ASSERT_TRUE(door.WaitForScreen("Sysop has exited to DOS")) << door.ScreenText();
  pane.Keys({"-l", "echo shell-$((6*7))"});
  pane.Keys({"Enter"});
  ASSERT_TRUE(Shows(pane, door, "shell-42")) << pane.Screen();
}

TEST(Attach, WithTheHostOptionTheAttachedSysopHasTheShell) {
  TempBbs bbs(16);
  DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerLine,
                   {"--console-shell"});
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  AttachPane pane(door, "");
  ASSERT_NO_FATAL_FAILURE(OpenTheShell(pane, door));
  EXPECT_EQ(door.ScreenText().find("shell-42"), std::string::npos) << "never on the caller's line";
  pane.Keys({"-l", "exit"});
  pane.Keys({"Enter"});
  ASSERT_TRUE(door.WaitForScreen("I'm back. Thanks for waiting!")) << door.ScreenText();
  ASSERT_TRUE(Shows(pane, door, "I'm back. Thanks for waiting!")) << pane.Screen();
  EXPECT_TRUE(
      door.WaitUntil([&] { return pane.Screen().find("shell-42") == std::string::npos; }, 60))
      << "the door's screen drawn anew";

  door.HangUp();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
}

// A connection from the user nobody, which the door must close at once:
// true when it did within `seconds`. Needs root to make; the socket and the
// directories above it are opened to others first.
bool AnotherUserIsRefused(const DoorSession& door, double seconds) {
  const fs::path socket_path = SocketOf(door);
  for (fs::path dir = socket_path.parent_path();
       dir != door.RuntimeDir().parent_path().parent_path(); dir = dir.parent_path()) {
    fs::permissions(dir, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  }
  fs::permissions(socket_path, fs::perms::all, fs::perm_options::add);
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
    pollfd closed{fd, POLLIN, 0};
    char byte = 0;
    _exit(poll(&closed, 1, static_cast<int>(seconds * 1000)) == 1 && recv(fd, &byte, 1, 0) == 0
              ? 0
              : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(Attach, DuringTheAttachedSysopsShellAnotherTakesTheConsoleAndAnotherUserIsRefusedAtOnce) {
  TempBbs bbs(16);
  DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerLine,
                   {"--console-shell"});
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  AttachPane first(door, "");
  ASSERT_NO_FATAL_FAILURE(OpenTheShell(first, door));

  if (geteuid() == 0) {
    EXPECT_TRUE(AnotherUserIsRefused(door, 10));
  }
  AttachPane second(door, "--force");
  ASSERT_TRUE(door.WaitUntil(
      [&] { return second.Row(26).find("Ctrl-] then d detaches") != std::string::npos; }, 60))
      << second.Screen();
  EXPECT_TRUE(Shows(first, door, "taken over by")) << first.Screen();
  // The shell went with the first sysop's attach command.
  ASSERT_TRUE(door.WaitForScreen("I'm back. Thanks for waiting!")) << door.ScreenText();
  EXPECT_TRUE(Shows(second, door, "I'm back. Thanks for waiting!")) << second.Screen();

  door.HangUp();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
}

TEST(Attach, ASysopAttachesDuringATransferAndSeesTheVisitGoOn) {
  TempBbs bbs(16);
  bbs.Write("16.NUM", "MSG.TXT,MAIL16\r\n");
  bbs.Write("MSG.TXT", "Your files are ready, Mary.\r\n");
  bbs.Write("MAIL16/big.bin", std::string(2 << 20, 'x'));
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
  door.Type("\r");
  ASSERT_TRUE(door.WaitUntil([&] { return door.ToReceiver() >= 64 * 1024; }, 60))
      << door.Diagnostics();
  // The caller's side holds the transfer while the sysop attaches.
  door.StopReading();
  AttachPane pane(door, "");
  ASSERT_TRUE(door.WaitUntil(
      [&] { return pane.Row(26).find("Ctrl-] then d detaches") != std::string::npos; }, 30))
      << pane.Screen();
  EXPECT_NE(pane.Row(24).find("MARY TESTER"), std::string::npos) << pane.Screen();
  door.ReadEverything();
  ASSERT_TRUE(door.WaitForOutput("Y/N?> ", 120)) << door.Diagnostics();
  EXPECT_TRUE(Shows(pane, door, "Did You Receive Your")) << pane.Screen();
  EXPECT_EQ(ReadFile(door.ReceiveDir(1) / "big.bin").size(), 2u << 20);

  door.HangUp();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
}

TEST(Attach, ASocketPathThatIsNotASocketIsLeftAloneAndTheVisitGoesOn) {
  TempBbs bbs(16);
  const fs::path taken = bbs.Path("taken");
  fs::create_directory(taken);
  DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerLine,
                   {"--console-socket", taken.string()});
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  EXPECT_NE(door.Diagnostics().find("no console socket (" + taken.string() +
                                    " exists and is not a socket); running without one"),
            std::string::npos)
      << door.Diagnostics();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForScreen("Good-bye MARY")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_TRUE(fs::is_directory(taken));
}

TEST(Attach, AConsoleThatNeverReadsDoesNotHoldTheCallerUp) {
  TempBbs bbs(16);
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = SocketOf(door).string();
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The smallest receive buffer there is, and nothing ever read from it.
  int small = 1;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string hello;
  holtrane::AppendFrames(
      hello, holtrane::FrameType::kHello,
      holtrane::EncodeHello({holtrane::AttachHello::Mode::kAttach, 25, 80, 16, "xterm", ""}));
  ASSERT_EQ(send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));

  door.Type(" ");
  ASSERT_TRUE(door.WaitForScreen("Thank you for using")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  close(fd);
}

}  // namespace
}  // namespace e2e

/*
 * Starts the door as a child process, or as a job in a tmux window, and plays the caller on the
 * other end of its line: a pty, a socket pair or a loopback TCP connection. Everything runs on one
 * thread: the waiting methods call PumpUntil, which calls PumpOnce, and only there are the door's
 * bytes read. FromDoor then splits the stream, handing Zmodem transfers to an rz child and the
 * rest to an 80 by 25 libvterm screen and to output_, where the waits look for text. Typing only
 * writes, so a test has to wait before it sees any effect. Once the door has ended, door_done_ and
 * door_status_ hold the result.
 */
#include "e2e/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <holtrane/portable/cp437.h>

namespace e2e {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;
using Clock = std::chrono::steady_clock;

namespace {

// sz opens every Zmodem session with a ZRQINIT hex header.
constexpr std::string_view kZmodemStart =
    "**\x18"
    "B00";

// Reads errno, so it has to be called straight after the failing call, before another call can
// overwrite it.
void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Writes every byte, waiting while the descriptor is full; gives up after
// ten seconds or on an error. Returns how many bytes were written.
std::size_t WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (done < bytes.size() && Clock::now() < deadline) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      // A non-blocking descriptor may take only part of the bytes; the next round offers the
      // remainder.
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Sleeps 100 ms at most, so the deadline is looked at again even when the descriptor never
      // becomes writable.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      // Any other error ends the loop, such as EPIPE from a reader that has gone. The short count
      // tells the caller how much was taken.
      break;
    }
  }
  return done;
}

// Encodes one code point as one to four bytes. U+2588, for example, is below 0x10000 and takes
// three: 0xE0 | 2, 0x80 | 0x16 and 0x80 | 0x08, which gives E2 96 88.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Waits for a child for up to `seconds`, then kills it. Returns its status.
int Reap(pid_t pid, double seconds) {
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  // WNOHANG gives 0 while the child still runs. An error gives -1, which ends the loop too and
  // leaves status at 0.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // After SIGKILL a blocking wait is short; it collects the child and makes status report the
      // signal.
      waitpid(pid, &status, 0);
      break;
    }
    // With no descriptors, poll is a plain sleep of 20 ms.
    poll(nullptr, 0, 20);
  }
  return status;
}

// Single quotes around a path for the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// Compares a written file with the expected lines. `clocked` maps a line number, counted from 1,
// to the texts that line may hold; a match is copied into `expected`, so that the comparison at
// the end still covers the whole file, line ends included.
void ExpectWrittenBack(const std::string& written, std::vector<std::string> expected,
                       const std::map<int, std::set<std::string>>& clocked) {
  std::vector<std::string> lines;
  ASSERT_TRUE(SplitCrLf(written, lines)) << written;
  ASSERT_EQ(lines.size(), expected.size()) << written;
  for (const auto& [n, texts] : clocked) {
    // The number is not checked against the line count: it must lie between 1 and lines.size().
    const std::string& line = lines[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(texts.count(line), 1u) << "line " << n << ": " << line;
    if (texts.count(line) == 1) expected[static_cast<std::size_t>(n - 1)] = line;
  }
  EXPECT_EQ(written, JoinLines(expected));
}

TempBbs::TempBbs(int user_number, std::string_view add_one_flag)
    : dir_("vendle-e2e-bbs"), door_sys_(RemoteDoorSys(user_number, 60)) {
  // The first line of the configuration names the drop file, which is written next to it.
  Write("MAIL.CFG", JoinLines({"DOOR.SYS", "HARNESS BBS", "third line", "fourth line",
                               std::string(add_one_flag)}));
  Write("DOOR.SYS", JoinLines(door_sys_));
}

void TempBbs::Write(std::string_view name, std::string_view contents) const {
  kit::WriteFile(Path(name), contents);
}

std::string TempBbs::Read(std::string_view name) const { return ReadFile(Path(name)); }

bool TempBbs::Exists(std::string_view name) const { return fs::exists(Path(name)); }

// Runs a program to its end without a terminal and with empty standard input. Output goes to files
// instead of pipes, so the program cannot block on a full pipe while the harness only waits for
// it.
ProgramResult RunDoorProgram(const std::vector<std::string>& args, double seconds,
                             const std::string& program, const fs::path& run_dir) {
  TempDir dir("vendle-e2e-program");
  const std::string out_path = (dir.path() / "out").string();
  const std::string err_path = (dir.path() / "err").string();
  // The pointers refer to the strings of `program` and `args`, which stay alive through the exec.
  // The list is built before the fork, so the child has nothing left to allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    // A session of its own leaves the program without a controlling terminal.
    setsid();
    const int null = open("/dev/null", O_RDWR);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const fs::path& here = run_dir.empty() ? dir.path() : run_dir;
    // As in a shell, 126 means the set-up failed and 127 below that the program could not be
    // started. _exit skips the exit handlers and buffered output copied from the test process.
    if (null < 0 || out < 0 || err < 0 || chdir(here.c_str()) != 0) _exit(126);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProgramResult result;
  // The files are read only after the program has ended or been killed, when its output is
  // complete.
  result.status = Reap(pid, seconds);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

DoorSession::DoorSession(const TempBbs& bbs)
    : DoorSession(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerLine) {}

DoorSession::DoorSession(const fs::path& dir, const std::string& config, PtyRole role,
                         const std::vector<std::string>& host_options)
    : DoorSession(DOOR_BINARY, dir, config, role, host_options) {}

DoorSession::DoorSession(const std::string& program, const fs::path& dir, const std::string& config,
                         PtyRole role, const std::vector<std::string>& host_options)
    : scratch_("vendle-e2e-session"), role_(role) {
  // Writing to an rz or a door that has gone now fails with EPIPE instead of ending the test
  // process; FromDoor counts on the short write that follows. An ignored signal stays ignored
  // across exec, so the children start that way too.
  signal(SIGPIPE, SIG_IGN);
  std::string slave_path;
  telnet_ = TelnetClient(role == PtyRole::kTelnetCaller || role == PtyRole::kRefusingTelnetCaller,
                         role == PtyRole::kTelnetCaller, role == PtyRole::kSilentTelnetCaller);
  if (role == PtyRole::kCallerOnSocket || role == PtyRole::kCallerBehindBbsPort || Telnet()) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) Fail("socketpair");
    // The harness is the caller on master_. The other end, slave_, is inherited by the door or,
    // with a BBS port, served by RelayAsTheBbs.
    master_ = ends[0];
    slave_ = ends[1];
  } else {
    OpenCallerPty(slave_path);
  }
  const std::string path = DoorPath();
  const std::string log = (scratch_.path() / "door.err").string();
  // The door's console socket in a directory of its own.
  const std::string runtime = RuntimeDir().string();
  fs::create_directory(runtime);
  // XDG_RUNTIME_DIR is meant to be open to its owner alone.
  fs::permissions(runtime, fs::perms::owner_all);
  // Needs master_ open already, because it makes that descriptor non-blocking.
  StartCallerTerminal();
  std::vector<std::string> args = {program};
  switch (role) {
    case PtyRole::kCallerLine:
      args.insert(args.end(), {"--line", slave_path, "--console", "none"});
      break;
    case PtyRole::kCallerOnStdio:
    case PtyRole::kStrictCallerBehindStdioRelay:
      args.insert(args.end(), {"--line", "stdio"});
      break;
    case PtyRole::kCallerTerminal:
      break;
    case PtyRole::kCallerOnSocket:
      args.insert(args.end(), {"--line", "fd:" + std::to_string(kSocketLine), "--console", "none"});
      break;
    case PtyRole::kTelnetCaller:
    case PtyRole::kRefusingTelnetCaller:
    case PtyRole::kSilentTelnetCaller:
      args.insert(args.end(), {"--console", "none"});
      break;
    case PtyRole::kSysopConsole:
      args.insert(args.end(), {"--console", slave_path});
      break;
    case PtyRole::kCallerBehindBbsPort: {
      bbs_listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // The port stays 0, so the kernel picks a free one and getsockname reads it back for the
      // door's argument. Listening begins before the fork, so the door's connection can queue
      // until PumpOnce accepts it.
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      if (bbs_listen_ < 0 ||
          bind(bbs_listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
          listen(bbs_listen_, 1) != 0 ||
          getsockname(bbs_listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Fail("listen on the loopback");
      }
      args.insert(args.end(), {"--line", "connect:" + std::to_string(ntohs(address.sin_port)),
                               "--console", "none"});
      break;
    }
  }
  args.insert(args.end(), host_options.begin(), host_options.end());
  args.push_back(config);
  // `args` must be complete here: adding to it later could move the strings these pointers refer
  // to.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  door_ = fork();
  if (door_ < 0) Fail("fork");
  if (door_ == 0) {
    // The door leads a session and process group whose number is its own pid. SessionGone and the
    // destructor rely on that when they address the group as -door_.
    setsid();
    const int null = open("/dev/null", O_RDONLY);
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    // In these roles the pty is the door's standard input and output; in the others it reads
    // /dev/null and writes to the log. Standard error goes to the log in every role.
    const bool on_stdio = role == PtyRole::kCallerOnStdio || role == PtyRole::kCallerTerminal ||
                          role == PtyRole::kStrictCallerBehindStdioRelay;
    dup2(on_stdio ? slave_ : null, 0);
    dup2(on_stdio ? slave_ : err, 1);
    dup2(err, 2);
    // dup2 onto itself would leave close-on-exec set.
    if ((role == PtyRole::kCallerOnSocket || Telnet()) &&
        (dup2(slave_, kSocketLine) < 0 || fcntl(kSocketLine, F_SETFD, 0) < 0)) {
      _exit(126);
    }
    setenv("PATH", path.c_str(), 1);
    setenv("TERM", "xterm", 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The caller's terminal takes code page 437, and its locale says so.
    if (role == PtyRole::kCallerTerminal) setenv("LC_ALL", "C", 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // A pidfd becomes readable when its process ends, which wakes the poll in PumpOnce. Should the
  // call fail, the -1 is skipped by poll and the exit is noticed at the next timeout instead.
  door_exit_ = static_cast<int>(syscall(SYS_pidfd_open, door_, 0));
  // A client offers its terminal's type and size as it connects.
  if (role == PtyRole::kTelnetCaller || role == PtyRole::kRefusingTelnetCaller) {
    WriteAll(master_, "\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s);
  }
}

void DoorSession::StartCallerTerminal() {
  // The pump must not hang on the line; WriteAll does the waiting when it is full.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Rows come before columns. The terminal is set to UTF-8 because ToTerminal converts code page
  // 437 before feeding it.
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

// Opens the pty pair and sets master_, slave_ and found_modes_. It looks at role_, which therefore
// has to be set first.
void DoorSession::OpenCallerPty(std::string& slave_path) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("posix_openpt");
  slave_path = ptsname(master_);
  // The harness keeps the slave open too, so that the door's last bytes
  // stay readable after it has closed its end.
  slave_ = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fail("open " + slave_path);
  // A BBS hands over the caller's line raw; a sysop's terminal is as a
  // new pty comes, cooked with echo, for the door to put back at the end.
  if (role_ != PtyRole::kSysopConsole) {
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  // 25 rows by 80 columns, the same size as the libvterm screen.
  const winsize size{25, 80, 0, 0};
  ioctl(slave_, TIOCSWINSZ, &size);
  // Taken last, so TerminalModesAsFound compares with the modes the door is really given, raw ones
  // included.
  tcgetattr(slave_, &found_modes_);
}

// The door's PATH finds dsz first.
std::string DoorSession::DoorPath() const {
  return fs::path(DSZ_BINARY).parent_path().string() + ":" +
         (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
}

// Here the door is a child of the window's shell and not of the harness, so door_ gets no pid and
// waitpid cannot be used. ReapDoor learns of the end from the status file that the script writes.
DoorSession::DoorSession(const TempBbs& bbs, SysopTmux& sysop, bool own_session)
    : scratch_("vendle-e2e-session"), role_(PtyRole::kCallerLine), tmux_(&sysop) {
  signal(SIGPIPE, SIG_IGN);
  std::string slave_path;
  OpenCallerPty(slave_path);
  StartCallerTerminal();
  const fs::path& scratch = scratch_.path();
  // The door's console socket in a directory of its own, not in the one
  // the doors of other tests on the same node share.
  fs::create_directory(RuntimeDir());
  fs::permissions(RuntimeDir(), fs::perms::owner_all);
  // The door runs as a job of the window's shell, which passes the window's
  // hang-up on to it as the system does to the foreground once the
  // session's leader has gone, and writes the door's exit status. With
  // `own_session` the door is started in a session of its own: the window
  // is not its controlling terminal.
  const std::string status = Quoted((scratch / "status").string());
  // The trap is set after the door has started, so the door does not inherit an ignored hang-up. A
  // trapped signal also cuts `wait` short with a status above 128 while the door still runs, hence
  // the kill -0 loop that waits again. The status goes to a .new file first: the rename puts it in
  // place in one step, so ReapDoor cannot read it half written.
  const std::string script =
      "cd " + Quoted(bbs.Path("").string()) +
      " || exit 126\n"
      "stty -g >" +
      Quoted((scratch / "modes.before").string()) +
      "\n"
      "PATH=" +
      Quoted(DoorPath()) + " SHELL=/bin/sh XDG_RUNTIME_DIR=" + Quoted(RuntimeDir().string()) +
      "; export PATH SHELL XDG_RUNTIME_DIR\n"
      "console=$(tty)\n" +
      (own_session ? "setsid " : "") + Quoted(DOOR_BINARY) + " --line " + Quoted(slave_path) +
      " --console \"$console\" " + Quoted(bbs.ConfigPath().string()) + " </dev/null 2>" +
      Quoted((scratch / "door.err").string()) +
      " &\n"
      "door=$!\n"
      "trap " +
      (own_session ? "''" : "'kill -HUP $door'") +
      " HUP\n"
      "wait $door; status=$?\n"
      "while kill -0 $door 2>/dev/null; do wait $door; status=$?; done\n"
      "echo $status >" +
      status + ".new && mv " + status + ".new " + status + "\n";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before tmux runs it.
  std::ofstream(scratch / "run.sh") << script;
  tmux_->Run(scratch / "run.sh");
}

DoorSession::~DoorSession() {
  if (tmux_ && !door_done_) {
    // The door ends on the hang-up of its terminal, as a lost carrier.
    tmux_->Close();
    // Pumping goes on meanwhile, so the door is not held up by a full line while it says goodbye.
    PumpUntil([&] { return door_done_; }, 10);
  }
  if (rz_ > 0) {
    kill(rz_, SIGKILL);
    waitpid(rz_, nullptr, 0);
  }
  if (!door_done_ && door_ > 0) {
    // The door leads its own session: its transfer program goes with it.
    kill(-door_, SIGKILL);
    kill(door_, SIGKILL);
    waitpid(door_, nullptr, 0);
  }
  // Wherever one of these is closed earlier it is set to -1, so none is closed twice.
  for (int fd : {master_, slave_, rz_in_, rz_out_, door_exit_, bbs_listen_, bbs_door_}) {
    if (fd >= 0) close(fd);
  }
  if (vt_) vterm_free(vt_);
}

// Sends keys as the caller, with \r standing for Enter. On telnet each role sends Enter in a form
// of its own: CR LF, a bare LF, or CR NUL, whose literal needs the sv suffix to keep its zero
// byte.
void DoorSession::Type(std::string_view keys) {
  if (!Telnet()) {
    WriteAll(master_, keys);
  } else {
    const std::string_view enter = role_ == PtyRole::kTelnetCaller           ? "\r\n"
                                   : role_ == PtyRole::kRefusingTelnetCaller ? "\n"
                                                                             : "\r\0"sv;
    std::string typed;
    for (char c : keys) typed.append(c == '\r' ? enter : std::string_view(&c, 1));
    ToDoor(typed);
  }
  // Later WaitForOutput calls search from here, so they cannot match text that came before these
  // keys. Nothing is read while typing, so no reply can slip in ahead of the mark.
  mark_ = output_.size();
}

// Sends bytes as data. On telnet 0xFF introduces a command, so a 0xFF in the data is sent twice;
// Zmodem replies from rz depend on this.
void DoorSession::ToDoor(std::string_view bytes) {
  if (!Telnet()) {
    WriteAll(master_, bytes);
    return;
  }
  std::string escaped;
  for (char c : bytes) {
    escaped += c;
    if (c == '\xff') escaped += c;
  }
  WriteAll(master_, escaped);
}

// Takes telnet commands out of the stream and returns the data, appending replies to `answers` and
// the commands seen to `commands`. The state lives in the object, so a command split over two
// reads is still understood. States: 0 data, 1 after IAC, 2 waiting for an option, 3 inside a
// subnegotiation, 4 after IAC inside one.
std::string TelnetClient::Decode(std::string_view bytes, std::string& answers,
                                 std::string& commands) {
  constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDo = 253;
  std::string data;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (state_) {
      case 0:
        if (b == kIac) {
          // Outside binary mode a lone carriage return travels as CR NUL, so the NUL after a CR is
          // dropped. In binary mode it is data and stays.
          state_ = 1;
        } else if (!(after_cr_ && b == 0 && !binary_)) {
          data += c;
        }
        after_cr_ = b == '\r';
        break;
      case 1:
        if (b == kIac) {
          // IAC IAC stands for one data byte of 0xFF.
          data += c;
          after_cr_ = false;
          state_ = 0;
        } else if (b >= kWill) {
          // 251 to 254 are WILL, WONT, DO and DONT, each followed by an option byte. 255 was
          // handled above.
          verb_ = b;
          state_ = 2;
        } else {
          // A subnegotiation is recorded by its opening two bytes only; its body is skipped in
          // states 3 and 4.
          commands += {static_cast<char>(kIac), c};
          state_ = b == kSb ? 3 : 0;
        }
        break;
      case 2: {
        state_ = 0;
        commands += {static_cast<char>(kIac), static_cast<char>(verb_), c};
        if (!negotiates_) break;
        const std::string pair{static_cast<char>(verb_), c};
        bool answered = false;
        // Each verb and option pair is answered once, so two sides repeating themselves cannot
        // loop. The search steps by two so that it matches whole pairs only.
        for (std::size_t i = 0; i + 1 < answered_.size(); i += 2) {
          answered = answered || answered_.compare(i, 2, pair) == 0;
        }
        if (answered) break;
        answered_ += pair;
        // Binary both ways unless refused, the server's echo and go-ahead
        // suppression.
        const bool agree = b == 0 ? takes_binary_ : verb_ == kWill && (b == 1 || b == 3);
        // WONT and DONT are recorded but get no reply.
        if (verb_ != kWill && verb_ != kDo) break;
        // Only the server's WILL concerns the direction decoded here, so only that changes how CR
        // NUL is read.
        if (verb_ == kWill && b == 0) binary_ = agree;
        // The refusals lie one above the verbs: DO + 1 is DONT, WILL + 1 is WONT. WILL 1 is thus
        // answered with DO 1, but DO 1 with WONT 1.
        const unsigned char reply =
            verb_ == kWill ? (agree ? kDo : kDo + 1) : (agree ? kWill : kWill + 1);
        answers += {static_cast<char>(kIac), static_cast<char>(reply), c};
        break;
      }
      case 3:
        if (b == kIac) state_ = 4;
        break;
      case 4:
        // Only IAC SE ends the subnegotiation; a doubled IAC is part of its body.
        state_ = b == kSe ? 0 : 3;
        break;
    }
  }
  return data;
}

void DoorSession::Signal(int signal_number) { kill(door_, signal_number); }

// Compares the flags and control characters field by field; line speeds are left out. It works
// after the door has ended because the harness holds slave_ open.
bool DoorSession::TerminalModesAsFound() const {
  termios now{};
  if (tcgetattr(slave_, &now) != 0) return false;
  return now.c_iflag == found_modes_.c_iflag && now.c_oflag == found_modes_.c_oflag &&
         now.c_cflag == found_modes_.c_cflag && now.c_lflag == found_modes_.c_lflag &&
         std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(found_modes_.c_cc));
}

// Looks at the screen as drawn. Rows are joined by newlines and lose their trailing spaces, so the
// text has to fit within one row.
bool DoorSession::WaitForScreen(std::string_view text, double seconds) {
  return PumpUntil([&] { return ScreenText().find(text) != std::string::npos; }, seconds);
}

// Looks at the raw bytes since the last Type, escape sequences and code page 437 included. What
// went to rz is not among them.
bool DoorSession::WaitForOutput(std::string_view text, double seconds) {
  return PumpUntil([&] { return output_.find(text, mark_) != std::string::npos; }, seconds);
}

// True only for an exit with status 0; a timeout, another status or death by a signal gives false.
bool DoorSession::WaitForExit(double seconds) {
  if (!PumpUntil([&] { return door_done_; }, seconds)) return false;
  // What the door sent last may still be on its way.
  for (std::size_t before = output_.size() + 1; before != output_.size();) {
    before = output_.size();
    PumpOnce(200);
  }
  return WIFEXITED(door_status_) && WEXITSTATUS(door_status_) == 0;
}

bool DoorSession::WaitUntil(const std::function<bool()>& done, double seconds) {
  return PumpUntil(done, seconds);
}

// Drops the line as a lost carrier. rz is killed first so that FinishReceiver need not wait for
// it, and after_transfer_ is emptied so that nothing is sent on the way out.
void DoorSession::HangUp() {
  if (rz_ > 0) kill(rz_, SIGKILL);
  after_transfer_.clear();
  FinishReceiver();
  close(master_);
  // poll skips a negative descriptor, so the pump can go on waiting for the door's exit.
  master_ = -1;
}

// Leaves the line up with nobody answering the transfer: PumpOnce still reads the door's bytes,
// but FromDoor throws them away.
void DoorSession::StallReceiver() {
  if (rz_ > 0) kill(rz_, SIGKILL);
  after_transfer_.clear();
  FinishReceiver();
  stalled_ = true;
}

// Signal 0 sends nothing and only asks whether the group exists. A door that has ended but has not
// been reaped still counts as a member.
bool DoorSession::SessionGone() const { return kill(-door_, 0) != 0 && errno == ESRCH; }

// With 0 nothing more is read, with a positive value one byte per that many milliseconds, and with
// a negative one everything as it comes. The first byte is due at once.
void DoorSession::StopReading(int byte_every_ms) {
  byte_every_ms_ = byte_every_ms;
  next_byte_ = Clock::now();
}

// The bytes waiting on the caller's end that the pump has not read; 0 if the count cannot be had.
std::size_t DoorSession::Untaken() const {
  int count = 0;
  return ioctl(master_, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
}

bool DoorSession::DoorBlockedInWait() const {
  // The first word is the number of the system call the process is
  // blocked in, "running" while it runs.
  const std::string call = ReadFile("/proc/" + std::to_string(door_) + "/syscall");
  // rfind from position 0 tests for a prefix. The space after the number keeps a longer number
  // that begins with the same digits from matching.
  return call.rfind(std::to_string(SYS_ppoll) + " ", 0) == 0;
}

// The condition is tested before the time, so one that already holds succeeds without any reading,
// even with zero seconds.
bool DoorSession::PumpUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // Rounds last 100 ms at most, because a condition may depend on something that wakes no poll,
    // such as a file.
    PumpOnce(static_cast<int>(std::min<long>(left.count(), 100)));
  }
  return true;
}

// One round of the pump: waits for any of the descriptors, passes on what came and looks whether
// the door has ended.
void DoorSession::PumpOnce(int timeout_ms) {
  // A caller who reads nothing, or a byte now and then, leaves the rest.
  bool take = byte_every_ms_ != 0;
  std::size_t most = 65536;
  if (byte_every_ms_ > 0) {
    most = 1;
    const auto now = Clock::now();
    take = now >= next_byte_;
    if (!take) {
      // Shortens the wait to the moment the next byte is due: with 30 ms to go, a timeout of 100
      // becomes 30. Rounding up keeps a fraction of a millisecond from becoming 0 and making the
      // loop spin.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_byte_ - now).count();
      timeout_ms = std::min(timeout_ms, static_cast<int>(wait));
    }
  }
  // The door's end wakes the pump too, read or not.
  const bool relay = role_ == PtyRole::kCallerBehindBbsPort;
  // The slots are fixed: caller's line, rz's output, door's exit, then the three for the relay.
  // One that is not wanted holds -1, which poll passes over with no events.
  pollfd fds[6] = {{take ? master_ : -1, POLLIN, 0},
                   {rz_out_, POLLIN, 0},
                   {door_done_ ? -1 : door_exit_, POLLIN, 0},
                   {relay && bbs_door_ < 0 ? bbs_listen_ : -1, POLLIN, 0},
                   {relay ? bbs_door_ : -1, POLLIN, 0},
                   {relay ? slave_ : -1, POLLIN, 0}};
  if (poll(fds, 6, timeout_ms) > 0) {
    // Runs first and may close slave_ or bbs_door_, but touches neither master_ nor rz_out_, so
    // the events polled for those still hold.
    RelayAsTheBbs(fds + 3);
    char buffer[65536];
    if (fds[0].revents & POLLIN) {
      // Counted from now and not from the time the byte was due, so a late pump is not followed by
      // a burst.
      if (byte_every_ms_ > 0) next_byte_ = Clock::now() + std::chrono::milliseconds(byte_every_ms_);
      const ssize_t n = read(master_, buffer, most);
      std::string_view bytes(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
      // `bytes` is made to point into this string below, so it has to live until FromDoor returns.
      std::string data;
      if (n > 0 && Telnet()) {
        std::string answers;
        data = telnet_.Decode(bytes, answers, telnet_commands_);
        WriteAll(master_, answers);
        bytes = data;
      } else if (n > 0 && role_ == PtyRole::kStrictCallerBehindStdioRelay) {
        // The relay doubles 0xFF; the caller, never offered BINARY, takes
        // the rest as the network virtual terminal does.
        std::string relayed;
        for (const char c : bytes) {
          relayed += c;
          if (c == '\xff') relayed += c;
        }
        // Not sent anywhere: this caller takes commands out of the stream but does not reply.
        std::string answers;
        data = telnet_.Decode(relayed, answers, telnet_commands_);
        bytes = data;
      }
      if (!bytes.empty()) FromDoor(bytes);
    }
    // FromDoor may have closed rz_out_ since the poll, hence the test. A hang-up counts as an
    // event too: the read then gives what is left and finally 0, which ends the transfer.
    if (rz_out_ >= 0 && fds[1].revents) {
      const ssize_t n = read(rz_out_, buffer, sizeof buffer);
      if (n > 0) {
        ToDoor(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        FinishReceiver();
      }
    }
  }
  // Called on a timeout as well, since the end of a door in tmux shows only in a file.
  ReapDoor();
}

// Plays a BBS that stands between the caller on slave_ and the door's TCP connection. `fds` holds
// the listener, the door's connection and the caller's end, in that order.
void DoorSession::RelayAsTheBbs(const pollfd* fds) {
  if (fds[0].revents) bbs_door_ = accept4(bbs_listen_, nullptr, nullptr, SOCK_CLOEXEC);
  char buffer[65536];
  if (fds[1].revents) {
    const ssize_t n = read(bbs_door_, buffer, sizeof buffer);
    if (n > 0) {
      std::string to_caller;
      for (const char c : std::string_view(buffer, static_cast<std::size_t>(n))) {
        // A newline from the door reaches the caller as CR LF; the other direction passes
        // unchanged.
        if (c == '\n') to_caller += '\r';
        to_caller += c;
      }
      WriteAll(slave_, to_caller);
    } else if (n == 0 || errno != EINTR) {
      // The door has let go of its port; the caller stays with the BBS.
      close(bbs_door_);
      bbs_door_ = -1;
    }
  }
  if (fds[2].revents) {
    const ssize_t n = read(slave_, buffer, sizeof buffer);
    // Without a connected door, what the caller types is read and dropped.
    if (n > 0 && bbs_door_ >= 0) {
      WriteAll(bbs_door_, std::string_view(buffer, static_cast<std::size_t>(n)));
    } else if (n == 0 || (n < 0 && errno != EINTR)) {
      // The caller has hung up: the BBS ends the door's connection.
      close(slave_);
      slave_ = -1;
      if (bbs_door_ >= 0) close(bbs_door_);
      bbs_door_ = -1;
    }
  }
}

// Sorts the door's bytes between the terminal and rz. While rz runs it gets everything; otherwise
// the text is searched for the start of a transfer, which may be split over several reads.
void DoorSession::FromDoor(std::string_view bytes) {
  if (role_ == PtyRole::kSysopConsole) {
    ToTerminal(bytes);
    return;
  }
  if (stalled_) return;
  if (rz_ > 0) {
    // A short count means rz stopped taking bytes, normally because it has ended.
    const std::size_t taken = WriteAll(rz_in_, bytes);
    to_receiver_ += taken;
    if (taken == bytes.size()) return;
    // rz has gone: what it did not take is for the terminal.
    FinishReceiver();
    bytes.remove_prefix(taken);
  }
  std::string data = carry_ + std::string(bytes);
  carry_.clear();
  const auto start = data.find(kZmodemStart);
  if (start != std::string::npos) {
    ToTerminal(std::string_view(data).substr(0, start));
    StartReceiver();
    // rz_ is set now, so the header and all after it go to the new receiver.
    FromDoor(std::string_view(data).substr(start));
    return;
  }
  // Holds back the longest tail that could be the start of the signature. For "Hi**" the match is
  // at k = 2: "Hi" is shown and "**" waits in carry_ to be put before the next bytes. At most five
  // bytes are held, one less than the signature.
  for (std::size_t k = std::min(kZmodemStart.size() - 1, data.size()); k > 0; --k) {
    if (data.compare(data.size() - k, k, kZmodemStart.substr(0, k)) == 0) {
      carry_ = data.substr(data.size() - k);
      data.resize(data.size() - k);
      break;
    }
  }
  ToTerminal(data);
}

// The door sends code page 437 to the caller; the terminal takes UTF-8.
// Bytes below 128 (the ANSI sequences among them) go as they are. A caller
// that takes UTF-8 gets the bytes as they come.
void DoorSession::ToTerminal(std::string_view bytes) {
  if (bytes.empty()) return;
  // Keeps the bytes as the door sent them, before any conversion.
  output_.append(bytes);
  if (role_ == PtyRole::kSysopConsole) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return;
  }
  std::string utf8;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80 || caller_utf8_) {
      utf8 += c;
    } else {
      // Byte 0xDB, the full block, becomes the three bytes E2 96 88.
      utf8 += holtrane::Cp437ToUtf8(std::string_view(&c, 1));
    }
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
  // The terminal's answers, such as the cursor report for ESC [6n.
  char reply[256];
  for (std::size_t n; (n = vterm_output_read(vt_, reply, sizeof reply)) > 0;) {
    ToDoor(std::string_view(reply, n));
  }
}

// Starts rz for one transfer, with a directory and a log numbered from 1, and connects it by two
// pipes that FromDoor and PumpOnce serve.
void DoorSession::StartReceiver() {
  ++transfers_;
  const fs::path dir = ReceiveDir(transfers_);
  fs::create_directories(dir);
  // rz cannot create a file where a directory of the same name stands.
  for (const std::string& name : refused_) fs::create_directories(dir / name);
  const std::string log =
      (scratch_.path() / ("rz-" + std::to_string(transfers_) + ".err")).string();
  int in[2];
  int out[2];
  // Close-on-exec keeps the pipe ends out of the new program, except for the copies that dup2
  // makes, which do not carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) Fail("pipe2");
  rz_ = fork();
  if (rz_ < 0) Fail("fork");
  if (rz_ == 0) {
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err, 2);
    execlp("rz", "rz", "-b", "-y", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The harness must give up rz's ends: otherwise reading rz_out_ would never reach end of file,
  // and writing to a dead rz would not fail.
  close(in[0]);
  close(out[1]);
  rz_in_ = in[1];
  rz_out_ = out[0];
}

// Closing the pipes first gives rz its end of input, so it can finish by itself within the ten
// seconds Reap allows. The call is harmless without a transfer, except that after_transfer_ is
// sent in any case.
void DoorSession::FinishReceiver() {
  if (rz_in_ >= 0) close(rz_in_);
  if (rz_out_ >= 0) close(rz_out_);
  rz_in_ = rz_out_ = -1;
  if (rz_ > 0) Reap(rz_, 10);
  rz_ = -1;
  ToDoor(after_transfer_);
}

void DoorSession::ReapDoor() {
  // A pid already reaped must not be waited for again.
  if (door_done_) return;
  if (tmux_) {
    const std::string status = ReadFile(scratch_.path() / "status");
    if (status.empty()) return;
    door_done_ = true;
    // An exit status of 3 becomes 0x300, from which WEXITSTATUS gives 3. Death by a signal arrives
    // as the shell's 128 plus its number, and so counts as an exit here.
    door_status_ = std::atoi(status.c_str()) << 8;  // as waitpid gives an exit
    return;
  }
  int status = 0;
  if (waitpid(door_, &status, WNOHANG) == door_) {
    door_done_ = true;
    door_status_ = status;
  }
}

fs::path DoorSession::ReceiveDir(int transfer) const {
  return scratch_.path() / ("received-" + std::to_string(transfer));
}

// The text of one screen row as UTF-8, without trailing spaces. Rows count from 1, while libvterm
// counts from 0.
std::string DoorSession::Row(int row) const {
  std::string text;
  for (int col = 0; col < 80; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    // A cell may hold a base character followed by combining ones; a zero ends the list.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(text, cell.chars[i]);
    }
  }
  // On a blank row the search gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string DoorSession::ScreenText() const {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += Row(row) + "\n";
  return text;
}

std::string DoorSession::StandardError() const { return ReadFile(scratch_.path() / "door.err"); }

std::string DoorSession::Diagnostics() const {
  std::string text = "door's standard error:\n" + StandardError();
  for (int n = 1; n <= transfers_; ++n) {
    text += "rz " + std::to_string(n) + ":\n" +
            ReadFile(scratch_.path() / ("rz-" + std::to_string(n) + ".err"));
  }
  return text + "screen:\n" + ScreenText();
}

// The server gets a socket in a directory of its own, apart from any tmux the user has running.
SysopTmux::SysopTmux() : dir_("vendle-e2e-tmux"), socket_((dir_.path() / "socket").string()) {}

SysopTmux::~SysopTmux() { Close(); }

void SysopTmux::Run(const fs::path& script) {
  // Detached, with a window of the same 80 by 25 as the caller's screen. The first new-session
  // also starts the server.
  Tmux({"new-session", "-d", "-x", "80", "-y", "25", "/bin/sh " + Quoted(script.string())});
  running_ = true;
}

// Sends keys by tmux's names for them, such as Enter. Type uses -l instead, so that its text is
// never taken for a key name.
void SysopTmux::Keys(const std::vector<std::string>& names) const {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), names.begin(), names.end());
  Tmux(args);
}

void SysopTmux::Type(std::string_view text) const { Tmux({"send-keys", "-l", std::string(text)}); }

std::vector<std::string> SysopTmux::Rows() const {
  std::vector<std::string> rows;
  // Once the server has been closed there is nothing to capture, and the result is empty.
  if (!running_) return rows;
  std::istringstream lines(Tmux({"capture-pane", "-p"}));
  for (std::string line; std::getline(lines, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

std::string SysopTmux::Text() const {
  std::string text;
  for (const std::string& row : Rows()) text += row + "\n";
  return text;
}

void SysopTmux::Resize(int cols, int rows) const {
  Tmux({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

// Ends the server and with it the window, which hangs up on the door. The running_ flag makes a
// second call do nothing, as when DoorSession has closed it before the destructor runs.
void SysopTmux::Close() {
  if (!running_) return;
  Tmux({"kill-server"});
  running_ = false;
}

// Runs tmux on the server's socket without a configuration file and returns
// what it printed; a tmux that hangs is killed after ten seconds.
std::string SysopTmux::Tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> words = {"tmux", "-S", socket_, "-f", "/dev/null"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) Fail("pipe2");
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(null, 2);
    // A test run inside tmux must not reach the sysop's own server.
    unsetenv("TMUX");
    execvp("tmux", argv.data());
    _exit(127);
  }
  // With the harness's own copy closed, the read below reaches end of file once tmux has let go of
  // its output.
  close(out[1]);
  std::string text;
  char buffer[4096];
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (Clock::now() >= deadline || poll(&p, 1, 100) < 0) break;
    // No event means that the 100 ms ran out; go round again until the deadline.
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // After the output has ended or time is up, tmux gets one more second before it is killed. Its
  // exit status is not looked at.
  Reap(pid, 1);
  return text;
}

}  // namespace e2e

// The dsz stand-in, run as the door runs it, against a real rz.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <holtrane/linux/process_runner_posix.h>
#include <holtrane/linux/serial_line_posix.h>

#include "fakes.h"
#include "kit/files.h"
#include "linux/pty_pair.h"
#include "mailbox/visit.h"

namespace holtrane {
namespace {

namespace fs = std::filesystem;

// Starts `argv` with the given standard descriptors, in `dir` when given,
// with `env` ("NAME=value") added to the environment.
pid_t Start(const std::vector<std::string>& argv, int in, int out, int err,
            const std::string& dir = "", const std::string& env = "") {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fds[3] = {fcntl(in, F_DUPFD_CLOEXEC, 10), fcntl(out, F_DUPFD_CLOEXEC, 10),
                  fcntl(err, F_DUPFD_CLOEXEC, 10)};
    for (int i = 0; i < 3; ++i) dup2(fds[i], i);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    if (!env.empty()) putenv(const_cast<char*>(env.c_str()));
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// The exit status of `pid`, or nullopt when it has not ended within
// `seconds` (it is killed then).
std::optional<int> WaitWithin(pid_t pid, int seconds) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  pollfd fd{pidfd, POLLIN, 0};
  bool ended = pidfd >= 0 && poll(&fd, 1, seconds * 1000) == 1;
  if (pidfd >= 0) close(pidfd);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ended) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// As WaitWithin, reading and dropping what comes on `fd` meanwhile, as a
// terminal whose receiver has gone does.
std::optional<int> WaitDraining(pid_t pid, int fd, int seconds) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char chunk[4096];
  while (pidfd >= 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(fds, 2, 100) > 0 && fds[0].revents) break;
    if (fds[1].revents && read(fd, chunk, sizeof chunk) <= 0) fd = -1;
  }
  if (pidfd >= 0) close(pidfd);
  return WaitWithin(pid, 1);
}

class DszTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    fs::create_directories(root_ / "mail" / "u17" / "sub");
    fs::create_directories(root_ / "received");
    fs::create_directories(root_ / "empty");
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line_), 0);
    errors_ = open((root_ / "errors").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(errors_, 0);
  }
  void TearDown() override {
    for (int fd : {line_[0], line_[1], errors_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Runs dsz with `words` on line_[0]; the caller's end is line_[1].
  pid_t StartDsz(std::vector<std::string> words, const std::string& env = "") {
    words.insert(words.begin(), DSZ_BINARY);
    return Start(words, line_[0], line_[0], errors_, "", env);
  }

  std::string Errors() const { return kit::ReadFile(root_ / "errors"); }

  // The DOS form of a path under the temporary directory, upper-cased as
  // a BBS writes it: "C:\TMP\DSZ-XXXXXX\MAIL\U17".
  std::string DosPath(const fs::path& path) const {
    std::string dos = "C:" + path.string();
    std::replace(dos.begin(), dos.end(), '/', '\\');
    std::transform(dos.begin(), dos.end(), dos.begin(), ::toupper);
    return dos;
  }

  kit::TempDir temp_{"dsz"};
  fs::path root_;
  int line_[2] = {-1, -1};
  int errors_ = -1;
};

TEST_F(DszTest, CommandLinesThatSendNothing) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"port", "0", "sz", "-r", "C:\\MAIL\\U17\\*.*"}, 0, "port 0"},
      {{"PORT", "0", "SZ"}, 0, "port 0"},
      {{}, 2, "dsz: the words are port N sz [-r] PATTERN...\nTry 'dsz --help'"},
      {{"port", "1"}, 2, "the words are"},
      {{"port", "one", "sz", "x"}, 2, "dsz: 'one' is no port number\nTry 'dsz --help'"},
      {{"port", "1", "rz", "x"}, 2, "the words are"},
      {{"port", "1", "sz", "-r"}, 2, "dsz: no PATTERN to send\n"},
      {{"--bogus"}, 2, "dsz: unknown option '--bogus'\n"},
      {{"port", "1", "sz", (root_ / "empty" / "*.*").string()}, 1, "no file"},
      {{"port", "1", "sz", (root_ / "missing" / "*.*").string()}, 1, "no file"},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& word : c.words) command += word + " ";
    ASSERT_EQ(ftruncate(errors_, 0), 0);
    EXPECT_EQ(WaitWithin(StartDsz(c.words), 10), c.status) << command;
    EXPECT_NE(Errors().find(c.message), std::string::npos) << command << ": " << Errors();
    EXPECT_EQ(testing::ReadFrom(line_[1], 1, 0), "") << command << ": sent something";
  }
}

TEST_F(DszTest, SendsEveryFileThePatternNamesToRz) {
  std::string alpha, beta;
  for (int i = 0; i < 150000; ++i) alpha += static_cast<char>((i * 31 + i / 977) & 0xFF);
  for (int i = 0; i < 1024; ++i) beta += static_cast<char>(i & 0xFF);
  std::ofstream(root_ / "mail" / "u17" / "ALPHA.BIN", std::ios::binary) << alpha;
  std::ofstream(root_ / "mail" / "u17" / "beta.txt", std::ios::binary) << beta;
  std::ofstream(root_ / "mail" / "u17" / "sub" / "inner.txt") << "never sent";

  pid_t rz = Start({"rz", "-b"}, line_[1], line_[1], errors_, (root_ / "received").string());
  pid_t dsz = StartDsz({"Port", "2", "sz", "-r", DosPath(root_ / "mail" / "u17") + "\\*.*"});
  EXPECT_EQ(WaitWithin(dsz, 60), 0) << Errors();
  EXPECT_EQ(WaitWithin(rz, 10), 0) << Errors();
  EXPECT_TRUE(kit::ReadFile(root_ / "received" / "ALPHA.BIN") == alpha);
  EXPECT_TRUE(kit::ReadFile(root_ / "received" / "beta.txt") == beta);
  EXPECT_FALSE(fs::exists(root_ / "received" / "inner.txt"));
  EXPECT_FALSE(fs::exists(root_ / "received" / "sub"));
}

TEST_F(DszTest, DoorRunsItOnTheCallersLine) {
  // The door's way: the line on a pty, the command line it builds, dsz
  // found along PATH as DSZ.COM; rz answers on the caller's side.
  std::string file;
  for (int i = 0; i < 70000; ++i) file += static_cast<char>((i * 13) & 0xFF);
  std::ofstream(root_ / "mail" / "u17" / "MAIL.ZIP", std::ios::binary) << file;
  const char* old_path = std::getenv("PATH");
  std::string saved_path = old_path ? old_path : "";
  setenv("PATH", (fs::path(DSZ_BINARY).parent_path().string() + ":" + saved_path).c_str(), 1);

  testing::PtyPair pty;
  auto line = MakePosixSerialLine(pty.slave_path);
  line->ComOpen(2, 0);
  testing::FakeConsole console;
  auto runner = MakePosixProcessRunner(*line, console);
  pid_t rz = Start({"rz", "-b"}, pty.master, pty.master, errors_, (root_ / "received").string());
  alarm(60);
  int status = runner->RunOnLine(TransferCommand("2", DosPath(root_ / "mail" / "u17"))).status;
  alarm(0);
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(status, 0) << Errors();
  EXPECT_EQ(WaitWithin(rz, 10), 0) << Errors();
  EXPECT_TRUE(kit::ReadFile(root_ / "received" / "MAIL.ZIP") == file);

  // The line is the door's again, as it was.
  EXPECT_EQ(fcntl(line->PollDescriptor(), F_GETFL) & O_NONBLOCK, 0);
  line->ComSendString("back");
  line->Flush();
  EXPECT_EQ(pty.Read(4), "back");
  EXPECT_FALSE(line->ComCarrierLost());
}

TEST_F(DszTest, RzEndsOnItsOwnAfterEveryTransferOnAPty) {
  // sz ends with a flush of its standard input; on a terminal that can throw
  // away its closing "OO", and rz then waits 30 seconds for it. On the
  // door's pty, transfer after transfer, rz has every byte and ends at once.
  std::string file;
  for (int i = 0; i < 30000; ++i) file += static_cast<char>((i * 7 + i / 251) & 0xFF);
  std::ofstream(root_ / "mail" / "u17" / "MAIL.ZIP", std::ios::binary) << file;
  testing::PtyPair pty;
  const int slave = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  const std::vector<std::string> words = {
      DSZ_BINARY, "port", "1", "sz", "-r", (root_ / "mail" / "u17" / "*.*").string()};
  for (int transfer = 1; transfer <= 8; ++transfer) {
    SCOPED_TRACE("transfer " + std::to_string(transfer));
    const fs::path received = root_ / ("received-" + std::to_string(transfer));
    fs::create_directories(received);
    pid_t rz = Start({"rz", "-b"}, pty.master, pty.master, errors_, received.string());
    EXPECT_EQ(WaitWithin(Start(words, slave, slave, errors_), 60), 0) << Errors();
    EXPECT_EQ(WaitWithin(rz, 10), 0) << Errors();
    EXPECT_TRUE(kit::ReadFile(received / "MAIL.ZIP") == file);
  }
  close(slave);
}

// Standard error is the sysop's terminal: file and directory names that
// carry terminal commands are shown as escapes, and sz's progress is one
// line rewritten in place.
TEST_F(DszTest, ControlBytesReachTheSysopOnlyAsEscapes) {
  const std::string name = "F\x1b]0;evil\a\x1b[6n.txt";
  const std::string shown = "F\\x1b]0;evil\\x07\\x1b[6n.txt";
  std::ofstream(root_ / "mail" / "u17" / name) << std::string(50000, 'm');
  const auto only_escapes = [](const std::string& errors) {
    return std::none_of(errors.begin(), errors.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && c != '\n' && c != '\r') || byte == 0x7F;
    });
  };

  // rz's own messages are not the sysop's.
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t rz = Start({"rz", "-b"}, line_[1], line_[1], quiet, (root_ / "received").string());
  close(quiet);
  pid_t dsz = StartDsz({"port", "1", "sz", (root_ / "mail" / "u17" / "*.*").string()});
  EXPECT_EQ(WaitWithin(dsz, 60), 0) << Errors();
  EXPECT_EQ(WaitWithin(rz, 10), 0) << Errors();
  EXPECT_EQ(kit::ReadFile(root_ / "received" / name), std::string(50000, 'm'));
  EXPECT_TRUE(only_escapes(Errors())) << Errors();
  EXPECT_NE(Errors().find("dsz: " + shown + "  50000 bytes  "), std::string::npos) << Errors();

  const std::string missing = (root_ / "gone\x1b[2J\x9b" / "*.*").string();
  ASSERT_EQ(ftruncate(errors_, 0), 0);
  ASSERT_EQ(lseek(errors_, 0, SEEK_SET), 0);
  EXPECT_EQ(WaitWithin(StartDsz({"port", "1", "sz", missing}), 10), 1);
  EXPECT_TRUE(only_escapes(Errors())) << Errors();
  EXPECT_NE(Errors().find("gone\\x1b[2J\\x9b/*.*"), std::string::npos) << Errors();
}

// A host between dsz's line (the end `line`) and the caller's rz (the end
// `caller`): relays both ways until either side closes, each chunk through
// its direction's rewrite, what goes to the caller at most
// `bytes_per_second` when that is not 0.
class Host {
 public:
  using Rewrite = std::function<std::string(std::string_view)>;
  Host(int line, int caller, Rewrite to_caller, Rewrite from_caller, long bytes_per_second = 0)
      : thread_([=] { Run(line, caller, to_caller, from_caller, bytes_per_second); }) {}
  ~Host() { thread_.join(); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

 private:
  static bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // A side that has gone is the end of the relay, not a SIGPIPE.
      const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  static void Run(int line, int caller, const Rewrite& to_caller, const Rewrite& from_caller,
                  long bytes_per_second) {
    char chunk[16384];
    const std::size_t most = bytes_per_second > 0 ? 1024 : sizeof chunk;
    for (;;) {
      pollfd fds[2] = {{line, POLLIN, 0}, {caller, POLLIN, 0}};
      if (poll(fds, 2, 1000) < 0) return;
      if (fds[0].revents) {
        const ssize_t n = read(line, chunk, most);
        if (n <= 0 || !WriteAll(caller, to_caller({chunk, static_cast<std::size_t>(n)}))) return;
        if (bytes_per_second > 0) usleep(static_cast<useconds_t>(n * 1000000L / bytes_per_second));
      }
      if (fds[1].revents) {
        const ssize_t n = read(caller, chunk, sizeof chunk);
        if (n <= 0 || !WriteAll(line, from_caller({chunk, static_cast<std::size_t>(n)}))) return;
      }
    }
  }

  std::thread thread_;
};

std::string AsItIs(std::string_view bytes) { return std::string(bytes); }

// The door's record of what was delivered: an anonymous file dsz is told
// of in DSZ_REPORT_FD, and the records it should hold.
class DszReportTest : public DszTest {
 protected:
  void SetUp() override {
    DszTest::SetUp();
    report_ = memfd_create("report", 0);
    ASSERT_GE(report_, 0);
  }
  void TearDown() override {
    close(report_);
    DszTest::TearDown();
  }
  std::string ReportVariable() const { return "DSZ_REPORT_FD=" + std::to_string(report_); }
  std::string Report() const {
    std::string text(1 << 20, '\0');
    const ssize_t n = pread(report_, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
  }
  // rz receiving into `received` on a socket of its own, whose other end,
  // for a Host, is `caller_end`; its messages go to `messages` when given.
  pid_t StartRz(const fs::path& received, int& caller_end, int messages = -1) {
    int caller[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller) != 0) return -1;
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t rz = Start({"rz", "-vv", "-b"}, caller[1], caller[1],
                           messages >= 0 ? messages : quiet, received.string());
    close(quiet);
    close(caller[1]);
    caller_end = caller[0];
    return rz;
  }
  // A new file: dsz writes at the offset it shares with the one before.
  void ClearReport() {
    close(report_);
    report_ = memfd_create("report", 0);
    ASSERT_GE(report_, 0);
  }
  static std::string Record(const fs::path& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return "missing " + path.string();
    return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + "\n";
  }

  int report_ = -1;
};

TEST_F(DszReportTest, ReportsEachFileTheReceiverTookWholeOrSkipped) {
  // c.bin is long enough for the receiver to be stopped in the middle of it.
  const fs::path box = root_ / "mail" / "u17";
  std::string big(16 * 1000 * 1000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 7);
  const std::vector<std::pair<std::string, std::string>> files = {{"a.txt", std::string(1000, 'a')},
                                                                  {"b.txt", std::string(3000, 'b')},
                                                                  {"c.bin", big},
                                                                  {"d.txt", "d"}};
  for (const auto& [name, bytes] : files) std::ofstream(box / name, std::ios::binary) << bytes;
  // A name followed by " skipped": the record of a file the receiver
  // skipped.
  const auto records = [&](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
      const auto blank = name.find(' ');
      text += Record(box / name.substr(0, blank));
      if (blank != std::string::npos) text.insert(text.size() - 1, name.substr(blank));
    }
    return text;
  };

  enum class Cut { kNone, kCancel, kHangup, kSilence };
  struct Case {
    std::string what;
    std::vector<std::string> receiver_has;  // whole, before the transfer
    std::size_t c_received;                 // the start of c.bin it has
    bool recover;
    Cut cut;
    std::vector<std::string> reported;
  };
  const Case cases[] = {
      {"every file", {}, 0, true, Cut::kNone, {"a.txt", "b.txt", "c.bin", "d.txt"}},
      {"rz refuses a file it has",
       {"b.txt"},
       0,
       false,
       Cut::kNone,
       {"a.txt", "b.txt skipped", "c.bin", "d.txt"}},
      {"rz has them all",
       {"a.txt", "b.txt", "c.bin", "d.txt"},
       0,
       false,
       Cut::kNone,
       {"a.txt skipped", "b.txt skipped", "c.bin skipped", "d.txt skipped"}},
      {"rz resumes a file",
       {},
       big.size() / 2,
       true,
       Cut::kNone,
       {"a.txt", "b.txt", "c.bin", "d.txt"}},
      {"the receiver cancels in the middle", {}, 0, true, Cut::kCancel, {"a.txt", "b.txt"}},
      {"the line hangs up in the middle", {}, 0, true, Cut::kHangup, {"a.txt", "b.txt"}},
      {"the line falls silent in the middle", {}, 0, true, Cut::kSilence, {"a.txt", "b.txt"}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReport();
    const fs::path received = root_ / ("received-" + std::to_string(++run));
    fs::create_directories(received);
    for (const auto& [name, bytes] : files) {
      if (std::find(c.receiver_has.begin(), c.receiver_has.end(), name) != c.receiver_has.end()) {
        std::ofstream(received / name, std::ios::binary) << bytes;
      }
    }
    if (c.c_received > 0) std::ofstream(received / "c.bin") << big.substr(0, c.c_received);

    testing::PtyPair pty;
    const int slave = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    std::vector<std::string> words = {DSZ_BINARY, "port", "1", "sz", (box / "*.*").string()};
    if (c.recover) words.insert(words.begin() + 4, "-r");
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t rz = Start({"rz", "-b"}, pty.master, pty.master, quiet, received.string());
    close(quiet);
    const std::string silence = c.cut == Cut::kSilence ? "2" : "60";
    setenv("DSZ_NO_PROGRESS_SECONDS", silence.c_str(), 1);
    pid_t dsz = Start(words, slave, slave, errors_, "", ReportVariable());
    unsetenv("DSZ_NO_PROGRESS_SECONDS");
    close(slave);
    if (c.cut != Cut::kNone) {
      // rz is stopped as soon as c.bin's first bytes reach its disk.
      const auto started = [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(received / "c.bin", error);
        return !error && size > 0;
      };
      for (int i = 0; i < 5000 && !started(); ++i) usleep(2000);
      kill(rz, SIGSTOP);
      ASSERT_TRUE(started());
      ASSERT_LT(fs::file_size(received / "c.bin"), big.size());
      if (c.cut == Cut::kCancel) {
        // rz itself never cancels; a terminal's own receiver does so.
        kill(rz, SIGKILL);
        WaitWithin(rz, 10);
        const std::string cancel = std::string(10, '\x18') + std::string(10, '\b');
        ASSERT_EQ(write(pty.master, cancel.data(), cancel.size()),
                  static_cast<ssize_t>(cancel.size()));
      } else if (c.cut == Cut::kHangup) {
        kill(rz, SIGKILL);
        WaitWithin(rz, 10);
        pty.CloseMaster();
      }
    }
    const std::optional<int> status =
        c.cut == Cut::kCancel ? WaitDraining(dsz, pty.master, 40) : WaitWithin(dsz, 40);
    ASSERT_TRUE(status.has_value()) << Errors();
    if (c.cut == Cut::kNone) {
      EXPECT_EQ(*status, 0) << Errors();
      EXPECT_EQ(WaitWithin(rz, 10), 0) << Errors();
      EXPECT_TRUE(kit::ReadFile(received / "c.bin") == big);
    } else {
      EXPECT_NE(*status, 0) << Errors();
      kill(rz, SIGKILL);
      WaitWithin(rz, 10);
    }
    EXPECT_EQ(Report(), records(c.reported)) << Errors();
  }
}

// Far more files than the argument list exec passes by default; a hard
// stack limit that leaves room for some of them only.
TEST_F(DszReportTest, SendsAsManyFilesAsOneRunOfSzCanTake) {
  const fs::path box = root_ / "mail" / "u17";
  constexpr int kFiles = 11000;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m-%05d.txt", i);
    names.emplace_back(name);
    std::ofstream(box / name) << i;
  }
  testing::PtyPair pty;
  const int slave = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t rz = Start({"rz", "-b"}, pty.master, pty.master, quiet, (root_ / "received").string());
  close(quiet);
  // A soft limit that leaves exec 128 KiB for arguments, a hard one 256 KiB.
  pid_t dsz = Start({"prlimit", "--stack=262144:1048576", DSZ_BINARY, "port", "1", "sz", "-r",
                     (box / "*.*").string()},
                    slave, slave, errors_, "", ReportVariable());
  close(slave);
  EXPECT_EQ(WaitWithin(dsz, 120), 0) << Errors();
  EXPECT_EQ(WaitWithin(rz, 10), 0) << Errors();
  std::string expected;
  std::size_t sent = 0;
  while (sent < names.size() && fs::exists(root_ / "received" / names[sent])) {
    expected += Record(box / names[sent++]);
  }
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, names.size());
  std::size_t received = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "received")) ++received;
  EXPECT_EQ(received, sent);
  EXPECT_EQ(Report(), expected);
  EXPECT_NE(Errors().find(std::to_string(names.size() - sent) + " files left"), std::string::npos)
      << Errors().substr(0, 2000);
}

// A host between the line and the caller that drops NUL and LF from what
// the caller sends, and all of it once the sender has begun the session's
// closing (its ZFIN header): the closing exchange is lost, and sz on its
// own would wait a minute for it.
TEST_F(DszReportTest, EndsOnceEveryFileIsInWhenTheClosingIsLost) {
  const fs::path box = root_ / "mail" / "u17";
  std::string every;
  for (int i = 0; i < 200000; ++i) every += static_cast<char>((i * 7 + i / 256) & 0xFF);
  std::ofstream(box / "a.txt") << "first\r\nsecond\n";
  std::ofstream(box / "b.bin", std::ios::binary) << every;
  int caller = -1;
  pid_t rz = StartRz(root_ / "received", caller);
  ASSERT_GE(rz, 0);
  setenv("DSZ_NO_PROGRESS_SECONDS", "300", 1);
  pid_t dsz = StartDsz({"port", "1", "sz", "-r", (box / "*.*").string()}, ReportVariable());
  unsetenv("DSZ_NO_PROGRESS_SECONDS");
  close(line_[0]);
  line_[0] = -1;
  {
    const std::string closing =
        "**\x18"
        "B08";
    std::string seen;
    bool closed = false;
    const auto watch_closing = [&](std::string_view bytes) {
      seen = seen.substr(seen.size() - std::min(seen.size(), closing.size())) + std::string(bytes);
      closed = closed || seen.find(closing) != std::string::npos;
      return std::string(bytes);
    };
    const auto drop = [&](std::string_view bytes) {
      std::string kept;
      for (const char c : bytes) {
        if (!closed && c != '\0' && c != '\n') kept += c;
      }
      return kept;
    };
    Host host(line_[1], caller, watch_closing, drop);
    EXPECT_EQ(WaitWithin(dsz, 30), 0) << Errors();
  }
  close(caller);
  kill(rz, SIGKILL);
  WaitWithin(rz, 10);
  EXPECT_TRUE(kit::ReadFile(root_ / "received" / "b.bin") == every);
  EXPECT_EQ(Report(), Record(box / "a.txt") + Record(box / "b.bin"));
  EXPECT_NE(Errors().find("every file is done"), std::string::npos) << Errors();
}

// Two hosts whose relays break plain Zmodem: one turns every LF it passes
// to the caller into CR LF; one is not 8-bit clean nor binary, as a stdio
// relay in front of a telnet caller that keeps RFC 854 (0xFF is taken as
// IAC with the byte after it, a NUL after CR is dropped). Files of every
// byte value get through only with the escape each host needs, and each is
// reported once it is in; without it the file of every byte value is not.
TEST_F(DszReportTest, TheEscapeAHostNeedsGetsEveryByteThrough) {
  const fs::path box = root_ / "mail" / "u17";
  std::string every;
  for (int i = 0; i < 256 * 400; ++i) every += static_cast<char>(i & 0xFF);
  std::ofstream(box / "every.bin", std::ios::binary) << every;
  const std::string text = "Line one\r\nLine two\n\x11\x13\x18\r";
  std::ofstream(box / "a.txt", std::ios::binary) << text;
  const Host::Rewrite lf_to_crlf = [](std::string_view bytes) {
    std::string rewritten;
    for (const char c : bytes) rewritten += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return rewritten;
  };
  const auto not_8bit_clean = [] {
    return Host::Rewrite([iac = 0, after_cr = false](std::string_view bytes) mutable {
      std::string seen;
      for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (iac == 1 && b == 0xFF) {
          seen += c;
          iac = 0;
        } else if (iac == 1) {
          iac = b >= 251 && b <= 254 ? 2 : 0;
        } else if (iac == 2) {
          iac = 0;
        } else if (b == 0xFF) {
          iac = 1;
        } else if (!(after_cr && b == 0)) {
          seen += c;
        }
        after_cr = iac == 0 && b == '\r';
      }
      return seen;
    });
  };
  const struct {
    std::string name;
    const char* escape;  // DSZ_ESCAPE, or none
    bool clean_host;     // the host rewrites LF; else it is not 8-bit clean
    bool through;
  } cases[] = {
      {"lf-plain", nullptr, true, false},
      {"lf-controls", "controls", true, true},
      {"ff-controls", "controls", false, false},
      {"ff-controls-and-ff", "controls-and-ff", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReport();
    const fs::path received = root_ / ("received-" + c.name);
    fs::create_directories(received);
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    int caller = -1;
    pid_t rz = StartRz(received, caller);
    ASSERT_GE(rz, 0);
    if (c.escape) setenv("DSZ_ESCAPE", c.escape, 1);
    setenv("DSZ_NO_PROGRESS_SECONDS", "5", 1);
    pid_t dsz = Start({DSZ_BINARY, "port", "1", "sz", (box / "*.*").string()}, line[0], line[0],
                      errors_, "", ReportVariable());
    unsetenv("DSZ_ESCAPE");
    unsetenv("DSZ_NO_PROGRESS_SECONDS");
    close(line[0]);
    std::optional<int> status;
    {
      Host host(line[1], caller, c.clean_host ? lf_to_crlf : not_8bit_clean(), AsItIs);
      status = WaitWithin(dsz, 60);
      close(line[1]);
    }
    close(caller);
    kill(rz, SIGKILL);
    WaitWithin(rz, 10);
    ASSERT_TRUE(status.has_value()) << Errors();
    if (c.through) {
      EXPECT_EQ(*status, 0) << Errors();
      EXPECT_EQ(kit::ReadFile(received / "a.txt"), text);
      EXPECT_TRUE(kit::ReadFile(received / "every.bin") == every);
      EXPECT_EQ(Report(), Record(box / "a.txt") + Record(box / "every.bin"));
    } else {
      EXPECT_NE(*status, 0) << Errors();
      EXPECT_FALSE(kit::ReadFile(received / "every.bin") == every);
      EXPECT_EQ(Report().find(Record(box / "every.bin")), std::string::npos) << Report();
    }
  }
}

// What the sysop's screen keeps of each line: the text after its last CR.
std::vector<std::string> ScreenLines(const std::string& errors) {
  std::vector<std::string> lines;
  std::istringstream stream(errors);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line.substr(line.rfind('\r') + 1));
  return lines;
}

// The host passes 200,000 bytes/s to the caller and buffers what the line
// hands it meanwhile (a socket holds some 200 kB): big.bin takes two
// seconds, small.bin a fortieth of one, less than the time between two
// looks at sz's messages. The rates shown are the caller's, as rz measures
// them, not what sz has handed to the line.
TEST_F(DszReportTest, ShowsOneLinePerFileWithItsRateOverItsOwnTime) {
  constexpr long kLineRate = 200000;
  const fs::path box = root_ / "mail" / "u17";
  std::ofstream(box / "big.bin") << std::string(400000, 'b');
  std::ofstream(box / "gone.txt") << "the receiver has it";
  std::ofstream(box / "small.bin") << std::string(5000, 's');
  std::ofstream(root_ / "received" / "gone.txt") << "the receiver has it";
  const fs::path rz_messages = root_ / "rz-messages";
  const int messages = open(rz_messages.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(messages, 0);
  int caller = -1;
  pid_t rz = StartRz(root_ / "received", caller, messages);
  close(messages);
  ASSERT_GE(rz, 0);
  pid_t dsz = StartDsz({"port", "1", "sz", (box / "*.*").string()});
  close(line_[0]);
  line_[0] = -1;
  {
    Host host(line_[1], caller, AsItIs, AsItIs, kLineRate);
    EXPECT_EQ(WaitWithin(dsz, 60), 0) << Errors();
  }
  close(caller);
  EXPECT_EQ(WaitWithin(rz, 10), 0);

  const std::string errors = Errors();
  const std::vector<std::string> lines = ScreenLines(errors);
  const auto line_of = [&](const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (line.rfind("dsz: " + name + "  ", 0) == 0) found.push_back(line);
    }
    EXPECT_EQ(found.size(), 1u) << name << " in\n" << errors;
    return found.empty() ? "" : found.front();
  };
  const auto rate = [](std::string_view line) {
    const auto end = line.rfind(" bytes/s");
    const auto begin = line.rfind(' ', end - 1);
    return end == std::string::npos ? -1 : std::atol(std::string(line.substr(begin + 1)).c_str());
  };
  const std::string big = line_of("big.bin");
  EXPECT_EQ(big.rfind("dsz: big.bin  400000 bytes  ", 0), 0u) << big;
  EXPECT_NE(big.find(" bytes/s  done"), std::string::npos) << big;
  EXPECT_EQ(line_of("gone.txt").rfind("dsz: gone.txt  skipped by the receiver", 0), 0u);
  const std::string small = line_of("small.bin");
  EXPECT_NE(small.find("  5000 bytes  "), std::string::npos) << small;
  EXPECT_GT(rate(small), 0) << small;
  EXPECT_LE(rate(small), 2 * kLineRate) << small;
  EXPECT_LE(rate(big), 2 * kLineRate) << big;
  // While big.bin went, its line moved: bytes, percent, rate, time left.
  const std::size_t begin = errors.find("dsz: big.bin");
  const std::string moving = errors.substr(begin, errors.find('\n', begin) - begin);
  EXPECT_NE(moving.find("/400000 bytes  "), std::string::npos) << moving;
  EXPECT_NE(moving.find("% "), std::string::npos) << moving;
  EXPECT_NE(moving.find(" left"), std::string::npos) << moving;
  // rz's own figure for big.bin, the last of its "Bytes received: 400000/
  // 400000   BPS:R"; every rate big.bin's line showed lies near it.
  const std::string received = kit::ReadFile(rz_messages);
  const std::size_t whole = received.rfind("400000/ 400000   BPS:");
  ASSERT_NE(whole, std::string::npos) << received;
  const long measured = std::atol(received.c_str() + whole + 21);
  ASSERT_GT(measured, 0) << received;
  int rates = 0;
  for (std::size_t at = 0; (at = moving.find(" bytes/s", at)) != std::string::npos; ++at) {
    const long shown = rate(std::string_view(moving).substr(0, at + 8));
    EXPECT_GT(shown, measured / 2) << "rz measured " << measured << " bytes/s: " << moving;
    EXPECT_LT(shown, measured * 3 / 2) << "rz measured " << measured << " bytes/s: " << moving;
    ++rates;
  }
  EXPECT_GT(rates, 1) << moving;
  // Nothing of the files after sz's last word.
  const std::size_t complete = errors.find("Transfer complete");
  ASSERT_NE(complete, std::string::npos) << errors;
  EXPECT_EQ(errors.find("dsz: ", complete), std::string::npos) << errors;
}

TEST_F(DszTest, HelpAndVersionGoToStandardOutput) {
  struct Case {
    std::string word;
    std::string shown;
  };
  const Case cases[] = {{"--help", "Usage: dsz port N sz [-r] PATTERN...\n"},
                        {"--version", "dsz (Vendle-Mail) " VENDLE_VERSION "\n"}};
  for (const Case& c : cases) {
    const fs::path out = root_ / "out";
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WaitWithin(Start({DSZ_BINARY, c.word}, line_[0], fd, errors_), 10), 0) << c.word;
    close(fd);
    EXPECT_EQ(kit::ReadFile(out).substr(0, c.shown.size()), c.shown) << c.word;
    EXPECT_EQ(Errors(), "") << c.word;
  }
}

class DszEndTest : public DszTest {
 protected:
  void SetUp() override {
    DszTest::SetUp();
    std::ofstream(root_ / "mail" / "u17" / "file.bin") << std::string(100000, 'x');
  }
  std::vector<std::string> Words() const {
    return {"port", "1", "sz", (root_ / "mail" / "u17" / "*.*").string()};
  }
};

TEST_F(DszEndTest, EndsWhenTheReceiverHangsUpOnASocket) {
  pid_t dsz = StartDsz(Words());
  EXPECT_NE(testing::ReadFrom(line_[1], 1), "") << "sz never started";
  close(line_[1]);
  line_[1] = -1;
  EXPECT_EQ(WaitWithin(dsz, 20), 1) << Errors();
  EXPECT_NE(Errors().find("hung up"), std::string::npos) << Errors();
}

TEST_F(DszEndTest, EndsWhenTheReceiverHangsUpOnAPty) {
  testing::PtyPair pty;
  int slave = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  std::vector<std::string> words = Words();
  words.insert(words.begin(), DSZ_BINARY);
  pid_t dsz = Start(words, slave, slave, errors_);
  close(slave);
  EXPECT_NE(pty.Read(1), "") << "sz never started";
  pty.CloseMaster();
  EXPECT_EQ(WaitWithin(dsz, 20), 1) << Errors();
  EXPECT_NE(Errors().find("hung up"), std::string::npos) << Errors();
}

TEST_F(DszEndTest, EndsWhenTheReceiverFallsSilent) {
  // The receiver neither reads nor sends, and the line stays open: sz on
  // its own would wait for ever.
  pid_t dsz = StartDsz(Words(), "DSZ_NO_PROGRESS_SECONDS=2");
  EXPECT_EQ(WaitWithin(dsz, 20), 1) << Errors();
  EXPECT_NE(Errors().find("nothing came from the receiver for 2 seconds"), std::string::npos)
      << Errors();
}

// A receiver that answers sz's ZRQINIT, takes up the file and answers
// every subpacket sz sends with a ZRPOS to its first byte, for ever (rz's
// own ZRINIT and ZRPOS headers): the line is never quiet, and nothing is
// ever taken.
TEST_F(DszEndTest, EndsWhenTheReceiverTakesNothingNewOnABusyLine) {
  const std::string zrinit =
      "**\x18"
      "B0100000023be50\r\n\x11";
  const std::string zrpos_0 =
      "**\x18"
      "B0900000000a87c\r\n\x11";
  pid_t dsz = StartDsz(Words(), "DSZ_NO_PROGRESS_SECONDS=2");
  long asked = 0;
  std::thread receiver([&] {
    char chunk[4096];
    std::string last(4, ' ');
    for (ssize_t n; (n = read(line_[1], chunk, sizeof chunk)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        last = last.substr(1) + chunk[i];
        const std::string* answer =
            last == "\x18"
                    "B00"
                ? &zrinit
            // A subpacket ends in ZDLE and one of ZCRCE, ZCRCG, ZCRCQ, ZCRCW.
            : last[2] == '\x18' && last[3] >= 'h' && last[3] <= 'k' ? &zrpos_0
                                                                    : nullptr;
        if (!answer) continue;
        if (write(line_[1], answer->data(), answer->size()) < 0) return;
        asked += answer == &zrpos_0;
      }
    }
  });
  const std::optional<int> status = WaitWithin(dsz, 30);
  shutdown(line_[1], SHUT_RDWR);
  receiver.join();
  EXPECT_EQ(status, 1) << Errors();
  // One line says why: the receiver took nothing new however often it
  // answered, and what it kept asking for.
  const std::string errors = Errors();
  const std::string why = "dsz: the receiver took nothing new for 2 seconds: it asked ";
  const std::size_t at = errors.find(why);
  ASSERT_NE(at, std::string::npos) << errors;
  const long repeats = std::atol(errors.c_str() + at + why.size());
  EXPECT_GT(repeats, 0) << errors;
  EXPECT_LT(repeats, asked) << errors;
  EXPECT_NE(errors.find(" times for file.bin from byte 0; transfer ended\n", at), std::string::npos)
      << errors;
}

TEST_F(DszEndTest, EndsWhenTheReceiverStopsReadingOnAPty) {
  // sz, writing to the line, blocks once the pty is full and tells of no
  // more blocks sent: the line is silent although it stays open.
  std::string file(20 * 1000 * 1000, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 131) >> 7);
  std::ofstream(root_ / "mail" / "u17" / "file.bin", std::ios::binary) << file;
  testing::PtyPair pty;
  const int slave = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  std::vector<std::string> words = Words();
  words.insert(words.begin(), DSZ_BINARY);
  pid_t rz = Start({"rz", "-b"}, pty.master, pty.master, errors_, (root_ / "received").string());
  pid_t dsz = Start(words, slave, slave, errors_, "", "DSZ_NO_PROGRESS_SECONDS=2");
  close(slave);
  // rz is stopped as soon as the file's first bytes reach its disk.
  const auto started = [&] {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(root_ / "received" / "file.bin", error);
    return !error && size > 0;
  };
  for (int i = 0; i < 3000 && !started(); ++i) usleep(2000);
  kill(rz, SIGSTOP);
  EXPECT_TRUE(started());
  EXPECT_LT(fs::file_size(root_ / "received" / "file.bin"), file.size());
  EXPECT_EQ(WaitWithin(dsz, 20), 1) << Errors();
  EXPECT_NE(Errors().find("nothing came from the receiver for 2 seconds"), std::string::npos)
      << Errors();
  kill(rz, SIGKILL);
  WaitWithin(rz, 10);
}

}  // namespace
}  // namespace holtrane

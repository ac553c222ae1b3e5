// dsz: the Zmodem sender the door runs for its transfers.
//
//   dsz port N sz [-r] PATTERN...
//
// The words may be in any case. Each PATTERN is a DOS or Unix path whose
// last component may hold the wildcards '*' and '?' ("C:\MAIL\U17\*.*");
// the files it names are sent with lrzsz's `sz` in binary mode, `-r` asking
// for crash recovery. Standard input and output are the caller's line;
// messages go to standard error. Port 0 is a local call: nothing is sent.
//
// sz runs in the directory of the first file and is given the files there
// by their own names, with its soft stack limit raised so that exec takes
// as long an argument list as the hard limit allows (up to Linux's 6 MiB:
// some 250,000 names of a dozen letters). Files beyond that are left for
// another transfer, and said so.
//
// DSZ_REPORT_FD=N, set by the door, names a descriptor where dsz writes
// "DEV INO\n" (st_dev and st_ino, in decimal) for each file as soon as sz
// tells that the receiver took it whole; the door deletes only those.
//
// Standard error is the sysop's terminal, so nothing reaches it raw: sz's
// own messages are read through a pipe and, like dsz's, shown with control
// bytes as printable escapes ("\x1b"); sz's progress becomes one line per
// file (bytes, percent, rate, time left), rewritten in place while the file
// goes (dsz_progress.h).
//
// SIGHUP and SIGTERM end the transfer at once: sz gets the same signal and
// is killed when it has not gone a moment later.
//
// sz writes to the line itself, at its own speed; what comes back from the
// line reaches it through dsz, on a pipe: sz's standard input is never a
// terminal, so the flush it makes on that descriptor as it ends cannot throw
// away the last bytes it wrote to the line. A thread of dsz's own waits in
// its read of the line and hands each piece on at once, so that the hop
// costs the receiver's answers (two a file) no more than a read and a
// write; the other thread waits for sz's messages, its end and the
// signals. Ended by a signal, sz cancels the transfer on the line (ten
// CAN, ten backspaces) when the line takes them, so the receiver stops at
// once.
//
// The progress shown is the receiver's: dsz reads its headers on their way
// to sz (dsz_receiver.h), and has sz ask for an acknowledgement every
// quarter of a window it may not run ahead of (sz's -w): 64 KiB, or on a
// serial device about a second of its speed.
//
// sz waits for ever when the receiver stops reading while the line stays
// open, and goes on for ever with a receiver that asks for the same bytes
// again and again, so dsz watches the two: it ends sz when the line hangs
// up or nothing new has moved for 60 seconds, however busy the line is,
// and says why. New is a file the receiver took up, refused or has whole,
// a byte it acknowledged beyond the furthest before, or a byte sz sent
// beyond the furthest it had sent of its file (which the window keeps
// within 256 KiB of what the receiver has). The environment variable
// DSZ_NO_PROGRESS_SECONDS sets another limit (tests use it). Once sz is
// done with the last file, the transfer is over as far as the files go:
// when the session's closing exchange has not ended sz 5 seconds later,
// dsz ends it and exits 0.
//
// DSZ_TELNET, set by the door when the caller's line is a telnet
// connection, makes dsz speak telnet on the line: sz's standard input and
// output are then one socket, and dsz relays what sz sends with every 0xFF
// doubled, and takes the client's commands out of what comes back
// (answered as the door answers them) before sz sees it. Its value says
// what the door and the client agreed on BINARY: "1" neither side,
// "binary" both, "binary-to-caller" or "binary-from-caller" one. While
// the client has not agreed to take binary, every CR sz sends that is not
// followed by LF goes as CR NUL.
//
// DSZ_ESCAPE=controls, set by the door for a host whose relay rewrites
// control bytes (LF to CR LF, XON/XOFF), makes sz escape every control
// byte it sends (its -e); the receiver's ZRINIT reaches sz asking for that
// too (dsz_escape_request.h), so that sz need not tell the receiver first.
// DSZ_ESCAPE=controls-and-ff does that and also sends every 0xFF as
// Zmodem's escape for it, for a relay that is not 8-bit clean (it hands
// 0xFF to a telnet caller undoubled): sz's output then goes through dsz.
//
// Exit status: that of sz (0 also when dsz ended sz once the files were
// in); 1 when sz was ended or no file matched; 2 for a usage error; 127
// when sz cannot be started. --help and --version print to standard output.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include <holtrane/linux/clock_system.h>
#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/file_system_posix.h>
#include <holtrane/linux/hangup_signal.h>
#include <holtrane/linux/standard_error.h>
#include <holtrane/portable/file_system.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/telnet.h>

#include "dsz_escape_request.h"
#include "dsz_messages.h"
#include "dsz_receiver.h"

namespace {

using dsz::Acknowledgements;
using dsz::EscapeRequest;
using dsz::OutgoingFile;
using dsz::Say;
using dsz::SenderMessages;
using holtrane::MonotonicSeconds;

constexpr int kDefaultNoProgressSeconds = 60;
// How long sz has to end after SIGTERM before it is killed: after the
// line failed, and after a hang-up signal, when the door waits for dsz.
constexpr int kTermGraceMs = 2000;
constexpr int kSignalGraceMs = 200;
// How long sz may take over the session's closing exchange once it is done
// with every file, before dsz ends it: a host that drops bytes from the
// caller can lose that exchange, and sz would wait a minute for it.
constexpr int kClosingSeconds = 5;
constexpr std::size_t kChunk = 16384;
// While sz sends, its messages (a progress line per block) are read at most
// this often instead of each waking dsz; their pipe holds far more.
constexpr double kMessagesSeconds = 0.1;
constexpr int kMessagesPipeBytes = 1024 * 1024;

struct Request {
  int port = 0;
  bool recover = false;
  std::vector<std::string> patterns;
};

std::optional<int> Number(const char* text) {
  if (!*text || std::strlen(text) > 6) return std::nullopt;
  int value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + (*c - '0');
  }
  return value;
}

// Reads the words after the program's name into `request`; what is wrong
// with them, in one line, when they are no transfer.
std::optional<std::string> ParseArguments(int argc, char** argv, Request& request) {
  if (argc >= 2 && std::string_view(argv[1]).substr(0, 2) == "--") {
    return "unknown option '" + std::string(argv[1]) + "'";
  }
  if (argc < 4 || !holtrane::SameWithoutCase(argv[1], "port") ||
      !holtrane::SameWithoutCase(argv[3], "sz")) {
    return std::string("the words are port N sz [-r] PATTERN...");
  }
  std::optional<int> port = Number(argv[2]);
  if (!port) return "'" + std::string(argv[2]) + "' is no port number";
  request.port = *port;
  int next = 4;
  if (next < argc && holtrane::SameWithoutCase(argv[next], "-r")) {
    request.recover = true;
    ++next;
  }
  for (; next < argc; ++next) request.patterns.emplace_back(argv[next]);
  if (request.patterns.empty() && request.port != 0) return std::string("no PATTERN to send");
  return std::nullopt;
}

int NoProgressSeconds() {
  const char* text = std::getenv("DSZ_NO_PROGRESS_SECONDS");
  std::optional<int> value = text ? Number(text) : std::nullopt;
  return value && *value > 0 ? *value : kDefaultNoProgressSeconds;
}

// sz's window (its -w): it asks for an acknowledgement every quarter of it
// and sends no further than that ahead of the last. 256 KiB keeps sz at its
// pace on a pty and over a round trip of up to some 200 ms at 1 MB/s. On a
// serial device, whose speed is known, it is 4 seconds of that speed (an
// answer about every second), 4 to 256 KiB.
std::string Window() {
  constexpr long kMost = 256 * 1024;
  constexpr long kLeast = 4 * 1024;
  struct Speed {
    speed_t code;
    long bits;
  };
  static constexpr Speed kSpeeds[] = {
      {B300, 300},     {B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},
      {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  long window = kMost;
  termios line{};
  struct stat device {};
  // Unix 98 pty slaves (majors 136 to 143) have no speed of their own.
  if (tcgetattr(STDOUT_FILENO, &line) == 0 && fstat(STDOUT_FILENO, &device) == 0 &&
      !(major(device.st_rdev) >= 136 && major(device.st_rdev) <= 143)) {
    for (const Speed& speed : kSpeeds) {
      if (speed.code == cfgetospeed(&line)) {
        window = std::clamp(speed.bits / 10 * 4, kLeast, kMost);
      }
    }
  }
  return std::to_string(window);
}

std::vector<std::string> ExpandPatterns(const std::vector<std::string>& patterns) {
  auto files = holtrane::MakePosixFileSystem();
  std::vector<std::string> names;
  for (const std::string& pattern : patterns) {
    std::vector<std::string> matched;
    try {
      matched = files->Match(pattern);
    } catch (const holtrane::RunTimeError&) {
    }
    if (matched.empty()) Say("dsz: no file matches " + pattern);
    names.insert(names.end(), matched.begin(), matched.end());
  }
  return names;
}

// sz as it runs: its pid, dsz's end of what its standard input is on (a
// pipe when sz writes to the line itself; a socket that also carries its
// standard output otherwise), the pipe its standard error goes to and, when
// sz writes to the line itself, where the thread that reads the line tells
// that the line failed (LineToSz).
struct Sender {
  pid_t pid = -1;
  holtrane::Descriptor relay;
  holtrane::Descriptor messages;
  holtrane::Descriptor line_failed;
  // sz's standard output is the line itself.
  bool writes_line = false;
};

// What sz is given: the directory it runs in, the words that name its
// files (a file of that directory by its own name, any other by its path),
// and the files in the same order.
struct Batch {
  std::string directory;
  std::vector<std::string> words;
  std::vector<OutgoingFile> files;
  // What the words and the environment take of exec's argument space.
  std::size_t argument_bytes = 0;
};

// The room exec gives the argument list and the environment together once
// the soft stack limit is raised as far as the hard one lets it: a quarter
// of the stack, never more than Linux's 6 MiB nor less than its 128 KiB.
std::size_t ArgumentRoom() {
  constexpr std::size_t kMost = std::size_t{6} << 20;
  constexpr std::size_t kLeast = std::size_t{128} << 10;
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_max == RLIM_INFINITY) return kMost;
  return std::clamp<std::size_t>(stack.rlim_max / 4, kLeast, kMost);
}

// sz's own words, the path exec copies and room to spare.
constexpr std::size_t kArgumentMargin = 64 * 1024;

std::size_t ArgumentCost(std::string_view word) { return word.size() + 1 + sizeof(char*); }

// The files of `paths` as sz is to be given them, as many as exec can pass
// in one go; the rest are left for another transfer and said so. A file
// whose name holds a line break is not sent, nor a second file of a name
// already sent: sz's messages would not tell them apart.
Batch MakeBatch(const std::vector<std::string>& paths) {
  Batch batch;
  batch.argument_bytes = kArgumentMargin;
  for (char** entry = environ; *entry; ++entry) batch.argument_bytes += ArgumentCost(*entry);
  const std::size_t room = ArgumentRoom();
  std::unordered_set<std::string> names;
  names.reserve(paths.size());
  batch.words.reserve(paths.size());
  batch.files.reserve(paths.size());
  // Each file is looked at in its directory, opened once for all its files,
  // not by its whole path.
  std::string open_directory;
  holtrane::Descriptor directory_fd;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const std::size_t cut = path.rfind('/');
    const std::string directory = cut == std::string::npos ? "." : path.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (directory_fd.get() < 0 || directory != open_directory) {
      directory_fd =
          holtrane::Descriptor(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      open_directory = directory;
    }
    struct stat info;
    if (directory_fd.get() < 0 || fstatat(directory_fd.get(), name.c_str(), &info, 0) != 0) {
      continue;
    }
    if (name.find_first_of("\r\n") != std::string::npos) {
      Say("dsz: not sent, its name holds a line break: " + path);
      continue;
    }
    if (names.count(name) != 0) {
      Say("dsz: not sent, a file of the same name goes first: " + path);
      continue;
    }
    if (batch.files.empty()) batch.directory = directory;
    std::string word = directory == batch.directory ? name : path;
    if (batch.argument_bytes + ArgumentCost(word) > room) {
      Say("dsz: " + std::to_string(paths.size() - i) +
          " files left for another transfer: more than sz can be given at once");
      break;
    }
    batch.argument_bytes += ArgumentCost(word);
    batch.words.push_back(std::move(word));
    batch.files.push_back(OutgoingFile{name, info.st_dev, info.st_ino, info.st_size});
    names.insert(std::move(name));
  }
  return batch;
}

// Starts sz in the batch's directory with its standard output on the line
// and its standard input on a pipe when `writes_line`, both on one end of a
// socket pair otherwise, its standard error on a pipe. The soft stack limit
// is raised for it as far as its arguments need.
std::optional<Sender> StartSz(const Request& request, Batch& batch, bool writes_line,
                              bool escape_controls) {
  // dsz's end and sz's of its standard input (and output), and of its
  // standard error.
  holtrane::Descriptor ours, theirs, messages, messages_theirs;
  int ends[2];
  if (writes_line) {
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    ours = holtrane::Descriptor(ends[1]);
    theirs = holtrane::Descriptor(ends[0]);
  } else {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    ours = holtrane::Descriptor(ends[0]);
    theirs = holtrane::Descriptor(ends[1]);
  }
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  messages = holtrane::Descriptor(ends[0]);
  messages_theirs = holtrane::Descriptor(ends[1]);
  holtrane::Descriptor line_failed;
  if (writes_line) {
    line_failed = holtrane::Descriptor(eventfd(0, EFD_CLOEXEC));
    if (line_failed.get() < 0) return std::nullopt;
  }
  std::vector<char*> argv;
  const auto add = [&argv](const char* word) { argv.push_back(const_cast<char*>(word)); };
  // -vv: the messages SenderMessages reads, whatever sz's default.
  add("sz");
  add("-vv");
  add("-b");
  const std::string window = Window();
  add("-w");
  add(window.c_str());
  if (request.recover) add("-r");
  if (escape_controls) add("-e");
  // A file name that begins with '-' is still a file name.
  add("--");
  for (const std::string& word : batch.words) add(word.c_str());
  argv.push_back(nullptr);
  rlimit stack{};
  const bool raise_stack = getrlimit(RLIMIT_STACK, &stack) == 0 &&
                           stack.rlim_cur != RLIM_INFINITY &&
                           stack.rlim_cur / 4 < batch.argument_bytes;
  if (raise_stack) stack.rlim_cur = std::min<rlim_t>(stack.rlim_max, 4 * batch.argument_bytes);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(batch.directory.c_str()) != 0) {
      const char message[] = "dsz: cannot enter the files' directory\n";
      ssize_t ignored = write(messages_theirs.get(), message, sizeof message - 1);
      (void)ignored;
      _exit(127);
    }
    if (raise_stack) setrlimit(RLIMIT_STACK, &stack);
    dup2(theirs.get(), STDIN_FILENO);
    if (!writes_line) dup2(theirs.get(), STDOUT_FILENO);
    dup2(messages_theirs.get(), STDERR_FILENO);
    for (int sig : {SIGHUP, SIGTERM, SIGPIPE, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp("sz", argv.data());
    const char message[] = "dsz: cannot run sz\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
  }
  if (pid < 0) return std::nullopt;
  fcntl(messages.get(), F_SETFL, O_NONBLOCK);
  fcntl(messages.get(), F_SETPIPE_SZ, kMessagesPipeBytes);
  // The relay of both ways reads and writes as far as each side lets it,
  // never waiting; the line's own thread waits in its writes to sz.
  if (!writes_line) fcntl(ours.get(), F_SETFL, O_NONBLOCK);
  return Sender{pid, std::move(ours), std::move(messages), std::move(line_failed), writes_line};
}

// What one look at sz's standard error found.
struct Messages {
  bool open = true;  // false once the pipe is at its end
  bool any = false;  // sz had written something
};

// Reads what sz has written on its standard error into `shown`.
Messages TakeMessages(int fd, SenderMessages& shown) {
  char chunk[4096];
  Messages taken;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      shown.Feed(std::string_view(chunk, static_cast<std::size_t>(n)));
      taken.any = true;
      continue;
    }
    taken.open = n < 0 && (errno == EINTR || errno == EAGAIN);
    return taken;
  }
}

// Whether the line has hung up, without waiting: a hang-up or an error on
// either of its descriptors, or the end of what it carries. What it still
// had to read is dropped; nobody is left to take it.
bool LineHungUp() {
  pollfd line[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
  if (poll(line, 2, 0) <= 0) return false;
  if ((line[0].revents | line[1].revents) & (POLLHUP | POLLERR | POLLNVAL)) return true;
  if (!(line[0].revents & POLLIN)) return false;
  char chunk[512];
  const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

enum class RelayEnd { kDone, kHangup, kNoProgress, kSignal, kFilesIn };

// Bytes on their way from one descriptor to another: taken in at the back,
// written out from the front in as few calls as it takes. The room is made
// again by moving what is left to the front.
class Pipeline {
 public:
  explicit Pipeline(std::size_t capacity) : data_(capacity) {}

  bool Empty() const { return begin_ == end_; }
  bool HasRoom() const { return end_ - begin_ < data_.size(); }

  // Bytes as telnet or the escapes left them: taken whole, the room grown
  // if need be.
  void Append(std::string_view bytes) {
    MakeRoom(bytes.size());
    std::memcpy(data_.data() + end_, bytes.data(), bytes.size());
    end_ += bytes.size();
  }

  // One write of all that waits: the bytes written, or -1 with errno.
  ssize_t WriteTo(int fd) {
    const ssize_t n = write(fd, data_.data() + begin_, end_ - begin_);
    if (n > 0) begin_ += static_cast<std::size_t>(n);
    if (begin_ == end_) begin_ = end_ = 0;
    return n;
  }

  void Clear() { begin_ = end_ = 0; }

 private:
  void MakeRoom(std::size_t count) {
    if (data_.size() - end_ >= count) return;
    std::memmove(data_.data(), data_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (data_.size() - end_ < count) data_.resize(end_ + count);
  }

  std::vector<char> data_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// What sz sends is read ahead while the line drains, as much as a few of its
// blocks and no more: what the line has not taken yet goes out before sz's
// answer to the receiver's error or cancel. What the receiver sends back is
// little.
constexpr std::size_t kToLineBytes = 64 * 1024;
constexpr std::size_t kToSzBytes = 64 * 1024;

bool Failed(ssize_t n) { return n < 0 && errno != EINTR && errno != EAGAIN; }

// What the receiver sends on its way to sz: its headers go to
// `acknowledgements`, and the progress line follows.
class ReceiverWatch {
 public:
  ReceiverWatch(Acknowledgements& acknowledgements, SenderMessages& shown)
      : acknowledgements_(acknowledgements), shown_(shown) {}

  void Feed(std::string_view bytes) {
    heard_at_ = MonotonicSeconds();
    headers_.clear();
    reader_.Feed(bytes, headers_);
    for (const dsz::Header& header : headers_) acknowledgements_.Take(header, heard_at_);
    if (!headers_.empty()) shown_.Acknowledged();
  }
  // When the receiver last sent anything; 0 before it has.
  double HeardAt() const { return heard_at_; }

 private:
  Acknowledgements& acknowledgements_;
  SenderMessages& shown_;
  dsz::HeaderReader reader_;
  std::vector<dsz::Header> headers_;
  double heard_at_ = 0;
};

// The limits of a transfer's time: no progress for `no_progress_seconds`
// (nothing new acknowledged by the receiver, nothing new sent by sz), and
// kClosingSeconds for the session's closing exchange once sz is done with
// every file.
class Limits {
 public:
  Limits(int no_progress_seconds, const SenderMessages& shown,
         const Acknowledgements& acknowledgements)
      : no_progress_seconds_(no_progress_seconds),
        shown_(shown),
        acknowledgements_(acknowledgements) {}

  // The end a limit has reached at `now`; otherwise none, and `left` is
  // how long the transfer may wait before one could.
  std::optional<RelayEnd> Reached(double now, double& left) {
    left = std::max(acknowledgements_.ProgressAt(), shown_.SentAt()) + no_progress_seconds_ - now;
    if (left <= 0) return RelayEnd::kNoProgress;
    if (shown_.FilesIn()) {
      if (files_in_at_ == 0) files_in_at_ = now;
      const double closing_left = files_in_at_ + kClosingSeconds - now;
      if (closing_left <= 0) return RelayEnd::kFilesIn;
      left = std::min(left, closing_left);
    }
    return std::nullopt;
  }

 private:
  const int no_progress_seconds_;
  const SenderMessages& shown_;
  const Acknowledgements& acknowledgements_;
  double files_in_at_ = 0;
};

// The signal that ends a wait of the line's thread (LineToSz) from outside;
// its handler does nothing, and it does not restart what it interrupts.
int WakeSignal() { return SIGRTMIN; }

void IgnoreWake(int) {}

void InstallWakeSignal() {
  struct sigaction wake {};
  wake.sa_handler = IgnoreWake;
  sigemptyset(&wake.sa_mask);
  wake.sa_flags = 0;
  sigaction(WakeSignal(), &wake, nullptr);
}

// What comes back from the line while sz writes to the line itself: a
// thread of its own reads the line and writes what it read to sz's input
// at once, waiting in the read itself. Each of a file's headers from the
// receiver is one read and one write on its way, the one hop sz waits for
// twice a file, with no poll before it. Then the bytes go to `receiver`,
// under `lock`, which guards all that the two threads share. With
// `escaping`, every ZRINIT reaches sz asking for escapes. The end of the
// line, or an error reading it, ends the thread and makes Failed readable;
// sz having gone ends it too (its messages' end tells the other thread).
class LineToSz {
 public:
  LineToSz(const Sender& sz, std::mutex& lock, ReceiverWatch& receiver,
           std::optional<EscapeRequest>& escaping)
      : sz_input_(sz.relay.get()),
        failed_(sz.line_failed.get()),
        lock_(lock),
        receiver_(receiver),
        escaping_(escaping),
        gone_(ended_.get_future()),
        thread_([this] { Run(); }) {}
  ~LineToSz() { Stop(); }
  LineToSz(const LineToSz&) = delete;
  LineToSz& operator=(const LineToSz&) = delete;

  // Readable once the line has failed.
  int Failed() const { return failed_; }

  // Ends the thread and waits for it. The signal can come between its look
  // at `stop_` and the read or write it then waits in, so it is sent again
  // every millisecond until the thread has gone.
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    do {
      pthread_kill(thread_.native_handle(), WakeSignal());
    } while (gone_.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready);
    thread_.join();
  }

 private:
  void Run() {
    char chunk[kChunk];
    std::string asked;
    while (!stop_) {
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const std::uint64_t one = 1;
        ssize_t ignored = write(failed_, &one, sizeof one);
        (void)ignored;
        break;
      }
      std::string_view got(chunk, static_cast<std::size_t>(n));
      if (escaping_) {
        asked.clear();
        escaping_->Feed(got, asked);
        got = asked;
      }
      if (!WriteToSz(got)) break;
      const std::lock_guard<std::mutex> hold(lock_);
      receiver_.Feed(got);
    }
    ended_.set_value();
  }

  // Writes all of `bytes` to sz; false once sz has gone or the thread is
  // told to stop.
  bool WriteToSz(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(sz_input_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR && !stop_) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  const int sz_input_;
  const int failed_;
  std::mutex& lock_;
  ReceiverWatch& receiver_;
  std::optional<EscapeRequest>& escaping_;
  std::atomic<bool> stop_{false};
  std::promise<void> ended_;
  std::future<void> gone_;
  // Last: it starts with everything above in place.
  std::thread thread_;
};

// Watches sz while it writes to the line itself and `line` takes what comes
// back to it, until sz has gone (its messages end), the line fails, a
// limit is reached or a hang-up signal comes. The one wait is for these
// and, once they are due, for sz's messages: between two looks at them it
// ends only when their pipe has no writer left.
RelayEnd WatchSz(const Sender& sz, const LineToSz& line, Limits& limits, SenderMessages& shown,
                 std::mutex& lock) {
  double messages_read_at = -kMessagesSeconds;
  if (holtrane::HangupSignalled()) return RelayEnd::kSignal;
  while (true) {
    double left = 0;
    const double now = MonotonicSeconds();
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (const auto end = limits.Reached(now, left)) return *end;
    }
    const double messages_due = messages_read_at + kMessagesSeconds - now;
    if (messages_due > 0) left = std::min(left, messages_due);
    pollfd fds[2] = {
        {line.Failed(), POLLIN, 0},
        {sz.messages.get(), static_cast<short>(messages_due <= 0 ? POLLIN : 0), 0},
    };
    const int ready = holtrane::PollTakingHangup(fds, 2, static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno == EINTR && holtrane::HangupSignalled()) return RelayEnd::kSignal;
    if (ready < 0 && errno != EINTR) return RelayEnd::kHangup;
    if (ready <= 0) continue;
    if (fds[0].revents) return RelayEnd::kHangup;
    if (fds[1].revents) {
      const std::lock_guard<std::mutex> hold(lock);
      const Messages taken = TakeMessages(sz.messages.get(), shown);
      if (!taken.open) return RelayEnd::kDone;
      if (taken.any) messages_read_at = MonotonicSeconds();
    }
  }
}

// Moves bytes between the line (standard input and output) and sz's socket
// both ways, for a line whose bytes to the caller dsz must change (telnet's
// escapes, 0xFF as Zmodem's escape), until sz closes its end and everything
// it sent has gone out, the line hangs up, a limit is reached or a hang-up
// signal comes. Every wake-up of the one poll moves what it can both ways;
// bytes just read are written at once, without waiting to be told that
// there is room. What comes back is read by `receiver` before sz has it.
RelayEnd Relay(const Sender& sz, Limits& limits, SenderMessages& shown, ReceiverWatch& receiver,
               std::optional<holtrane::TelnetServer>& telnet,
               std::optional<EscapeRequest>& escaping, bool escape_ff) {
  const int sz_fd = sz.relay.get();
  // What goes to the line is as it goes over the wire (escaped on a telnet
  // line); what goes to sz is the caller's bytes alone.
  Pipeline to_line(kToLineBytes);
  Pipeline to_sz(kToSzBytes);
  // A telnet line's bytes go through a chunk and come out taken apart or
  // escaped.
  char chunk[kChunk];
  std::string data, answers, asked, escaped;
  bool sz_done = false;
  bool messages_open = true;
  double messages_read_at = -kMessagesSeconds;
  // Hang-up signals are let in only while the relay waits in the poll, which
  // then ends with EINTR: the one place to look for them.
  if (holtrane::HangupSignalled()) return RelayEnd::kSignal;
  struct stat in {
  }, out{};
  const bool one_line = fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
                        in.st_dev == out.st_dev && in.st_ino == out.st_ino &&
                        in.st_rdev == out.st_rdev;
  while (!(sz_done && to_line.Empty())) {
    const double now = MonotonicSeconds();
    double left = 0;
    if (const auto end = limits.Reached(now, left)) return *end;
    // sz's messages are looked at as they come, but not again until
    // kMessagesSeconds after they were last read.
    const double messages_due = messages_read_at + kMessagesSeconds - now;
    if (messages_open && messages_due > 0) left = std::min(left, messages_due);
    // The line's descriptors are always polled, so that a hang-up is seen
    // while the relay is waiting for the other side. sz's end is left out
    // while nothing is wanted from it: its hang-up would otherwise end every
    // wait at once.
    const auto sz_events = static_cast<short>((to_line.HasRoom() && !sz_done ? POLLIN : 0) |
                                              (to_sz.Empty() || sz_done ? 0 : POLLOUT));
    const bool poll_sz = sz_events != 0;
    // A line whose two descriptors are one file shows its hang-up on
    // standard input: its output is looked at only when there is some.
    pollfd fds[4] = {
        {STDIN_FILENO, static_cast<short>(to_sz.HasRoom() ? POLLIN : 0), 0},
        {one_line && to_line.Empty() ? -1 : STDOUT_FILENO,
         static_cast<short>(to_line.Empty() ? 0 : POLLOUT), 0},
        {poll_sz ? sz_fd : -1, sz_events, 0},
        {messages_open && messages_due <= 0 ? sz.messages.get() : -1, POLLIN, 0},
    };
    int ready = holtrane::PollTakingHangup(fds, 4, static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno == EINTR && holtrane::HangupSignalled()) return RelayEnd::kSignal;
    if (ready < 0 && errno != EINTR) return RelayEnd::kHangup;
    if (ready <= 0) continue;

    if (fds[3].revents) {
      const Messages taken = TakeMessages(sz.messages.get(), shown);
      messages_open = taken.open;
      if (taken.any) messages_read_at = MonotonicSeconds();
    }
    bool from_line = false;
    if ((fds[0].revents & POLLIN) && to_sz.HasRoom()) {
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n > 0) {
        std::string_view got(chunk, static_cast<std::size_t>(n));
        if (telnet) {
          data.clear();
          answers.clear();
          telnet->Receive(got, data, answers);
          to_line.Append(answers);
          got = data;
        }
        if (escaping) {
          asked.clear();
          escaping->Feed(got, asked);
          got = asked;
        }
        receiver.Feed(got);
        to_sz.Append(got);
      }
      if (n == 0 || Failed(n)) return RelayEnd::kHangup;
      from_line = n > 0;
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      return RelayEnd::kHangup;
    }
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return RelayEnd::kHangup;
    bool from_sz = false;
    if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) && to_line.HasRoom() && !sz_done) {
      const ssize_t n = read(sz_fd, chunk, sizeof chunk);
      if (n > 0) {
        std::string_view sent(chunk, static_cast<std::size_t>(n));
        if (escape_ff) {
          escaped.clear();
          dsz::EscapeFf(sent, escaped);
          sent = escaped;
        }
        if (telnet) {
          data.clear();
          telnet->Send(sent, data);
          sent = data;
        }
        to_line.Append(sent);
      }
      if (n == 0 || Failed(n)) sz_done = true;
      from_sz = n > 0;
    }
    if (!to_line.Empty() && (from_sz || (fds[1].revents & POLLOUT))) {
      const ssize_t n = to_line.WriteTo(STDOUT_FILENO);
      if (n == 0 || Failed(n)) return RelayEnd::kHangup;
    }
    if (!sz_done && !to_sz.Empty() && (from_line || (fds[2].revents & POLLOUT))) {
      if (Failed(to_sz.WriteTo(sz_fd))) sz_done = true;
    }
    if (sz_done) to_sz.Clear();
  }
  return RelayEnd::kDone;
}

// Ends sz: `signal`, then SIGKILL when it has not gone within `grace_ms`.
// What it still sends meanwhile is read and dropped, so that it cannot stay
// blocked on a full socket.
void StopSz(const Sender& sz, int signal, int grace_ms, SenderMessages& shown) {
  kill(sz.pid, signal);
  double deadline = MonotonicSeconds() + grace_ms / 1000.0;
  char chunk[kChunk];
  bool messages_open = true;
  while (true) {
    double left = deadline - MonotonicSeconds();
    if (left <= 0) {
      kill(sz.pid, SIGKILL);
      return;
    }
    pollfd fds[2] = {{sz.relay.get(), POLLIN, 0},
                     {messages_open ? sz.messages.get() : -1, POLLIN, 0}};
    if (holtrane::PollTakingHangup(fds, 2, static_cast<int>(left * 1000) + 1) <= 0) continue;
    if (fds[1].revents) messages_open = TakeMessages(sz.messages.get(), shown).open;
    if (fds[0].revents) {
      const ssize_t n = read(sz.relay.get(), chunk, sizeof chunk);
      if (n == 0 || Failed(n)) return;
    }
  }
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The line as dsz needs it: raw when it is a terminal (the door leaves its
// line raw already; a terminal at a shell is not), and, when dsz relays
// what sz sends, nonblocking, so that a full line never blocks the relay.
// When sz writes to the line itself it stays blocking, as sz expects: its
// descriptor shares the flags of dsz's. Put back as found when dsz ends.
class LineSetup {
 public:
  explicit LineSetup(bool nonblocking) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
      flags_[fd] = fcntl(fd, F_GETFL);
      if (flags_[fd] >= 0 && nonblocking) fcntl(fd, F_SETFL, flags_[fd] | O_NONBLOCK);
    }
    if (tcgetattr(STDIN_FILENO, &found_) == 0) {
      termios raw = found_;
      cfmakeraw(&raw);
      terminal_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
  }
  ~LineSetup() {
    if (terminal_) tcsetattr(STDIN_FILENO, TCSANOW, &found_);
    for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
      if (flags_[fd] >= 0) fcntl(fd, F_SETFL, flags_[fd]);
    }
  }
  LineSetup(const LineSetup&) = delete;
  LineSetup& operator=(const LineSetup&) = delete;

 private:
  int flags_[2] = {-1, -1};
  termios found_{};
  bool terminal_ = false;
};

// Why the receiver took nothing new for `seconds`: it sent nothing, it
// kept asking for bytes it had been sent, or it took up no file.
std::string NoProgress(int seconds, const ReceiverWatch& receiver,
                       const Acknowledgements& acknowledgements, const SenderMessages& shown) {
  const std::string end = "; transfer ended";
  const std::string took =
      "dsz: the receiver took nothing new for " + std::to_string(seconds) + " seconds";
  if (receiver.HeardAt() <= std::max(acknowledgements.ProgressAt(), shown.SentAt())) {
    return "dsz: nothing came from the receiver for " + std::to_string(seconds) + " seconds" + end;
  }
  if (const dsz::Taking* file = acknowledgements.Open()) {
    return took + ": it asked " + std::to_string(acknowledgements.Repeats()) + " times for " +
           std::string(shown.Sending().empty() ? "the file" : shown.Sending()) + " from byte " +
           std::to_string(file->acked) + end;
  }
  return took + ", and took up no file" + end;
}

void InstallSignals() {
  holtrane::BlockHangupSignals();
  InstallWakeSignal();
  signal(SIGPIPE, SIG_IGN);
}

int Send(const Request& request) {
  Batch batch = MakeBatch(ExpandPatterns(request.patterns));
  if (batch.files.empty()) {
    Say("dsz: nothing to send");
    return 1;
  }
  dsz::DeliveryReport report = dsz::DeliveryReport::FromEnvironment();
  std::optional<holtrane::TelnetServer> telnet;
  if (const char* value = std::getenv("DSZ_TELNET")) {
    if (const auto agreed = holtrane::ParseTelnetBinary(value)) telnet.emplace().Resume(*agreed);
  }
  const char* escape = std::getenv("DSZ_ESCAPE");
  const bool escape_ff = escape && std::string_view(escape) == "controls-and-ff";
  const bool escape_controls = escape_ff || (escape && std::string_view(escape) == "controls");
  // On a telnet line, or with 0xFF escaped, what sz sends must be changed,
  // so it goes through dsz.
  const bool sz_writes_line = !telnet && !escape_ff;
  LineSetup line(!sz_writes_line);
  std::optional<Sender> sz = StartSz(request, batch, sz_writes_line, escape_controls);
  std::optional<EscapeRequest> escaping;
  if (escape_controls) escaping.emplace();
  if (!sz) {
    Say(std::string("dsz: cannot start sz: ") + std::strerror(errno));
    return 127;
  }
  Acknowledgements acknowledgements(MonotonicSeconds());
  SenderMessages shown(batch.files, report, acknowledgements);
  ReceiverWatch receiver(acknowledgements, shown);
  const int no_progress = NoProgressSeconds();
  Limits limits(no_progress, shown, acknowledgements);
  RelayEnd end = RelayEnd::kDone;
  if (sz->writes_line) {
    // Guards what the line's thread shares with this one: the receiver's
    // headers, sz's messages and what is shown of them.
    std::mutex lock;
    LineToSz from_line(*sz, lock, receiver, escaping);
    end = WatchSz(*sz, from_line, limits, shown, lock);
    from_line.Stop();
    // sz may have ended because the line failed.
    if (end == RelayEnd::kDone && LineHungUp()) end = RelayEnd::kHangup;
  } else {
    end = Relay(*sz, limits, shown, receiver, telnet, escaping, escape_ff);
  }
  // Worked out before sz is stopped: its last messages move what is shown.
  const std::string stalled = end == RelayEnd::kNoProgress
                                  ? NoProgress(no_progress, receiver, acknowledgements, shown)
                                  : std::string();
  if (end == RelayEnd::kSignal) {
    StopSz(*sz, holtrane::HangupSignalNumber(), kSignalGraceMs, shown);
  } else if (end == RelayEnd::kFilesIn) {
    // Nothing is left to cancel on the line: the receiver has every file.
    StopSz(*sz, SIGKILL, kTermGraceMs, shown);
  } else if (end != RelayEnd::kDone) {
    StopSz(*sz, SIGTERM, kTermGraceMs, shown);
  }
  sz->relay.Close();
  int status = WaitFor(sz->pid);
  TakeMessages(sz->messages.get(), shown);
  sz->messages.Close();
  shown.Finish();
  switch (end) {
    case RelayEnd::kDone:
      return status;
    case RelayEnd::kHangup:
      Say("dsz: the line hung up; transfer ended");
      return 1;
    case RelayEnd::kNoProgress:
      Say(stalled);
      return 1;
    case RelayEnd::kSignal:
      Say(std::string("dsz: ") + (holtrane::HangupSignalNumber() == SIGHUP ? "SIGHUP" : "SIGTERM") +
          " received; transfer ended");
      return 1;
    case RelayEnd::kFilesIn:
      Say("dsz: every file is done; the receiver did not close the session within " +
          std::to_string(kClosingSeconds) + " seconds, so it was ended");
      return 0;
  }
  return 1;
}

constexpr char kHelp[] =
    "Usage: dsz port N sz [-r] PATTERN...\n"
    "Sends the files each PATTERN names (a DOS or Unix path whose last part may\n"
    "hold the wildcards * and ?) with lrzsz's sz over standard input and output,\n"
    "in binary mode; -r asks for crash recovery. The words may be in any case.\n"
    "Port 0 is a local call: nothing is sent. Progress and messages go to\n"
    "standard error.\n"
    "\n"
    "Environment:\n"
    "  DSZ_REPORT_FD=N        write \"DEV INO\" to descriptor N for each file the\n"
    "                         receiver took whole (the door sets it)\n"
    "  DSZ_TELNET=...         the line is a telnet connection (the door sets it)\n"
    "  DSZ_ESCAPE=controls    escape every control byte, for a host that rewrites\n"
    "                         some (the door's --transfer-escape controls)\n"
    "  DSZ_ESCAPE=controls-and-ff  and every 0xFF, for a host that is not 8-bit\n"
    "                         clean (--transfer-escape controls-and-ff)\n"
    "  DSZ_NO_PROGRESS_SECONDS=N\n"
    "                         end a transfer whose receiver takes nothing new for\n"
    "                         N seconds (default 60)\n"
    "\n"
    "Exit status: that of sz; 1 when the transfer was cut short or nothing\n"
    "matched;"
    " 2 for a usage error; 127 when sz cannot be started.\n";

}  // namespace

int main(int argc, char** argv) {
  InstallSignals();
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts("dsz (Vendle-Mail) " VENDLE_VERSION);
    return 0;
  }
  Request request;
  if (const auto error = ParseArguments(argc, argv, request)) {
    holtrane::PrintOptionError("dsz: " + *error, "dsz --help");
    return 2;
  }
  if (request.port == 0) {
    Say("dsz: port 0 is a local call; nothing sent");
    return 0;
  }
  return Send(request);
}

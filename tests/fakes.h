#pragma once

// In-memory stand-ins for the platform, recording what the door did: the
// bytes sent to the caller, the keys queued, the clock advanced, the files
// touched and the commands run. Unit tests only.

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <holtrane/core/door.h>
#include <holtrane/linux/posix_console.h>
#include <holtrane/linux/posix_line.h>
#include <holtrane/portable/waiter.h>

#include "kit/state_writer.h"

namespace holtrane::testing {

// The line and the console are the Linux side's (PosixLine, PosixConsole),
// so that the poll waiter and the process runner take them too.
class FakeLine : public PosixLine {
 public:
  void ComOpen(int port, int irq) override;
  void ComClose() override;
  void ComPurge() override { incoming.clear(); }
  bool ComCharsWaiting() override;
  int ComReadChar() override;
  bool ComCarrierLost() override { return open && carrier_lost; }
  void ComSetDtr(bool raise) override { dtr_changes.push_back(raise); }
  void ComSendString(std::string_view bytes) override;
  void Flush() override {}
  void SetStallLimit(double seconds) override { stall_limit = seconds; }
  bool Stalled() const override { return stalled; }
  bool TakeCarrierLossEvent() override;
  bool IsOpen() const override { return open; }
  bool CanReopen() const override { return reopenable; }
  int PollDescriptor() const override { return -1; }
  bool HasReadAhead() const override { return open && !incoming.empty(); }
  std::pair<int, int> TransferDescriptors() const override { return {-1, -1}; }
  void NotePollEvents(short) override {}
  void UseDropFileLine(int comm_handle, bool telnet_line) override {
    drop_file_handle = comm_handle;
    telnet = telnet_line;
  }
  bool SpeaksTelnet() const override { return telnet; }
  void SetCharset(Charset set) override { charset = set; }
  Charset CallerCharset() const override { return charset; }

  // Makes the far end hang up: the carrier is lost from now on.
  void HangUp() { carrier_lost = true; }
  // Queues bytes from the caller.
  void Type(std::string_view bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }

  bool open = false;
  bool reopenable = true;
  bool fail_open = false;  // ComOpen throws 68, as a missing device does
  bool carrier_lost = false;
  bool carrier_event = false;
  double stall_limit = 0;          // what the door set
  bool stalled = false;            // what Stalled reports
  std::string sent;                // every byte sent while open
  std::vector<std::string> sends;  // each ComSendString call's bytes
  std::deque<char> incoming;
  // The far end's reaction to each send (a terminal answering a probe);
  // called after the bytes are recorded.
  std::function<void(std::string_view)> on_send;
  std::vector<bool> dtr_changes;
  int opens = 0;
  int closes = 0;
  int last_port = 0;
  int last_irq = 0;
  int drop_file_handle = -1;  // the comm handle the drop file named, if it named one
  bool telnet = false;
  Charset charset = Charset::kCp437;  // what was set; the fake converts nothing
};

class FakeConsole : public PosixConsole {
 public:
  void Draw(const Screen&) override { ++draws; }
  std::optional<Key> PollKey() override;
  int PollDescriptor() const override { return poll_fd; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  int TerminalDescriptor() const override { return terminal_fd; }

  void Press(Key key) { keys.push_back(key); }
  void Press(char c) { keys.push_back(Key{static_cast<unsigned char>(c), 0, 0}); }
  void PressExtended(int scan, int shift = 0) { keys.push_back(Key{0, scan, shift}); }

  std::deque<Key> keys;
  int poll_fd = -1;      // what PollDescriptor reports
  int terminal_fd = -1;  // what TerminalDescriptor reports
  int draws = 0;
  int suspends = 0;
  int resumes = 0;
};

// A clock that only moves when a test (or a FakeWaiter) advances it. It
// starts on 12-21-1990 at 16:01:02.
class FakeClock : public Clock {
 public:
  std::string TimeText() const override;
  std::string DateText() const override { return date; }
  float SecondsSinceMidnight() const override;
  double Monotonic() const override { return monotonic; }

  // Sets the time of day to hh:mm:ss (the date stays).
  void SetTime(int hours, int minutes, double seconds = 0);
  // Moves both the time of day (wrapping at midnight) and the monotonic
  // count forward.
  void Advance(double seconds);

  double seconds_of_day = 16 * 3600 + 60 + 2;
  double monotonic = 1000.0;
  std::string date = "12-21-1990";
};

// Files in memory. Paths are normalised as the real file system does
// (both separators, drive dropped, case-insensitive match); a relative
// path is taken from the root. Directories exist when created with MakeDir
// or when a file lies in them.
class FakeFileSystem : public FileSystem {
 public:
  std::string Resolve(std::string_view path) const override;
  bool Exists(std::string_view path) const override;
  bool IsDirectory(std::string_view path) const override;
  // The normalised path with "." and ".." folded in (the fake has no links).
  std::string RealPath(std::string_view path) const override;
  // Device 1, an inode number of the file's own from its first look-up
  // until it is deleted or replaced.
  std::optional<FileId> Identity(std::string_view path) const override;
  // One mount for everything.
  std::optional<MountId> MountOf(std::string_view path) const override;
  std::unique_ptr<DirectoryHandle> OpenDirectory(std::string_view path) override;
  std::string ReadAll(std::string_view path) const override;
  std::int64_t Length(std::string_view path) const override;
  void ReplaceFile(std::string_view path, std::string_view contents) override;
  void AppendFile(std::string_view path, std::string_view contents) override;
  std::string ReadAt(std::string_view path, std::int64_t offset, std::size_t count) const override;
  // Holds the file's contents at open, as an open descriptor holds the file.
  std::unique_ptr<InputFile> OpenInput(std::string_view path) override;
  void WriteAt(std::string_view path, std::int64_t offset, std::string_view bytes) override;
  void Delete(std::string_view path) override;
  void RemoveDirectory(std::string_view path) override;
  std::vector<std::string> Match(std::string_view pattern) const override;
  std::unique_ptr<FileLock> LockFile(std::string_view path) override;
  // Modified at 0; everything that exists is readable.
  std::optional<FileStatus> Status(std::string_view path) const override;
  bool Readable(std::string_view path) const override { return Exists(path); }
  std::vector<std::string> List(std::string_view dir) const override;
  void ChangeDirectory(std::string_view dir) override;
  void CopyFile(std::string_view from, std::string_view to) override;
  bool RenameNoReplace(std::string_view from, std::string_view to) override;
  // The prefix and a running number of six digits.
  std::string MakeUniqueDirectory(std::string_view parent, std::string_view prefix) override;
  void RemoveTree(std::string_view path) override;
  void SyncDirectory(std::string_view dir) override;
  void SyncFileSystem(std::string_view path) override;

  void Put(std::string_view path, std::string_view contents);
  void MakeDir(std::string_view path);
  // The contents of a file; empty when it does not exist.
  std::string Contents(std::string_view path) const;

  std::map<std::string, std::string> files;  // key: the normalised path
  std::set<std::string> dirs;
  std::set<std::string> read_only;   // normalised paths
  std::vector<std::string> deleted;  // normalised paths, in order
  std::vector<std::string> removed_dirs;
  std::vector<std::string> replaced;  // ReplaceFile calls
  std::vector<std::string> appended;  // AppendFile calls
  std::vector<std::string> locked;    // LockFile calls, normalised paths
  // Directories locked through a DirectoryHandle: a test puts one here to
  // stand for another process holding it.
  std::set<std::string> locked_dirs;
  int locks_held = 0;  // locks taken and not yet released
  std::string current_directory =
      "/";  // normalised, set by ChangeDirectory; relative paths start there
  std::vector<std::string> synced;  // SyncDirectory and SyncFileSystem calls
  int inputs_open = 0;              // OpenInput files not yet destroyed
  bool disk_full = false;           // writes throw 61

 private:
  std::string Key(std::string_view path) const;
  mutable std::map<std::string, std::uint64_t> inodes_;
  mutable std::uint64_t next_inode_ = 1;
};

class FakeProcessRunner : public ProcessRunner {
 public:
  using ProcessRunner::RunOnLine;
  // Reports delivered the files `delivered` names, when set after on_run,
  // else every regular file the last word's pattern named in `files` (the
  // fake file system, or a real one) as it began.
  ProgramRun RunOnLine(const std::vector<std::string>& words,
                       const DeliveryReport& report) override;
  void RunShell() override;

  std::vector<std::vector<std::string>> commands;
  // What RunOnLine returns: the status (-1 as for a program not found),
  // why it did not start, the program's last message.
  int status = 0;
  std::string not_started;
  std::string last_message;
  int shells = 0;
  // What happens while the shell runs (the clock moves on); called after
  // the shell is counted.
  std::function<void()> on_shell;
  // What happens on the line while a program runs (a caller's receiver
  // still talking when it ends); called after the command is recorded.
  std::function<void(const std::vector<std::string>&)> on_run;
  FileSystem* files = nullptr;
  std::optional<std::vector<std::string>> delivered;
  // Reported skipped, after the delivered ones.
  std::vector<std::string> skipped;
};

// Advances the fake clock instead of blocking; returns at once when the
// caller or the sysop has something waiting.
class FakeWaiter : public Waiter {
 public:
  FakeWaiter(FakeClock& clock, FakeLine& line, FakeConsole& console)
      : clock_(clock), line_(line), console_(console) {}
  void WaitForActivity(double seconds, bool wake_on_line) override;
  long ClockSets() const override { return clock_sets; }
  // Makes something happen (a key, a caller's byte) once the clock's
  // monotonic count reaches `monotonic`: a wait that would pass that moment
  // stops there, runs it and returns.
  void At(double monotonic, std::function<void()> happening);

  // Called as each wait begins, where the real one draws the sysop's
  // terminal.
  std::function<void()> on_wait;
  double waited = 0;    // seconds the clock was moved by waits
  long clock_sets = 0;  // a happening that sets the clock counts it here
  int waits = 0;        // WaitForActivity calls, returned at once or not
  int sleeps = 0;       // the waits that moved the clock

 private:
  std::multimap<double, std::function<void()>> happenings_;
  FakeClock& clock_;
  FakeLine& line_;
  FakeConsole& console_;
};

// Keeps every line the door reported, in order.
class FakeErrorReport : public ErrorReport {
 public:
  void ReportError(std::string_view line) override { lines.emplace_back(line); }

  std::vector<std::string> lines;
};

// The door of a FakeDoor: a Door that also keeps the closures over a test
// that FakeDoor::OnEvent and OnQuietTimer bind its hooks to.
struct FakeDoorRecord : Door {
  using Door::Door;

  std::array<std::function<void()>, kEventCount> on_event;
  std::function<bool(double seconds)> quiet_timer;
};

// A door on fakes. `door` starts with DoorState empty, as at program start.
struct FakeDoor {
  FakeDoor();

  FakeLine line;
  Screen screen;
  FakeConsole console;
  FakeClock clock;
  FakeFileSystem files;
  FakeProcessRunner processes;
  FakeWaiter waiter{clock, line, console};
  FakeErrorReport report;
  Platform platform{line, screen, console, clock, files, processes, waiter, report, HostInfo{}};
  FakeDoorRecord door{platform};

  // Binds the door's hook of `event` to `handler`, a closure over the test,
  // which a hook, a plain function of the door, cannot be.
  void OnEvent(Event event, std::function<void()> handler);
  // Binds the timer's quiet test (DoorHooks::quiet_timer) to `test` so.
  void OnQuietTimer(std::function<bool(double seconds)> test);
  // A remote call with an ANSI colour caller on an open line, the local
  // display on, the tracked cursor at 1, 1.
  void MakeRemoteAnsiCall();
  // The text of a local screen row, columns from..to.
  std::string Row(int row, int from = 1, int to = kScreenCols) const;
  // Runs `body` as the door runner runs a visit: when it ends the visit,
  // the way out (GoBackToBBS) runs with the mode, which is returned; ""
  // when `body` returned or ended the program itself.
  std::string RunToTheWayOut(const std::function<void()>& body);
};

}  // namespace holtrane::testing

/*
 * Stands in for the machine around a door: line, keyboard, clock, file system, program runner and
 * waiter, all held in memory. Time stands still until a test or FakeWaiter advances FakeClock, so
 * waits cost nothing and the times in logs are exact. File operations turn their paths into one
 * canonical form with Key, and failures are set up through fields such as read_only, disk_full and
 * locked_dirs, then thrown as RunTimeError. FakeDoor joins the parts to a door record and binds
 * the console and error hooks, so a test can feed input, run door code and then read the recorded
 * lists and counters.
 */
#include "fakes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include <holtrane/console/sysop_keys.h>
#include <holtrane/errors/error_handler.h>
#include <holtrane/frame/run_door.h>
#include <holtrane/portable/run_time_error.h>

namespace holtrane::testing {

void FakeLine::ComOpen(int port, int irq) {
  // Thrown before any field changes, so a failed open leaves the line closed and is not counted in
  // opens.
  if (fail_open) throw RunTimeError{kDeviceUnavailable, "no such port"};
  open = true;
  ++opens;
  last_port = port;
  last_irq = irq;
}

// Counts each call, even on a line already closed, so a test can tell one close from two.
void FakeLine::ComClose() {
  open = false;
  ++closes;
}

bool FakeLine::ComCharsWaiting() {
  if (!open) return false;
  // A lost carrier is noticed when the line is polled or written to. The event is raised then, and
  // bytes still queued are no longer announced.
  if (carrier_lost) {
    carrier_event = true;
    return false;
  }
  return !incoming.empty();
}

int FakeLine::ComReadChar() {
  if (!open || incoming.empty()) return 0;
  // Through unsigned char, so that bytes from 128 up come back as 128 to 255 and not as negative
  // numbers.
  const auto byte = static_cast<unsigned char>(incoming.front());
  incoming.pop_front();
  return byte;
}

void FakeLine::ComSendString(std::string_view bytes) {
  if (!open) return;
  if (carrier_lost) {
    carrier_event = true;
    return;
  }
  sent.append(bytes);
  sends.emplace_back(bytes);
  // Called after the bytes are recorded, so the hook already finds them in sent and can queue the
  // caller's answer.
  if (on_send) on_send(bytes);
}

// Reading the event clears it. While carrier_lost stays set, the next poll or send raises it
// again.
bool FakeLine::TakeCarrierLossEvent() {
  const bool raised = carrier_event;
  carrier_event = false;
  return raised;
}

std::optional<Key> FakeConsole::PollKey() {
  if (keys.empty()) return std::nullopt;
  const Key key = keys.front();
  keys.pop_front();
  return key;
}

std::string FakeClock::TimeText() const {
  // Rounded down, so a second shows only once it is complete: 57662.9 is still 16:01:02.
  const auto whole = static_cast<long>(std::floor(seconds_of_day));
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

float FakeClock::SecondsSinceMidnight() const { return static_cast<float>(seconds_of_day); }

// Sets the time of day alone. The monotonic clock stays where it is, so scheduled happenings do
// not shift.
void FakeClock::SetTime(int hours, int minutes, double seconds) {
  seconds_of_day = hours * 3600 + minutes * 60 + seconds;
}

// The time of day wraps at midnight, 86399 plus 2 giving 1, while the monotonic clock keeps
// rising.
void FakeClock::Advance(double seconds) {
  monotonic += seconds;
  seconds_of_day = std::fmod(seconds_of_day + seconds, 86400.0);
}

// The one spelling under which a path is stored: no drive letter, forward slashes, upper case, no
// doubled or trailing slash. With /BBS current, both "c:node1\door.sys" and "/bbs//node1/door.sys"
// become "/BBS/NODE1/DOOR.SYS". An empty path becomes the current directory, and "." and ".." stay
// as they are for RealPath to resolve.
std::string FakeFileSystem::Key(std::string_view path) const {
  std::string p(path);
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    p.erase(0, 2);
  }
  // A relative path is taken from the current directory.
  const bool absolute = !p.empty() && (p[0] == '/' || p[0] == '\\');
  std::string key = absolute || current_directory == "/" ? "/" : current_directory + "/";
  for (char c : p) {
    if (c == '\\') c = '/';
    // Drops repeated slashes, and also the leading one of an absolute path, since key already
    // starts with a slash.
    if (c == '/' && key.back() == '/') continue;
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

// Expects a path made by Key. The parent of "/A" is "/", and that of "/" is "/" again, which is
// where the loops that climb the tree stop.
static std::string Parent(const std::string& key) {
  const auto slash = key.rfind('/');
  return slash == 0 ? "/" : key.substr(0, slash);
}

std::string FakeFileSystem::Resolve(std::string_view path) const { return Key(path); }

bool FakeFileSystem::Exists(std::string_view path) const {
  // Without this, Key would turn the empty name into the current directory, and it would exist.
  if (path.empty()) return false;
  const auto key = Key(path);
  return files.count(key) > 0 || IsDirectory(path);
}

bool FakeFileSystem::IsDirectory(std::string_view path) const {
  const auto key = Key(path);
  if (key == "/" || dirs.count(key) > 0) return true;
  // A file implies the directories above it even when dirs does not list them. The added slash
  // keeps /BBS2/X from making /BBS a directory.
  return std::any_of(files.begin(), files.end(),
                     [&](const auto& f) { return f.first.rfind(key + "/", 0) == 0; });
}

// Resolves "." and ".." by text alone, so /A/./B/../C gives /A/C, and a ".." at the root is
// ignored. The result must exist, or this throws.
std::string FakeFileSystem::RealPath(std::string_view path) const {
  std::vector<std::string> parts;
  const std::string key = Key(path);
  for (std::size_t start = 1; start <= key.size();) {
    const std::size_t end = std::min(key.find('/', start), key.size());
    const std::string part = key.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string real;
  for (const auto& part : parts) real += "/" + part;
  if (real.empty()) real = "/";
  if (!Exists(real)) throw RunTimeError{kFileNotFound, real};
  return real;
}

namespace {

// A fake directory "held open": it lists and deletes by the key it had.
class FakeDirectoryHandle : public DirectoryHandle {
  std::string PathOf(std::string_view name) const {
    // The root contributes nothing, so a name in it becomes "/NAME" and not "//NAME".
    return (key_ == "/" ? "" : key_) + "/" + std::string(name);
  }

 public:
  FakeDirectoryHandle(FakeFileSystem& files, std::string key)
      : files_(files), key_(std::move(key)) {}
  const std::string& RealPath() const override { return key_; }
  MountId Mount() const override { return *files_.MountOf(key_); }
  // Files and directories: the fake has nothing else.
  std::vector<Entry> Entries() const override {
    std::vector<Entry> entries;
    for (std::string& name : files_.List(key_)) {
      // Looked up while name still holds its text, as the next line moves it away.
      const bool file = files_.files.count(files_.Resolve(PathOf(name))) > 0;
      entries.push_back({std::move(name), file ? Entry::Kind::kFile : Entry::Kind::kDirectory});
    }
    return entries;
  }
  std::vector<std::string> Match(std::string_view name_pattern) const override {
    std::vector<std::string> names;
    for (const std::string& path : files_.Match(key_ + "/" + std::string(name_pattern))) {
      names.push_back(path.substr(path.rfind('/') + 1));
    }
    return names;
  }
  void Delete(std::string_view name) override { files_.Delete(PathOf(name)); }
  std::optional<FileId> FileIdentity(std::string_view name) const override {
    // Identity would number a directory too; this turns away whatever is not a file.
    if (!files_.files.count(files_.Resolve(PathOf(name)))) return std::nullopt;
    return files_.Identity(PathOf(name));
  }
  // A lock another holds (locked_dirs) cannot be waited for in one thread:
  // the wait ends at once with 70.
  std::unique_ptr<FileLock> Lock() override {
    auto lock = TryLock();
    if (!lock) throw RunTimeError{kPermissionDenied, key_ + " is locked"};
    return lock;
  }
  // Holding the lock means that the key is in locked_dirs, the same set a test fills to play
  // another holder. A second attempt therefore fails until the first lock object is destroyed and
  // takes its key out.
  std::unique_ptr<FileLock> TryLock() override {
    class Lock : public FileLock {
     public:
      Lock(std::set<std::string>& held, std::string key) : held_(held), key_(std::move(key)) {
        held_.insert(key_);
      }
      ~Lock() override { held_.erase(key_); }

     private:
      std::set<std::string>& held_;
      std::string key_;
    };
    if (files_.locked_dirs.count(key_)) return nullptr;
    return std::make_unique<Lock>(files_.locked_dirs, key_);
  }
  bool Removed() const override { return !files_.IsDirectory(key_); }

 private:
  FakeFileSystem& files_;
  std::string key_;
};

}  // namespace

// A path gets its number the first time it is asked for and keeps it until the entry is dropped.
// Replacing or deleting a file drops it, so a new file under an old name has a new identity, while
// appending keeps the old one.
std::optional<FileId> FakeFileSystem::Identity(std::string_view path) const {
  if (!Exists(path)) return std::nullopt;
  const auto [at, added] = inodes_.emplace(Key(path), next_inode_);
  if (added) ++next_inode_;
  return FileId{1, at->second};
}

std::unique_ptr<DirectoryHandle> FakeFileSystem::OpenDirectory(std::string_view path) {
  const std::string real = RealPath(path);
  if (!IsDirectory(real)) throw RunTimeError{kPathNotFound, real};
  return std::make_unique<FakeDirectoryHandle>(*this, real);
}

std::optional<MountId> FakeFileSystem::MountOf(std::string_view path) const {
  if (!Exists(path)) return std::nullopt;
  return MountId{1, 1};
}

// The error depends on what is there: a directory gives an access error, a missing parent "path
// not found", and only a missing name in an existing directory "file not found".
std::string FakeFileSystem::ReadAll(std::string_view path) const {
  if (path.empty()) throw RunTimeError{kBadFileName, "empty name"};
  const auto key = Key(path);
  const auto found = files.find(key);
  if (found != files.end()) return found->second;
  if (IsDirectory(path)) throw RunTimeError{kPathFileAccessError, key};
  if (!IsDirectory(Parent(key))) throw RunTimeError{kPathNotFound, key};
  throw RunTimeError{kFileNotFound, key};
}

std::int64_t FakeFileSystem::Length(std::string_view path) const {
  return static_cast<std::int64_t>(ReadAll(path).size());
}

// All checks come before the write, so a refused call leaves the old contents and the replaced
// list untouched.
void FakeFileSystem::ReplaceFile(std::string_view path, std::string_view contents) {
  const auto key = Key(path);
  if (!IsDirectory(Parent(key))) throw RunTimeError{kPathNotFound, key};
  if (read_only.count(key)) throw RunTimeError{kPermissionDenied, key};
  if (disk_full) throw RunTimeError{kDiskFull, key};
  files[key] = std::string(contents);
  inodes_.erase(key);
  replaced.push_back(key);
}

void FakeFileSystem::AppendFile(std::string_view path, std::string_view contents) {
  const auto key = Key(path);
  if (!IsDirectory(Parent(key))) throw RunTimeError{kPathNotFound, key};
  if (read_only.count(key)) throw RunTimeError{kPermissionDenied, key};
  if (disk_full) throw RunTimeError{kDiskFull, key};
  // Creates the file when there is none. The identity is kept, unlike in ReplaceFile.
  files[key] += std::string(contents);
  appended.push_back(key);
}

std::string FakeFileSystem::ReadAt(std::string_view path, std::int64_t offset,
                                   std::size_t count) const {
  const auto data = ReadAll(path);
  // substr throws for a start beyond the end, so that case is answered here with nothing. A count
  // that runs past the end is simply cut short.
  if (offset >= static_cast<std::int64_t>(data.size())) return {};
  return data.substr(static_cast<std::size_t>(offset), count);
}

// The contents are copied when the file is opened, so later writes or a delete do not change what
// this reader sees. inputs_open counts the readers still alive, and a test can use it to find one
// left open.
std::unique_ptr<InputFile> FakeFileSystem::OpenInput(std::string_view path) {
  class Input : public InputFile {
   public:
    Input(std::string contents, int& open) : contents_(std::move(contents)), open_(open) {
      ++open_;
    }
    ~Input() override { --open_; }
    std::int64_t Length() const override { return static_cast<std::int64_t>(contents_.size()); }
    std::string ReadAt(std::int64_t offset, std::size_t count) const override {
      if (offset >= Length()) return {};
      return contents_.substr(static_cast<std::size_t>(offset), count);
    }

   private:
    std::string contents_;
    int& open_;
  };
  return std::make_unique<Input>(ReadAll(path), inputs_open);
}

void FakeFileSystem::WriteAt(std::string_view path, std::int64_t offset, std::string_view bytes) {
  const auto key = Key(path);
  if (!IsDirectory(Parent(key))) throw RunTimeError{kPathNotFound, key};
  if (read_only.count(key)) throw RunTimeError{kPermissionDenied, key};
  auto& data = files[key];
  const auto end = static_cast<std::size_t>(offset) + bytes.size();
  // A write beyond the end fills the gap with zero bytes: 2 bytes at offset 5 of a 3-byte file
  // make it 7 long, with bytes 3 and 4 zero.
  if (data.size() < end) data.resize(end, '\0');
  data.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
}

void FakeFileSystem::Delete(std::string_view path) {
  const auto key = Key(path);
  // Only files are held here, so asking to delete a directory ends in "file not found".
  if (!files.count(key)) {
    if (!IsDirectory(Parent(key))) throw RunTimeError{kPathNotFound, key};
    throw RunTimeError{kFileNotFound, key};
  }
  if (read_only.count(key)) throw RunTimeError{kPermissionDenied, key};
  files.erase(key);
  inodes_.erase(key);
  deleted.push_back(key);
}

// Removes an empty directory only. A file or a directory anywhere below it makes this throw, and
// the root cannot be removed.
void FakeFileSystem::RemoveDirectory(std::string_view path) {
  const auto key = Key(path);
  if (!IsDirectory(path) || key == "/") throw RunTimeError{kPathNotFound, key};
  const bool holds_file = std::any_of(
      files.begin(), files.end(), [&](const auto& f) { return f.first.rfind(key + "/", 0) == 0; });
  const bool holds_dir = std::any_of(dirs.begin(), dirs.end(),
                                     [&](const auto& d) { return d.rfind(key + "/", 0) == 0; });
  if (holds_file || holds_dir) throw RunTimeError{kPathFileAccessError, key};
  dirs.erase(key);
  removed_dirs.push_back(key);
}

// Finds files directly in the pattern's directory, not directories or anything deeper, and returns
// full keys in sorted order. Case does not matter, because Key has put the pattern and the stored
// names in upper case. No match gives an empty list, but a missing directory throws.
std::vector<std::string> FakeFileSystem::Match(std::string_view pattern) const {
  const auto key = Key(pattern);
  const auto dir = Parent(key);
  if (!IsDirectory(dir)) throw RunTimeError{kPathNotFound, key};
  const auto name_pattern = key.substr(key.rfind('/') + 1);
  std::vector<std::string> found;
  for (const auto& [path, contents] : files) {
    if (Parent(path) != dir) continue;
    if (MatchesDosPattern(name_pattern, path.substr(path.rfind('/') + 1))) {
      found.push_back(path);
    }
  }
  return found;
}

// Grants the lock at once, even for a path already locked. What a test can check is locked, the
// order in which locks were taken, and locks_held, which falls as each lock is destroyed.
std::unique_ptr<FileLock> FakeFileSystem::LockFile(std::string_view path) {
  class Lock : public FileLock {
   public:
    explicit Lock(int& held) : held_(held) { ++held_; }
    ~Lock() override { --held_; }

   private:
    int& held_;
  };
  const auto key = Key(path);
  if (!IsDirectory(Parent(key))) throw RunTimeError{kPathNotFound, key};
  // Creates an empty lock file if there is none; emplace leaves the contents of an existing one
  // alone.
  files.emplace(key, std::string());
  locked.push_back(key);
  return std::make_unique<Lock>(locks_held);
}

std::optional<FileStatus> FakeFileSystem::Status(std::string_view path) const {
  if (path.empty()) return std::nullopt;
  const auto found = files.find(Key(path));
  if (found != files.end()) {
    return FileStatus{FileStatus::Kind::kFile, static_cast<std::int64_t>(found->second.size()), 0};
  }
  if (IsDirectory(path)) return FileStatus{FileStatus::Kind::kDirectory, 0, 0};
  return std::nullopt;
}

std::vector<std::string> FakeFileSystem::List(std::string_view dir) const {
  const auto key = Key(dir);
  if (!IsDirectory(key)) throw RunTimeError{kPathNotFound, key};
  std::set<std::string> names;
  const std::string inside = key == "/" ? "/" : key + "/";
  const auto add = [&](const std::string& path) {
    if (path.rfind(inside, 0) != 0 || path.size() == inside.size()) return;
    // Keeps only the first part below the directory: listing /BBS, the file /BBS/NODE1/DOOR.SYS
    // adds NODE1. The set merges the many paths that share one.
    names.insert(path.substr(inside.size(), path.find('/', inside.size()) - inside.size()));
  };
  for (const auto& [path, contents] : files) add(path);
  for (const auto& path : dirs) add(path);
  return {names.begin(), names.end()};
}

void FakeFileSystem::ChangeDirectory(std::string_view dir) {
  const auto key = Key(dir);
  if (!IsDirectory(key)) throw RunTimeError{kPathNotFound, key};
  current_directory = key;
}

void FakeFileSystem::CopyFile(std::string_view from, std::string_view to) {
  // Read first, so a bad source is reported before anything about the target is looked at.
  const std::string contents = ReadAll(from);
  const auto key = Key(to);
  if (!IsDirectory(Parent(key))) throw RunTimeError{kPathNotFound, key};
  if (Exists(key)) throw RunTimeError{kPathFileAccessError, key};
  if (disk_full) throw RunTimeError{kDiskFull, key};
  files[key] = contents;
}

// Returns false when the target is taken, so the caller can try another name; a missing source or
// target directory throws.
bool FakeFileSystem::RenameNoReplace(std::string_view from, std::string_view to) {
  const auto source = Key(from);
  const auto target = Key(to);
  if (!Exists(source)) throw RunTimeError{kFileNotFound, source};
  if (!IsDirectory(Parent(target))) throw RunTimeError{kPathNotFound, target};
  if (Exists(target)) return false;
  // Gives the new path of the source itself and of what lies below it, nothing for the rest.
  // Renaming /A to /B turns /A/X into /B/X and leaves /AB alone.
  const auto moved = [&](const std::string& path) -> std::optional<std::string> {
    if (path == source) return target;
    if (path.rfind(source + "/", 0) == 0) return target + path.substr(source.size());
    return std::nullopt;
  };
  // The keys of a map cannot be changed in place, so the files are gathered under their new names
  // and swapped in.
  std::map<std::string, std::string> new_files;
  for (auto& [path, contents] : files) new_files[moved(path).value_or(path)] = std::move(contents);
  files = std::move(new_files);
  std::set<std::string> new_dirs;
  for (const auto& path : dirs) new_dirs.insert(moved(path).value_or(path));
  dirs = std::move(new_dirs);
  inodes_.erase(source);
  return true;
}

std::string FakeFileSystem::MakeUniqueDirectory(std::string_view parent, std::string_view prefix) {
  const auto key = Key(parent);
  if (!IsDirectory(key)) throw RunTimeError{kPathNotFound, key};
  for (int n = 1;; ++n) {
    std::string number = std::to_string(n);
    const std::string path = (key == "/" ? "" : key) + "/" + Key(prefix).substr(1) +
                             std::string(6 - std::min<std::size_t>(6, number.size()), '0') + number;
    if (Exists(path)) continue;
    MakeDir(path);
    return path;
  }
}

void FakeFileSystem::RemoveTree(std::string_view path) {
  // A missing directory is no error. The empty name is turned away because Key would make it the
  // current directory.
  if (path.empty() || !IsDirectory(path)) return;
  const auto key = Key(path);
  const auto inside = [&](const std::string& p) { return p == key || p.rfind(key + "/", 0) == 0; };
  std::erase_if(files, [&](const auto& file) { return inside(file.first); });
  std::erase_if(dirs, inside);
}

void FakeFileSystem::SyncDirectory(std::string_view dir) {
  const auto key = Key(dir);
  if (!IsDirectory(key)) throw RunTimeError{kPathNotFound, key};
  synced.push_back(key);
}

// Goes into the same list as SyncDirectory, so a test can check the order of both kinds of sync.
void FakeFileSystem::SyncFileSystem(std::string_view path) { synced.push_back(Key(path)); }

// For setting up a test: makes the missing parent directories, ignores read_only and disk_full,
// and stays out of replaced, which then shows only what the door wrote.
void FakeFileSystem::Put(std::string_view path, std::string_view contents) {
  const auto key = Key(path);
  for (auto dir = Parent(key); dir != "/"; dir = Parent(dir)) dirs.insert(dir);
  files[key] = std::string(contents);
  inodes_.erase(key);
}

void FakeFileSystem::MakeDir(std::string_view path) {
  for (auto dir = Key(path); dir != "/"; dir = Parent(dir)) dirs.insert(dir);
}

// A missing file gives an empty string, the same as an empty file; Exists tells them apart.
std::string FakeFileSystem::Contents(std::string_view path) const {
  const auto found = files.find(Key(path));
  return found == files.end() ? std::string() : found->second;
}

void FakeProcessRunner::RunShell() {
  ++shells;
  if (on_shell) on_shell();
}

// Plays a transfer program whose last word is a file name or pattern. The files it matches count
// as sent whole, unless the test names others in delivered.
ProgramRun FakeProcessRunner::RunOnLine(const std::vector<std::string>& words,
                                        const DeliveryReport& report) {
  commands.push_back(words);
  std::vector<FileId> sent;
  // Identities are taken before on_run, so a file that the hook deletes or replaces is still
  // reported as the one that was there at the start.
  if (files != nullptr && !words.empty()) {
    const std::string& pattern = words.back();
    const auto cut = pattern.find_last_of("\\/");
    try {
      const auto dir =
          files->OpenDirectory(cut == std::string::npos ? "." : pattern.substr(0, cut));
      // With no slash in the pattern, cut is npos and cut + 1 wraps to 0, so the whole word is the
      // name.
      for (const std::string& name : dir->Match(pattern.substr(cut + 1))) {
        if (const auto id = dir->FileIdentity(name)) sent.push_back(*id);
      }
    } catch (const RunTimeError&) {
    }
  }
  if (on_run) on_run(words);
  // Takes the place of the matched files. These paths are looked up after on_run, so the hook may
  // create them.
  if (delivered) {
    sent.clear();
    for (const std::string& path : *delivered) {
      if (const auto id = files->Identity(path)) sent.push_back(*id);
    }
  }
  if (report) {
    for (const FileId& id : sent) report(id, Delivery::kWhole);
    for (const std::string& path : skipped) {
      if (const auto id = files->Identity(path)) report(*id, Delivery::kSkipped);
    }
  }
  return {status, not_started, last_message};
}

void FakeWaiter::WaitForActivity(double seconds, bool wake_on_line) {
  ++waits;
  // Runs before anything is checked, so a key or byte that the hook queues ends this same wait.
  if (on_wait) on_wait();
  if (wake_on_line && line_.open && !line_.incoming.empty()) return;
  if (!console_.keys.empty()) return;
  if (seconds <= 0) return;
  // Something due within the wait cuts it short. At 10 with 5 seconds to wait and a happening at
  // 12, the clock moves 2 seconds, the happening runs and the call returns; the caller has to wait
  // again for the rest.
  if (!happenings_.empty() && happenings_.begin()->first <= clock_.monotonic + seconds) {
    const auto next = happenings_.begin();
    // A happening already overdue gives a negative step, taken as 0: it runs now, and the clock
    // never goes back.
    const double step = std::max(next->first - clock_.monotonic, 0.0);
    if (step > 0) ++sleeps;
    clock_.Advance(step);
    waited += step;
    // Copied out and erased before the call, so the happening may schedule another one with At.
    const auto happening = next->second;
    happenings_.erase(next);
    happening();
    return;
  }
  ++sleeps;
  clock_.Advance(seconds);
  waited += seconds;
}

// The time is a reading of the monotonic clock, not a delay from now.
void FakeWaiter::At(double monotonic, std::function<void()> happening) {
  happenings_.emplace(monotonic, std::move(happening));
}

// As start-up would: a clear redraws the status rows, the input hands on
// the sysop's keys and a lost carrier, a trapped run-time error reaches the
// error handler.
FakeDoor::FakeDoor() {
  // The runner looks up what a command sends in the same files that the door sees.
  processes.files = &files;
  BindConsoleHooks(door);
  BindErrorHooks(door);
}

namespace {

// The hook of each event, by Event: runs the closure its FakeDoor keeps.
template <std::size_t... I>
constexpr std::array<EventHandler, kEventCount> ClosureHooks(std::index_sequence<I...>) {
  // The lambdas capture nothing; each has its event's index built in and finds its closure through
  // the door record. That record must therefore be a FakeDoorRecord, or the cast is invalid.
  return {[](Door& door) { static_cast<FakeDoorRecord&>(door).on_event[I](); }...};
}
constexpr auto kClosureHooks = ClosureHooks(std::make_index_sequence<kEventCount>());

}  // namespace

void FakeDoor::OnEvent(Event event, std::function<void()> handler) {
  const auto i = static_cast<std::size_t>(event);
  door.on_event[i] = std::move(handler);
  door.hooks.events[i] = kClosureHooks[i];
}

void FakeDoor::OnQuietTimer(std::function<bool(double seconds)> test) {
  door.quiet_timer = std::move(test);
  door.hooks.quiet_timer = [](const Door& record, double seconds) {
    return static_cast<const FakeDoorRecord&>(record).quiet_timer(seconds);
  };
}

// Runs door code up to its end as the program would. An EndVisit goes on through GoBackToBBS and
// gives its mode; a ProgramEnd, or a body that simply returns, gives an empty string.
std::string FakeDoor::RunToTheWayOut(const std::function<void()>& body) {
  try {
    body();
  } catch (const EndVisit& end) {
    GoBackToBBS(door, end.mode);
    return end.mode;
  } catch (const ProgramEnd&) {
  }
  return "";
}

void FakeDoor::MakeRemoteAnsiCall() {
  line.ComOpen(1, 0);
  // Set along with the open line, because the error handler closes the line only if this flag says
  // it was opened.
  door.line_opened = true;
  auto& s = StateOf(door);
  s.LocalMode = false;
  s.LocalDisplay = true;
  s.AnsiOn = true;
  s.ColorOn = true;
  s.CursorRow = 1;
  s.CursorCol = 1;
}

// Reads the cells from column from to column to, both included, counting from 1. Each cell gives
// one byte, so screen text can be compared directly.
std::string FakeDoor::Row(int row, int from, int to) const {
  std::string text;
  for (int col = from; col <= to; ++col) text += static_cast<char>(screen.ReadChar(row, col));
  return text;
}

}  // namespace holtrane::testing

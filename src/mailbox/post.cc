#include "mailbox/post.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "mailbox/visit.h"
#include "platform/dos_files.h"
#include "platform/file_system_posix.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace holtrane {

namespace fs = std::filesystem;

namespace {

// A post stages its copies in a directory of this name (and the box number)
// beside their final place; one left by a killed post is removed by the
// next post there.
constexpr std::string_view kStagingPrefix = ".vendle-post-";

[[noreturn]] void Refuse(const std::string& reason) { throw PostRefused(reason); }

[[noreturn]] void RefuseErrno(const std::string& what, int err) {
  Refuse(what + ": " + std::strerror(err));
}

// Control bytes shown as '?', so that no name reaches the sysop's terminal
// raw.
std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return shown;
}

// The box number: decimal digits only. Mail box 1 is the door's usage log
// and there is none below it.
int BoxNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    Refuse("'" + Shown(text) + "' is not a mail-box number");
  }
  const int number = std::stoi(text);
  if (number < 1)
    Refuse("there is no mail box " + text +
           ": mail-box numbers start at 1, and 1 is the usage log");
  if (number == 1) Refuse("mail box 1 is the door's usage log, not a mail box");
  return number;
}

std::string Canonical(const std::string& path, const std::string& what) {
  std::error_code error;
  const fs::path found = fs::canonical(path, error);
  if (error) Refuse(what + " " + Shown(path) + ": " + error.message());
  return found.string();
}

std::string ExistingDirectory(const std::string& path, const std::string& what) {
  const std::string found = Canonical(path, what);
  if (!fs::is_directory(found)) Refuse(what + " " + Shown(path) + " is not a directory");
  return found;
}

// The door reads index fields with its input statement and paths with both
// separators: a path it would read otherwise cannot be named.
void RefuseUnwritablePath(const std::string& path) {
  const bool control = std::any_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (control || path.find_first_of("\\\"") != std::string::npos) {
    Refuse(Shown(path) +
           ": the door cannot read a path holding a backslash, a double quote or a "
           "control character");
  }
}

// An index field as the door's input statement reads it back.
std::string Field(const std::string& text) {
  if (text.empty()) return text;
  return "\"" + text + "\"";
}

// The mail directory an index file names, held open, refused as the door
// refuses it (the door's directory is the only one of its own known here).
std::unique_ptr<DirectoryHandle> MailDirectoryOf(FileSystem& files, const std::string& field,
                                                 const std::string& door_dir) {
  try {
    return OpenMailDirectory(files, field, {door_dir});
  } catch (const RunTimeError& error) {
    Refuse("the index names a directory the door refuses: " + Shown(error.detail));
  }
}

struct Source {
  std::string path;  // canonical
  std::string name;  // the name it gets in the mail directory
  std::int64_t bytes = 0;
};

Source ReadableFile(const std::string& path) {
  Source source;
  source.path = Canonical(path, "file");
  struct stat info {};
  if (::stat(source.path.c_str(), &info) != 0) RefuseErrno(Shown(path), errno);
  if (!S_ISREG(info.st_mode)) Refuse(Shown(path) + " is not a regular file");
  if (::access(source.path.c_str(), R_OK) != 0) RefuseErrno(Shown(path), errno);
  source.name = fs::path(source.path).filename().string();
  RefuseUnwritablePath(source.name);
  source.bytes = info.st_size;
  return source;
}

// Two names the door (and a caller's DOS-minded receiver) cannot tell apart.
void RefuseSameName(const std::vector<Source>& sources, const std::vector<std::string>& present) {
  // Each name as the door compares it (A to Z without regard to case): the
  // name it was given, and whether the directory holds it already.
  std::map<std::string, std::pair<std::string, bool>> taken;
  for (const std::string& name : present) taken.emplace(LowerCase(name), std::pair(name, true));
  for (const Source& source : sources) {
    const auto [at, added] = taken.emplace(LowerCase(source.name), std::pair(source.name, false));
    if (added) continue;
    if (at->second.second) Refuse("the mail directory already holds " + Shown(at->second.first));
    Refuse("two files would be called " + Shown(source.name));
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void SyncDirectory(const std::string& dir) {
  const Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) RefuseErrno(Shown(dir), errno);
}

// Flushes to disk what was written on the file system that holds `dir`: one
// call for all the copies of a post, where a flush per file would cost as
// much as the copies themselves.
void SyncFileSystem(const std::string& dir) {
  const Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::syncfs(fd.get()) != 0) RefuseErrno(Shown(dir), errno);
}

// Copies `source` to the new file `target`; SyncFileSystem makes it durable.
void CopyFile(const Source& source, const std::string& target) {
  const Descriptor in(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) RefuseErrno(Shown(source.path), errno);
  const Descriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (out.get() < 0) RefuseErrno(Shown(target), errno);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RefuseErrno(Shown(source.path), errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) RefuseErrno(Shown(target), errno);
      done += w;
    }
  }
}

// A directory of copies beside their final place, removed with what it
// holds unless its contents were taken.
class Staging {
 public:
  Staging(const std::string& parent, int box) {
    const std::string prefix = std::string(kStagingPrefix) + std::to_string(box) + "-";
    RemoveLeftovers(parent, prefix);
    std::string pattern = parent + (parent == "/" ? "" : "/") + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) RefuseErrno(Shown(parent), errno);
    path_ = pattern;
    // mkdtemp makes it private; as the mail directory it gets the mode a
    // mkdir would give, so that the door's user can clear it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(path_.c_str(), 0777 & ~mask) != 0) {
      const int err = errno;
      ::rmdir(path_.c_str());
      RefuseErrno(Shown(path_), err);
    }
  }
  ~Staging() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
  // The staging directory became the mail directory: nothing to remove.
  void Taken() { path_.clear(); }

 private:
  // Posts are serialised by the lock on the door's directory, so a staging
  // directory of this box that exists now was left by a post that died.
  static void RemoveLeftovers(const std::string& parent, const std::string& prefix) {
    std::vector<std::string> names;
    if (!ListDirectory(parent, names)) return;
    for (const std::string& name : names) {
      if (name.rfind(prefix, 0) != 0 || name.size() != prefix.size() + 6) continue;
      const std::string path = parent + (parent == "/" ? "" : "/") + name;
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  }

  std::string path_;
};

// Moves `from` to `to` unless `to` exists. False when it exists.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  RefuseErrno(Shown(to), errno);
}

// Holds the lock that serialises posts in one door directory.
class PostLock {
 public:
  explicit PostLock(const std::string& door_dir)
      : fd_(::open(door_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_.get() < 0 || ::flock(fd_.get(), LOCK_EX) != 0) RefuseErrno(Shown(door_dir), errno);
  }

 private:
  Descriptor fd_;
};

std::string Plural(std::size_t count, const char* one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

struct Prepared {
  int box = 0;
  std::string door_dir;
  std::string mail_root;
  std::vector<Source> files;
  std::optional<Source> message;
  bool send_message = false;
  double wait_seconds = 0;
};

Prepared Prepare(const PostRequest& request) {
  Prepared p;
  p.box = BoxNumber(request.box);
  p.door_dir = ExistingDirectory(request.door_dir, "door directory");
  p.mail_root =
      request.mail_root.empty() ? p.door_dir : ExistingDirectory(request.mail_root, "mail root");
  for (const std::string& file : request.files) p.files.push_back(ReadableFile(file));
  if (!request.message.empty()) p.message = ReadableFile(request.message);
  p.send_message = request.send_message;
  p.wait_seconds = request.wait_seconds;
  return p;
}

std::string BoxName(const Prepared& p) { return "mail box " + std::to_string(p.box); }

// What goes into the mail directory, and so is sent: the files, and the
// message only when the sysop asks for it to be sent too.
std::vector<Source> SentSources(const Prepared& p) {
  std::vector<Source> sent = p.files;
  if (p.message && p.send_message) sent.push_back(*p.message);
  return sent;
}

// Where the message of the mail directory `dir` goes: beside it, named
// after it, unless it is sent with the files.
std::string MessagePath(const Prepared& p, const std::string& dir) {
  return p.send_message ? dir + "/" + p.message->name : dir + ".MSG";
}

// The files a mail directory holds and their bytes, counted as --list and
// the door's transfer count them.
std::pair<std::size_t, std::int64_t> Holds(FileSystem& files, const std::string& dir) {
  const std::vector<std::string> mail = files.Match(dir + "\\*.*");
  std::int64_t bytes = 0;
  for (const std::string& path : mail) bytes += files.Length(path);
  return {mail.size(), bytes};
}

std::string Counted(std::pair<std::size_t, std::int64_t> holds) {
  return Plural(holds.first, "file") + " (" + std::to_string(holds.second) + " bytes)";
}

std::string MessageReport(const Prepared& p, const std::string& dir) {
  if (!p.message) return "";
  return ", the message " + Shown(p.message->name) +
         (p.send_message ? " sent among them" : " kept beside it as " + Shown(MessagePath(p, dir)));
}

// Moves `from` to `to` unless `to` exists; refuses then.
void MoveInto(const std::string& from, const std::string& to) {
  if (!RenameNoReplace(from, to)) Refuse(Shown(to) + " exists already");
}

// Takes the lock a visit holds on the mail directory while it sends and
// clears it, waiting up to `seconds` for a visit under way.
std::unique_ptr<FileLock> LockBox(const Prepared& p, DirectoryHandle& mail) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(p.wait_seconds);
  for (;;) {
    if (auto lock = mail.TryLock()) return lock;
    if (std::chrono::steady_clock::now() >= give_up) {
      Refuse(BoxName(p) +
             " is in use (a caller is visiting it): nothing was posted; try again "
             "once the visit is over");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string PostNewBox(const Prepared& p, FileSystem& files, const std::string& index) {
  const std::vector<Source> sent = SentSources(p);
  RefuseSameName(sent, {});
  const std::string base = p.mail_root + (p.mail_root == "/" ? "" : "/") + "MAIL";
  RefuseUnwritablePath(base);
  Staging staging(p.mail_root, p.box);
  for (const Source& source : sent) CopyFile(source, staging.PathOf(source.name));
  const std::string staged_message = staging.path() + ".MSG";
  if (p.message && !p.send_message) CopyFile(*p.message, staged_message);
  SyncFileSystem(staging.path());
  // MAIL16, or MAIL16-2 and so on when a directory of that name, or a
  // message beside one, is there.
  std::string dir = base + std::to_string(p.box);
  for (int n = 2; fs::exists(dir + ".MSG") || !RenameNoReplace(staging.path(), dir); ++n) {
    dir = base + std::to_string(p.box) + "-" + std::to_string(n);
  }
  staging.Taken();
  try {
    if (p.message && !p.send_message) MoveInto(staged_message, MessagePath(p, dir));
    SyncDirectory(p.mail_root);
    const std::string message = p.message ? MessagePath(p, dir) : "";
    files.ReplaceFile(index, Field(message) + "," + Field(dir) + "\r\n");
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (p.message && !p.send_message) fs::remove(MessagePath(p, dir), ignored);
    fs::remove(staged_message, ignored);
    throw;
  }
  return BoxName(p) + ": " + Counted(Holds(files, dir)) + " posted in " + Shown(dir) +
         MessageReport(p, dir);
}

std::pair<std::string, std::string> ReadIndex(const Prepared& p, FileSystem& files,
                                              const std::string& index) {
  DosFiles dos(files);
  try {
    dos.Open(1, index, DosFiles::Mode::kInput);
    std::string message = dos.InputField(1);
    std::string dir = dos.InputField(1);
    dos.Close(1);
    return {std::move(message), std::move(dir)};
  } catch (const RunTimeError& error) {
    Refuse(BoxName(p) + ": its index file cannot be read (" + Shown(error.detail) + ")");
  }
}

// Adds to the box an index file names. Nothing when the box went (a visit
// cleared it) while the post waited for it.
std::optional<std::string> AddToBox(const Prepared& p, FileSystem& files,
                                    const std::string& index) {
  const auto [message_field, dir_field] = ReadIndex(p, files, index);
  // Held open from here, so that a visit that clears and removes it while
  // the copies are staged is seen once the lock is taken.
  const std::unique_ptr<DirectoryHandle> mail = MailDirectoryOf(files, dir_field, p.door_dir);
  const std::string dir = mail->RealPath();
  RefuseUnwritablePath(dir);
  if (dir.rfind(p.mail_root + (p.mail_root == "/" ? "" : "/"), 0) != 0 || dir == p.mail_root) {
    Refuse(BoxName(p) + " is " + Shown(dir) + ", which is not inside the mail root " +
           Shown(p.mail_root) + ": the door would never clear it (see --mail-root)");
  }
  const std::vector<Source> sent = SentSources(p);

  // Each copy is whole before it appears in the mail directory; the box is
  // locked only to move them in, and a failure there takes back what was
  // moved.
  Staging staging(fs::path(dir).parent_path().string(), p.box);
  for (const Source& source : sent) CopyFile(source, staging.PathOf(source.name));
  if (p.message && !p.send_message) CopyFile(*p.message, staging.PathOf(".MSG"));
  SyncFileSystem(staging.path());
  const std::unique_ptr<FileLock> lock = LockBox(p, *mail);
  if (mail->Removed() || FileMissing(files, index) ||
      ReadIndex(p, files, index).second != dir_field) {
    return std::nullopt;
  }
  const auto [message_now, dir_now] = ReadIndex(p, files, index);
  if (p.message && !FileMissing(files, message_now)) {
    Refuse(BoxName(p) + " has a message already (" + Shown(message_now) + ")");
  }
  std::vector<std::string> present;
  if (!ListDirectory(dir, present)) RefuseErrno(Shown(dir), errno);
  RefuseSameName(sent, present);

  std::vector<std::pair<std::string, std::string>> moved;  // to, from
  try {
    for (const Source& source : sent) {
      MoveInto(staging.PathOf(source.name), dir + "/" + source.name);
      moved.emplace_back(dir + "/" + source.name, staging.PathOf(source.name));
    }
    if (p.message && !p.send_message) {
      MoveInto(staging.PathOf(".MSG"), MessagePath(p, dir));
      moved.emplace_back(MessagePath(p, dir), staging.PathOf(".MSG"));
    }
    SyncDirectory(dir);
    if (p.message) {
      SyncDirectory(fs::path(dir).parent_path().string());
      files.ReplaceFile(index, Field(MessagePath(p, dir)) + "," + Field(dir) + "\r\n");
    }
  } catch (...) {
    for (const auto& [to, from] : moved) ::rename(to.c_str(), from.c_str());
    throw;
  }
  std::int64_t bytes = 0;
  for (const Source& file : p.files) bytes += file.bytes;
  return BoxName(p) + ": " + Counted({p.files.size(), bytes}) + " added to " + Shown(dir) +
         ", which holds " + Counted(Holds(files, dir)) + MessageReport(p, dir);
}

std::string Age(std::time_t since, std::time_t now) {
  const long seconds = std::max<long>(0, static_cast<long>(now - since));
  if (seconds < 3600) return std::to_string(seconds / 60) + "m";
  if (seconds < 86400) return std::to_string(seconds / 3600) + "h";
  return std::to_string(seconds / 86400) + "d";
}

std::string Padded(std::string text, std::size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string pad(width - text.size(), ' ');
  return right ? pad + text : text + pad;
}

}  // namespace

std::optional<std::string> ParsePostArguments(int argc, char** argv, PostRequest& request) {
  // Options may come anywhere before a lone "--", as getopt_long permutes
  // them; everything else is the box and the files, in order.
  std::vector<std::string> words;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_ended || arg.substr(0, 2) != "--") {
      words.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const auto equals = arg.find('=');
    const std::string name(arg.substr(0, equals));
    if (name == "--list" || name == "--help" || name == "--version" || name == "--send-message") {
      if (equals != std::string_view::npos) return "option '" + name + "' takes no value";
      (name == "--list"           ? request.list
       : name == "--help"         ? request.help
       : name == "--send-message" ? request.send_message
                                  : request.version) = true;
      continue;
    }
    std::string wait;
    std::string* target = name == "--door-dir"    ? &request.door_dir
                          : name == "--mail-root" ? &request.mail_root
                          : name == "--message"   ? &request.message
                          : name == "--wait"      ? &wait
                                                  : nullptr;
    if (target == nullptr) return "unknown option '" + name + "'";
    std::string value;
    if (equals != std::string_view::npos) {
      value = std::string(arg.substr(equals + 1));
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    if (value.empty()) return "option '" + name + "' needs a value";
    *target = value;
    if (target == &wait) {
      if (wait.size() > 4 || wait.find_first_not_of("0123456789") != std::string::npos) {
        return "option '--wait' takes a whole number of seconds, not '" + Shown(wait) + "'";
      }
      request.wait_seconds = std::stoi(wait);
    }
  }
  if (request.help || request.version) return std::nullopt;
  if (request.list) {
    if (!words.empty()) return "--list takes no mail box or file";
    return std::nullopt;
  }
  if (words.size() < 2) return "a mail-box number and at least one file are needed";
  request.box = words.front();
  request.files.assign(words.begin() + 1, words.end());
  return std::nullopt;
}

std::string PostUsageText() {
  return "Usage: vendle-mail-post [OPTIONS] BOX FILE...\n"
         "       vendle-mail-post [--door-dir DIR] --list\n"
         "Fills mail box BOX of The Vendle-Mail Door with copies of the files.\n"
         "\n"
         "  --door-dir DIR    the directory the door runs in, where BOX.NUM goes\n"
         "                    (default: the current directory)\n"
         "  --mail-root DIR   the door's mail root, where the mail directory MAILBOX\n"
         "                    is made (default: the door's directory)\n"
         "  --message FILE    a text the caller reads before the transfer, kept\n"
         "                    beside the mail directory as MAILBOX.MSG\n"
         "  --send-message    put the message into the mail directory too, so that\n"
         "                    the caller also receives it as a file\n"
         "  --wait SECONDS    how long to wait for a visit to the box to end\n"
         "                    (default: 60)\n"
         "  --list            show the mail boxes that wait\n"
         "  --help            show this help and exit\n"
         "  --version         show the version and exit\n";
}

std::string PostMailBox(const PostRequest& request) {
  const Prepared p = Prepare(request);
  // The door's own path rules, from the door's directory: the index file is
  // looked up there as the door looks it up (a 16.num the BBS made counts).
  if (::chdir(p.door_dir.c_str()) != 0) RefuseErrno(Shown(p.door_dir), errno);
  const PostLock lock(p.door_dir);
  const std::unique_ptr<FileSystem> files = MakePosixFileSystem();
  const std::string index = std::to_string(p.box) + ".NUM";
  try {
    // A box a visit cleared while the post waited for it is made anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!files->Exists(index)) return PostNewBox(p, *files, index);
      if (auto report = AddToBox(p, *files, index)) return *report;
    }
    Refuse(BoxName(p) + " kept changing while it was posted to: nothing was posted");
  } catch (const RunTimeError& error) {
    Refuse(Shown(error.detail));
  }
}

std::string ListMailBoxes(const PostRequest& request) {
  const std::string door_dir = ExistingDirectory(request.door_dir, "door directory");
  if (::chdir(door_dir.c_str()) != 0) RefuseErrno(Shown(door_dir), errno);
  const std::unique_ptr<FileSystem> files = MakePosixFileSystem();
  std::vector<std::string> names;
  if (!ListDirectory(door_dir, names)) RefuseErrno(Shown(door_dir), errno);
  std::map<long, std::string> boxes;
  for (const std::string& name : names) {
    const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : "";
    if (stem.empty() || stem.size() > 9 || !SameWithoutCase(name.substr(stem.size()), ".NUM") ||
        stem.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const long number = std::stol(stem);
    if (number >= 2) boxes.emplace(number, name);
  }
  if (boxes.empty()) return "no mail box waits in " + Shown(door_dir) + "\n";
  std::string out = "  BOX  FILES        BYTES   AGE  DIRECTORY\n";
  const std::time_t now = std::time(nullptr);
  for (const auto& [number, name] : boxes) {
    std::string files_text = "-", bytes_text = "-", dir_text;
    struct stat info {};
    const std::string age = ::stat(name.c_str(), &info) == 0 ? Age(info.st_mtime, now) : "-";
    try {
      DosFiles dos(*files);
      dos.Open(1, name, DosFiles::Mode::kInput);
      dos.InputField(1);
      dir_text = dos.InputField(1);
      dos.Close(1);
      const auto [count, bytes] = Holds(*files, dir_text);
      files_text = std::to_string(count);
      bytes_text = std::to_string(bytes);
      dir_text = Shown(dir_text);
    } catch (const RunTimeError& error) {
      dir_text = dir_text.empty() ? "(index unreadable: " + Shown(error.detail) + ")"
                                  : Shown(dir_text) + " (" + Shown(error.detail) + ")";
    }
    out += Padded(std::to_string(number), 5, true) + Padded(files_text, 7, true) +
           Padded(bytes_text, 13, true) + Padded(age, 6, true) + "  " + dir_text + "\n";
  }
  return out;
}

}  // namespace holtrane

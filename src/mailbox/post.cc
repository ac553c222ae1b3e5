#include "mailbox/post.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <holtrane/core/dos_files.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/text.h>

#include "mailbox/visit.h"

namespace holtrane {

namespace {

// A post stages its copies in a directory of this name (and the box number)
// beside their final place; one left by a killed post is removed by the
// next post there.
constexpr std::string_view kStagingPrefix = ".vendle-post-";

[[noreturn]] void Refuse(const std::string& reason) { throw PostRefused(reason); }

// What a failure of the file system on the host path `path` says after the
// path ("No such file or directory").
std::string Reason(const RunTimeError& error, const std::string& path) {
  const std::string named = path + ": ";
  return error.detail.rfind(named, 0) == 0 ? error.detail.substr(named.size()) : error.detail;
}

// The directory that holds the absolute path `path`.
std::string ParentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The path with `name` added, as the sysop would write it.
std::string Within(const std::string& dir, const std::string& name) {
  return dir + (dir == "/" ? "" : "/") + name;
}

// Deletes a file a failed post made, when it is there.
void DeleteQuietly(FileSystem& host, const std::string& path) {
  try {
    host.Delete(path);
  } catch (const RunTimeError&) {
  }
}

// The box number: decimal digits only. Mail box 1 is the door's usage log
// and there is none below it.
int BoxNumber(const std::string& text) {
  const std::optional<std::uint64_t> digits = text.size() <= 9 ? DecimalNumber(text) : std::nullopt;
  if (!digits) Refuse("'" + CleanText(text, kLogText) + "' is not a mail-box number");
  const int number = static_cast<int>(*digits);
  if (number < 1)
    Refuse("there is no mail box " + text +
           ": mail-box numbers start at 1, and 1 is the usage log");
  if (number == 1) Refuse("mail box 1 is the door's usage log, not a mail box");
  return number;
}

// The path with links, "." and ".." resolved; `what` it is names it in a
// refusal.
std::string Canonical(FileSystem& host, const std::string& path, const std::string& what) {
  // An empty path is no argument a path can be resolved from.
  if (path.empty()) Refuse(what + " : " + std::strerror(EINVAL));
  try {
    return host.RealPath(path);
  } catch (const RunTimeError& error) {
    Refuse(what + " " + CleanText(path, kLogText) + ": " + Reason(error, path));
  }
}

std::string ExistingDirectory(FileSystem& host, const std::string& path, const std::string& what) {
  const std::string found = Canonical(host, path, what);
  const std::optional<FileStatus> status = host.Status(found);
  if (!status || status->kind != FileStatus::Kind::kDirectory) {
    Refuse(what + " " + CleanText(path, kLogText) + " is not a directory");
  }
  return found;
}

// The door reads index fields with its input statement and paths with both
// separators: a path it would read otherwise cannot be named.
void RefuseUnwritablePath(const std::string& path) {
  const bool control = std::any_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (control || path.find_first_of("\\\"") != std::string::npos) {
    Refuse(CleanText(path, kLogText) +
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
    Refuse("the index names a directory the door refuses: " + CleanText(error.detail, kLogText));
  }
}

struct Source {
  std::string path;  // canonical
  std::string name;  // the name it gets in the mail directory
  std::int64_t bytes = 0;
};

Source ReadableFile(FileSystem& host, const std::string& path) {
  Source source;
  source.path = Canonical(host, path, "file");
  const std::optional<FileStatus> status = host.Status(source.path);
  if (!status) Refuse(CleanText(path, kLogText) + ": " + std::strerror(ENOENT));
  if (status->kind != FileStatus::Kind::kFile)
    Refuse(CleanText(path, kLogText) + " is not a regular file");
  if (!host.Readable(source.path)) Refuse(CleanText(path, kLogText) + ": " + std::strerror(EACCES));
  source.name = source.path.substr(source.path.rfind('/') + 1);
  RefuseUnwritablePath(source.name);
  source.bytes = status->length;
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
    if (at->second.second)
      Refuse("the mail directory already holds " + CleanText(at->second.first, kLogText));
    Refuse("two files would be called " + CleanText(source.name, kLogText));
  }
}

// A directory of copies beside their final place, removed with what it
// holds unless its contents were taken.
class Staging {
 public:
  Staging(FileSystem& host, const std::string& parent, int box) : host_(host) {
    const std::string prefix = std::string(kStagingPrefix) + std::to_string(box) + "-";
    RemoveLeftovers(parent, prefix);
    path_ = host_.MakeUniqueDirectory(parent, prefix);
  }
  ~Staging() {
    if (!path_.empty()) host_.RemoveTree(path_);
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
  void RemoveLeftovers(const std::string& parent, const std::string& prefix) {
    std::vector<std::string> names;
    try {
      names = host_.List(parent);
    } catch (const RunTimeError&) {
      return;
    }
    for (const std::string& name : names) {
      if (name.rfind(prefix, 0) != 0 || name.size() != prefix.size() + 6) continue;
      host_.RemoveTree(Within(parent, name));
    }
  }

  FileSystem& host_;
  std::string path_;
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

Prepared Prepare(const PostRequest& request, FileSystem& host) {
  Prepared p;
  p.box = BoxNumber(request.box);
  p.door_dir = ExistingDirectory(host, request.door_dir, "door directory");
  p.mail_root = request.mail_root.empty() ? p.door_dir
                                          : ExistingDirectory(host, request.mail_root, "mail root");
  // The door refuses to start with either as its mail root.
  for (const auto& [what, dir] :
       {std::pair{"door directory", p.door_dir}, std::pair{"mail root", p.mail_root}}) {
    if (IsSystemDirectory(dir)) {
      Refuse(std::string(what) + " " + CleanText(dir, kLogText) +
             " is the system's own directory: give mail a directory of its own");
    }
  }
  for (const std::string& file : request.files) p.files.push_back(ReadableFile(host, file));
  if (!request.message.empty()) p.message = ReadableFile(host, request.message);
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
  return ", the message " + CleanText(p.message->name, kLogText) +
         (p.send_message ? " sent among them"
                         : " kept beside it as " + CleanText(MessagePath(p, dir), kLogText));
}

// Moves `from` to `to` unless `to` exists; refuses then.
void MoveInto(FileSystem& host, const std::string& from, const std::string& to) {
  if (!host.RenameNoReplace(from, to)) Refuse(CleanText(to, kLogText) + " exists already");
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

std::string PostNewBox(const Prepared& p, PostFiles files, const std::string& index) {
  const std::vector<Source> sent = SentSources(p);
  RefuseSameName(sent, {});
  const std::string base = Within(p.mail_root, "MAIL");
  RefuseUnwritablePath(base);
  Staging staging(files.host, p.mail_root, p.box);
  for (const Source& source : sent) files.host.CopyFile(source.path, staging.PathOf(source.name));
  const std::string staged_message = staging.path() + ".MSG";
  if (p.message && !p.send_message) files.host.CopyFile(p.message->path, staged_message);
  files.host.SyncFileSystem(staging.path());
  // MAIL16, or MAIL16-2 and so on when a directory of that name, or a
  // message beside one, is there.
  std::string dir = base + std::to_string(p.box);
  for (int n = 2;
       files.host.Exists(dir + ".MSG") || !files.host.RenameNoReplace(staging.path(), dir); ++n) {
    dir = base + std::to_string(p.box) + "-" + std::to_string(n);
  }
  staging.Taken();
  try {
    if (p.message && !p.send_message) MoveInto(files.host, staged_message, MessagePath(p, dir));
    files.host.SyncDirectory(p.mail_root);
    const std::string message = p.message ? MessagePath(p, dir) : "";
    files.door.ReplaceFile(index, Field(message) + "," + Field(dir) + "\r\n");
  } catch (...) {
    files.host.RemoveTree(dir);
    if (p.message && !p.send_message) DeleteQuietly(files.host, MessagePath(p, dir));
    DeleteQuietly(files.host, staged_message);
    throw;
  }
  return BoxName(p) + ": " + Counted(Holds(files.door, dir)) + " posted in " +
         CleanText(dir, kLogText) + MessageReport(p, dir);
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
    Refuse(BoxName(p) + ": its index file cannot be read (" + CleanText(error.detail, kLogText) +
           ")");
  }
}

// Adds to the box an index file names. Nothing when the box went (a visit
// cleared it) while the post waited for it.
std::optional<std::string> AddToBox(const Prepared& p, PostFiles files, const std::string& index) {
  const auto [message_field, dir_field] = ReadIndex(p, files.door, index);
  // Held open from here, so that a visit that clears and removes it while
  // the copies are staged is seen once the lock is taken.
  const std::unique_ptr<DirectoryHandle> mail = MailDirectoryOf(files.door, dir_field, p.door_dir);
  const std::string dir = mail->RealPath();
  RefuseUnwritablePath(dir);
  if (dir.rfind(Within(p.mail_root, ""), 0) != 0 || dir == p.mail_root) {
    Refuse(BoxName(p) + " is " + CleanText(dir, kLogText) + ", which is not inside the mail root " +
           CleanText(p.mail_root, kLogText) + ": the door would never clear it (see --mail-root)");
  }
  const std::vector<Source> sent = SentSources(p);

  // Each copy is whole before it appears in the mail directory; the box is
  // locked only to move them in, and a failure there takes back what was
  // moved.
  Staging staging(files.host, ParentOf(dir), p.box);
  for (const Source& source : sent) files.host.CopyFile(source.path, staging.PathOf(source.name));
  if (p.message && !p.send_message) files.host.CopyFile(p.message->path, staging.PathOf(".MSG"));
  files.host.SyncFileSystem(staging.path());
  const std::unique_ptr<FileLock> lock = LockBox(p, *mail);
  if (mail->Removed() || FileMissing(files.door, index) ||
      ReadIndex(p, files.door, index).second != dir_field) {
    return std::nullopt;
  }
  const auto [message_now, dir_now] = ReadIndex(p, files.door, index);
  if (p.message && !FileMissing(files.door, message_now)) {
    Refuse(BoxName(p) + " has a message already (" + CleanText(message_now, kLogText) + ")");
  }
  RefuseSameName(sent, files.host.List(dir));

  std::vector<std::pair<std::string, std::string>> moved;  // to, from
  try {
    for (const Source& source : sent) {
      MoveInto(files.host, staging.PathOf(source.name), dir + "/" + source.name);
      moved.emplace_back(dir + "/" + source.name, staging.PathOf(source.name));
    }
    if (p.message && !p.send_message) {
      MoveInto(files.host, staging.PathOf(".MSG"), MessagePath(p, dir));
      moved.emplace_back(MessagePath(p, dir), staging.PathOf(".MSG"));
    }
    files.host.SyncDirectory(dir);
    if (p.message) {
      files.host.SyncDirectory(ParentOf(dir));
      files.door.ReplaceFile(index, Field(MessagePath(p, dir)) + "," + Field(dir) + "\r\n");
    }
  } catch (...) {
    // Each moved file goes back to its place in the staging directory,
    // which nothing else took meanwhile.
    for (const auto& [to, from] : moved) {
      try {
        files.host.RenameNoReplace(to, from);
      } catch (const RunTimeError&) {
      }
    }
    throw;
  }
  std::int64_t bytes = 0;
  for (const Source& file : p.files) bytes += file.bytes;
  return BoxName(p) + ": " + Counted({p.files.size(), bytes}) + " added to " +
         CleanText(dir, kLogText) + ", which holds " + Counted(Holds(files.door, dir)) +
         MessageReport(p, dir);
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

std::string PostMailBox(const PostRequest& request, PostFiles files) {
  const Prepared p = Prepare(request, files.host);
  try {
    // The door's own path rules, from the door's directory: the index file
    // is looked up there as the door looks it up (a 16.num the BBS made
    // counts).
    files.host.ChangeDirectory(p.door_dir);
    // Serialises the posts in one door directory.
    const std::unique_ptr<FileLock> lock = files.host.OpenDirectory(p.door_dir)->Lock();
    const std::string index = std::to_string(p.box) + ".NUM";
    // A box a visit cleared while the post waited for it is made anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!files.door.Exists(index)) return PostNewBox(p, files, index);
      if (auto report = AddToBox(p, files, index)) return *report;
    }
    Refuse(BoxName(p) + " kept changing while it was posted to: nothing was posted");
  } catch (const RunTimeError& error) {
    Refuse(CleanText(error.detail, kLogText));
  }
}

std::string ListMailBoxes(const PostRequest& request, PostFiles files) {
  const std::string door_dir = ExistingDirectory(files.host, request.door_dir, "door directory");
  std::vector<std::string> names;
  try {
    files.host.ChangeDirectory(door_dir);
    names = files.host.List(door_dir);
  } catch (const RunTimeError& error) {
    Refuse(CleanText(error.detail, kLogText));
  }
  std::map<long, std::string> boxes;
  for (const std::string& name : names) {
    const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : "";
    const std::optional<std::uint64_t> number =
        stem.size() <= 9 ? DecimalNumber(stem) : std::nullopt;
    if (!number || !SameWithoutCase(name.substr(stem.size()), ".NUM")) continue;
    if (*number >= 2) boxes.emplace(static_cast<long>(*number), name);
  }
  if (boxes.empty()) return "no mail box waits in " + CleanText(door_dir, kLogText) + "\n";
  std::string out = "  BOX  FILES        BYTES   AGE  DIRECTORY\n";
  const std::time_t now = std::time(nullptr);
  for (const auto& [number, name] : boxes) {
    std::string files_text = "-", bytes_text = "-", dir_text;
    const std::optional<FileStatus> status = files.host.Status(name);
    const std::string age = status ? Age(static_cast<std::time_t>(status->modified), now) : "-";
    try {
      DosFiles dos(files.door);
      dos.Open(1, name, DosFiles::Mode::kInput);
      dos.InputField(1);
      dir_text = dos.InputField(1);
      dos.Close(1);
      const auto [count, bytes] = Holds(files.door, dir_text);
      files_text = std::to_string(count);
      bytes_text = std::to_string(bytes);
      dir_text = CleanText(dir_text, kLogText);
    } catch (const RunTimeError& error) {
      dir_text = dir_text.empty() ? "(index unreadable: " + CleanText(error.detail, kLogText) + ")"
                                  : CleanText(dir_text, kLogText) + " (" +
                                        CleanText(error.detail, kLogText) + ")";
    }
    out += Padded(std::to_string(number), 5, true) + Padded(files_text, 7, true) +
           Padded(bytes_text, 13, true) + Padded(age, 6, true) + "  " + dir_text + "\n";
  }
  return out;
}

}  // namespace holtrane

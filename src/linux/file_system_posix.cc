#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/file_system_posix.h>
#include <holtrane/portable/run_time_error.h>

namespace holtrane {
namespace {

// The door's number for the errno of a failed file operation: 53, 76, 70,
// 61, 75, 64, 67 or 7 as the errno says, 57 for any other.
int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
      return kPathFileAccessError;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kDeviceIoError;
  }
}

[[noreturn]] void Fail(int number, const std::string& path, int err) {
  throw RunTimeError{number, path + ": " + std::strerror(err)};
}

[[noreturn]] void FailErrno(const std::string& path, int err) {
  Fail(ErrorNumberFromErrno(err), path, err);
}

// A path that is there but no regular file is refused with 75, saying what
// it is instead.
[[noreturn]] void FailNotRegular(const std::string& path, mode_t mode) {
  const char* what = S_ISDIR(mode)    ? "a directory"
                     : S_ISFIFO(mode) ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "of an unknown kind";
  throw RunTimeError{kPathFileAccessError, path + ": " + what + ", not a regular file"};
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view DropDrive(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? path.substr(2) : path;
}

// A resolved path: "" stands for the current directory while it is built,
// and relative results carry no "./" prefix.
std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir == ".") return std::string(name);
  if (dir == "/") return '/' + std::string(name);
  return dir + "/" + std::string(name);
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens a regular file for reading and fills `info` from the descriptor.
// O_NONBLOCK keeps a FIFO from hanging the open; anything but a regular file
// is refused with 75.
Descriptor OpenForReading(const std::string& host, struct stat& info) {
  Descriptor fd(OpenRetrying(host, O_RDONLY | O_NONBLOCK));
  if (fd.get() < 0) FailErrno(host, errno);
  if (::fstat(fd.get(), &info) != 0) FailErrno(host, errno);
  if (!S_ISREG(info.st_mode)) FailNotRegular(host, info.st_mode);
  return fd;
}

// Reads up to `count` bytes at `offset` of the file open as `fd`, named
// `host` in failures. Room is made for what the file holds past `offset`
// now, not for all of `count`: a short file costs its own length. What a
// file that grew since holds beyond that is read on a small piece at a time.
std::string ReadOpenAt(int fd, const std::string& host, std::int64_t offset, std::size_t count) {
  if (offset < 0) Fail(kBadRecordNumber, host, EINVAL);
  struct stat info;
  const std::int64_t size = ::fstat(fd, &info) == 0 ? info.st_size : 0;
  std::string data(static_cast<std::size_t>(std::clamp<std::int64_t>(
                       size - offset, 0, static_cast<std::int64_t>(count))),
                   '\0');
  char more[512];
  std::size_t done = 0;
  while (done < count) {
    const bool in_room = done < data.size();
    char* const into = in_room ? data.data() + done : more;
    const std::size_t wanted = in_room ? data.size() - done : std::min(sizeof more, count - done);
    const ssize_t n =
        ::pread(fd, into, wanted, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(host, errno);
    }
    if (n == 0) break;
    if (!in_room) data.append(more, static_cast<std::size_t>(n));
    done += static_cast<std::size_t>(n);
  }
  data.resize(done);
  return data;
}

class PosixInputFile : public InputFile {
 public:
  explicit PosixInputFile(std::string host)
      : host_(std::move(host)), fd_(OpenForReading(host_, info_)) {}

  std::int64_t Length() const override { return static_cast<std::int64_t>(info_.st_size); }

  std::string ReadAt(std::int64_t offset, std::size_t count) const override {
    return ReadOpenAt(fd_.get(), host_, offset, count);
  }

 private:
  std::string host_;
  struct stat info_ = {};  // at open
  Descriptor fd_;
};

FileId IdentityOf(const struct stat& info) {
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The mount of what `path` names from the directory `dir` (AT_EMPTY_PATH
// with "": `dir` itself), symbolic links followed; nothing when it cannot
// be looked at.
std::optional<MountId> MountAt(int dir, const char* path, int flags) {
  struct statx info {};
  if (::statx(dir, path, flags | AT_STATX_SYNC_AS_STAT, STATX_MNT_ID, &info) != 0) {
    return std::nullopt;
  }
  return MountId{makedev(info.stx_dev_major, info.stx_dev_minor),
                 (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : 0};
}

// A flock held on an open descriptor; closing it releases the lock.
class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}

 private:
  Descriptor fd_;
};

// Takes the exclusive flock on `fd`, which the returned lock then owns;
// `operation` adds LOCK_NB or not. Nothing when LOCK_NB found it held.
std::unique_ptr<FileLock> Flock(int fd, int operation, const std::string& host) {
  auto lock = std::make_unique<PosixFileLock>(fd);
  int result;
  do {
    result = ::flock(fd, LOCK_EX | operation);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return lock;
  if ((operation & LOCK_NB) != 0 && errno == EWOULDBLOCK) return nullptr;
  FailErrno(host, errno);
}

// Makes the entries of the host directory `dir` durable. A file system
// that cannot sync a directory (EINVAL) has nothing more to offer.
void SyncHostDirectory(const std::string& dir) {
  Descriptor fd(OpenRetrying(dir, O_RDONLY | O_DIRECTORY));
  if (fd.get() < 0) FailErrno(dir, errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) FailErrno(dir, errno);
}

// The names in the directory open as `fd` other than "." and "..", in
// byte order; false with errno set when it cannot be read.
bool ListOpenDirectory(int fd, std::vector<std::string>& names) {
  Descriptor copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (copy.get() < 0) return false;
  DIR* stream = ::fdopendir(copy.get());
  if (stream == nullptr) {
    const int err = errno;
    copy.Close();
    errno = err;
    return false;
  }
  copy.release();  // closedir closes it
  // The copy shares its position with `fd`: start from the beginning.
  ::rewinddir(stream);
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  return true;
}

class PosixDirectoryHandle : public DirectoryHandle {
 public:
  PosixDirectoryHandle(Descriptor fd, std::string real_path)
      : fd_(std::move(fd)), real_path_(std::move(real_path)) {}

  const std::string& RealPath() const override { return real_path_; }

  MountId Mount() const override {
    const std::optional<MountId> mount = MountAt(fd_.get(), "", AT_EMPTY_PATH);
    if (!mount) FailErrno(real_path_, errno);
    return *mount;
  }

  std::vector<Entry> Entries() const override {
    std::vector<std::string> names;
    if (!ListOpenDirectory(fd_.get(), names)) FailErrno(real_path_, errno);
    std::vector<Entry> entries;
    for (auto& name : names) {
      struct stat info;
      Entry::Kind kind = Entry::Kind::kOther;
      if (::fstatat(fd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        kind = S_ISREG(info.st_mode)   ? Entry::Kind::kFile
               : S_ISDIR(info.st_mode) ? Entry::Kind::kDirectory
               : S_ISLNK(info.st_mode) ? Entry::Kind::kLink
                                       : Entry::Kind::kOther;
      }
      entries.push_back({std::move(name), kind});
    }
    return entries;
  }

  std::vector<std::string> Match(std::string_view name_pattern) const override {
    std::vector<std::string> names;
    if (!ListOpenDirectory(fd_.get(), names)) FailErrno(real_path_, errno);
    std::vector<std::string> found;
    for (auto& name : names) {
      if (!MatchesDosPattern(name_pattern, name)) continue;
      struct stat info;
      if (::fstatat(fd_.get(), name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode)) {
        found.push_back(std::move(name));
      }
    }
    return found;
  }

  void Delete(std::string_view name) override {
    const std::string entry(name);
    if (entry.empty() || entry.find('/') != std::string::npos || entry == "." || entry == "..") {
      Fail(kBadFileName, real_path_ + "/" + entry, EINVAL);
    }
    if (::unlinkat(fd_.get(), entry.c_str(), 0) != 0) {
      FailErrno(real_path_ + "/" + entry, errno);
    }
  }

  std::optional<FileId> FileIdentity(std::string_view name) const override {
    const std::string entry(name);
    struct stat info;
    if (entry.empty() || entry.find('/') != std::string::npos ||
        ::fstatat(fd_.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    return IdentityOf(info);
  }

  // A lock of its own open of the directory: locks of two opens exclude each
  // other in one process too, and closing it lets the lock go.
  std::unique_ptr<FileLock> TryLock() override { return LockOwnOpen(LOCK_NB); }

  std::unique_ptr<FileLock> Lock() override { return LockOwnOpen(0); }

  bool Removed() const override {
    struct stat info;
    return ::fstat(fd_.get(), &info) == 0 && info.st_nlink == 0;
  }

 private:
  std::unique_ptr<FileLock> LockOwnOpen(int operation) {
    const int fd = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) FailErrno(real_path_, errno);
    return Flock(fd, operation, real_path_);
  }

  Descriptor fd_;
  std::string real_path_;
};

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(PathRules rules) : rules_(rules) {}

  std::string Resolve(std::string_view path) const override {
    if (path.empty()) throw RunTimeError{kBadFileName, "empty file name"};
    if (rules_ == PathRules::kHost) return std::string(path);
    const std::string_view rest = DropDrive(path);
    std::string resolved = !rest.empty() && IsSeparator(rest.front()) ? "/" : "";
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
      if (i == rest.size() || IsSeparator(rest[i])) {
        if (i > start) components.push_back(rest.substr(start, i - start));
        start = i + 1;
      }
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
      if (components[i] == ".") continue;
      const bool last = i + 1 == components.size();
      std::string next = Join(resolved, MatchComponent(resolved, components[i]));
      if (!last && !IsDirectoryHost(next)) {
        Fail(kPathNotFound, next, ENOENT);
      }
      resolved = std::move(next);
    }
    return resolved.empty() ? "." : resolved;
  }

  bool Exists(std::string_view path) const override {
    if (path.empty()) return false;
    try {
      struct stat info;
      return ::stat(Resolve(path).c_str(), &info) == 0;
    } catch (const RunTimeError&) {
      return false;
    }
  }

  bool IsDirectory(std::string_view path) const override {
    if (path.empty()) return false;
    try {
      return IsDirectoryHost(Resolve(path));
    } catch (const RunTimeError&) {
      return false;
    }
  }

  std::string RealPath(std::string_view path) const override {
    const std::string host = Resolve(path);
    char real[PATH_MAX];
    if (::realpath(host.c_str(), real) == nullptr) {
      // A DOS path through a file names a file that is not there.
      FailErrno(host, errno == ENOTDIR && rules_ == PathRules::kDoor ? ENOENT : errno);
    }
    return real;
  }

  std::optional<FileId> Identity(std::string_view path) const override {
    if (path.empty()) return std::nullopt;
    try {
      struct stat info;
      if (::stat(Resolve(path).c_str(), &info) != 0) return std::nullopt;
      return IdentityOf(info);
    } catch (const RunTimeError&) {
      return std::nullopt;
    }
  }

  std::optional<MountId> MountOf(std::string_view path) const override {
    if (path.empty()) return std::nullopt;
    try {
      return MountAt(AT_FDCWD, Resolve(path).c_str(), 0);
    } catch (const RunTimeError&) {
      return std::nullopt;
    }
  }

  std::unique_ptr<DirectoryHandle> OpenDirectory(std::string_view path) override {
    const std::string host = Resolve(path);
    Descriptor fd(OpenRetrying(host, O_RDONLY | O_DIRECTORY));
    if (fd.get() < 0) {
      const int err = errno;
      if (err == ENOENT || err == ENOTDIR) Fail(kPathNotFound, host, err);
      FailErrno(host, err);
    }
    // The path the open directory has now, whatever the name went through.
    char real[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd.get());
    const ssize_t length = ::readlink(link.c_str(), real, sizeof real - 1);
    std::string real_path;
    if (length > 0 && real[0] == '/') {
      real_path.assign(real, static_cast<std::size_t>(length));
    } else if (::realpath(host.c_str(), real) != nullptr) {
      real_path = real;
    } else {
      FailErrno(host, errno);
    }
    return std::make_unique<PosixDirectoryHandle>(std::move(fd), std::move(real_path));
  }

  std::string ReadAll(std::string_view path) const override {
    const std::string host = Resolve(path);
    struct stat info;
    const Descriptor fd(OpenForReading(host, info));
    std::string data;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        FailErrno(host, errno);
      }
      if (n == 0) return data;
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }

  std::int64_t Length(std::string_view path) const override {
    const std::string host = Resolve(path);
    struct stat info;
    if (::stat(host.c_str(), &info) != 0) FailErrno(host, errno);
    if (!S_ISREG(info.st_mode)) FailNotRegular(host, info.st_mode);
    return static_cast<std::int64_t>(info.st_size);
  }

  void ReplaceFile(std::string_view path, std::string_view contents) override {
    const std::string host = FollowLink(Resolve(path));
    const auto slash = host.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
    const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);

    struct stat old;
    const bool had_old = ::stat(host.c_str(), &old) == 0;
    if (had_old && S_ISDIR(old.st_mode)) Fail(kPathFileAccessError, host, EISDIR);
    // A file the door may not write stays as it is, as it would on DOS,
    // although the rename could replace it.
    if (had_old && ::access(host.c_str(), W_OK) != 0) FailErrno(host, errno);

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
      temporary = Join(dir, "." + name + "." + std::to_string(::getpid()) + "." +
                                std::to_string(++temporaries_) + ".tmp");
      fd = OpenRetrying(temporary, O_WRONLY | O_CREAT | O_EXCL, had_old ? 0600 : 0644);
      if (fd < 0 && (errno != EEXIST || attempt == 100)) FailErrno(temporary, errno);
    }
    Descriptor file(fd);
    // The umask must not narrow the mode the BBS gave its file.
    int err = had_old && ::fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
    if (err == 0) err = WriteAll(fd, contents);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (const int close_err = file.Close(); err == 0) err = close_err;
    if (err == 0 && ::rename(temporary.c_str(), host.c_str()) != 0) err = errno;
    if (err != 0) {
      ::unlink(temporary.c_str());
      FailErrno(host, err);
    }
    SyncHostDirectory(dir);
  }

  void AppendFile(std::string_view path, std::string_view contents) override {
    const std::string host = Resolve(path);
    Descriptor fd(OpenRetrying(host, O_WRONLY | O_APPEND | O_CREAT, 0644));
    if (fd.get() < 0) FailErrno(host, errno);
    // One write carries the whole text, so that the lines of several
    // processes never interleave. What a short write (a full disk) put down
    // is cut off again when nothing was appended after it, so that the file
    // keeps whole lines and the next one does not glue onto a torn one.
    ssize_t written;
    do {
      written = ::write(fd.get(), contents.data(), contents.size());
    } while (written < 0 && errno == EINTR);
    int err = written < 0 ? errno : 0;
    if (written >= 0 && static_cast<std::size_t>(written) < contents.size()) {
      err = ENOSPC;
      const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
      struct stat info;
      if (end >= written && ::fstat(fd.get(), &info) == 0 && info.st_size == end) {
        const int ignored = ::ftruncate(fd.get(), end - written);
        (void)ignored;
      }
    }
    if (const int close_err = fd.Close(); err == 0) err = close_err;
    if (err != 0) FailErrno(host, err);
  }

  std::string ReadAt(std::string_view path, std::int64_t offset, std::size_t count) const override {
    const std::string host = Resolve(path);
    struct stat info;
    const Descriptor fd(OpenForReading(host, info));
    return ReadOpenAt(fd.get(), host, offset, count);
  }

  std::unique_ptr<InputFile> OpenInput(std::string_view path) override {
    return std::make_unique<PosixInputFile>(Resolve(path));
  }

  void WriteAt(std::string_view path, std::int64_t offset, std::string_view bytes) override {
    const std::string host = Resolve(path);
    if (offset < 0) Fail(kBadRecordNumber, host, EINVAL);
    Descriptor fd(OpenRetrying(host, O_WRONLY | O_CREAT, 0644));
    if (fd.get() < 0) FailErrno(host, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        FailErrno(host, errno);
      }
      done += static_cast<std::size_t>(n);
    }
    if (const int err = fd.Close(); err != 0) FailErrno(host, err);
  }

  void Delete(std::string_view path) override {
    const std::string host = Resolve(path);
    if (::unlink(host.c_str()) != 0) FailErrno(host, errno);
  }

  void RemoveDirectory(std::string_view path) override {
    const std::string host = Resolve(path);
    if (::rmdir(host.c_str()) == 0) return;
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
        Fail(kPathNotFound, host, errno);
      case EINVAL:  // the current directory
        Fail(kPathFileAccessError, host, errno);
      default:
        FailErrno(host, errno);
    }
  }

  std::vector<std::string> Match(std::string_view pattern) const override {
    const std::string_view rest = DropDrive(pattern);
    const auto cut = rest.find_last_of("/\\");
    const std::string_view name_pattern =
        cut == std::string_view::npos ? rest : rest.substr(cut + 1);
    std::string dir = ".";
    if (cut == 0) {
      dir = "/";
    } else if (cut != std::string_view::npos) {
      dir = Resolve(rest.substr(0, cut));
    }
    std::vector<std::string> names;
    if (!ListDirectory(dir, names)) {
      if (errno == ENOENT || errno == ENOTDIR) Fail(kPathNotFound, dir, errno);
      FailErrno(dir, errno);
    }
    std::vector<std::string> found;
    for (const auto& name : names) {
      if (!MatchesDosPattern(name_pattern, name)) continue;
      const std::string host = Join(dir, name);
      struct stat info;
      if (::stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found.push_back(host);
    }
    return found;
  }

  std::unique_ptr<FileLock> LockFile(std::string_view path) override {
    const std::string host = Resolve(path);
    const int fd = OpenRetrying(host, O_RDONLY | O_CREAT, 0644);
    if (fd < 0) FailErrno(host, errno);
    return Flock(fd, 0, host);
  }

  std::optional<FileStatus> Status(std::string_view path) const override {
    struct stat info;
    try {
      if (path.empty() || ::stat(Resolve(path).c_str(), &info) != 0) return std::nullopt;
    } catch (const RunTimeError&) {
      return std::nullopt;
    }
    FileStatus status;
    status.kind = S_ISREG(info.st_mode)   ? FileStatus::Kind::kFile
                  : S_ISDIR(info.st_mode) ? FileStatus::Kind::kDirectory
                                          : FileStatus::Kind::kOther;
    status.length = static_cast<std::int64_t>(info.st_size);
    status.modified = static_cast<std::int64_t>(info.st_mtime);
    return status;
  }

  bool Readable(std::string_view path) const override {
    try {
      return !path.empty() && ::access(Resolve(path).c_str(), R_OK) == 0;
    } catch (const RunTimeError&) {
      return false;
    }
  }

  std::vector<std::string> List(std::string_view dir) const override {
    const std::string host = Resolve(dir);
    std::vector<std::string> names;
    if (!ListDirectory(host, names)) {
      if (errno == ENOENT || errno == ENOTDIR) Fail(kPathNotFound, host, errno);
      FailErrno(host, errno);
    }
    return names;
  }

  void ChangeDirectory(std::string_view dir) override {
    const std::string host = Resolve(dir);
    if (::chdir(host.c_str()) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) Fail(kPathNotFound, host, errno);
      FailErrno(host, errno);
    }
  }

  void CopyFile(std::string_view from, std::string_view to) override {
    const std::string source = Resolve(from);
    const std::string target = Resolve(to);
    struct stat info;
    const Descriptor in(OpenForReading(source, info));
    Descriptor out(OpenRetrying(target, O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (out.get() < 0) FailErrno(target, errno);
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailErrno(source, errno);
      if (n == 0) break;
      const std::string_view read(buffer, static_cast<std::size_t>(n));
      if (const int err = WriteAll(out.get(), read); err != 0) FailErrno(target, err);
    }
    if (const int err = out.Close(); err != 0) FailErrno(target, err);
  }

  bool RenameNoReplace(std::string_view from, std::string_view to) override {
    const std::string source = Resolve(from);
    const std::string target = Resolve(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EEXIST) return false;
    FailErrno(target, errno);
  }

  std::string MakeUniqueDirectory(std::string_view parent, std::string_view prefix) override {
    const std::string host = Resolve(parent);
    std::string pattern = host + (host == "/" ? "" : "/") + std::string(prefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) FailErrno(host, errno);
    // mkdtemp makes it private; it gets the mode a mkdir would give.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(pattern.c_str(), 0777 & ~mask) != 0) {
      const int err = errno;
      ::rmdir(pattern.c_str());
      FailErrno(pattern, err);
    }
    return pattern;
  }

  void RemoveTree(std::string_view path) override {
    try {
      const std::string host = Resolve(path);
      struct stat info;
      if (::lstat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
      std::error_code ignored;
      std::filesystem::remove_all(host, ignored);
    } catch (const RunTimeError&) {
    }
  }

  void SyncDirectory(std::string_view dir) override { SyncHostDirectory(Resolve(dir)); }

  void SyncFileSystem(std::string_view path) override {
    const std::string host = Resolve(path);
    const Descriptor fd(OpenRetrying(host, O_RDONLY | O_DIRECTORY));
    if (fd.get() < 0 || ::syncfs(fd.get()) != 0) FailErrno(host, errno);
  }

 private:
  // The entry of `dir` that `name` names: the exact name when it exists,
  // else the entry equal to it without regard to case (the first in byte
  // order when several are), else `name` as written. ".." is the host's own.
  static std::string MatchComponent(const std::string& dir, std::string_view name) {
    if (name == "..") return std::string(name);
    struct stat info;
    if (::lstat(Join(dir, name).c_str(), &info) == 0) return std::string(name);
    if (errno != ENOENT) FailErrno(Join(dir, name), errno);
    std::vector<std::string> names;
    if (ListDirectory(dir.empty() ? "." : dir, names)) {
      for (const auto& entry : names) {
        if (SameWithoutCase(entry, name)) return entry;
      }
    }
    return std::string(name);
  }

  static bool IsDirectoryHost(const std::string& host) {
    struct stat info;
    return ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  // A drop file the BBS keeps behind a symbolic link is replaced where the
  // link points, so the BBS reads the new text through its link; renaming
  // over the link itself would leave the BBS's file as it was.
  static std::string FollowLink(const std::string& host) {
    struct stat link;
    if (::lstat(host.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return host;
    char target[PATH_MAX];
    return ::realpath(host.c_str(), target) != nullptr ? std::string(target) : host;
  }

  PathRules rules_;
  // Numbers the temporary files of ReplaceFile within this process.
  unsigned temporaries_ = 0;
};

}  // namespace

std::unique_ptr<FileSystem> MakePosixFileSystem(PathRules rules) {
  return std::make_unique<PosixFileSystem>(rules);
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  Descriptor fd(OpenRetrying(dir, O_RDONLY | O_DIRECTORY));
  if (fd.get() < 0) return false;
  const bool listed = ListOpenDirectory(fd.get(), names);
  const int err = errno;
  fd.Close();
  errno = err;
  return listed;
}

}  // namespace holtrane

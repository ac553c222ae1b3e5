// FileSystem, the host's files as the door's paths name them, with the
// directories and input files it holds open and the locks it takes; the
// DOS name matching.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/portable/cxx20.h>

namespace holtrane {

// An exclusive advisory lock taken with FileSystem::LockFile; destroying it
// releases the lock.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A file's identity: its device and inode numbers (st_dev, st_ino), the
// same through every name the file has, hard links included.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// The mount a file or directory was reached through: its file system's
// device (st_dev) and the mount's ID (statx's stx_mnt_id, 0 where the kernel
// gives none), which tells a bind mount of the same file system apart too.
struct MountId {
  std::uint64_t device = 0;
  std::uint64_t mount = 0;
  friend auto operator<=>(const MountId&, const MountId&) = default;
};

// What a path names, symbolic links followed.
struct FileStatus {
  enum class Kind { kFile, kDirectory, kOther };
  Kind kind = Kind::kOther;
  std::int64_t length = 0;
  // The last change of its contents, seconds since 1970.
  std::int64_t modified = 0;
};

class DirectoryHandle;
class InputFile;

// The host's files, reached by the paths the door uses. A path may be
// DOS-style or Unix-style: '\' and '/' both separate components, a leading
// drive ("C:") is dropped, and each component matches an existing entry
// exactly or else the one entry whose name matches without regard to case.
// A file that does not exist yet keeps its name as written.
//
// Every failure throws RunTimeError with the door's number: file not found
// 53, path not found 76, permission denied 70, path/file access error 75
// (a directory where a file is wanted, a directory that is not empty), disk
// full 61, bad file name 64 (an empty name), device I/O error 57.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The host path the door's path names (see above); a missing directory on
  // the way throws 76.
  virtual std::string Resolve(std::string_view path) const = 0;
  // True when the path names an existing file or directory (the DOS
  // get-attributes call succeeds). Never throws.
  virtual bool Exists(std::string_view path) const = 0;
  // True when the path names an existing directory. Never throws.
  virtual bool IsDirectory(std::string_view path) const = 0;
  // The real host path of an existing file or directory: the path resolved
  // as above, then ".", ".." and symbolic links resolved as the file system
  // resolves them. Nothing there: 53, or 76 for a missing directory on the
  // way.
  virtual std::string RealPath(std::string_view path) const = 0;
  // The identity of the file or directory the path names, symbolic links
  // followed; nothing when it names nothing. Never throws.
  virtual std::optional<FileId> Identity(std::string_view path) const = 0;
  // The mount the path's file or directory lies on, symbolic links
  // followed; nothing when it names nothing. Never throws.
  virtual std::optional<MountId> MountOf(std::string_view path) const = 0;
  // Opens an existing directory and holds it open; anything else is 76.
  virtual std::unique_ptr<DirectoryHandle> OpenDirectory(std::string_view path) = 0;

  // The whole contents of a regular file (anything else 75), however long:
  // for files of a known small size; DosFiles reads others a piece at a time.
  virtual std::string ReadAll(std::string_view path) const = 0;
  // Length of a regular file in bytes (anything else 75).
  virtual std::int64_t Length(std::string_view path) const = 0;
  // Replaces a text file atomically: a new file in the same directory,
  // flushed to disk, renamed over the old one. A failure leaves the old
  // file as it was.
  virtual void ReplaceFile(std::string_view path, std::string_view contents) = 0;
  // Appends with one write on a descriptor opened with O_APPEND, creating
  // the file when it is missing, so that lines of several processes never
  // interleave. Whole or absent: what a write that could not put everything
  // down (a full disk) left is cut off again when nothing was appended after
  // it, and the append fails with 61.
  virtual void AppendFile(std::string_view path, std::string_view contents) = 0;
  // Reads up to `count` bytes at `offset` (fewer at the end of the file).
  virtual std::string ReadAt(std::string_view path, std::int64_t offset,
                             std::size_t count) const = 0;
  // Opens an existing regular file for reading and holds it open until the
  // InputFile is destroyed; anything but a regular file is 75. Programs the
  // door runs do not inherit it.
  virtual std::unique_ptr<InputFile> OpenInput(std::string_view path) = 0;
  // Writes bytes in place at `offset`, creating the file when it is missing.
  virtual void WriteAt(std::string_view path, std::int64_t offset, std::string_view bytes) = 0;

  // Deletes one file.
  virtual void Delete(std::string_view path) = 0;
  // Removes an empty directory.
  virtual void RemoveDirectory(std::string_view path) = 0;
  // The files a DOS pattern names, sorted by name: the directory part is a
  // path as above, the last component may hold '*' and '?' in its name and
  // extension ("*.*" names every file, with or without an extension).
  // Subdirectories are never named. A missing directory throws 76.
  virtual std::vector<std::string> Match(std::string_view pattern) const = 0;

  // Takes an exclusive advisory lock on the file `path` names, waiting while
  // another process holds it; the file is created empty when it is missing.
  // It guards a read-change-rewrite of other files and must itself never be
  // replaced or deleted: a process waiting on the old file would go on
  // beside one that locked the new.
  virtual std::unique_ptr<FileLock> LockFile(std::string_view path) = 0;

  // What the path names; nothing when it names nothing. Never throws.
  virtual std::optional<FileStatus> Status(std::string_view path) const = 0;
  // True when this process may read the file or directory the path names.
  // Never throws.
  virtual bool Readable(std::string_view path) const = 0;
  // The names of every entry of a directory but "." and "..", files and
  // directories alike, in byte order.
  virtual std::vector<std::string> List(std::string_view dir) const = 0;
  // Makes the directory the process takes relative paths from.
  virtual void ChangeDirectory(std::string_view dir) = 0;
  // Copies the regular file `from` to `to`, which it creates and which must
  // not exist yet (75). The copy is not flushed: SyncFileSystem does that for
  // many copies at once.
  virtual void CopyFile(std::string_view from, std::string_view to) = 0;
  // Moves a file or directory from `from` to `to` unless `to` exists, in one
  // step that cannot replace anything. False when `to` exists.
  virtual bool RenameNoReplace(std::string_view from, std::string_view to) = 0;
  // Makes a new empty directory in `parent`, named `prefix` and six
  // characters no other entry there has, with the mode a plain new directory
  // gets. Returns its path.
  virtual std::string MakeUniqueDirectory(std::string_view parent, std::string_view prefix) = 0;
  // Removes the directory the path names and everything in it, as much of
  // it as can be removed. A path that names no directory, a symbolic link to
  // one included, is left alone. Never throws.
  virtual void RemoveTree(std::string_view path) = 0;
  // Flushes a directory's entries to disk, so that a rename or a new name in
  // it survives a crash. A file system that cannot sync a directory has
  // nothing more to offer: that is no failure.
  virtual void SyncDirectory(std::string_view dir) = 0;
  // Flushes to disk everything written on the file system that holds `path`:
  // one call for many copies, where a flush per file would cost as much as
  // the copies themselves.
  virtual void SyncFileSystem(std::string_view path) = 0;

  // A door's own data files, kept as lines of text, over the calls above
  // (door.os.files; door.files is the DOS file-number table):
  //
  // The lines of a text file as line input reads them: each ends at CR LF,
  // a bare LF or a lone CR, and a Ctrl-Z ends the text; no more than its
  // first `most_bytes` bytes are read. A missing file is 53.
  std::vector<std::string> ReadLines(std::string_view path, std::size_t most_bytes = kWhole) const;
  // Replaces the file with `lines`, each ended by CR LF, atomically
  // (ReplaceFile): a failure leaves the old file as it was.
  void ReplaceLines(std::string_view path, const std::vector<std::string>& lines);
  // Reads the file's lines (none when it is missing), lets `change` edit
  // them and replaces the file with what it left, all under an exclusive
  // lock on `path` + ".LCK" (LockFile), so that doors of several nodes that
  // update the same file never lose each other's changes. An exception
  // from `change` leaves the file as it was.
  void UpdateLines(std::string_view path,
                   const std::function<void(std::vector<std::string>&)>& change);
  static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);
};

// A directory held open: what is listed and deleted through it stays in
// that directory, whatever happens to the path that named it meanwhile.
class DirectoryHandle {
 public:
  // One entry of the directory as it is, a symbolic link not followed.
  struct Entry {
    enum class Kind { kFile, kDirectory, kLink, kOther };  // kOther: FIFO, device, socket
    std::string name;
    Kind kind = Kind::kOther;
  };

  virtual ~DirectoryHandle() = default;
  // The directory's real host path when it was opened.
  virtual const std::string& RealPath() const = 0;
  // The mount the directory lies on.
  virtual MountId Mount() const = 0;
  // Every entry but "." and "..", sorted by name.
  virtual std::vector<Entry> Entries() const = 0;
  // The names of the regular files in it that the DOS pattern names (as
  // FileSystem::Match), as the file system gives them, sorted.
  virtual std::vector<std::string> Match(std::string_view name_pattern) const = 0;
  // Deletes the file `name` of this directory. `name` is one entry name,
  // whatever it holds: a '\' in it is part of the name.
  virtual void Delete(std::string_view name) = 0;
  // The identity of the entry `name` when it is a regular file, the entry
  // itself and not what a symbolic link points to; nothing otherwise.
  virtual std::optional<FileId> FileIdentity(std::string_view name) const = 0;
  // Takes an exclusive advisory lock (flock) on the directory unless another
  // open of it holds one: nothing then. The lock goes with the FileLock.
  virtual std::unique_ptr<FileLock> TryLock() = 0;
  // The same lock, waiting while another open of the directory holds it.
  virtual std::unique_ptr<FileLock> Lock() = 0;
  // True once the directory has been removed from the file system.
  virtual bool Removed() const = 0;
};

// A file held open for reading: what is read through it comes from the file
// that was opened, whatever happens to its path meanwhile.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // The file's length in bytes when it was opened.
  virtual std::int64_t Length() const = 0;
  // Reads up to `count` bytes at `offset` (fewer at the end of the file), as
  // FileSystem::ReadAt does.
  virtual std::string ReadAt(std::int64_t offset, std::size_t count) const = 0;
};

// The DOS service: true when the name is empty or names nothing that
// exists (the get-attributes call fails).
bool FileMissing(const FileSystem& files, std::string_view name);

// True when `name` matches the DOS wildcard `pattern` (both compared without
// regard to case; the name's extension is what follows its last '.').
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

// True when two names are equal without regard to the case of A to Z, as
// the door matches file and program names.
bool SameWithoutCase(std::string_view a, std::string_view b);

}  // namespace holtrane

/*
 * Tries the POSIX file system on real files, in a temporary directory that is the current one
 * during each test. Files are mostly set up under their host names, the call under test often gets
 * a DOS path or another case, and the result is read back by other means. Failures are compared by
 * error number through ErrorOf. Locks, shared appends and full disks need forked children, which
 * make their own file system, leave with _exit and report through their exit status for the parent
 * to check.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <holtrane/linux/file_system_posix.h>
#include <holtrane/portable/run_time_error.h>

#include "kit/files.h"

namespace holtrane {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string text) {
  // toupper is undefined for negative values, which a plain char above 0x7F can have, hence the
  // unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The path with DOS separators.
std::string Dos(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Runs `work(0)` to `work(count - 1)` in as many processes at once, each
// with its own file system and a minute to finish, and waits for all: each
// must end of itself with status 0.
void InProcessesAtOnce(int count, const std::function<void(FileSystem&, int)>& work) {
  std::vector<pid_t> children;
  for (int n = 0; n < count; ++n) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The alarm kills a stuck child, so the parent's wait ends and WIFEXITED is false. _exit skips
    // the exit handlers and buffered output the child inherited from the test program.
    if (child == 0) {
      ::alarm(60);
      // Made after the fork, so the children share no descriptor of it.
      work(*MakePosixFileSystem(), n);
      ::_exit(0);
    }
    children.push_back(child);
  }
  // Waiting starts only when all are forked, or they would run one after another. A failed ASSERT
  // leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// A fresh temporary directory, made the current one for the test.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path().string();
    // A descriptor leads back to the old directory with fchdir, wherever a test has moved
    // meanwhile.
    saved_cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved_cwd_, 0);
    ASSERT_EQ(::chdir(root_.c_str()), 0);
  }

  void TearDown() override {
    // This comes before temp_ is destroyed, so the process no longer stands in the temporary
    // directory by then.
    EXPECT_EQ(::fchdir(saved_cwd_), 0);
    ::close(saved_cwd_);
  }

  std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting makes the lists comparable. Names starting with a
    // dot are included, so a temporary file left behind shows up.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The error number `action` throws, or 0 when it does not throw.
  static int ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const RunTimeError& error) {
      // Other exception types pass through and fail the test by themselves.
      return error.number;
    }
    return 0;
  }

  kit::TempDir temp_{"vendle-fs"};
  std::string root_;
  int saved_cwd_ = -1;
  // Made before SetUp changes the directory, so relative paths must be resolved at each call, not
  // from where the object was made.
  std::unique_ptr<FileSystem> files_ = MakePosixFileSystem();
};

TEST_F(PosixFileSystemTest, ResolvesDosPathsAgainstWhatExists) {
  kit::WriteFile("node1/door.sys", "");
  kit::WriteFile("sub/file.txt", "");
  // Two names that differ only in case, to see which one is chosen.
  kit::WriteFile("Dup.txt", "");
  kit::WriteFile("DUP.txt", "");
  struct Case {
    std::string path;
    std::string host;
  };
  // A drive is dropped, and "C:sub" without a separator after the colon is relative. Directories
  // take the case found on disk, ".." stays as written, and "." and doubled or trailing separators
  // go. A missing last name keeps the spelling given, so a file can be created by it. In byte
  // order 'U' comes before 'u', so DUP.txt wins over Dup.txt.
  const std::vector<Case> cases = {
      {Upper(root_) + "/NODE1/DOOR.SYS", root_ + "/node1/door.sys"},
      {"C:" + Dos(root_) + "\\SUB\\File.TXT", root_ + "/sub/file.txt"},
      {"C:sub\\File.TXT", "sub/file.txt"},
      {"sub//FILE.txt", "sub/file.txt"},
      {"NODE1\\..\\SUB\\.\\FILE.TXT", "node1/../sub/file.txt"},
      {"NODE1\\HOLTRANE.ERR", "node1/HOLTRANE.ERR"},
      {"1.NUM", "1.NUM"},
      {"SUB\\", "sub"},
      {"C:\\", "/"},
      {"C:", "."},
      {"Dup.txt", "Dup.txt"},
      // Several differ only in case and none is exact: the first in byte order.
      {"dup.TXT", "DUP.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files_->Resolve(c.path), c.host) << c.path;
  }

  // Only the last name may be missing: an absent directory, or a file used as one, is an error,
  // and so is an empty path.
  EXPECT_EQ(ErrorOf([&] { files_->Resolve("NOWHERE\\FILE.TXT"); }), kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files_->Resolve("sub\\file.txt\\x"); }), kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files_->Resolve(""); }), kBadFileName);

  EXPECT_TRUE(files_->Exists("NODE1"));
  EXPECT_TRUE(files_->Exists("c:Node1\\Door.Sys"));
  EXPECT_FALSE(files_->Exists("NODE1\\DORINFO1.DEF"));
  // Exists answers false for paths on which Resolve throws.
  EXPECT_FALSE(files_->Exists("NOWHERE\\FILE.TXT"));
  EXPECT_FALSE(files_->Exists(""));
  EXPECT_TRUE(files_->IsDirectory("SUB"));
  EXPECT_FALSE(files_->IsDirectory("SUB\\FILE.TXT"));
}

TEST_F(PosixFileSystemTest, WildcardsNameFilesOnlySortedByName) {
  for (const char* name : {"A.TXT", "abc.dat", "AXC.txt", "README", "b.txt"}) {
    kit::WriteFile(std::string("mail/") + name, "x");
  }
  // This name fits *.TXT but is a directory, so no result below may hold it.
  fs::create_directories("mail/SUBDIR.TXT");
  fs::create_directories("mail/inner");
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  };
  // The order is by bytes, capitals first, so README stands before abc.dat. As in DOS, *.* also
  // takes a name without a dot, and no match gives an empty list, not an error.
  const std::vector<Case> cases = {
      {"MAIL\\*.*", {"A.TXT", "AXC.txt", "README", "abc.dat", "b.txt"}},
      {"C:MAIL\\*.TXT", {"A.TXT", "AXC.txt", "b.txt"}},
      {"mail/A?C.*", {"AXC.txt", "abc.dat"}},
      {"MAIL\\readme", {"README"}},
      {"MAIL\\*.BAK", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    // Results carry the directory as it is spelled on disk, not as in the pattern.
    for (const auto& name : c.names) expected.push_back("mail/" + name);
    EXPECT_EQ(files_->Match(c.pattern), expected) << c.pattern;
  }
  EXPECT_EQ(files_->Match(Upper(root_) + "\\MAIL\\B.*"),
            std::vector<std::string>{root_ + "/mail/b.txt"});
  // A pattern without a directory must give bare names. TearDown leads back from here.
  ASSERT_EQ(::chdir("mail"), 0);
  EXPECT_EQ(files_->Match("*.DAT"), std::vector<std::string>{"abc.dat"});
  EXPECT_EQ(ErrorOf([&] { files_->Match("NOWHERE\\*.*"); }), kPathNotFound);
}

TEST_F(PosixFileSystemTest, FailuresCarryTheDoorsErrorNumbers) {
  kit::WriteFile("sub/file.txt", "x");
  fs::create_directories("empty");
  struct Case {
    const char* what;
    std::function<void()> action;
    int number;
  };
  // A missing last name gives kFileNotFound, a missing directory before it kPathNotFound, and a
  // directory used as a file kPathFileAccessError. Each action must leave the tree as it was,
  // since the deletions below count on it.
  const std::vector<Case> cases = {
      {"read a missing file", [&] { files_->ReadAll("MISSING.TXT"); }, kFileNotFound},
      {"read in a missing directory", [&] { files_->ReadAll("NODIR\\X.TXT"); }, kPathNotFound},
      {"read a directory", [&] { files_->ReadAll("SUB"); }, kPathFileAccessError},
      {"length of a missing file", [&] { files_->Length("MISSING.TXT"); }, kFileNotFound},
      {"open a missing file for input", [&] { files_->OpenInput("MISSING.TXT"); }, kFileNotFound},
      {"open a directory for input", [&] { files_->OpenInput("SUB"); }, kPathFileAccessError},
      {"append to a directory", [&] { files_->AppendFile("SUB", "x"); }, kPathFileAccessError},
      {"replace a directory", [&] { files_->ReplaceFile("SUB", "x"); }, kPathFileAccessError},
      {"replace in a missing directory", [&] { files_->ReplaceFile("NODIR\\X", "x"); },
       kPathNotFound},
      {"delete a missing file", [&] { files_->Delete("MISSING.TXT"); }, kFileNotFound},
      {"delete a directory", [&] { files_->Delete("SUB"); }, kPathFileAccessError},
      {"remove a directory that holds a file", [&] { files_->RemoveDirectory("SUB"); },
       kPathFileAccessError},
      {"remove a missing directory", [&] { files_->RemoveDirectory("NODIR"); }, kPathNotFound},
      {"match in a missing directory", [&] { files_->Match("NODIR\\*.*"); }, kPathNotFound},
      {"read an empty name", [&] { files_->ReadAll(""); }, kBadFileName},
      {"append to an empty name", [&] { files_->AppendFile("", "x"); }, kBadFileName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.action), c.number) << c.what;
  }

  // The file goes first, because RemoveDirectory refuses a directory that is not empty. The empty
  // listing then also shows that no failed call left a file behind.
  files_->Delete("SUB\\FILE.TXT");
  files_->RemoveDirectory("SUB");
  files_->RemoveDirectory("EMPTY");
  EXPECT_EQ(Listing("."), std::vector<std::string>{});
}

// What is no regular file is refused at once (a FIFO does not hang the
// door), and the detail says what it is.
TEST_F(PosixFileSystemTest, WhatIsNoRegularFileIsRefusedSayingWhatItIs) {
  fs::create_directories("dir");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  // Opening a FIFO that has no writer would normally block, and /dev/zero has no end to read to,
  // so both must be refused before any reading.
  const struct {
    const char* path;
    const char* detail;
  } cases[] = {
      {"dir", ": a directory, not a regular file"},
      {"FIFO", ": a FIFO, not a regular file"},
      {"/dev/zero", ": a character device, not a regular file"},
  };
  for (const auto& c : cases) {
    for (const auto& action : std::vector<std::function<void()>>{[&] { files_->ReadAll(c.path); },
                                                                 [&] { files_->OpenInput(c.path); },
                                                                 [&] { files_->Length(c.path); }}) {
      // Written out instead of using ErrorOf, which gives only the number and drops the detail.
      try {
        action();
        ADD_FAILURE() << c.path << " was taken as a file";
      } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, kPathFileAccessError) << c.path;
        EXPECT_NE(error.detail.find(c.detail), std::string::npos) << error.detail;
      }
    }
  }
}

TEST_F(PosixFileSystemTest, ReadsWholeFilesAndRecordsInPlace) {
  // The length is given because the text holds a NUL, where a plain literal would end: five
  // characters, CR, LF, NUL and 0xFF make 9.
  kit::WriteFile("door.sys", std::string("COM0:\r\n\0\xff", 9));
  EXPECT_EQ(files_->ReadAll("DOOR.SYS"), std::string("COM0:\r\n\0\xff", 9));
  EXPECT_EQ(files_->Length("DOOR.SYS"), 9);

  // The first write creates the file, and the second changes bytes 3 to 5 and must not cut off
  // what follows.
  files_->WriteAt("USERS.SYS", 0, "AAAAAAAAAA");
  files_->WriteAt("USERS.SYS", 3, "xyz");
  EXPECT_EQ(kit::ReadFile("USERS.SYS"), "AAAxyzAAAA");
  // The file has 10 bytes, so writing at 12 leaves a gap: bytes 10 and 11 read as zero, and the
  // length becomes 13.
  files_->WriteAt("users.sys", 12, "B");
  EXPECT_EQ(kit::ReadFile("USERS.SYS"), std::string("AAAxyzAAAA\0\0B", 13));
  struct Case {
    std::int64_t offset;
    std::size_t count;
    std::string bytes;
  };
  // A read over the end gives what is there: 10 bytes from offset 11 are only bytes 11 and 12. At
  // the end (13) or beyond it (40) the result is empty, not an error.
  const std::vector<Case> cases = {
      {3, 3, "xyz"}, {0, 4, "AAAx"}, {11, 10, std::string("\0B", 2)}, {13, 5, ""}, {40, 5, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(files_->ReadAt("users.sys", c.offset, c.count), c.bytes) << c.offset;
  }
}

// The read's buffer is sized by the length the file reports; a file that
// holds more than that (here one of /proc, which reports none) is read all
// the same, up to the count asked for.
TEST_F(PosixFileSystemTest, ReadAtReadsPastTheLengthAFileReports) {
  ASSERT_EQ(files_->Length("/proc/self/status"), 0);
  EXPECT_EQ(files_->ReadAt("/proc/self/status", 0, 5), "Name:");
  const std::string status = files_->ReadAt("/proc/self/status", 0, 1 << 20);
  // This line stands late in the file, so finding it, with a newline at the very end, shows that
  // the read did not stop early.
  EXPECT_NE(status.find("\nvoluntary_ctxt_switches:"), std::string::npos);
  EXPECT_EQ(status.back(), '\n');
}

// The descriptors of this process open on the file whose inode `info` gives,
// each with its close-on-exec flag.
std::vector<bool> DescriptorsOn(const struct stat& file) {
  std::vector<bool> close_on_exec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat info;
    // Device and inode together identify a file even after it is renamed or deleted. They also
    // leave out the descriptor this listing itself holds on /proc/self/fd.
    if (::fstat(fd, &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
      close_on_exec.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
    }
  }
  return close_on_exec;
}

// A file opened for input is read from what was opened, whatever its path
// names meanwhile, through one descriptor that no program inherits and that
// goes with the InputFile.
TEST_F(PosixFileSystemTest, AnInputFileIsReadFromTheFileOpened) {
  kit::WriteFile("msg.txt", "the first text");
  struct stat first;
  ASSERT_EQ(::stat("msg.txt", &first), 0);
  std::unique_ptr<InputFile> input = files_->OpenInput("MSG.TXT");
  EXPECT_EQ(input->Length(), 14);
  // One entry means one descriptor, and true means it is closed on exec.
  EXPECT_EQ(DescriptorsOn(first), std::vector<bool>{true});

  kit::WriteFile("new.txt", "another, longer text");
  // The path now names another file, and the opened one has no name left. Its text must still be
  // read, "first" at offset 4.
  ASSERT_EQ(::rename("new.txt", "msg.txt"), 0);
  EXPECT_EQ(input->ReadAt(4, 5), "first");
  ASSERT_EQ(::unlink("msg.txt"), 0);
  EXPECT_EQ(input->ReadAt(0, 100), "the first text");
  // Reading at the end gives an empty text, not an error.
  EXPECT_EQ(input->ReadAt(14, 100), "");
  EXPECT_EQ(input->Length(), 14);

  input.reset();
  EXPECT_EQ(DescriptorsOn(first), std::vector<bool>{});
}

TEST_F(PosixFileSystemTest, ReplaceFileSwapsInTheNewTextKeepingTheMode) {
  kit::WriteFile("door.sys", "old\r\n");
  // A mode that a newly made file would not get by default, so keeping it can be told from making
  // it anew.
  ASSERT_EQ(::chmod("door.sys", 0640), 0);
  files_->ReplaceFile("DOOR.SYS", "new\r\n");
  EXPECT_EQ(kit::ReadFile("door.sys"), "new\r\n");
  struct stat info;
  ASSERT_EQ(::stat("door.sys", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  files_->ReplaceFile("CHAIN.TXT", "fresh\r\n");
  // The mask can only be read by setting it, so it is put straight back. A new file gets 0644 less
  // the mask: 0644 under 022, 0600 under 077.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::stat("CHAIN.TXT", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u & ~mask);
  // No temporary file may be left beside the two.
  EXPECT_EQ(Listing("."), (std::vector<std::string>{"CHAIN.TXT", "door.sys"}));
}

TEST_F(PosixFileSystemTest, ReplaceFileWritesThroughASymbolicLink) {
  kit::WriteFile("node1/door.sys", "old\r\n");
  ASSERT_EQ(::symlink("node1/door.sys", "DOOR.SYS"), 0);
  // A rename onto DOOR.SYS itself would put a plain file in place of the link; the new text has to
  // go to the file the link names.
  files_->ReplaceFile("DOOR.SYS", "new\r\n");
  struct stat link;
  // lstat looks at the link, where stat would follow it to the target.
  ASSERT_EQ(::lstat("DOOR.SYS", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(kit::ReadFile("node1/door.sys"), "new\r\n");
  EXPECT_EQ(Listing("node1"), (std::vector<std::string>{"door.sys"}));
}

TEST_F(PosixFileSystemTest, FailedReplaceLeavesTheOldFileAndNoTemporary) {
  kit::WriteFile("node/door.sys", "old\r\n");
  const std::string big(10000, 'n');

  // A write that fails half way, after the temporary was made: a file size
  // limit (which binds root too) stands in for a full disk.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // A child takes the limit, since a lowered hard limit cannot be raised again without privilege
  // and would bind later tests.
  if (child == 0) {
    ::alarm(30);
    ::signal(SIGXFSZ, SIG_IGN);
    // The text of 10000 bytes passes 4096, so a write fails part way. With SIGXFSZ ignored, the
    // write returns an error instead of the signal killing the child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The error number travels as the exit status, which carries only 8 bits; 61 fits.
    const int number = ErrorOf([&] { MakePosixFileSystem()->ReplaceFile("NODE\\DOOR.SYS", big); });
    ::_exit(number);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kDiskFull);
  EXPECT_EQ(kit::ReadFile("node/door.sys"), "old\r\n");
  EXPECT_EQ(Listing("node"), std::vector<std::string>{"door.sys"});
}

TEST_F(PosixFileSystemTest, ReplaceWithoutWritePermissionLeavesTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes whatever the permissions say";
  struct Case {
    std::string what;
    std::string dir;
    std::string read_only;
  };
  // In the read-only directory no temporary file can be made. In the other case the directory is
  // writable, so a rename would succeed; the file's own permission has to be respected all the
  // same.
  const std::vector<Case> cases = {{"read-only directory", "a", "a"},
                                   {"read-only file", "b", "b/door.sys"}};
  for (const auto& c : cases) {
    kit::WriteFile(c.dir + "/door.sys", "old\r\n");
    ASSERT_EQ(::chmod(c.read_only.c_str(), 0555), 0);
    EXPECT_EQ(ErrorOf([&] { files_->ReplaceFile(c.dir + "\\DOOR.SYS", "new\r\n"); }),
              kPermissionDenied)
        << c.what;
    EXPECT_EQ(kit::ReadFile(c.dir + "/door.sys"), "old\r\n") << c.what;
    EXPECT_EQ(Listing(c.dir), std::vector<std::string>{"door.sys"}) << c.what;
  }
}

// A log on a full disk keeps whole lines: the append that does not fit
// fails with 61 and leaves no part of its line, so the next one after room
// is made starts a line of its own. A small file system of its own (tmpfs in
// a mount namespace of the child) is filled for it.
TEST_F(PosixFileSystemTest, AnAppendOnAFullDiskLeavesNoTornLine) {
  // 20 bytes short of a page: the line does not fit in what is left.
  const std::string first = std::string(4074, 'a') + "\r\n";
  // With its CR LF the line has 55 bytes: 20 would still fit in the first page and 35 would need
  // another, so a plain write could store only the first part.
  const std::string line = "MARY TESTER Used Vendle-DOOR,  on 12-21-1990 16:01:02\r\n";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);
    fs::create_directories("small");
    // The private mount namespace keeps the small file system out of sight of other processes. It
    // needs rights the test may not have; status 77 then tells the parent to skip.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("vendle-small", "small", "tmpfs", 0, "size=64k") != 0) {
      ::_exit(77);
    }
    auto files = MakePosixFileSystem();
    files->AppendFile("SMALL\\1.NUM", first);
    // Fill the rest of the file system.
    {
      // Each block is flushed, so that a full disk shows at once and not only in the stream's
      // buffer. The scope closes the file before the append is tried.
      std::ofstream filler("small/filler", std::ios::binary);
      const std::string block(512, 'f');
      while (filler.write(block.data(), block.size()) && filler.flush()) {
      }
    }
    const int full = ErrorOf([&] { files->AppendFile("SMALL\\1.NUM", line); });
    // Read before the filler is deleted, to see the log as the failed append left it.
    const std::string after = kit::ReadFile("small/1.NUM");
    ::unlink("small/filler");
    const int room = ErrorOf([&] { files->AppendFile("SMALL\\1.NUM", line); });
    const std::string last = kit::ReadFile("small/1.NUM");
    ::umount("small");
    // The results are judged only after the unmount, so that every way out of here leaves nothing
    // mounted. Each status names the step that failed.
    if (full != kDiskFull) ::_exit(1);
    if (after != first) ::_exit(2);
    if (room != 0 || last != first + line) ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small file system could be mounted";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: the append did not fail with 61; 2: it left part of its line; 3: the next failed";
}

TEST_F(PosixFileSystemTest, AppendedLinesOfTwoProcessesNeverInterleave) {
  constexpr int kLines = 2000;
  // The 200 letters, 'a' for writer 0 and 'b' for writer 1, make a piece of the other's line easy
  // to see.
  auto line_of = [](int writer, int n) {
    return "node " + std::to_string(writer) + " line " + std::to_string(n) + " " +
           std::string(200, static_cast<char>('a' + writer)) + "\r\n";
  };
  ASSERT_NO_FATAL_FAILURE(InProcessesAtOnce(2, [&](FileSystem& files, int writer) {
    for (int n = 0; n < kLines; ++n) files.AppendFile("HOLTRANE.ERR", line_of(writer, n));
  }));

  const std::string log = kit::ReadFile("HOLTRANE.ERR");
  // The line number each writer should come to next. Lines of the two may alternate in any way,
  // but a lost, doubled, torn or swapped line fails the comparison.
  std::map<int, int> next = {{0, 0}, {1, 0}};
  std::size_t pos = 0;
  while (pos < log.size()) {
    const auto end = log.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(pos, end + 2 - pos);
    // The digit after "node " is at index 5; a shorter line gives -1 and fails the check below.
    const int writer = line.size() > 5 ? line[5] - '0' : -1;
    ASSERT_TRUE(writer == 0 || writer == 1) << line;
    ASSERT_EQ(line, line_of(writer, next[writer]));
    ++next[writer];
    pos = end + 2;
  }
  EXPECT_EQ(next[0], kLines);
  EXPECT_EQ(next[1], kLines);
}

// A door's data file updated by several processes at once, each a
// read-change-rewrite under the lock, keeps every process's change.
TEST_F(PosixFileSystemTest, LinesUpdatedByFourProcessesAtOnceKeepEveryChange) {
  constexpr int kWriters = 4;
  constexpr int kUpdates = 50;
  ASSERT_NO_FATAL_FAILURE(InProcessesAtOnce(kWriters, [&](FileSystem& files, int writer) {
    for (int n = 0; n < kUpdates; ++n) {
      // The file does not exist at first, so the first update must start from no lines. Without a
      // lock, two writers could read the same lines and the later rewrite would drop the other's
      // post.
      files.UpdateLines("wall.dat", [&](std::vector<std::string>& lines) {
        lines.push_back("node " + std::to_string(writer) + " post " + std::to_string(n));
      });
    }
  }));
  const std::vector<std::string> lines = MakePosixFileSystem()->ReadLines("WALL.DAT");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kWriters * kUpdates));
  std::map<int, int> next;
  for (const std::string& line : lines) {
    const int writer = line[5] - '0';
    // Posts of different writers may mix, but each writer's own must come in the order 0 to 49.
    EXPECT_EQ(line, "node " + std::to_string(writer) + " post " + std::to_string(next[writer]++));
  }
  // The lines end in CR LF, as the door's text files do.
  EXPECT_EQ(kit::ReadFile("wall.dat").substr(0, lines[0].size() + 2), lines[0] + "\r\n");
}

// The lock file is made empty when missing, found again without regard to
// case, and keeps a second process waiting until the first lets go.
// Takes a lock with `take` in this process, then in a child forked before
// it (a child inherits the descriptor, and with it the lock): the child's
// waits until this one is released.
void ExpectSecondLockWaits(const std::function<std::unique_ptr<FileLock>(FileSystem&)>& take) {
  // `go` tells the child that this process has the lock; `got` tells this process that the child
  // has it.
  int go[2];
  int got[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(got), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    char byte;
    (void)!::read(go[0], &byte, 1);
    // Reached only after the byte on `go`, so the child cannot take the lock first.
    auto files = MakePosixFileSystem();
    const auto second = take(*files);
    (void)!::write(got[1], "x", 1);
    ::_exit(0);
  }
  ::close(got[1]);
  auto files = MakePosixFileSystem();
  auto lock = take(*files);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  pollfd waiting{got[0], POLLIN, 0};
  // The child has been told to go, so 300 ms of silence means that it waits.
  EXPECT_EQ(::poll(&waiting, 1, 300), 0) << "the second lock did not wait";
  lock.reset();
  // The writing end of `got` is closed in this process, so if the child dies, the poll wakes at
  // end of file and the read gives 0 instead of 1.
  EXPECT_EQ(::poll(&waiting, 1, 10000), 1);
  char byte = 0;
  EXPECT_EQ(::read(got[0], &byte, 1), 1);
  for (const int fd : {go[0], go[1], got[0]}) ::close(fd);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PosixFileSystemTest, LockFileHoldsOffAnotherProcessUntilReleased) {
  ExpectSecondLockWaits([](FileSystem& files) { return files.LockFile("scores.lck"); });
  // Releasing the lock leaves the file in place, still empty.
  EXPECT_EQ(Listing("."), std::vector<std::string>{"scores.lck"});
  EXPECT_EQ(kit::ReadFile("scores.lck"), "");
  EXPECT_EQ(ErrorOf([&] { files_->LockFile("missing/scores.lck"); }), kPathNotFound);
}

// A directory's lock: Lock waits where TryLock gives up, and each open of
// the directory is a holder of its own, in one process too.
TEST_F(PosixFileSystemTest, ADirectoryLockWaitsForTheHolder) {
  fs::create_directory("box");
  ExpectSecondLockWaits([](FileSystem& files) { return files.OpenDirectory("BOX")->Lock(); });
  // The opened directory is a temporary that ends with this statement, so the lock has to hold
  // without it. The next line opens the directory again and must find it taken.
  const auto held = files_->OpenDirectory("box")->Lock();
  EXPECT_EQ(files_->OpenDirectory("box")->TryLock(), nullptr);
}

// The host rules take every byte of a path as it is: no separator but '/',
// no drive, no name matched without regard to case.
TEST_F(PosixFileSystemTest, HostRulesTakeAPathAsItIs) {
  // Set beside files_, which follows the DOS rules, to try both on the same files.
  const auto host = MakePosixFileSystem(PathRules::kHost);
  // The backslash is part of this file's name.
  kit::WriteFile("Dir/a\\b.txt", "back");
  kit::WriteFile("Dir/b.txt", "plain");
  kit::WriteFile("c:x", "drive");
  EXPECT_EQ(host->ReadAll("Dir/a\\b.txt"), "back");
  EXPECT_EQ(files_->ReadAll("DIR\\B.TXT"), "plain");
  EXPECT_EQ(ErrorOf([&] { host->ReadAll("DIR/b.txt"); }), kFileNotFound);
  // Under the host rules this is one name in the current directory, not b.txt in Dir.
  EXPECT_EQ(ErrorOf([&] { host->ReadAll("Dir\\b.txt"); }), kFileNotFound);
  EXPECT_EQ(host->ReadAll("c:x"), "drive");
  EXPECT_EQ(ErrorOf([&] { host->ReadAll(""); }), kBadFileName);
  // Through a file: the host's own reason, where a DOS path names a file
  // that is not there.
  try {
    host->RealPath("c:x/y");
    ADD_FAILURE() << "no failure";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.detail, "c:x/y: Not a directory");
  }
  EXPECT_EQ(ErrorOf([&] { files_->RealPath("Dir/b.txt/y"); }), kPathNotFound);
}

TEST_F(PosixFileSystemTest, StatusSaysWhatAPathNamesAndListShowsEveryEntry) {
  // Too long for a 16-bit length.
  kit::WriteFile("box/data.bin", std::string(70000, 'x'));
  fs::create_directory("box/sub");
  ::mkfifo("box/pipe", 0600);
  // The target is relative to the link's own directory, so it names box/data.bin.
  fs::create_symlink("data.bin", "box/link");
  const std::int64_t now = ::time(nullptr);
  const auto file = files_->Status("BOX/DATA.BIN");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, FileStatus::Kind::kFile);
  EXPECT_EQ(file->length, 70000);
  // `modified` counts seconds since 1970 as time() does; five seconds of slack allow for a slow
  // run.
  EXPECT_LE(std::abs(file->modified - now), 5);
  // The link is followed: the kind is that of its target.
  EXPECT_EQ(files_->Status("box/link")->kind, FileStatus::Kind::kFile);
  EXPECT_EQ(files_->Status("box/sub")->kind, FileStatus::Kind::kDirectory);
  EXPECT_EQ(files_->Status("box/pipe")->kind, FileStatus::Kind::kOther);
  // A missing file, a missing directory and an empty path all give no status, where other calls
  // throw.
  EXPECT_FALSE(files_->Status("box/missing"));
  EXPECT_FALSE(files_->Status("missing/x"));
  EXPECT_FALSE(files_->Status(""));
  EXPECT_TRUE(files_->Readable("box/data.bin"));
  EXPECT_FALSE(files_->Readable("box/missing"));
  // Unlike Match, List names everything in the directory, the sub-directory and the FIFO too,
  // sorted by name.
  EXPECT_EQ(files_->List("BOX"), (std::vector<std::string>{"data.bin", "link", "pipe", "sub"}));
  EXPECT_EQ(ErrorOf([&] { files_->List("missing"); }), kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files_->List("box/data.bin"); }), kPathNotFound);
}

TEST_F(PosixFileSystemTest, ChangeDirectoryMovesWhereRelativePathsStart) {
  kit::WriteFile("door/16.NUM", "index");
  files_->ChangeDirectory("DOOR");
  EXPECT_EQ(files_->ReadAll("16.num"), "index");
  EXPECT_EQ(ErrorOf([&] { files_->ChangeDirectory("missing"); }), kPathNotFound);
  // 16.NUM exists in the directory just entered, but it is a file, so it cannot be entered.
  EXPECT_EQ(ErrorOf([&] { files_->ChangeDirectory("16.NUM"); }), kPathNotFound);
}

TEST_F(PosixFileSystemTest, CopyFileMakesANewFileOnly) {
  std::string data;
  // Cut to one byte, i * 7 runs through all 256 values in turn, NUL, CR and LF among them, so a
  // copy that treats the data as text would differ.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>(i * 7);
  kit::WriteFile("in/data.bin", data);
  kit::WriteFile("out/taken.bin", "kept");
  files_->CopyFile("in/data.bin", "out/copy.bin");
  EXPECT_EQ(kit::ReadFile("out/copy.bin"), data);
  // An existing target is refused and keeps its text.
  EXPECT_EQ(ErrorOf([&] { files_->CopyFile("in/data.bin", "out/taken.bin"); }),
            kPathFileAccessError);
  EXPECT_EQ(kit::ReadFile("out/taken.bin"), "kept");
  EXPECT_EQ(ErrorOf([&] { files_->CopyFile("in/missing.bin", "out/new.bin"); }), kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files_->CopyFile("in", "out/new.bin"); }), kPathFileAccessError);
  // The failed copies must not leave an out/new.bin behind.
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"copy.bin", "taken.bin"}));
}

TEST_F(PosixFileSystemTest, RenameNoReplaceNeverReplaces) {
  kit::WriteFile("a/file.txt", "file");
  kit::WriteFile("a/dir/inner.txt", "inner");
  kit::WriteFile("b/file.txt", "other");
  // A taken target is an answer, false, with both files left alone; a missing source throws, as
  // the last check shows.
  EXPECT_FALSE(files_->RenameNoReplace("a/file.txt", "b/file.txt"));
  EXPECT_EQ(kit::ReadFile("a/file.txt"), "file");
  EXPECT_EQ(kit::ReadFile("b/file.txt"), "other");
  EXPECT_TRUE(files_->RenameNoReplace("a/file.txt", "b/moved.txt"));
  // A directory moves with all it holds.
  EXPECT_TRUE(files_->RenameNoReplace("a/dir", "b/dir"));
  EXPECT_EQ(Listing("a"), std::vector<std::string>{});
  EXPECT_EQ(kit::ReadFile("b/moved.txt"), "file");
  EXPECT_EQ(kit::ReadFile("b/dir/inner.txt"), "inner");
  EXPECT_EQ(ErrorOf([&] { files_->RenameNoReplace("a/missing", "b/new"); }), kFileNotFound);
}

TEST_F(PosixFileSystemTest, UniqueDirectoriesAndRemovingTrees) {
  // A fixed mask makes the expected mode certain: 0777 less 022 is 0755.
  const mode_t mask = ::umask(022);
  const std::string first = files_->MakeUniqueDirectory(root_, ".stage-");
  const std::string second = files_->MakeUniqueDirectory(root_, ".stage-");
  ::umask(mask);
  EXPECT_NE(first, second);
  for (const std::string& dir : {first, second}) {
    EXPECT_EQ(dir.rfind(root_ + "/.stage-", 0), 0u) << dir;
    // A slash, the 7 characters of ".stage-" and 6 more that make the name unique give 14.
    EXPECT_EQ(dir.size(), root_.size() + 14) << dir;
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0755)) << dir;
  }
  // A missing parent is kFileNotFound here, not the kPathNotFound that most other calls give.
  EXPECT_EQ(ErrorOf([&] { files_->MakeUniqueDirectory("missing", "x-"); }), kFileNotFound);

  kit::WriteFile(first + "/deep/er/file.txt", "x");
  kit::WriteFile("kept/file.txt", "kept");
  fs::create_directory_symlink(root_ + "/kept", "link");
  files_->RemoveTree(first);
  // Only a real directory is removed: the link is neither followed nor deleted, a plain file
  // stays, and a missing or empty path does nothing and throws nothing.
  files_->RemoveTree("link");
  files_->RemoveTree("kept/file.txt");
  files_->RemoveTree("missing");
  files_->RemoveTree("");
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_EQ(kit::ReadFile("kept/file.txt"), "kept");
}

TEST_F(PosixFileSystemTest, SyncsADirectoryAndAFileSystem) {
  fs::create_directory("box");
  files_->SyncDirectory("BOX");
  files_->SyncFileSystem("box");
  // Only that the call fails is checked; which number it gives is left open.
  EXPECT_NE(ErrorOf([&] { files_->SyncDirectory("missing"); }), 0);
  EXPECT_NE(ErrorOf([&] { files_->SyncFileSystem("missing"); }), 0);
}

}  // namespace
}  // namespace holtrane

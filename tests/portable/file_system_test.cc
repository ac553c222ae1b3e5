/*
 * Checks DOS-style file name matching, then the line-based reading and updating of data files, run
 * against an in-memory fake. Besides the resulting contents, the fake exposes which locks were
 * taken, how many are held and which files were replaced, so the tests can check the order of an
 * update: lock, read, change, replace, release.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <holtrane/portable/file_system.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"

namespace holtrane {
namespace {

// Matching ignores case and must cover the whole name. A star may be empty, as in A*Z.DAT with
// AZ.DAT, or span dots, as in *.GZ with archive.tar.gz. The dot has rules of its own: *.* also
// takes README, * alone refuses MAIL.TXT, and *. takes only names without an extension.
TEST(MatchesDosPatternTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "MAIL.TXT", true},
      {"*.*", "README", true},
      {"*.*", "archive.tar.gz", true},
      {"*", "README", true},
      {"*", "MAIL.TXT", false},
      {"*.TXT", "mail.txt", true},
      {"*.TXT", "mail.txt.bak", false},
      {"*.GZ", "archive.tar.gz", true},
      {"*.tar.gz", "ARCHIVE.TAR.GZ", true},
      {"16.NUM", "16.num", true},
      {"16.NUM", "161.NUM", false},
      {"?.NUM", "1.NUM", true},
      {"?.NUM", "16.NUM", false},
      {"??.NUM", "1.NUM", false},
      {"A*Z.DAT", "AZ.DAT", true},
      {"A*Z.DAT", "ABCZ.DAT", true},
      {"A*Z.DAT", "ABCZX.DAT", false},
      {"*.T?T", "x.TXT", true},
      {"*.T?T", "x.TT", false},
      {"*.", "README", true},
      {"*.", "READ.ME", false},
      {"F*", "FILE", true},
      {"*.*", ".profile", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

// A door's data as lines: read as line input reads them, a part of the
// file when asked, missing files 53.
TEST(DataLinesTest, ReadsLinesAsLineInputDoes) {
  testing::FakeFileSystem files;
  // CR, LF or the pair ends a line, so two CRs in a row give an empty line, while an ending at the
  // end of the file adds none. Byte 0x1A ends the data even when more text follows.
  const struct {
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\r\rthree", {"one", "two", "", "three"}},
      {"one\r\n\x1atwo\r\n", {"one"}},
  };
  for (const auto& c : cases) {
    files.Put("WALL.DAT", c.contents);
    EXPECT_EQ(files.ReadLines("wall.dat"), c.lines) << c.contents;
  }
  files.Put("WALL.DAT", "first\r\nsecond\r\n");
  // The limit counts bytes: "first" and its CR LF fill exactly 7, so the second line stays out.
  EXPECT_EQ(files.ReadLines("WALL.DAT", 7), (std::vector<std::string>{"first"}));
  try {
    files.ReadLines("NONE.DAT");
    // Reached only if nothing was thrown; without it a silent success would pass the test.
    ADD_FAILURE() << "a missing file was read";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, kFileNotFound);
  }
}

// An update reads, changes and replaces the file under the lock beside it;
// a missing file starts with no lines, and a change that fails leaves the
// file as it was.
TEST(DataLinesTest, UpdatesUnderTheLockAndReplacesTheWholeFile) {
  testing::FakeFileSystem files;
  int held_while_changing = 0;
  files.UpdateLines("WALL.DAT", [&](std::vector<std::string>& lines) {
    // Copied out during the callback because the count is back to 0 once UpdateLines returns.
    held_while_changing = files.locks_held;
    EXPECT_TRUE(lines.empty());
    lines = {"ANN: hello", "BOB: hi"};
  });
  EXPECT_EQ(held_while_changing, 1);
  EXPECT_EQ(files.locks_held, 0);
  EXPECT_EQ(files.locked, (std::vector<std::string>{"/WALL.DAT.LCK"}));
  EXPECT_EQ(files.Contents("WALL.DAT"), "ANN: hello\r\nBOB: hi\r\n");
  EXPECT_EQ(files.replaced.size(), 1u);

  // Starts from the lines the first update stored, so removing the first leaves only BOB's.
  files.UpdateLines("WALL.DAT",
                    [](std::vector<std::string>& lines) { lines.erase(lines.begin()); });
  EXPECT_EQ(files.Contents("WALL.DAT"), "BOB: hi\r\n");

  EXPECT_THROW(files.UpdateLines("WALL.DAT",
                                 [](std::vector<std::string>& lines) {
                                   // The lines are emptied before the throw, so writing them back
                                   // despite the failure would show as an empty file.
                                   lines.clear();
                                   throw std::runtime_error("the door gave up");
                                 }),
               std::runtime_error);
  EXPECT_EQ(files.Contents("WALL.DAT"), "BOB: hi\r\n");
  // The lock has to be released on the exception path too, or later updates would find it held.
  EXPECT_EQ(files.locks_held, 0);
}

}  // namespace
}  // namespace holtrane

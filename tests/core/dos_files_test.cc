#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/core/dos_files.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"

namespace holtrane {
namespace {

using Mode = DosFiles::Mode;

class DosFilesTest : public ::testing::Test {
 protected:
  int ErrorOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const RunTimeError& error) {
      return error.number;
    }
    return 0;
  }
  std::string DetailOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const RunTimeError& error) {
      return error.detail;
    }
    return {};
  }

  testing::FakeFileSystem fs;
  DosFiles files{fs};
};

// Past the end, the error says how many lines the file holds.
TEST_F(DosFilesTest, LineInputSplitsAtEveryDosLineEnd) {
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
    std::string past_end;
  } cases[] = {
      {"ONE\r\nTWO\r\n", {"ONE", "TWO"}, "C:\\DOOR.SYS ends after line 2"},
      {"ONE\nTWO", {"ONE", "TWO"}, "C:\\DOOR.SYS ends after line 2"},
      {"ONE\rTWO\r", {"ONE", "TWO"}, "C:\\DOOR.SYS ends after line 2"},
      {"\r\n\r\nX", {"", "", "X"}, "C:\\DOOR.SYS ends after line 3"},
      {"A, B \"C\"\r\n", {"A, B \"C\""}, "C:\\DOOR.SYS ends after line 1"},
      {"LAST\r\n\x1a", {"LAST"}, "C:\\DOOR.SYS ends after line 1"},
      {"", {}, "C:\\DOOR.SYS is empty"},
  };
  for (const auto& c : cases) {
    fs.Put("C:\\DOOR.SYS", c.contents);
    files.Open(1, "C:\\DOOR.SYS", Mode::kInput);
    std::vector<std::string> lines;
    while (!files.Eof(1)) lines.push_back(files.LineInput(1));
    EXPECT_EQ(lines, c.lines) << c.contents;
    EXPECT_EQ(ErrorOf([&] { files.LineInput(1); }), kInputPastEnd);
    EXPECT_EQ(DetailOf([&] { files.LineInput(1); }), c.past_end);
    files.Close(1);
  }
}

// A drop file's line ends at CR LF, a bare LF or the end of the file; a
// bare CR is part of it. The cap keeps a long line's first bytes.
TEST_F(DosFilesTest, DropFileLineEndsAtCrLfOrLfAlone) {
  const std::string cap(DosFiles::kLineCap, 'x');
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"ONE\r\nTWO\r\n", {"ONE", "TWO"}},
      {"ONE\nTWO", {"ONE", "TWO"}},
      {"MARY\rTESTER\r\n17\r\n", {"MARY\rTESTER", "17"}},
      {"\r\r\n\rX\n", {"\r", "\rX"}},
      {"LAST\r", {"LAST"}},
      {"LAST\r\n\x1a", {"LAST"}},
      {cap + "\r\r\nNEXT", {cap, "NEXT"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contents.substr(0, 20));
    fs.Put("C:\\DOOR.SYS", c.contents);
    files.Open(1, "C:\\DOOR.SYS", Mode::kInput);
    std::vector<std::string> lines;
    while (!files.Eof(1)) lines.push_back(files.DropFileLine(1));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(ErrorOf([&] { files.DropFileLine(1); }), kInputPastEnd);
    files.Close(1);
  }
}

TEST_F(DosFilesTest, InputFieldReadsAsTheInputStatement) {
  fs.Put("16.NUM",
         "  MSG.TXT ,C:\\MAIL\\U16\r\n"
         "\"Smith, John\" junk, 12\r\n"
         "A,\r\n"
         "\t\"open\n"
         "last");
  files.Open(3, "16.NUM", Mode::kInput);
  std::vector<std::string> fields;
  while (!files.Eof(3)) fields.push_back(files.InputField(3));
  EXPECT_EQ(fields, (std::vector<std::string>{"MSG.TXT", "C:\\MAIL\\U16", "Smith, John", "12", "A",
                                              "", "open", "last"}));
  EXPECT_EQ(ErrorOf([&] { files.InputField(3); }), kInputPastEnd);
  EXPECT_EQ(DetailOf([&] { files.InputField(3); }), "16.NUM ends after line 5");
}

// Input is read a piece at a time: a line or field longer than the cap
// keeps its start and the rest of it goes; a line end split between two
// pieces is still one line end.
TEST_F(DosFilesTest, LongLinesAndFieldsAreCutAtTheCap) {
  const std::size_t cap = DosFiles::kLineCap;
  const std::string huge(3 * cap + 17, 'x');
  // The CR after the y's is the last byte of the fourth piece.
  const std::string ys(4 * cap - 1 - (huge.size() + 8), 'y');
  fs.Put("LONG", huge + "\r\nNEXT\r\n" + ys + "\r\nLAST");
  files.Open(1, "LONG", Mode::kInput);
  EXPECT_EQ(files.LineInput(1), std::string(cap, 'x'));
  EXPECT_EQ(files.LineInput(1), "NEXT");
  EXPECT_EQ(files.LineInput(1), ys);
  EXPECT_EQ(files.LineInput(1), "LAST");
  EXPECT_TRUE(files.Eof(1));
  EXPECT_EQ(files.Lof(1), static_cast<std::int64_t>(4 * cap + 5));

  fs.Put("16.NUM", huge + "," + huge + "\r\nMAIL16\r\n");
  files.Open(2, "16.NUM", Mode::kInput);
  EXPECT_EQ(files.InputField(2), std::string(cap, 'x'));
  EXPECT_EQ(files.InputField(2), std::string(cap, 'x'));
  EXPECT_EQ(files.InputField(2), "MAIL16");
}

// A settings file past the limit is refused at open as unreadable; a text
// to show may be of any length.
TEST_F(DosFilesTest, ASettingsFilePastTheLimitIsRefused) {
  fs.Put("DOOR.SYS", std::string(DosFiles::kMaxInputLength, '\n'));
  files.Open(1, "DOOR.SYS", Mode::kInput);
  files.Close(1);
  fs.Put("DOOR.SYS", std::string(DosFiles::kMaxInputLength + 1, '\n'));
  EXPECT_EQ(ErrorOf([&] { files.Open(1, "DOOR.SYS", Mode::kInput); }), kPathFileAccessError);
  files.Open(1, "DOOR.SYS", Mode::kInputAnyLength);
  EXPECT_EQ(files.LineInput(1), "");
}

// An input file is held open from Open to Close: what is read comes from
// the file opened even when its path names another file meanwhile, and
// every way of closing it lets it go.
TEST_F(DosFilesTest, InputIsReadFromTheFileOpenedUntilItIsClosed) {
  // The first piece ends inside the second line.
  const std::string first =
      std::string(DosFiles::kLineCap - 10, 'a') + "\r\n" + std::string(20, 'b') + "\r\nEND\r\n";
  fs.Put("MSG.TXT", first);
  files.Open(1, "MSG.TXT", Mode::kInputAnyLength);
  EXPECT_EQ(files.LineInput(1), std::string(DosFiles::kLineCap - 10, 'a'));
  fs.Put("MSG.TXT", "NEW\r\n");
  EXPECT_EQ(files.LineInput(1), std::string(20, 'b'));
  EXPECT_EQ(files.LineInput(1), "END");
  EXPECT_TRUE(files.Eof(1));
  EXPECT_EQ(files.Lof(1), static_cast<std::int64_t>(first.size()));
  files.Close(1);
  EXPECT_EQ(fs.inputs_open, 0);

  files.Open(1, "MSG.TXT", Mode::kInput);
  files.Open(2, "MSG.TXT", Mode::kInputAnyLength);
  EXPECT_EQ(fs.inputs_open, 2);
  fs.Put("BIG", std::string(DosFiles::kMaxInputLength + 1, '\n'));
  EXPECT_EQ(ErrorOf([&] { files.Open(3, "BIG", Mode::kInput); }), kPathFileAccessError);
  EXPECT_EQ(fs.inputs_open, 2);
  files.CloseAll();
  EXPECT_EQ(fs.inputs_open, 0);
}

TEST_F(DosFilesTest, OutputIsWrittenWholeAtClose) {
  fs.Put("DOOR.SYS", "OLD\r\n");
  files.Open(2, "DOOR.SYS", Mode::kOutput);
  files.PrintLine(2, "COM1:");
  files.PrintLine(2, "");
  EXPECT_EQ(fs.Contents("DOOR.SYS"), "OLD\r\n");
  EXPECT_EQ(files.Lof(2), 9);
  files.Close(2);
  EXPECT_EQ(fs.Contents("DOOR.SYS"), "COM1:\r\n\r\n");
  EXPECT_EQ(fs.replaced.size(), 1u);
}

TEST_F(DosFilesTest, AppendWritesEachLineAtOnce) {
  fs.Put("1.NUM", "first\r\n");
  files.Open(1, "1.NUM", Mode::kAppend);
  files.PrintLine(1, "second");
  EXPECT_EQ(fs.Contents("1.NUM"), "first\r\nsecond\r\n");
  files.PrintLine(1, "third");
  EXPECT_EQ(fs.appended.size(), 2u);
  EXPECT_EQ(files.Lof(1), 22);
  files.Close(1);
  EXPECT_EQ(fs.Contents("1.NUM"), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(DosFilesTest, RecordsAreReadAndWrittenInPlace) {
  fs.Put("USERS", "aaaabbbbcc");
  files.Open(1, "USERS", Mode::kRandom, 4);
  EXPECT_EQ(files.GetRecord(1, 2), "bbbb");
  EXPECT_EQ(files.GetRecord(1, 3), "cc");
  EXPECT_EQ(files.GetRecord(1, 9), "");
  files.PutRecord(1, 2, "XY");
  EXPECT_EQ(fs.Contents("USERS"), "aaaaXYbbcc");
  EXPECT_EQ(ErrorOf([&] { files.GetRecord(1, 0); }), kBadRecordNumber);
  EXPECT_EQ(ErrorOf([&] { files.PutRecord(1, 1, "12345"); }), kBadRecordLength);
  files.Open(2, "NEW", Mode::kRandom, 4);
  EXPECT_EQ(files.GetRecord(2, 1), "");
  EXPECT_EQ(files.Lof(2), 0);
}

TEST_F(DosFilesTest, FileNumbersAndFailures) {
  fs.Put("A", "x");
  EXPECT_EQ(files.FreeFile(), 1);
  files.Open(1, "A", Mode::kInput);
  files.Open(3, "A", Mode::kInput);
  EXPECT_EQ(files.FreeFile(), 2);
  EXPECT_EQ(ErrorOf([&] { files.Open(1, "A", Mode::kInput); }), kFileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { files.Open(2, "MISSING", Mode::kInput); }), kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.PrintLine(1, "no"); }), kBadFileMode);
  EXPECT_EQ(ErrorOf([&] { files.LineInput(7); }), kBadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { files.Open(0, "A", Mode::kInput); }), kBadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { files.Open(2, "A", Mode::kRandom, 0); }), kBadRecordLength);
  EXPECT_EQ(files.Lof(1), 1);
  files.Close(7);
  files.Close(1);
  EXPECT_EQ(files.FreeFile(), 1);
}

TEST_F(DosFilesTest, CloseAllWritesOutputAndClosesEvenWhenOneFails) {
  fs.MakeDir("OK");
  files.Open(1, "NODIR\\X.TXT", Mode::kOutput);
  files.Open(2, "OK\\Y.TXT", Mode::kOutput);
  files.PrintLine(2, "y");
  EXPECT_EQ(ErrorOf([&] { files.CloseAll(); }), kPathNotFound);
  EXPECT_EQ(fs.Contents("OK\\Y.TXT"), "y\r\n");
  EXPECT_EQ(files.FreeFile(), 1);
  files.Open(1, "OK\\Y.TXT", Mode::kInput);
}

}  // namespace
}  // namespace holtrane

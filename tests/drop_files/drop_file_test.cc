/*
 * Checks what the drop file formats share: choosing a format from the path, turning text into
 * numbers and back, placing fields in fixed records, and passing the write-back to the right
 * writer. The number helpers work as a pair, since the text a writer makes must give the readers
 * the same value. Tests that cover several formats run from tables of reader and writer functions,
 * with a new FakeDoor for each run. The last tests check that failures are shown on the local
 * screen and nothing goes out on the line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <holtrane/drop_files/callinfo.h>
#include <holtrane/drop_files/chain_txt.h>
#include <holtrane/drop_files/door32_sys.h>
#include <holtrane/drop_files/door_sys.h>
#include <holtrane/drop_files/dorinfo.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/drop_file.h>
#include <holtrane/drop_files/sfdoors.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/lines.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

// An exact half goes to the even side, so 23.5 rises to 24 while 22.5 falls to 22. The same holds
// below zero: -0.5 gives 0 and -1.5 gives -2.
TEST(RoundHalfEven, TakesAHalfToTheEvenNeighbour) {
  const std::vector<std::pair<double, int>> cases = {
      {23.5, 24}, {22.5, 22}, {1.0, 1},  {0.5, 0},   {1.5, 2},
      {2.4, 2},   {2.6, 3},   {-0.5, 0}, {-1.5, -2},
  };
  for (const auto& [value, rounded] : cases) EXPECT_EQ(RoundHalfEven(value), rounded) << value;
}

TEST(SelectDropFormat, ChoosesTheReaderByTheEndOfThePath) {
  struct Case {
    std::string path;
    DropFormat format;
  };
  // Twelve characters hold "DORINFO1.DEF" exactly, so a name without the digit is found as well.
  // The last twelve of "C:\\DORINFO\\X.DEF" are "ORINFO\\X.DEF", where the D is cut off and the
  // directory no longer matches. A drop file name followed by more text, as in DOOR.SYS.BAK, gives
  // no format.
  const std::vector<Case> cases = {
      {"C:\\BBS\\NODE2\\DOOR.SYS", DropFormat::kDoorSys},
      {"C:\\DORINFO1.DEF", DropFormat::kDorinfo},
      {"C:\\BBS\\DORINFO.DEF", DropFormat::kDorinfo},
      {"C:\\PCB\\PCBOARD.SYS", DropFormat::kPcboardSys},
      {"\\USERS.SYS", DropFormat::kUsersSys},
      {"\\USER.SYS", DropFormat::kNone},
      {"C:\\WC\\CALLINFO.BBS", DropFormat::kCallinfo},
      {"/bbs/CHAIN.TXT", DropFormat::kChainTxt},
      {"D:\\SF\\SFDOORS.DAT", DropFormat::kSfdoors},
      {"/home/bbs/node1/DOOR32.SYS", DropFormat::kDoor32Sys},
      // "DORINFO" counts only in the last 12 characters.
      {"C:\\DORINFO\\X.DEF", DropFormat::kNone},
      {"DOOR.SYS.BAK", DropFormat::kNone},
      {"", DropFormat::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(SelectDropFormat(c.path), c.format) << c.path;
  // The caller upper-cases the path first.
  EXPECT_EQ(SelectDropFormat(UpperCase("c:\\pcb\\pcboard.sys")), DropFormat::kPcboardSys);
}

// A tab is not trimmed, and the byte \x84 passes through UpperCase unchanged: only the letters are
// altered.
TEST(DropFileText, TrimAndUpperCase) {
  EXPECT_EQ(Trim("  COM1:  "), "COM1:");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\tx "), "\tx");  // only blanks go
  EXPECT_EQ(UpperCase("c:\\bbs\\door.sys \x84"), "C:\\BBS\\DOOR.SYS \x84");
}

TEST(DropFileNumbers, ReadTheNumberAtTheStart) {
  // One text read in two ways: the value is what NumericValue gives, and whole is the same number
  // rounded by WholeNumber.
  struct Case {
    std::string text;
    double value;
    std::int32_t whole;
  };
  // Blanks in front are skipped, and reading stops at the first character that cannot continue the
  // number, so "1.5.5" gives 1.5. Text without a number is 0 and not an error. Halves go to the
  // even side: 2.5 gives 2 and -70000.5 gives -70000. The last case is above the largest 32-bit
  // number but rounds back into range.
  const std::vector<Case> cases = {
      {"  12abc", 12, 12},
      {"abc", 0, 0},
      {"-3.5", -3.5, -4},
      {"2.5", 2.5, 2},
      {"3.5", 3.5, 4},
      {"+7", 7, 7},
      {".5", 0.5, 0},
      {"1.5.5", 1.5, 2},
      {"-", 0, 0},
      {"", 0, 0},
      {"40000", 40000, 40000},
      {"-1", -1, -1},
      {"-70000.5", -70000.5, -70000},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", -2147483648.0, INT32_MIN},
      {"2147483647.4", 2147483647.4, 2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
    EXPECT_EQ(WholeNumber(c.text), c.whole) << c.text;
  }
}

// A whole number that does not fit 32 bits is an overflow, never another value.
TEST(DropFileNumbers, TooLargeForThirtyTwoBitsIsAnOverflow) {
  // 400 nines are beyond what a double can hold as well, which the infinity check below relies on.
  const std::string digits400(400, '9');
  // The c_str() keeps all the list entries of type const char*, as a range-for list needs one
  // type. "2147483647.5" fails through rounding: its even neighbour is 2147483648, one too many.
  for (const std::string text :
       {"2147483648", "2147483647.5", "-2147483649", "9999999999", digits400.c_str()}) {
    // Caught by hand because the number inside the error matters, not just its type. ADD_FAILURE
    // reports a text that was accepted without an error.
    try {
      WholeNumber(text);
      ADD_FAILURE() << text << " read as a number";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number, kOverflow) << text;
    }
  }
  // NumericValue itself raises nothing: too large becomes infinity and too small becomes 0. The
  // overflow error comes from WholeNumber.
  EXPECT_EQ(NumericValue(digits400), std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumericValue("0." + std::string(400, '0') + "1"), 0);
}

// The user number keeps the number rules, but only a plain whole number
// may pick a mail box, in every format whose user number does.
TEST(ReadUserNumber, OnlyAPlainWholeNumberIsPlain) {
  // The line is counted from 1 and says where the format has its user number; the field is the
  // label the reader puts in front of the text it found.
  const struct {
    const char* fixture;
    const char* path;
    void (*read)(Door&);
    std::size_t line;
    const char* field;
    bool trims;  // the reader takes every line trimmed
  } formats[] = {
      {"door_sys_local.sys", "DOOR.SYS", ReadDoorSys, 26, "DOOR.SYS line 26", true},
      {"chain.txt", "CHAIN.TXT", ReadChainTxt, 1, "CHAIN.TXT line 1", false},
      {"sfdoors.dat", "SFDOORS.DAT", ReadSfdoors, 1, "SFDOORS.DAT line 1", false},
      {"callinfo.bbs", "CALLINFO.BBS", ReadCallinfo, 8, "CALLINFO.BBS line 8", false},
      {"door32_local.sys", "DOOR32.SYS", ReadDoor32Sys, 5, "DOOR32.SYS line 5", true},
  };
  // Plain allows a sign directly before the digits, zeros in front and blanks around, and nothing
  // else. The number alone does not show this: "16.0" and "12abc" give 16 and 12 but are not
  // plain, and "1e3" gives 1.
  const struct {
    const char* text;
    int number;
    bool plain;
  } numbers[] = {
      {"16", 16, true},  {" 16 ", 16, true},   {"+16", 16, true}, {"-1", -1, true},
      {"016", 16, true}, {"12abc", 12, false}, {"1e3", 1, false}, {"0x10", 0, false},
      {"", 0, false},    {"   ", 0, false},    {"+", 0, false},   {"16.0", 16, false},
      {"1 6", 1, false}, {"- 5", 0, false},
  };
  for (const auto& format : formats) {
    for (const auto& number : numbers) {
      SCOPED_TRACE(std::string(format.path) + " \"" + number.text + "\"");
      // Starts from a complete fixture and swaps a single line, so that the user number is the
      // only thing that differs between the cases.
      std::vector<std::string> lines = kit::SplitLines(kit::Fixture(format.fixture), "\n");
      lines[format.line - 1] = number.text;
      FakeDoor fake;
      StateOf(fake.door).DropPath = format.path;
      fake.files.Put(format.path, kit::JoinLines(lines));
      format.read(fake.door);
      const DoorState& s = StateOf(fake.door);
      EXPECT_EQ(s.UserNumber.Number, number.number);
      EXPECT_EQ(s.UserNumber.Plain, number.plain);
      // The label quotes the text as the reader saw it: " 16 " appears as "16" for the two readers
      // that trim and with its blanks for the others.
      const std::string text = format.trims ? Trim(number.text) : number.text;
      EXPECT_EQ(s.UserNumber.Field, std::string(format.field) + " \"" + text + "\"");
    }
  }
}

// What each text format gives beyond the common fields: a user number
// (every one but DORINFOx.DEF), no sysop-next flag and no log-off (only the
// PCBoard formats, pcboard_sys_test.cc).
TEST(DropFileGives, EachTextFormatSaysWhatItCarries) {
  const struct {
    const char* fixture;
    const char* path;
    void (*read)(Door&);
    bool user_number;
  } formats[] = {
      {"door_sys_local.sys", "DOOR.SYS", ReadDoorSys, true},
      {"door32_local.sys", "DOOR32.SYS", ReadDoor32Sys, true},
      {"chain.txt", "CHAIN.TXT", ReadChainTxt, true},
      {"callinfo.bbs", "CALLINFO.BBS", ReadCallinfo, true},
      {"sfdoors.dat", "SFDOORS.DAT", ReadSfdoors, true},
      {"dorinfo1.def", "DORINFO1.DEF", ReadDorinfo, false},
  };
  for (const auto& format : formats) {
    SCOPED_TRACE(format.path);
    FakeDoor fake;
    StateOf(fake.door).DropPath = format.path;
    fake.files.Put(format.path, kit::Fixture(format.fixture));
    format.read(fake.door);
    const Caller& caller = fake.door.caller();
    EXPECT_EQ(caller.UserNumber.Carried, format.user_number);
    // The five fixtures that carry a user number must hold one that is also usable; DORINFO1.DEF
    // has none, so both flags are false for it.
    EXPECT_EQ(caller.UserNumber.Usable(), format.user_number);
    EXPECT_FALSE(fake.door.state().GivesSysopNext);
    EXPECT_FALSE(fake.door.state().TakesLogOff);
  }
}

// The DORINFOx.DEF writer differs from this: it puts a blank before its numbers that are not
// negative.
TEST(DropFileNumbers, WrittenWithoutALeadingBlank) {
  EXPECT_EQ(NumberText(45), "45");
  EXPECT_EQ(NumberText(-5), "-5");
  EXPECT_EQ(RealText(1024), "1024");
  EXPECT_EQ(RealText(1.5), "1.5");
  EXPECT_EQ(RealText(0), "0");
  EXPECT_EQ(RealText(0.1), "0.1");
  EXPECT_EQ(RealText(65535), "65535");
  // No exponent form: the readers would take "1e-05" as 1.
  EXPECT_EQ(RealText(0.00001), "0.00001");
  EXPECT_EQ(RealText(1e22), "10000000000000000000000");
  EXPECT_EQ(RealText(-1e-7), "-0.0000001");
  // Compared exactly and not within a tolerance: each text must lead back to the very same double,
  // even for 1e300, which takes 301 digits, and for values close to the smallest a double can
  // hold.
  for (const double value : {0.00001, 2.333333332333333e22, 1e300, 4.9e-324, -123.456e-30}) {
    EXPECT_EQ(NumericValue(RealText(value)), value) << RealText(value);
  }
}

// A record's fields land at their offsets and nowhere else: texts cut or
// padded with blanks, numbers in their low bytes, least significant first.
TEST(RecordFields, PutAtTheirOffsetsAlone) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> put;
    std::string record;
  };
  // The arguments after the record are the offset, counted from 0, the width and the value. A
  // number too wide for its field loses its high bytes: 0x141 in one byte leaves 0x41, the letter
  // A. With the low byte first, 0x4241 lands as "AB".
  const std::vector<Case> cases = {
      {"text padded", [](std::string& r) { PutRecordText(r, 1, 4, "AB"); }, ".AB  ..."},
      {"text cut", [](std::string& r) { PutRecordText(r, 1, 2, "ABCD"); }, ".AB....."},
      {"one byte", [](std::string& r) { PutRecordNumber(r, 2, 1, 0x141); }, "..A....."},
      {"two bytes", [](std::string& r) { PutRecordNumber(r, 0, 2, 0x4241); }, "AB......"},
      {"two bytes of -2", [](std::string& r) { PutRecordNumber(r, 6, 2, -2); },
       std::string("......\xfe\xff", 8)},
      {"four bytes", [](std::string& r) { PutRecordNumber(r, 3, 4, 0x44434241); }, "...ABCD."},
  };
  for (const auto& c : cases) {
    // Starts with eight dots, so that a byte touched outside the field shows up in the comparison.
    std::string record(8, '.');
    c.put(record);
    EXPECT_EQ(record, c.record) << c.what;
  }
}

// A bare CR inside the caller's name is part of it, in every text format:
// no later line moves (the user number, the time left, the port are read
// as without it), and the file goes back as it was read, the CR in its
// place. A line still ends at CR LF or a bare LF.
TEST(DropFileLines, ABareCrIsPartOfItsField) {
  // DOOR.SYS is listed twice, once for each line end, since a reader might take a lone CR
  // differently when the lines end in a bare LF.
  const struct {
    const char* path;
    void (*read)(Door&);
    void (*write)(Door&);
    std::vector<std::string> lines;
    std::size_t name_line;  // 1-based: where the caller's name is
    const char* end;
  } formats[] = {
      {"C:\\BBS\\DOOR.SYS", ReadDoorSys, WriteDoorSys, kit::DoorSysLines(), 10, "\r\n"},
      {"C:\\BBS\\DOOR.SYS", ReadDoorSys, WriteDoorSys, kit::DoorSysLines(), 10, "\n"},
      {"/bbs/DOOR32.SYS", ReadDoor32Sys, WriteDoor32Sys, kit::Door32SysLines("0", "1"), 6, "\r\n"},
      {"C:\\WWIV\\CHAIN.TXT", ReadChainTxt, WriteChainTxt, kit::ChainTxtLines(), 3, "\r\n"},
      {"C:\\BBS\\DORINFO1.DEF", ReadDorinfo, WriteDorinfo, kit::DorinfoLines(), 7, "\r\n"},
      {"C:\\WC\\CALLINFO.BBS", ReadCallinfo, WriteCallinfo,
       kit::Changed(kit::CallinfoLines(), {{7, "17"}, {8, "16"}}), 1, "\r\n"},
      {"D:\\SF\\SFDOORS.DAT", ReadSfdoors, WriteSfdoors, kit::SfdoorsLines(), 2, "\n"},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(std::string(f.path) + (f.end[0] == '\n' ? " LF" : " CR LF"));
    const std::string& name = f.lines[f.name_line - 1];
    std::vector<std::string> with_cr = f.lines;
    std::string& line = with_cr[f.name_line - 1];
    // The line is a reference into with_cr, so this alters the file about to be read, and the same
    // altered text is used for the expected output further down. The name above still refers to
    // the untouched original.
    line.insert(2, "\r");
    // Holds copies, because the fake door they come from is gone when the lambda returns.
    struct Run {
      DoorState state;
      std::string written;
    };
    const auto run = [&](const std::vector<std::string>& lines) {
      FakeDoor fake;
      StateOf(fake.door).DropPath = f.path;
      fake.files.Put(f.path, kit::JoinLines(lines, f.end));
      f.read(fake.door);
      f.write(fake.door);
      return Run{StateOf(fake.door), fake.files.Contents(f.path)};
    };
    // The run without the CR is the yardstick: its fields and its output are compared with those
    // of the second run, so no format needs expected values written out here.
    const Run plain = run(f.lines);
    const Run cr = run(with_cr);
    EXPECT_NE(cr.state.CallerName.find('\r'), std::string::npos) << cr.state.CallerName;
    EXPECT_EQ(cr.state.UserNumber.Number, plain.state.UserNumber.Number);
    EXPECT_EQ(cr.state.UserNumber.Field, plain.state.UserNumber.Field);
    EXPECT_EQ(cr.state.MinutesLeft, plain.state.MinutesLeft);
    EXPECT_EQ(cr.state.ComPort, plain.state.ComPort);
    EXPECT_EQ(cr.state.CallerCity, plain.state.CallerCity);
    // The expected file is the plain rewrite with the name swapped for the one holding the CR.
    // This also covers what the writer changes in other lines, as both runs have the same changes
    // there.
    std::string expected = plain.written;
    const std::size_t at = expected.find(name);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, name.size(), line);
    EXPECT_EQ(cr.written, expected);
  }
}

TEST(WriteBackDrop, WithoutAReaderSaysSoLocallyAndWritesNothing) {
  FakeDoor fake;
  fake.MakeRemoteAnsiCall();
  StateOf(fake.door).DropPath = "C:\\BBS\\DOOR.SYS";
  // The message appears where the cursor stands, so the position is fixed here for the row read
  // back below.
  fake.screen.Locate(5, 1);
  WriteBackDrop(fake.door);
  EXPECT_EQ(fake.screen.Beeps(), 1);
  EXPECT_EQ(fake.Row(5, 1, 29), "Error writing C:\\BBS\\DOOR.SYS");
  EXPECT_TRUE(fake.files.replaced.empty());
  EXPECT_EQ(fake.line.sent, "");
}

TEST(WriteBackDrop, RunsTheWriterOfTheFormatRead) {
  // The formats are told apart by the number of lines they write: 52, 36, 32, 30 and 12, no two
  // alike.
  struct Case {
    std::string name;
    DropFormat format;
    std::size_t lines;
  };
  const std::vector<Case> cases = {
      {"DOOR.SYS", DropFormat::kDoorSys, 52},     {"CALLINFO.BBS", DropFormat::kCallinfo, 36},
      {"SFDOORS.DAT", DropFormat::kSfdoors, 32},  {"CHAIN.TXT", DropFormat::kChainTxt, 30},
      {"DORINFOx.DEF", DropFormat::kDorinfo, 12},
  };
  for (const auto& c : cases) {
    FakeDoor fake;
    // A name that belongs to no format, so the writer can only be picked by ReadFormat, which is
    // set by hand as no reader runs.
    StateOf(fake.door).DropPath = "C:\\BBS\\DROP";
    fake.files.MakeDir("C:\\BBS");
    StateOf(fake.door).ReadFormat = c.format;
    WriteBackDrop(fake.door);
    const std::string written = fake.files.Contents("C:\\BBS\\DROP");
    std::size_t lines = 0;
    // Steps two characters on after each hit, past the CR LF just counted.
    for (auto pos = written.find("\r\n"); pos != std::string::npos;
         pos = written.find("\r\n", pos + 2)) {
      ++lines;
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// The 3 is the wait in seconds before the program ends. The last argument changes only the colour
// of the message: red uses MakeAttr(12, 0), otherwise it has attribute 7.
TEST(FailDropFileSize, ShowsTheMessageLocallyWaitsAndEnds) {
  for (const bool red : {false, true}) {
    FakeDoor fake;
    fake.MakeRemoteAnsiCall();
    fake.screen.Locate(3, 1);
    EXPECT_THROW(FailDropFileSize(fake.door, "Error reading X", 3, red), ProgramEnd);
    EXPECT_EQ(fake.Row(3, 1, 15), "Error reading X");
    EXPECT_EQ(fake.screen.ReadAttr(3, 1), red ? MakeAttr(12, 0) : 7);
    EXPECT_EQ(fake.screen.Beeps(), 1);
    EXPECT_DOUBLE_EQ(fake.waiter.waited, 3);
    EXPECT_EQ(fake.line.sent, "");
  }
  // A local key cuts the wait short.
  FakeDoor fake;
  // The key is pressed before the call, so it is already there when the wait begins. The program
  // still ends, only sooner.
  fake.console.Press('x');
  EXPECT_THROW(FailDropFileSize(fake.door, "Error reading X", 3, false), ProgramEnd);
  EXPECT_LT(fake.waiter.waited, 3);
}

}  // namespace
}  // namespace holtrane

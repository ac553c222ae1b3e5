/*
 * Drives failures through the error handler and reads what it leaves behind in the fakes: the
 * local screen, the error log, the host's report and the caller's line. Both HandleError and
 * TrapError leave by throwing ProgramEnd, so each case catches that first and looks at the state
 * afterwards. The times in the expected log lines come from the fake clock, which starts at
 * 16:01:02 and moves on by however long the handler waits: 2 seconds for HandleError, 7 for
 * TrapError with its banner. The log line's format and the text of each number are also checked on
 * their own.
 */
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/core/error_trap.h>
#include <holtrane/errors/error_handler.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

// Both numbers take a sign column, blank when not negative, and one blank after the digits. So 53
// gives "#  53  in", -1 gives "# -1  in", and location -32768 closes up to "Line-32768".
TEST(ErrorLogLine, NumbersArePrintedWithTheirBlanks) {
  struct Case {
    int number;
    int location;
    std::string line;
  };
  const std::vector<Case> cases = {
      {53, 30, "Holtrane: ERROR #  53  in Line 30  ON 12-21-1990 AT 16:01:02"},
      {5, 0, "Holtrane: ERROR #  5  in Line 0  ON 12-21-1990 AT 16:01:02"},
      {61, 22222, "Holtrane: ERROR #  61  in Line 22222  ON 12-21-1990 AT 16:01:02"},
      {-1, -32768, "Holtrane: ERROR # -1  in Line-32768  ON 12-21-1990 AT 16:01:02"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorLogLine({.location = c.location, .number = c.number}, "12-21-1990", "16:01:02"),
              c.line);
  }
}

// A remote call in progress with the line open. The local display is off, so text found on the
// local screen shows that the handler writes there regardless, and F8 is trapped, so that there is
// a trap to stop.
class HandleErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    StateOf(fake.door).LocalDisplay = false;
    fake.door.events.SetTrap(Event::kF8, TrapState::kOn);
    fake.screen.SetWindow(1, 23);
    // Row 4 here is why the cases look for the message in row 5 and, where there is a detail, in
    // row 6.
    fake.screen.Locate(4, 1);
  }
  FakeDoor fake;
};

TEST_F(HandleErrorTest, ShowsLogsReleasesAndEnds) {
  // An entry from an earlier day, to show that the handler adds to the log and keeps what is
  // there.
  fake.files.Put("HOLTRANE.ERR",
                 "Holtrane: ERROR #  62  in Line 10  ON 12-20-1990 AT 10:00:00\r\n");
  EXPECT_THROW(HandleError(fake.door, {.location = 1001, .number = 76}), ProgramEnd);
  EXPECT_TRUE(fake.door.events.Stopped());
  EXPECT_FALSE(StateOf(fake.door).LocalMode);  // 1001 is the visit: no switch
  EXPECT_FALSE(StateOf(fake.door).LocalDisplay);
  // Shown locally whatever the display, one line under the cursor.
  EXPECT_EQ(fake.Row(5, 1, 31), "Path not found  Aborting.......");
  EXPECT_EQ(fake.screen.ReadAttr(5, 1), MakeAttr(12, 0) | 0x80);  // blinking light red
  // "Path not found" fills columns 1 to 14, so column 15 is the first cell of the "Aborting" part,
  // which has its own colour and does not blink.
  EXPECT_EQ(fake.screen.ReadAttr(5, 15), MakeAttr(15, 0));
  EXPECT_EQ(fake.screen.CursorRow(), 6);
  EXPECT_EQ(fake.screen.Beeps(), 2);
  EXPECT_EQ(fake.line.sent, "");
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR"),
            "Holtrane: ERROR #  62  in Line 10  ON 12-20-1990 AT 10:00:00\r\n"
            "Holtrane: ERROR #  76  in Line 1001  ON 12-21-1990 AT 16:01:04\r\n");
  EXPECT_EQ(fake.files.appended.size(), 1u);
  EXPECT_EQ(fake.line.closes, 1);
  EXPECT_TRUE(fake.files.replaced.empty());  // no write-back
}

// The detail (the path, the system's text) goes under the error on the
// local screen and to the host's report, never to the caller; the log keeps
// its one line.
TEST_F(HandleErrorTest, TheDetailIsShownAndReportedButNotLogged) {
  // The trailing escape sequence must reach the host's report unchanged, while the local row is
  // compared only over the 46 characters before it.
  const std::string detail = "/bbs/node1/door.sys: No such file or directory\x1b[2J";
  EXPECT_THROW(WithHandleError(fake.door, 30,
                               [&] {
                                 throw RunTimeError{kFileNotFound, detail};
                               }),
               ProgramEnd);
  EXPECT_EQ(fake.Row(5, 1, 31), "File not found  Aborting.......");
  EXPECT_EQ(fake.Row(6, 1, 46), "/bbs/node1/door.sys: No such file or directory");
  // The host's report cleans what it prints.
  EXPECT_EQ(fake.report.lines,
            std::vector<std::string>{"File not found (error 53 at location 30): " + detail});
  EXPECT_EQ(fake.line.sent.find("door.sys"), std::string::npos);
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR"),
            "Holtrane: ERROR #  53  in Line 30  ON 12-21-1990 AT 16:01:04\r\n");
}

// Whatever the number, a failure the handler takes shows that number's
// text on the local screen, hands it with the number to the host's report
// and logs the number: one line in each place, from the same text, short
// and plain enough for a row of the local screen.
TEST(HandleError, EveryNumberGoesOutWithItsOwnText) {
  // Collects the texts seen so far, so that two numbers sharing one are caught. Only "Undefined
  // error" may come up more than once.
  std::set<std::string> texts;
  for (int number = -2; number <= 100; ++number) {
    SCOPED_TRACE(number);
    // A new door for each number, so the log and the report hold just that number's line and can
    // be compared whole.
    FakeDoor fake;
    fake.MakeRemoteAnsiCall();
    fake.screen.Locate(4, 1);
    EXPECT_THROW(WithHandleError(fake.door, 1001,
                                 [&] {
                                   throw RunTimeError{number, "C:\\BBS\\MAIL.CFG"};
                                 }),
                 ProgramEnd);
    const std::string text(ErrorText(number));
    ASSERT_FALSE(text.empty());
    ASSERT_LE(text.size() + std::string_view("  Aborting.......").size(), 80u);
    for (const char c : text) EXPECT_TRUE(c >= ' ' && c <= '~') << text;
    // 17 is the length of "  Aborting.......": two blanks, eight letters and seven dots.
    EXPECT_EQ(fake.Row(5, 1, static_cast<int>(text.size()) + 17), text + "  Aborting.......");
    EXPECT_EQ(fake.report.lines,
              std::vector<std::string>{text + " (error " + std::to_string(number) +
                                       " at location 1001): C:\\BBS\\MAIL.CFG"});
    EXPECT_EQ(
        fake.files.Contents("HOLTRANE.ERR"),
        ErrorLogLine({.location = 1001, .number = number}, "12-21-1990", "16:01:04") + "\r\n");
    if (text != "Undefined error") {
      EXPECT_TRUE(texts.insert(text).second) << "twice: " << text;
    }
  }
}

// Each number the door itself raises has a text of its own.
TEST(ErrorText, EveryNumberTheDoorRaisesIsKnown) {
  for (const int number : {kIllegalFunctionCall, kOverflow,         kOutOfMemory,
                           kBadFileNameOrNumber, kFileNotFound,     kBadFileMode,
                           kFileAlreadyOpen,     kDeviceIoError,    kFileAlreadyExists,
                           kBadRecordLength,     kDiskFull,         kInputPastEnd,
                           kBadRecordNumber,     kBadFileName,      kTooManyFiles,
                           kDeviceUnavailable,   kPermissionDenied, kDiskNotReady,
                           kPathFileAccessError, kPathNotFound}) {
    EXPECT_NE(ErrorText(number), "Undefined error") << number;
  }
  // And those an exception of the library's is reported under.
  for (const std::exception_ptr& error :
       {std::make_exception_ptr(std::bad_alloc()), std::make_exception_ptr(std::out_of_range("")),
        std::make_exception_ptr(std::length_error("")),
        std::make_exception_ptr(std::runtime_error(""))}) {
    EXPECT_NE(ErrorText(AsRunTimeError(error).number), "Undefined error");
  }
}

TEST_F(HandleErrorTest, ReaderAndConfigurationLocationsGoLocal) {
  for (int location = 0; location <= 130; location += 10) {
    // The door is shared by all rounds, and locations 10 to 70 switch it to local mode. Without a
    // fresh set-up, location 80 would still find the modes that 70 left on.
    SetUp();
    EXPECT_THROW(HandleError(fake.door, {.location = location, .number = 53}), ProgramEnd);
    const bool local = location >= 10 && location <= 70;
    EXPECT_EQ(StateOf(fake.door).LocalMode, local) << location;
    EXPECT_EQ(StateOf(fake.door).LocalDisplay, local) << location;
  }
}

TEST_F(HandleErrorTest, AKeyCutsTheWaitAndNoTrapTakesIt) {
  bool dumped = false;
  fake.OnEvent(Event::kF8, [&] { dumped = true; });
  // This is F8, the key trapped in the set-up. It has to end the wait as a plain key, without its
  // handler running, because the handler has stopped the events by then.
  fake.console.PressExtended(kScanF1 + 7);
  EXPECT_THROW(HandleError(fake.door, {.location = 0, .number = 5}), ProgramEnd);
  EXPECT_FALSE(dumped);
  EXPECT_DOUBLE_EQ(fake.waiter.waited, 0);
}

TEST_F(HandleErrorTest, AFailingLogStillEndsAndReleasesTheLine) {
  // The fake compares resolved names, so the bare file name would not match and the append would
  // succeed.
  fake.files.read_only.insert(fake.files.Resolve("HOLTRANE.ERR"));
  EXPECT_THROW(HandleError(fake.door, {.location = 0, .number = 61}), ProgramEnd);
  EXPECT_EQ(fake.line.closes, 1);
}

TEST_F(HandleErrorTest, LineNeverOpenedIsNotClosed) {
  // Only the door's own flag is cleared; the fake line is still open. The handler must go by the
  // flag, or closes would be 1.
  fake.door.line_opened = false;
  EXPECT_THROW(HandleError(fake.door, {.location = 10, .number = 68}), ProgramEnd);
  EXPECT_EQ(fake.line.closes, 0);
}

TEST_F(HandleErrorTest, TrapErrorShowsTheBannerFirst) {
  // Text in the top corner, to show that the banner starts from a cleared screen.
  fake.screen.Locate(1, 1);
  fake.screen.Write("old text");
  EXPECT_THROW(TrapError(fake.door, {.location = 4481, .number = 57}), ProgramEnd);
  EXPECT_NE(fake.Row(1, 1, 8), "old text");
  // Big letters from row 8, column 15, in light red.
  bool drawn = false;
  // The banner's area is rows 8 to 15 and columns 15 to 62. Each solid block (character 219) found
  // there must be light red, and at least one must be found.
  for (int row = 8; row < 16; ++row) {
    for (int col = 15; col < 15 + 48; ++col) {
      if (fake.screen.ReadChar(row, col) == 219) {
        drawn = true;
        EXPECT_EQ(fake.screen.ReadAttr(row, col), MakeAttr(12, 0));
      }
    }
  }
  EXPECT_TRUE(drawn);
  for (int col = 1; col < 15; ++col) EXPECT_EQ(fake.screen.ReadChar(8, col), ' ');
  // The 2 seconds that HandleError waits and 5 more for the banner, which also puts the logged
  // time at 16:01:09.
  EXPECT_DOUBLE_EQ(fake.waiter.waited, 7);
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR"),
            "Holtrane: ERROR #  57  in Line 4481  ON 12-21-1990 AT 16:01:09\r\n");
}

TEST_F(HandleErrorTest, WithTrapErrorAndWithHandleErrorRoute) {
  EXPECT_THROW(WithHandleError(fake.door, 22222, [] { throw RunTimeError{6, "x"}; }), ProgramEnd);
  EXPECT_DOUBLE_EQ(fake.waiter.waited, 2);  // no banner
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR"),
            "Holtrane: ERROR #  6  in Line 22222  ON 12-21-1990 AT 16:01:04\r\n");
  int ran = 0;
  // A body that does not throw runs once, and control comes back here instead of leaving through
  // ProgramEnd.
  WithTrapError(fake.door, 10, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace holtrane

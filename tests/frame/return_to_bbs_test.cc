/*
 * Checks what ReturnToBBS leaves behind for each mode: the bytes sent to the caller, the local
 * screen, the drop file, the DTR changes and the release of the line. SetUp puts a remote call and
 * an old drop file on a FakeDoor; a test adjusts the state through s, calls Return and then reads
 * the fakes. Mode and ReadFormat together choose the path: with TakesLogOff set, G on a PCBoard
 * drop file logs the caller off, while G on DOOR.SYS writes the file back and releases the line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/frame/return_to_bbs.h>

#include "fakes.h"
#include "kit/lines.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

constexpr const char* kDropPath = "C:\\BBS\\DOOR.SYS";

class ReturnToBbsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    s.AnsiOn = false;  // a plain caller: the bytes are the texts and line ends
    s.DoorTitle = "Mail Box";
    s.BbsName = "MY BBS";
    s.FirstName = "ANN";
    s.DropPath = kDropPath;
    s.ReadFormat = DropFormat::kDoorSys;
    s.ComPortText = "COM1:";
    // A single line, so a write-back, which gives 52 lines, cannot be mistaken for an untouched
    // file.
    fake.files.Put(kDropPath, "old\r\n");
  }
  // ReturnToBBS leaves by throwing ProgramEnd. Catching it here lets the checks that follow run,
  // and a plain return fails the test.
  void Return(std::string_view mode) { EXPECT_THROW(ReturnToBBS(fake.door, mode), ProgramEnd); }
  std::vector<std::string> DropLines() const {
    return kit::SplitLines(fake.files.Contents(kDropPath));
  }

  FakeDoor fake;
  // Refers into fake, so it must stay declared after it: members are initialised in declaration
  // order.
  DoorState& s = StateOf(fake.door);
};

TEST_F(ReturnToBbsTest, FarewellBytesForYInEitherCase) {
  for (const char* mode : {"Y", "y"}) {
    // The previous pass released the line, and the fake records bytes only while it is open, so
    // each mode needs a fresh call.
    SetUp();
    fake.line.sent.clear();
    fake.line.closes = 0;
    s.CursorRow = 1;
    s.DoorTitle = std::string(60, 'T');
    s.BbsName = " MY BBS ";
    Return(mode);
    // "Thank YOU FOR USING " and the title make 80, measured as 78: indent
    // 1. "PLEASE WAIT WHILE MY BBS RELOADS." has 33: 23.5 goes to 24.
    EXPECT_EQ(fake.line.sent,
              "\r\n\r\n"
              " Thank you for using " +
                  std::string(60, 'T') +
                  "\r\n"
                  "\r\n" +
                  std::string(24, ' ') +
                  "Please wait while MY BBS reloads. \r\n"
                  "\r\n\r\n")
        << mode;
    EXPECT_EQ(fake.line.closes, 1);
    EXPECT_TRUE(fake.line.dtr_changes.empty());
  }
}

TEST_F(ReturnToBbsTest, FarewellOnTheLocalScreenInItsColours) {
  s.AnsiOn = true;
  Return("Y");
  const std::string thanks = "Thank you for using Mail Box";
  // The text has 28 characters, so the indent is 26: it fills columns 27 to 54, and the title's
  // first letter, at indent + 21, is in column 47.
  const int indent = static_cast<int>(RoundHalfEven((80 - 28) / 2.0));
  EXPECT_EQ(fake.Row(3, 1, indent + 28), std::string(indent, ' ') + thanks);
  EXPECT_EQ(fake.screen.ReadAttr(3, indent + 1), 14);
  EXPECT_EQ(fake.screen.ReadAttr(3, indent + 21), 12);  // the ^ markup
  EXPECT_EQ(fake.Row(5, 1, 40), std::string(24, ' ') + "Please wait whil");
  EXPECT_EQ(fake.screen.ReadAttr(5, 25), 11);
}

TEST_F(ReturnToBbsTest, NoTextForNOrAnyOtherMode) {
  // "yes" is here because only the single letter Y, in either case, brings the farewell.
  for (const char* mode : {"N", "", "X", "yes"}) {
    SetUp();
    fake.line.sent.clear();
    Return(mode);
    EXPECT_EQ(fake.line.sent, "") << mode;
    EXPECT_EQ(DropLines().size(), 52u) << mode;
  }
}

TEST_F(ReturnToBbsTest, GWithDoorSysWritesBackWithoutTextOrHangUp) {
  s.MinutesLeft = 17;
  Return("G");
  EXPECT_EQ(fake.line.sent, "");
  EXPECT_FALSE(s.LogOffCaller);
  const auto lines = DropLines();
  ASSERT_EQ(lines.size(), 52u);
  // Index 18 is the nineteenth line of DOOR.SYS, the minutes left.
  EXPECT_EQ(lines[18], "17");
  EXPECT_TRUE(fake.line.dtr_changes.empty());
  EXPECT_EQ(fake.line.closes, 1);
}

TEST_F(ReturnToBbsTest, PcboardLogOffOnLineHangsUp) {
  s.ReadFormat = DropFormat::kPcboardSys;
  s.TakesLogOff = true;
  s.MinutesUsed = 23;
  s.LogoffScreen = "C:\\PCB\\LOGOFF";
  fake.files.Put(s.LogoffScreen, ";Goodbye\r\nSee you\r\n");
  Return("g");
  EXPECT_TRUE(s.LogOffCaller);
  // The leading semicolon of the log-off screen goes out as a space. The number keeps a place for
  // its sign: " 23" here, "-3" for a negative count.
  EXPECT_EQ(
      fake.line.sent,
      " Goodbye\r\nSee you\r\n\r\nMinutes Used: 23\r\n\r\nThanks for calling, ANN!\r\nATH1\r\n");
  EXPECT_EQ(fake.line.dtr_changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(fake.line.sends.back(), "ATH1\r\n");
  EXPECT_EQ(fake.door.events.Trap(Event::kCarrierLoss), TrapState::kOff);
  // At 18.2 ticks a second, 4 * 36 ticks are about 7.91 seconds, which the tolerance of 0.1 allows
  // for.
  EXPECT_NEAR(fake.waiter.waited, 8, 0.1);  // four delays of 36 ticks
  EXPECT_EQ(fake.line.closes, 1);
}

TEST_F(ReturnToBbsTest, PcboardLogOffWithoutItsScreenStillSaysGoodbye) {
  s.ReadFormat = DropFormat::kPcboardSys;
  s.TakesLogOff = true;
  s.MinutesUsed = -3;
  s.LogoffScreen = "C:\\PCB\\MISSING";
  Return("G");
  EXPECT_EQ(fake.line.sent, "\r\nMinutes Used:-3\r\n\r\nThanks for calling, ANN!\r\nATH1\r\n");
}

TEST_F(ReturnToBbsTest, LocalPcboardLogOffShowsTheTextsButLeavesTheLine) {
  fake.line.ComClose();
  // Clears the count after the close above, so that the check for 0 sees only what ReturnToBBS
  // does.
  fake.line.closes = 0;
  fake.door.line_opened = false;
  s.LocalMode = true;
  s.ReadFormat = DropFormat::kPcboardSys;
  s.TakesLogOff = true;
  s.MinutesUsed = 5;
  Return("G");
  EXPECT_EQ(fake.Row(2, 1, 15), "Minutes Used: 5");
  EXPECT_EQ(fake.Row(4, 1, 24), "Thanks for calling, ANN!");
  EXPECT_EQ(fake.line.sent, "");
  EXPECT_TRUE(fake.line.dtr_changes.empty());
  EXPECT_EQ(fake.line.closes, 0);
  EXPECT_DOUBLE_EQ(fake.waiter.waited, 0);
}

TEST_F(ReturnToBbsTest, ClosesEveryOpenFile) {
  fake.files.Put("C:\\CFG", "a\r\nb\r\n");
  fake.door.files.Open(1, "C:\\CFG", DosFiles::Mode::kInput);
  fake.door.files.Open(3, "C:\\OUT", DosFiles::Mode::kOutput);
  fake.door.files.PrintLine(3, "kept");
  Return("N");
  EXPECT_EQ(fake.door.files.FreeFile(), 1);
  EXPECT_EQ(fake.files.Contents("C:\\OUT"), "kept\r\n");
}

TEST_F(ReturnToBbsTest, AFailedWriteBackIsTrappedAndLeavesTheDropFile) {
  // The set holds normalised paths, so the DOS path has to go through Resolve to match.
  fake.files.read_only.insert(fake.files.Resolve(kDropPath));
  Return("N");
  EXPECT_EQ(fake.files.Contents(kDropPath), "old\r\n");
  // The framework's trap: the banner from row 8, column 15 (the font's "E"
  // leaves its first column blank).
  EXPECT_EQ(fake.screen.ReadChar(8, 15), ' ');
  EXPECT_EQ(fake.screen.ReadChar(8, 16), 219);
  EXPECT_EQ(fake.screen.ReadAttr(8, 16), MakeAttr(12, 0));
  // Error 70 is BASIC's "Permission denied". The fake clock started at 16:01:02 and moves only
  // when advanced, so seven seconds had passed by this entry.
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR"),
            "Holtrane: ERROR #  70  in Line 4481  ON 12-21-1990 AT 16:01:09\r\n");
  EXPECT_EQ(fake.line.closes, 1);  // the handler releases the line
}

TEST_F(ReturnToBbsTest, AnInnerReturnFromAHandlerEndsTheProgram) {
  // F8 pressed while the log-off waits: its handler's ReturnToBBS logs off
  // and ends the program; the outer one never drops DTR a second time nor
  // releases the line again.
  fake.OnEvent(Event::kF8, [this] { ReturnToBBS(fake.door, "N"); });
  fake.door.events.SetTrap(Event::kF8, TrapState::kOn);
  s.ReadFormat = DropFormat::kPcboardSys;
  s.TakesLogOff = true;
  // The function keys F1 to F10 have consecutive scan codes, so this is F8. It is queued
  // beforehand because Return does not come back until the program has ended.
  fake.console.PressExtended(kScanF1 + 7);
  Return("G");
  EXPECT_EQ(fake.line.closes, 1);
  EXPECT_EQ(fake.line.dtr_changes, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace holtrane

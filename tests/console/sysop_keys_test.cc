/*
 * Presses the sysop's function, Alt and arrow keys on a fake console and checks the door's state,
 * the local screen and the DOOR.SYS file written at the end. Keys bound to event traps act when
 * the dispatcher runs, which Press does at once. Home and the arrows are handled while GetInput
 * reads the keyboard, so the test queues them with an Enter behind them. DoorSysAfterDump presses
 * F8, which ends the visit, so a test calls it last and reads the saved settings from the lines it
 * returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/console/status_line.h>
#include <holtrane/console/sysop_keys.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>

#include "fakes.h"
#include "kit/lines.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

constexpr Event kAllTraps[] = {Event::kF3,   Event::kF4,    Event::kF5,         Event::kF7,
                               Event::kF8,   Event::kF9,    Event::kF10,        Event::kAltX,
                               Event::kAltN, Event::kTimer, Event::kCarrierLoss};
constexpr const char* kDoorSys = "C:\\DOOR.SYS";

// A remote DOOR.SYS call at 10:00 with 30 minutes, every trap on as
// start-up leaves them, the screen cleared and the status rows drawn.
class SysopKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    s.DropPath = kDoorSys;
    s.ReadFormat = DropFormat::kDoorSys;
    s.BbsName = "MY BBS";
    s.CallerName = "MARY TESTER";
    s.ConnectSpeed = "2400";
    s.NodeNumber = 7;
    s.DoorStartMinute = 10 * 60;
    s.LogonMinute = 10 * 60;
    s.MinutesAllowed = 30;
    fake.clock.SetTime(10, 0, 5);
    BindSysopTraps(fake.door);
    for (const Event e : kAllTraps) fake.door.events.SetTrap(e, TrapState::kOn);
    ClearScreen(fake.door);
  }

  void Press(int scan, int shift = 0) {
    fake.console.PressExtended(scan, shift);
    fake.door.events.Dispatch();
  }

  // DOOR.SYS as F8 writes it back; line n is [n - 1].
  std::vector<std::string> DoorSysAfterDump() {
    fake.console.PressExtended(kScanF1 + 7);
    EXPECT_EQ(fake.RunToTheWayOut([&] { fake.door.events.Dispatch(); }), "Y");
    std::vector<std::string> lines = kit::SplitLines(fake.files.Contents(kDoorSys));
    EXPECT_GE(lines.size(), 19u);
    // The size check above does not stop the test, so a short file is padded to keep the indexes
    // the tests use, up to 18, in range.
    lines.resize(std::max<std::size_t>(lines.size(), 19));
    return lines;
  }

  FakeDoor fake;
  DoorState& s = StateOf(fake.door);
};

TEST_F(SysopKeysTest, FlagKeysFlipAndShowTheLegendAtOnce) {
  struct Case {
    int scan;
    // A pointer to member lets one loop set and read a different flag in each round.
    bool DoorState::*flag;
    int marker_col;
    bool before, after;
  };
  const std::vector<Case> cases = {
      {kScanF1 + 2, &DoorState::PrinterOn, 12, false, true},
      {kScanF1 + 3, &DoorState::PageBellOn, 24, true, false},
      {kScanF1 + 6, &DoorState::AlarmOn, 47, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker_col);
    s.*c.flag = c.before;
    Press(c.scan);
    EXPECT_EQ(s.*c.flag, c.after);
    EXPECT_TRUE(s.HelpLineShown);
    EXPECT_EQ(fake.Row(25, 3, 8), "F3=Pri");
    EXPECT_EQ(fake.screen.ReadChar(25, c.marker_col), c.after ? 'Y' : 'N');
    // Pressed again with the legend up, the key draws it again, not away.
    Press(c.scan);
    EXPECT_TRUE(s.HelpLineShown);
    EXPECT_EQ(fake.screen.ReadChar(25, c.marker_col), c.after ? 'N' : 'Y');
    // A third press leaves the flag at its after value for the dump below: the page bell goes from
    // on to off, on and off again, and is saved as N.
    Press(c.scan);
  }
  const auto lines = DoorSysAfterDump();
  EXPECT_EQ(lines[6], "Y");  // printer
  EXPECT_EQ(lines[7], "N");  // page bell
  EXPECT_EQ(lines[8], "Y");  // caller alarm
}

TEST_F(SysopKeysTest, TheNextThirtySecondCheckPutsTheStatusRowsBack) {
  Press(kScanF1 + 2);
  ASSERT_TRUE(s.HelpLineShown);
  // One second more than the period, so that a check falls due during the wait.
  fake.door.events.Wait(31, false);
  EXPECT_FALSE(s.HelpLineShown);
  EXPECT_EQ(fake.Row(25, 60, 68), "HOME=Help");
  // These columns held F3=Pri. Now they hold the brackets of the last-call date, which this
  // fixture does not set, and blanks.
  EXPECT_EQ(fake.Row(25, 3, 8), "()    ");
}

TEST_F(SysopKeysTest, DisplayOffBlanksTheScreenAndOnSetsTheStatusRowsUp) {
  s.CursorRow = 5;
  s.CursorCol = 9;
  fake.screen.Locate(5, 9);
  fake.screen.Write("visit text");
  Press(kScanF1 + 8);
  EXPECT_FALSE(s.LocalDisplay);
  // Turning the display off with F9 also disarms the chat key; turning it on arms it again.
  EXPECT_EQ(fake.door.events.Trap(Event::kF10), TrapState::kOff);
  for (const int row : {5, 24, 25}) EXPECT_EQ(fake.Row(row), std::string(80, ' ')) << row;
  // Colour 7, not the black on light grey of the status rows: their background has to go along
  // with their text.
  EXPECT_EQ(fake.screen.ReadAttr(25, 1), 7);
  EXPECT_FALSE(fake.screen.CursorVisible());
  // Nothing of the visit is drawn while it is off; the caller still gets it.
  ColorPrint(fake.door, "still sent", Color::kLightGray, Color::kBlack,
             PrintOptions{.line_end = true});
  UpdateStatusLine(fake.door);
  EXPECT_EQ(fake.Row(5), std::string(80, ' '));
  EXPECT_EQ(fake.Row(24), std::string(80, ' '));
  EXPECT_NE(fake.line.sent.find("still sent"), std::string::npos);

  Press(kScanF1 + 8);
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_EQ(fake.door.events.Trap(Event::kF10), TrapState::kOn);
  EXPECT_EQ(fake.Row(24, 1, 20), "7 (2400) MARY TESTER");
  EXPECT_EQ(fake.screen.ReadAttr(24, 80), MakeAttr(0, 7));
  EXPECT_TRUE(fake.screen.CursorVisible());
  EXPECT_EQ(fake.screen.WindowBottom(), 23);
  EXPECT_EQ(DoorSysAfterDump()[5], "Y");
}

TEST_F(SysopKeysTest, DisplayOffIsWrittenBack) {
  Press(kScanF1 + 8);
  EXPECT_EQ(DoorSysAfterDump()[5], "N");
}

TEST_F(SysopKeysTest, AltNAndAltXOnEachSysopNext) {
  struct Case {
    bool pcboard;
    bool display;
    const char* before;
    int scan;
    const char* after;
  };
  // Each key sets its own letter, or a blank if that letter is already there: Alt+N turns X into
  // N, and N into a blank. Without PCBoard the value stays as it was.
  const std::vector<Case> cases = {
      {true, true, "X", kScanAltN, "N"},
      {true, true, "N", kScanAltN, " "},
      {true, true, " ", kScanAltN, "N"},
      {true, true, "N", kScanAltX, "X"},
      {true, true, "X", kScanAltX, " "},
      {true, true, " ", kScanAltX, "X"},
      {true, false, " ", kScanAltX, "X"},  // changed, not drawn
      {false, true, "X", kScanAltN, "X"},
      {false, true, " ", kScanAltX, " "},  // not PCBoard: nothing
  };
  // A 30-second check falling due in the loop would redraw the rows and wipe out the # placed
  // below.
  fake.door.events.SetTrap(Event::kTimer, TrapState::kOff);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + (c.scan == kScanAltN ? " Alt+N" : " Alt+X"));
    s.GivesSysopNext = c.pcboard;
    s.LocalDisplay = true;
    s.SysopNext = c.before;
    ClearScreen(fake.door);
    // Switched only after the clear, which needs the display on to draw the rows under test.
    s.LocalDisplay = c.display;
    // A redraw would overwrite the clock field.
    fake.screen.PutCell(25, 75, '#', MakeAttr(0, 7));
    Press(c.scan, kAlt | kNumLock | kCapsLock);  // Alt alone, whatever the locks
    EXPECT_EQ(s.SysopNext, c.after);
    if (c.pcboard && c.display) {
      EXPECT_EQ(fake.screen.ReadChar(24, 74), c.after[0]);
      EXPECT_EQ(fake.screen.ReadAttr(24, 74), 0x80 | MakeAttr(0, 7));
    } else {
      // The surviving # shows that the key caused no redraw of the clock field.
      EXPECT_EQ(fake.screen.ReadChar(25, 75), '#');
      EXPECT_EQ(fake.screen.ReadChar(24, 74), ' ');
    }
  }
  Press(kScanAltN, kAlt | kCtrl);  // not Alt alone: no trap
  EXPECT_EQ(s.SysopNext, " ");
}

TEST_F(SysopKeysTest, HomeAndTheArrowsWhileTheDoorWaitsForInput) {
  fake.console.PressExtended(kScanHome);
  // The Enter behind Home makes GetInput return once Home has been handled.
  fake.console.Press('\r');
  GetInput(fake.door, 10, 0, Color::kLightGray, Color::kBlack);
  EXPECT_TRUE(s.HelpLineShown);
  EXPECT_EQ(fake.Row(25, 3, 8), "F3=Pri");

  // Up gives 5 minutes and brings the status rows back; Left lowers the
  // level, below 0 too.
  s.SecurityLevel = 0;
  fake.console.PressExtended(kScanUp);
  fake.console.PressExtended(kScanUp);
  fake.console.PressExtended(kScanLeft);
  fake.console.Press('\r');
  GetInput(fake.door, 10, 0, Color::kLightGray, Color::kBlack);
  // Time given is stored as a negative number: two presses of 5 minutes make -10, and the minutes
  // left become 30 + 10 = 40.
  EXPECT_EQ(s.TimeAdjust, -10);
  EXPECT_EQ(s.SecurityLevel, -1);
  EXPECT_FALSE(s.HelpLineShown);
  EXPECT_EQ(fake.Row(25, 71, 73), " 40");
  EXPECT_EQ(fake.Row(25, 15, 23), "Sec(7)=-1");
  const auto lines = DoorSysAfterDump();
  EXPECT_EQ(lines[14], "-1");  // security level
  EXPECT_EQ(lines[18], "40");  // minutes left
}

}  // namespace
}  // namespace holtrane

/*
 * Drives the door's console code against a fake door whose screen, line, clock and files can be
 * read back. The first tests call the status line, the time check and the carrier loss directly;
 * later ones bind the sysop's traps and let key, timer and line events reach that code through the
 * event pump. Code that ends the visit runs inside RunToTheWayOut, which gives "Y" for time run
 * out or F8 and "N" for a lost carrier. The last two tests cover timer checks that may be slept
 * through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/console/status_line.h>
#include <holtrane/console/sysop_keys.h>
#include <holtrane/console/time_limit.h>
#include <holtrane/terminal/input.h>

#include "fakes.h"
#include "recording.h"

namespace holtrane {
namespace {

using testing::FakeDoor;
using testing::Recording;

// Door and logon both start at 10:00 with 30 minutes allowed, so the time left is 30 less the
// minutes past ten that a test puts on the clock.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    s.AnsiOn = false;
    s.DoorStartMinute = 10 * 60;
    s.LogonMinute = 10 * 60;
    s.MinutesAllowed = 30;
    s.BbsName = "MY BBS";
    s.DropPath = "C:\\DOOR.SYS";
    s.ReadFormat = DropFormat::kDoorSys;
    fake.screen.SetWindow(1, 23);
  }
  FakeDoor fake;
  // Refers into fake.door, so fake must stay declared above it: members are built in declaration
  // order.
  DoorState& s = StateOf(fake.door);
};

TEST_F(ConsoleTest, UpdateStatusLineKeepsTheCursorAndTheTextWindow) {
  for (const bool display : {true, false}) {
    s.LocalDisplay = display;
    s.CursorRow = 7;
    s.CursorCol = 12;
    fake.screen.SetWindow(1, 25);
    fake.screen.SetColor(14, 4);
    // The screen's own cursor, window and colour are now out of step with the state. The update
    // must put the cursor at the saved 7, 12, end the window at row 23 and leave colour 7, with
    // the local display on or off.
    fake.screen.Locate(25, 1);
    fake.clock.SetTime(10, 12);
    UpdateStatusLine(fake.door);
    EXPECT_EQ(s.MinutesLeft, 18);
    EXPECT_EQ(fake.screen.CursorRow(), 7);
    EXPECT_EQ(fake.screen.CursorCol(), 12);
    EXPECT_EQ(s.CursorRow, 7);
    EXPECT_EQ(s.CursorCol, 12);
    EXPECT_EQ(fake.screen.WindowBottom(), 23);
    EXPECT_EQ(fake.screen.Attribute(), 7);
  }
  EXPECT_EQ(fake.line.sent, "");
}

TEST_F(ConsoleTest, ToggleHelpLineFlips) {
  ToggleHelpLine(fake.door);
  EXPECT_TRUE(s.HelpLineShown);
  ToggleHelpLine(fake.door);
  EXPECT_FALSE(s.HelpLineShown);
}

TEST_F(ConsoleTest, CheckTimeLeftLetsTwoMinutesGoOn) {
  // 28 whole minutes are gone, the half minute isn't counted, and 30 - 28 = 2 is enough to stay.
  fake.clock.SetTime(10, 28, 30);
  s.CursorRow = 3;
  s.CursorCol = 9;
  CheckTimeLeft(fake.door);
  EXPECT_EQ(s.MinutesLeft, 2);
  EXPECT_EQ(fake.screen.CursorRow(), 3);
  EXPECT_EQ(fake.screen.CursorCol(), 9);
  EXPECT_EQ(fake.line.sent, "");
}

TEST_F(ConsoleTest, CheckTimeLeftEndsTheVisitBelowTwoMinutes) {
  fake.clock.SetTime(10, 29);
  s.CursorRow = 1;
  EXPECT_EQ(fake.RunToTheWayOut([&] { CheckTimeLeft(fake.door); }), "Y");
  const std::string sorry = "Sorry, but your time has expired!";
  ASSERT_GE(fake.line.sent.size(), 2 + sorry.size() + 1);
  EXPECT_EQ(fake.line.sent.substr(0, 2 + sorry.size() + 1), "\r\n" + sorry + "\a");
  EXPECT_NE(fake.line.sent.find("Thank you for using"), std::string::npos);
  // The cursor was on row 1, so the leading CR LF puts the notice on row 2; columns 23 to 55 are
  // exactly its 33 characters.
  EXPECT_EQ(fake.Row(2, 23, 55), sorry);  // centred
  EXPECT_EQ(fake.screen.ReadAttr(2, 23), 12);
  EXPECT_NE(fake.files.Contents("C:\\DOOR.SYS"), "");  // written back
}

TEST_F(ConsoleTest, CarrierLostShowsTheNoticeLocallyOnly) {
  fake.line.HangUp();
  s.LocalDisplay = true;
  EXPECT_EQ(fake.RunToTheWayOut([&] { CarrierLost(fake.door); }), "N");
  EXPECT_EQ(fake.Row(10, 20, 50), "Carrier lost ... Loading MY BBS");
  EXPECT_EQ(fake.screen.ReadAttr(10, 20), 12);
  // The 16 characters of "Carrier lost ..." fill columns 20 to 35 in colour 12; the blank after
  // them already has colour 11.
  EXPECT_EQ(fake.screen.ReadAttr(10, 36), 11);
  EXPECT_EQ(fake.screen.CursorRow(), 11);
  EXPECT_EQ(fake.line.sent, "");
  EXPECT_EQ(fake.line.closes, 1);
  EXPECT_NE(fake.files.Contents("C:\\DOOR.SYS"), "");  // written back
}

// A line that took nothing for the idle limit says so, on the local screen
// and in a line for standard error.
TEST_F(ConsoleTest, CarrierLostOnAStalledLineSaysSo) {
  fake.line.HangUp();
  fake.line.stalled = true;
  s.LocalDisplay = true;
  s.IdleLimit = 240;
  EXPECT_EQ(fake.RunToTheWayOut([&] { CarrierLost(fake.door); }), "N");
  EXPECT_EQ(fake.Row(10, 20, 50), "Line stalled ... Loading MY BBS");
  EXPECT_EQ(fake.report.lines,
            std::vector<std::string>{"the caller's line took no byte for 240 seconds: "
                                     "the visit ends as on a lost carrier"});
  EXPECT_EQ(fake.line.sent, "");
  EXPECT_NE(fake.files.Contents("C:\\DOOR.SYS"), "");
}

TEST_F(ConsoleTest, CarrierLostWithTheDisplayOffShowsNothing) {
  s.LocalDisplay = false;
  s.AnsiOn = true;
  EXPECT_EQ(fake.RunToTheWayOut([&] { CarrierLost(fake.door); }), "N");
  EXPECT_EQ(fake.Row(10), std::string(80, ' '));
  EXPECT_EQ(fake.line.sent, "");  // no farewell, no clear
  EXPECT_NE(fake.files.Contents("C:\\DOOR.SYS"), "");
}

TEST_F(ConsoleTest, TrapsRunTheirHandlers) {
  BindSysopTraps(fake.door);
  for (const Event e : {Event::kF8, Event::kTimer, Event::kCarrierLoss}) {
    fake.door.events.SetTrap(e, TrapState::kOn);
  }
  // The 30-second check keeps the visit going while time is left...
  fake.clock.SetTime(10, 0);
  // Long enough for the check at 30 seconds to come, while the clock is still within 10:00.
  fake.door.events.Wait(31, false);
  EXPECT_EQ(s.MinutesInDoor, 0);
  EXPECT_EQ(s.MinutesLeft, 30);
  // ...F8 dumps the caller with the farewell...
  fake.console.PressExtended(kScanF1 + 7);
  EXPECT_EQ(fake.RunToTheWayOut([&] { fake.door.events.Dispatch(); }), "Y");
  EXPECT_NE(fake.line.sent.find("Thank you for using"), std::string::npos);
}

TEST_F(ConsoleTest, CarrierTrapEndsSilently) {
  BindSysopTraps(fake.door);
  fake.door.events.SetTrap(Event::kCarrierLoss, TrapState::kOn);
  fake.line.HangUp();
  fake.line.ComSendString("x");  // raises the carrier-loss event
  EXPECT_EQ(fake.RunToTheWayOut([&] { fake.door.events.Dispatch(); }), "N");
  EXPECT_EQ(fake.line.sent, "");
  EXPECT_EQ(fake.line.closes, 1);
}

TEST_F(ConsoleTest, TimerEndsTheVisitWhenTimeRunsOut) {
  BindSysopTraps(fake.door);
  fake.door.events.SetTrap(Event::kTimer, TrapState::kOn);
  // The check comes 30 seconds on, at 10:29:10. By then 29 minutes are gone and 1 is left, less
  // than the two that let a visit go on.
  fake.clock.SetTime(10, 28, 40);
  EXPECT_EQ(fake.RunToTheWayOut([&] { fake.door.events.Wait(60, false); }), "Y");
  EXPECT_NE(fake.line.sent.find("Sorry, but your time has expired!"), std::string::npos);
}

// A caller at a prompt for a quarter of an hour, keys from the caller now
// and then, the sysop's Home key shortly before a check and an Up arrow,
// the wall clock set forward twice, until the time runs out; run with quiet checks let pass, as the
// sysop's traps bind the timer, and with every check delivered.
struct PromptVisit {
  Recording seen;
  std::string mode;
  DoorState state;
  Screen screen;
  int sleeps = 0;
};

// Plays one whole visit on a fresh fake door and copies out what is compared, because the door is
// gone on return. Of the 14 minutes allowed 1 is left once the wall clock reaches 10:13, and the
// next check ends the prompt. The two clock settings bring that moment 40 seconds nearer.
PromptVisit VisitAtAPrompt(double second, bool quiet_checks_pass) {
  FakeDoor fake;
  fake.MakeRemoteAnsiCall();
  auto& s = StateOf(fake.door);
  s.ConnectSpeed = "2400";
  s.IdleLimit = 240;
  s.DoorStartMinute = 10 * 60;
  s.LogonMinute = 9 * 60 + 50;
  s.MinutesAllowed = 14;
  s.CursorRow = 5;
  s.CursorCol = 9;
  fake.clock.SetTime(10, 0, second);
  BindSysopTraps(fake.door);
  // Must come after BindSysopTraps, which binds this hook; with it cleared, the pump wakes for
  // every check.
  if (!quiet_checks_pass) fake.door.hooks.quiet_timer = nullptr;
  fake.door.events.SetTrap(Event::kTimer, TrapState::kOn);
  fake.screen.SetColor(14, 1);
  UpdateStatusLine(fake.door);
  PromptVisit visit;
  visit.seen.Start(fake);
  const double start = fake.clock.monotonic;
  fake.waiter.At(start + 75, [&] { fake.console.PressExtended(kScanHome); });
  fake.waiter.At(start + 200, [&] { fake.console.PressExtended(kScanUp); });
  for (const double at : {333.0, 512.0}) {
    fake.waiter.At(start + at, [&] {
      // The wall clock jumps, but not the monotonic clock that the waits run on. The raised count
      // tells the waiter of the change, so that a check judged quiet by the old time is judged
      // again.
      fake.clock.seconds_of_day += 20;
      ++fake.waiter.clock_sets;
    });
  }
  // Keys 170 seconds apart stay inside the IdleLimit of 240; the last ones are due after the visit
  // has ended.
  for (double at = 40; at < 2000; at += 170) {
    fake.waiter.At(start + at, [&] { fake.line.Type("a"); });
  }
  visit.mode =
      fake.RunToTheWayOut([&] { GetInput(fake.door, 0, 0, Color::kLightGreen, Color::kBlack); });
  visit.state = s;
  visit.screen = fake.screen;
  visit.sleeps = fake.waiter.sleeps;
  return visit;
}

TEST(QuietTimeCheck, LettingQuietChecksPassChangesNothingButTheWakeUps) {
  // The checks come at the start's second and 30 seconds later (from 29.6
  // and 59.7 until the clock is first set, one of them is too close to a
  // change of minute to be let pass).
  for (const double second : {0.0, 7.5, 29.6, 30.0, 44.2, 59.7}) {
    const std::string what = "starting at second " + std::to_string(second);
    const PromptVisit quiet = VisitAtAPrompt(second, true);
    const PromptVisit every = VisitAtAPrompt(second, false);
    // Makes sure that the plain run ended by time, so two runs that went wrong alike can't pass.
    EXPECT_EQ(every.mode, "Y") << what;
    EXPECT_EQ(quiet.mode, every.mode) << what;
    testing::ExpectSameRecording(quiet.seen, every.seen, 0.01, what);
    EXPECT_TRUE(quiet.screen == every.screen) << what;
    EXPECT_EQ(quiet.state.MinutesInDoor, every.state.MinutesInDoor) << what;
    EXPECT_EQ(quiet.state.MinutesLeft, every.state.MinutesLeft) << what;
    EXPECT_EQ(quiet.state.HelpLineShown, every.state.HelpLineShown) << what;
    EXPECT_EQ(quiet.state.InputText, every.state.InputText) << what;
    // Of two checks a minute, one shows a new minute on row 25.
    EXPECT_LT(quiet.sleeps, every.sleeps) << what;
  }
}

TEST(QuietTimeCheck, OnlyACheckThatWouldChangeNothingIsQuiet) {
  using Change = std::function<void(FakeDoor&)>;
  const Change nothing = [](FakeDoor&) {};
  struct Case {
    const char* name;
    // second + ahead is where the check falls: 10 + 30 = 40 stays in 10:12, 40 + 30 = 70 is in
    // 10:13. Just before the change of minute there is a margin: 59.4 is still quiet, 59.6 is not.
    double second;  // of 10:12, when the test is asked
    double ahead;   // seconds to the check
    Change change;
    bool quiet;
  } cases[] = {
      {"same minute", 10, 30, nothing, true},
      {"next minute", 40, 30, nothing, false},
      {"too close to the next minute", 20, 39.6, nothing, false},
      {"just far enough", 20, 39.4, nothing, true},
      {"help overlay up", 10, 30, [](FakeDoor& f) { ToggleHelpLine(f.door); }, false},
      {"help overlay with the display off", 10, 30,
       [](FakeDoor& f) {
         // The flag alone doesn't make a check matter: with the display off, a HelpLineShown that
         // is set still lets it pass.
         StateOf(f.door).LocalDisplay = false;
         StateOf(f.door).HelpLineShown = true;
       },
       true},
      {"cursor moved", 10, 30, [](FakeDoor& f) { f.screen.Locate(3, 3); }, false},
      {"colour changed", 10, 30, [](FakeDoor& f) { f.screen.SetColor(14, 0); }, false},
      {"status row written over", 10, 30, [](FakeDoor& f) { f.screen.PutCell(25, 60, 'x', 7); },
       false},
      {"level changed", 10, 30, [](FakeDoor& f) { StateOf(f.door).SecurityLevel = 99; }, false},
      {"time adjusted", 10, 30, [](FakeDoor& f) { StateOf(f.door).TimeAdjust = 5; }, false},
      {"time running out", 10, 30,
       [](FakeDoor& f) {
         // 13 - 12 leaves 1 minute, too little to go on. The line is drawn again to show this
         // already, so what the check would change is that it ends the visit.
         StateOf(f.door).MinutesAllowed = 13;
         UpdateStatusLine(f.door);
       },
       false},
  };
  for (const auto& c : cases) {
    FakeDoor fake;
    fake.MakeRemoteAnsiCall();
    auto& s = StateOf(fake.door);
    s.DoorStartMinute = 10 * 60;
    s.LogonMinute = 10 * 60;
    s.MinutesAllowed = 30;
    s.CursorRow = 4;
    s.CursorCol = 20;
    fake.clock.SetTime(10, 12, c.second);
    // Brings row and state up to date first, so that only the case's change or a new minute can
    // make the check matter.
    UpdateStatusLine(fake.door);
    c.change(fake);
    EXPECT_EQ(TimeCheckChangesNothing(fake.door, c.ahead), c.quiet) << c.name;
  }
}

}  // namespace
}  // namespace holtrane

/*
 * Runs the event pump on a fake console, line and clock. A key, a hang-up or the passing of time
 * raises an event; its trap, on, held or off, decides whether the event is run, remembered or
 * dropped; Dispatch and the waits then run the bound handler, which in many tests logs the event's
 * number. Waits move the fake clock, which starts at 1000 seconds, so the tests can tell exactly
 * how long each one lasted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/core/events.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

// The fields are code, scan and shift; a function key has code 0 and is known by its scan code.
constexpr Key kF8{0, 66, 0};
constexpr Key kF10{0, 68, 0};

class EventPumpTest : public ::testing::Test {
 protected:
  EventPumpTest() : pump(fake.door.events) {}

  // Binds every event to a handler that logs its name.
  void LogAll() {
    for (int i = 0; i < kEventCount; ++i) {
      // Copies i, because the handler runs after the loop variable is gone.
      fake.OnEvent(static_cast<Event>(i), [this, i] { log.push_back(i); });
    }
  }

  FakeDoor fake;
  EventPump& pump;
  std::vector<int> log;
};

TEST_F(EventPumpTest, TrappedKeysRaiseTheirEvent) {
  struct Case {
    // Shift 8 is Alt, and it still counts with 32, 64 or both added, as in 104 = 8 + 32 + 64. With
    // Ctrl or left Shift beside it the key isn't trapped, as the next test shows.
    Key key;
    Event event;
  } cases[] = {
      {{0, 61, 0}, Event::kF3},     {{0, 62, 0}, Event::kF4},     {{0, 63, 0}, Event::kF5},
      {{0, 65, 0}, Event::kF7},     {{0, 66, 0}, Event::kF8},     {{0, 67, 0}, Event::kF9},
      {{0, 68, 0}, Event::kF10},    {{0, 45, 8}, Event::kAltX},   {{0, 45, 40}, Event::kAltX},
      {{0, 45, 72}, Event::kAltX},  {{0, 45, 104}, Event::kAltX}, {{0, 49, 8}, Event::kAltN},
      {{0, 49, 104}, Event::kAltN},
  };
  LogAll();
  for (const auto& c : cases) {
    pump.SetTrap(c.event, TrapState::kOn);
    fake.console.Press(c.key);
    log.clear();
    pump.Dispatch();
    EXPECT_EQ(log, std::vector<int>{static_cast<int>(c.event)}) << c.key.scan << "/" << c.key.shift;
    EXPECT_FALSE(pump.InKey());
  }
}

TEST_F(EventPumpTest, KeysNoTrapTakesReachInKey) {
  const Key cases[] = {
      {0, 66, 0},             // F8 with its trap off
      {0, 45, kAlt | kCtrl},  // Alt+Ctrl+X
      {0, 49, kAlt | kShiftLeft},
      {0, 45, 0},  // scan 45 without Alt
      {0, 60, 0},  // F2 is never trapped
      {'x', 0, 0},
  };
  LogAll();
  pump.SetTrap(Event::kAltX, TrapState::kOn);
  pump.SetTrap(Event::kAltN, TrapState::kOn);
  for (const auto& key : cases) {
    fake.console.Press(key);
    pump.Dispatch();
    EXPECT_EQ(pump.InKey(), key) << key.scan << "/" << key.shift;
  }
  EXPECT_TRUE(log.empty());
}

TEST_F(EventPumpTest, F8RunsItsHandlerOnceAtTheNextDispatch) {
  LogAll();
  pump.SetTrap(Event::kF8, TrapState::kOn);
  fake.console.Press(kF8);
  EXPECT_TRUE(log.empty());
  pump.Dispatch();
  pump.Dispatch();
  EXPECT_EQ(log, std::vector<int>{static_cast<int>(Event::kF8)});
}

TEST_F(EventPumpTest, HeldEventRunsOnceTheTrapIsOnAgain) {
  LogAll();
  pump.SetTrap(Event::kF8, TrapState::kHeld);
  fake.console.Press(kF8);
  // A held trap remembers that the event came, not how often: two presses make one run.
  fake.console.Press(kF8);
  pump.Dispatch();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(pump.InKey());
  pump.SetTrap(Event::kF8, TrapState::kOn);
  pump.Dispatch();
  EXPECT_EQ(log, std::vector<int>{static_cast<int>(Event::kF8)});
}

TEST_F(EventPumpTest, SwitchingATrapOffForgetsItsEvent) {
  LogAll();
  pump.SetTrap(Event::kF8, TrapState::kHeld);
  fake.console.Press(kF8);
  pump.Dispatch();
  // Switching off drops the remembered press, so switching on again finds nothing to run.
  pump.SetTrap(Event::kF8, TrapState::kOff);
  pump.SetTrap(Event::kF8, TrapState::kOn);
  pump.Dispatch();
  EXPECT_TRUE(log.empty());
}

TEST_F(EventPumpTest, OwnEventWaitsForTheHandlerOthersFireInsideIt) {
  pump.SetTrap(Event::kF10, TrapState::kOn);
  pump.SetTrap(Event::kF8, TrapState::kOn);
  int chats = 0;
  fake.OnEvent(Event::kF10, [&] {
    ++chats;
    log.push_back(100 + chats);
    // Only the first run presses more keys; otherwise each run would call up another.
    if (chats == 1) {
      fake.console.Press(kF10);
      fake.console.Press(kF8);
      pump.Wait(1, false);
    }
    log.push_back(200 + chats);
  });
  fake.OnEvent(Event::kF8, [&] { log.push_back(8); });
  fake.console.Press(kF10);
  pump.Dispatch();
  // 101 opens the first F10 run, F8 runs inside its Wait, and 201 closes it. The second F10 press
  // has waited until then and runs as 102 and 202.
  EXPECT_EQ(log, (std::vector<int>{101, 8, 201, 102, 202}));
}

TEST_F(EventPumpTest, AThrowingHandlerLeavesItsTrapUsable) {
  int runs = 0;
  fake.OnEvent(Event::kF8, [&] {
    ++runs;
    throw ProgramEnd{};
  });
  pump.SetTrap(Event::kF8, TrapState::kOn);
  fake.console.Press(kF8);
  EXPECT_THROW(pump.Dispatch(), ProgramEnd);
  fake.console.Press(kF8);
  // An event is held back while its own handler runs. That must end on a throw too, or this second
  // press would not run.
  EXPECT_THROW(pump.Dispatch(), ProgramEnd);
  EXPECT_EQ(runs, 2);
}

// A run-time error in a handler is trapped at location 0 and ends the
// program through the error handler, as the door's hooks have it.
TEST_F(EventPumpTest, AHandlersRunTimeErrorIsTrappedAtLocationZero) {
  fake.OnEvent(Event::kF5, [] { throw RunTimeError{kFileNotFound, "COMMAND.COM"}; });
  pump.SetTrap(Event::kF5, TrapState::kOn);
  fake.console.Press(Key{0, 63, 0});
  EXPECT_THROW(pump.Dispatch(), ProgramEnd);
  // rfind at position 0 tests for a prefix; what follows ON isn't compared.
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR").rfind("Holtrane: ERROR #  53  in Line 0  ON ", 0),
            0u);
}

TEST_F(EventPumpTest, TimerFiresEveryPeriodDuringADelay) {
  std::vector<double> fired;
  fake.OnEvent(Event::kTimer, [&] { fired.push_back(fake.clock.monotonic - 1000.0); });
  pump.SetTimerPeriod(30);
  pump.SetTrap(Event::kTimer, TrapState::kOn);
  // 100 times 18 ticks is about 98.9 seconds, enough for the events at 30, 60 and 90.
  pump.Delay(100);
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_NEAR(fired[0], 30.0, 1e-6);
  EXPECT_NEAR(fired[1], 60.0, 1e-6);
  EXPECT_NEAR(fired[2], 90.0, 1e-6);
}

TEST_F(EventPumpTest, QuietTimerEventsAreSleptThroughOnTheTimersGrid) {
  std::vector<double> fired;
  std::vector<double> asked;
  fake.OnEvent(Event::kTimer, [&] { fired.push_back(fake.clock.monotonic - 1000.0); });
  pump.SetTimerPeriod(30);
  // The events at 30 and 60 seconds would change nothing; so would the one
  // at 150 if it were asked about before the wake-up at 140.
  fake.OnQuietTimer([&](double seconds) {
    const double at = fake.clock.monotonic - 1000.0 + seconds;
    asked.push_back(at);
    return at < 61 || (at > 149 && at < 151 && fake.clock.monotonic < 1140);
  });
  pump.SetTrap(Event::kTimer, TrapState::kOn);
  fake.waiter.At(1140, [] {});
  pump.Delay(170);
  EXPECT_EQ(fired, (std::vector<double>{90, 120, 150}));
  // 30 and 60 are quiet and 90 isn't, so one sleep covers all three, and 120 takes a second. 150
  // is quiet when first asked about, so the third sleep heads for the delay's end at about 168 but
  // is woken at 140. Asked again, 150 now counts and takes the fourth. The fifth runs to the end,
  // before 180 is due.
  EXPECT_EQ(asked, (std::vector<double>{30, 60, 90, 120, 150, 150}));
  EXPECT_EQ(fake.waiter.sleeps, 5);
}

TEST_F(EventPumpTest, TheWallClockSetMakesAWaitDecideAfreshWithoutReturning) {
  std::vector<double> fired;
  fake.OnEvent(Event::kTimer, [&] { fired.push_back(fake.clock.monotonic - 1000.0); });
  pump.SetTimerPeriod(30);
  // Every event is quiet until the clock is set an hour on, 10 seconds in.
  const double set_from = fake.clock.seconds_of_day + 3600;
  fake.OnQuietTimer([&](double) { return fake.clock.seconds_of_day < set_from; });
  pump.SetTrap(Event::kTimer, TrapState::kOn);
  fake.waiter.At(1010, [&] {
    // The added hour puts the clock past set_from, so the event due at 30 stops being quiet. The
    // wait is woken at 10 but goes on, and returns at 30 once the handler has run.
    fake.clock.seconds_of_day += 3600;
    ++fake.waiter.clock_sets;
  });
  pump.Wait(100, false);
  EXPECT_EQ(fired, (std::vector<double>{30}));
  EXPECT_DOUBLE_EQ(fake.clock.monotonic, 1030);
}

TEST_F(EventPumpTest, DelaysEndTheDelayRunningWhenSomethingButTheTimerComes) {
  const double length = EventPump::DelayLength(2);
  int timer_events = 0;
  fake.OnEvent(Event::kTimer, [&] { ++timer_events; });
  pump.SetTimerPeriod(1);
  pump.SetTrap(Event::kTimer, TrapState::kOn);
  EXPECT_EQ(pump.Delays(2, 3), 3);
  EXPECT_NEAR(fake.clock.monotonic, 1000 + 3 * length, 1e-9);
  // Three delays of 36 ticks last about 5.93 seconds, so the one-second timer fires five times,
  // without cutting the delays short.
  EXPECT_EQ(timer_events, 5);
  for (const int in : {1, 2, 3}) {
    FakeDoor f;
    f.line.ComOpen(1, 0);
    const double start = f.clock.monotonic;
    // The byte comes in the middle of delay number in. That delay still runs to its end, but no
    // further one starts: with in = 2 the byte comes at 1.5 lengths and the call returns at 2.
    f.waiter.At(start + (in - 0.5) * length, [&f] { f.line.Type("x"); });
    EXPECT_EQ(f.door.events.Delays(2, 3), in) << in;
    EXPECT_NEAR(f.clock.monotonic - start, in * length, 1e-9) << in;
  }
}

TEST_F(EventPumpTest, HeldTimerRemembersOneEvent) {
  int runs = 0;
  fake.OnEvent(Event::kTimer, [&] { ++runs; });
  pump.SetTrap(Event::kTimer, TrapState::kOn);
  // The timer is started first, then held. Three periods of 30 fit in the 95 seconds, yet one
  // event is kept.
  pump.SetTrap(Event::kTimer, TrapState::kHeld);
  fake.clock.Advance(95);
  pump.Dispatch();
  EXPECT_EQ(runs, 0);
  pump.SetTrap(Event::kTimer, TrapState::kOn);
  pump.Dispatch();
  EXPECT_EQ(runs, 1);
}

TEST_F(EventPumpTest, CarrierLossIsTakenOnlyWhenTrapped) {
  LogAll();
  fake.line.ComOpen(1, 0);
  fake.line.HangUp();
  fake.line.ComCharsWaiting();
  pump.Dispatch();
  EXPECT_TRUE(log.empty());
  pump.SetTrap(Event::kCarrierLoss, TrapState::kOn);
  // The loss seen with the trap off wasn't kept, so the line must be looked at again.
  fake.line.ComCharsWaiting();
  pump.Dispatch();
  EXPECT_EQ(log, std::vector<int>{static_cast<int>(Event::kCarrierLoss)});
}

TEST_F(EventPumpTest, StopPreventsEverythingButKeysStillCome) {
  LogAll();
  for (int i = 0; i < kEventCount; ++i) pump.SetTrap(static_cast<Event>(i), TrapState::kOn);
  fake.console.Press(kF10);
  pump.Stop();
  fake.console.Press(kF8);
  fake.line.ComOpen(1, 0);
  fake.line.HangUp();
  fake.line.ComCharsWaiting();
  // Goes past the timer's 30 seconds, so a timer still running would show in the log.
  pump.Delay(60);
  pump.Dispatch();
  EXPECT_TRUE(log.empty());
  // F10 was pressed with its trap still on, but Stop came before the pump was run, so it too comes
  // out as a plain key.
  EXPECT_EQ(pump.InKey(), kF10);
  EXPECT_EQ(pump.InKey(), kF8);
}

TEST_F(EventPumpTest, DelayCountsEighteenTicksASecond) {
  pump.Delay(0);
  pump.Delay(-3);
  EXPECT_EQ(fake.clock.monotonic, 1000.0);
  pump.Delay(2);
  EXPECT_NEAR(fake.clock.monotonic - 1000.0, 36 * kBiosTickSeconds, 1e-9);
}

TEST_F(EventPumpTest, DelayDoesNotWakeForTheLine) {
  fake.line.ComOpen(1, 0);
  fake.line.Type("x");
  pump.Delay(1);
  EXPECT_NEAR(fake.clock.monotonic - 1000.0, 18 * kBiosTickSeconds, 1e-9);
}

TEST_F(EventPumpTest, WaitSecondsOrKeyEndsOnAnUntrappedKey) {
  LogAll();
  pump.SetTrap(Event::kF8, TrapState::kOn);
  fake.console.Press(kF8);
  pump.WaitSecondsOrKey(5);
  EXPECT_EQ(log, std::vector<int>{static_cast<int>(Event::kF8)});
  EXPECT_NEAR(fake.clock.monotonic - 1000.0, 5.0, 1e-9);

  fake.console.Press('q');
  pump.WaitSecondsOrKey(5);
  // The q was already there, so the wait ended at once and took the key with it.
  EXPECT_NEAR(fake.clock.monotonic - 1000.0, 5.0, 1e-9);
  EXPECT_FALSE(pump.InKey());
}

TEST_F(EventPumpTest, WaitSecondsOrKeyAfterStopEndsOnAnyKey) {
  pump.SetTrap(Event::kF8, TrapState::kOn);
  pump.Stop();
  fake.console.Press(kF8);
  pump.WaitSecondsOrKey(5);
  EXPECT_EQ(fake.clock.monotonic, 1000.0);
  EXPECT_FALSE(pump.InKey());
}

TEST_F(EventPumpTest, WaitEndsWhenTheTimerIsDue) {
  int runs = 0;
  fake.OnEvent(Event::kTimer, [&] { ++runs; });
  pump.SetTrap(Event::kTimer, TrapState::kOn);
  fake.clock.Advance(10);
  pump.Wait(100, true);
  // Due 30 seconds after the trap went on, not after the wait began at 10. Once held, the timer
  // doesn't end the wait, which lasts its full 100, from 30 to 130.
  EXPECT_NEAR(fake.clock.monotonic - 1000.0, 30.0, 1e-9);
  EXPECT_EQ(runs, 1);
  pump.SetTrap(Event::kTimer, TrapState::kHeld);
  pump.Wait(100, true);
  EXPECT_NEAR(fake.clock.monotonic - 1000.0, 130.0, 1e-9);
  EXPECT_EQ(runs, 1);
}

// A hang-up seen by a look at the line, or a trapped key read along with
// the keys, just before the door waits is not news the wait would wake for:
// its handler runs without the wait.
TEST_F(EventPumpTest, AnEventInBeforeAWaitRunsWithoutWaiting) {
  LogAll();
  pump.SetTrap(Event::kF8, TrapState::kOn);
  pump.SetTrap(Event::kCarrierLoss, TrapState::kOn);
  fake.console.Press(kF8);
  // Reading the keys takes F8 off the console and leaves its event pending, with no key to return.
  EXPECT_FALSE(pump.InKey());
  pump.Wait(30, true);
  EXPECT_EQ(log, std::vector<int>{static_cast<int>(Event::kF8)});
  EXPECT_EQ(fake.waiter.sleeps, 0);

  fake.line.ComOpen(1, 0);
  fake.line.HangUp();
  EXPECT_FALSE(fake.line.ComCharsWaiting());
  pump.Wait(30, true);
  EXPECT_EQ(log.back(), static_cast<int>(Event::kCarrierLoss));
  EXPECT_EQ(fake.waiter.sleeps, 0);

  // With nothing pending any more, this wait does sleep.
  pump.Wait(30, true);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(fake.waiter.sleeps, 1);
}

TEST_F(EventPumpTest, TimerSwitchedOnLaterCountsFromThen) {
  std::vector<double> fired;
  fake.OnEvent(Event::kTimer, [&] { fired.push_back(fake.clock.monotonic - 1000.0); });
  pump.SetTimerPeriod(10);
  pump.SetTrap(Event::kTimer, TrapState::kOn);
  pump.SetTrap(Event::kTimer, TrapState::kOff);
  fake.clock.Advance(25);
  pump.Dispatch();
  pump.SetTrap(Event::kTimer, TrapState::kOn);
  pump.Delay(1);
  pump.Wait(8, false);
  pump.Wait(8, false);
  // The period starts over at 25 and is due at 35. The delay ends near 26 and the first wait near
  // 34, both too early; counting on from the first switch would have fired at 30.
  EXPECT_EQ(fired, std::vector<double>{35.0});
}

TEST_F(EventPumpTest, AnEventWithoutHandlerIsDropped) {
  pump.SetTrap(Event::kF3, TrapState::kOn);
  fake.console.Press(Key{0, 61, 0});
  fake.console.Press('a');
  pump.Dispatch();
  // F3 was neither run nor handed on as input, and it doesn't block the key behind it.
  EXPECT_EQ(pump.InKey(), (Key{'a', 0, 0}));
  EXPECT_FALSE(pump.InKey());
}

TEST_F(EventPumpTest, TypeAheadHoldsAPasteAndDropsWhatGoesPastIt) {
  std::string pasted;
  // Goes at least 26 keys past the limit; the earliest keys are kept and the later ones lost.
  while (pasted.size() < EventPump::kTypeAheadKeys + 26) {
    for (char c = 'a'; c <= 'z'; ++c) pasted += c;
  }
  for (const char c : pasted) fake.console.Press(c);
  std::string typed;
  pump.Dispatch();
  while (const auto key = pump.InKey()) typed += static_cast<char>(key->code);
  EXPECT_EQ(typed, pasted.substr(0, EventPump::kTypeAheadKeys));
}

}  // namespace
}  // namespace holtrane

// EventPump, the door's trapped events (the sysop's keys, the timer,
// carrier loss) and every wait of the door: delays, time-outs, local keys.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include <holtrane/portable/clock.h>
#include <holtrane/portable/console.h>
#include <holtrane/portable/serial_line.h>
#include <holtrane/portable/waiter.h>

namespace holtrane {

// The door's trapped events: the sysop's function and Alt keys, the
// 30-second timer, and the serial driver's carrier-loss event.
enum class Event {
  kF3,
  kF4,
  kF5,
  kF7,
  kF8,
  kF9,
  kF10,
  kAltX,
  kAltN,
  kTimer,
  kCarrierLoss,
};
inline constexpr int kEventCount = 11;

// A trap is off (the event is forgotten), on (its handler runs between the
// door's steps) or held (the event is remembered and runs once the trap is
// switched on again).
enum class TrapState { kOff, kOn, kHeld };

// Delivers events between the door's steps, never inside one. Every wait of
// the door goes through Wait, which blocks in the Waiter and then
// dispatches. While a handler runs its own event is held; other events still
// fire inside it. Once Stop is called (a run-time error was trapped) nothing
// is delivered any more.
class EventPump {
 public:
  // Keys waiting for the door; later ones are lost. The BIOS kept 15,
  // enough for a typist; a terminal hands over a paste at once, and a
  // sysop's line pasted into a chat must arrive whole.
  static constexpr std::size_t kTypeAheadKeys = 1024;

  // Every trap starts off. The four must outlive the pump.
  EventPump(Clock& clock, Console& console, SerialLine& line, Waiter& waiter);

  // The handler `event` runs while its trap is on; it replaces one bound
  // before. An event without a handler is taken and nothing runs.
  void Bind(Event event, std::function<void()> handler);
  // Switches a trap; switching it off forgets an event that came meanwhile.
  void SetTrap(Event event, TrapState state);
  TrapState Trap(Event event) const;
  // The 30-second timer's period; the first event comes a period after the
  // timer trap is switched on.
  void SetTimerPeriod(double seconds) { timer_period_ = seconds; }
  // Tells whether the timer's event `seconds` from now would change nothing
  // at all: state, screen and line as they are. A wait then sleeps through
  // it (the timer keeps its grid; the event is just not delivered).
  void SetQuietTimerTest(std::function<bool(double seconds)> test) {
    quiet_timer_ = std::move(test);
  }
  // Stops every delivery for good (a run-time error was trapped); Stopped
  // tells whether it has been.
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }

  // Takes in what happened (keys, timer, carrier), then runs the handlers of
  // pending events whose traps are on. Handlers may end the program.
  void Dispatch();
  // The next local key that no trap took, without waiting.
  std::optional<Key> InKey();
  // Waits up to `seconds` (or until the keyboard, or with `wake_on_line`
  // the caller's line, has something), then dispatches. An event already
  // in when it is called is dispatched at once instead. The wall clock set
  // meanwhile does not end the wait: the quiet timer events are asked
  // about again, as the clock they read has changed.
  void Wait(double seconds, bool wake_on_line);
  // Delay: waits n seconds counted as 18 BIOS ticks each; events are
  // dispatched meanwhile. n <= 0 returns at once.
  void Delay(int seconds);
  // `count` delays of n seconds back to back, as one sleep that wakes for
  // the caller's line too. When anything but the timer wakes it (a key, a
  // byte or a hang-up on the line, a signal, the wall clock set), the delay
  // then running is finished as Delay would, without the line, and no
  // other is begun. Returns how many delays ran; with n or `count` 0 or
  // less nothing waits and `count` is returned.
  int Delays(int seconds, int count);
  // How long Delay(n) waits: 18 BIOS ticks a second.
  static double DelayLength(int seconds) { return 18.0 * seconds * kBiosTickSeconds; }
  // Waits up to n seconds or until a local key comes (the key is consumed);
  // events are dispatched meanwhile, and the caller's line does not wake it.
  void WaitSecondsOrKey(double seconds);

 private:
  void PollKeys();
  bool TakesKey(const Key& key, Event& event) const;
  // Polls the keys, the timer and the carrier-loss event into pending_.
  void TakeIn();
  // The timer and the carrier-loss event alone, the keyboard left unread.
  void TakeTimerAndCarrier();
  std::optional<Event> NextRunnable() const;
  // Seconds between two timer events; a period below one tick would never
  // let Dispatch end.
  double TimerStep() const { return std::max(timer_period_, kBiosTickSeconds); }
  // Waits without the line until the monotonic clock reaches `deadline`.
  void WaitUntil(double deadline);
  // Wait; the wall clock set ends it only with `until_clock_set`.
  void WaitOn(double seconds, bool wake_on_line, bool until_clock_set);
  // Blocks in the waiter until `deadline` (monotonic), the timer's next
  // event that is not quiet, or activity.
  void Sleep(double deadline, bool wake_on_line, bool until_clock_set);
  // The timer's next event that is not a quiet one, looked for no further
  // than `limit` seconds from `now`; `quiet` counts the ones passed over.
  double NextLoudTimer(double now, double limit, int& quiet) const;

  Clock& clock_;
  Console& console_;
  SerialLine& line_;
  Waiter& waiter_;
  std::array<std::function<void()>, kEventCount> handlers_{};
  std::array<TrapState, kEventCount> traps_{};
  std::array<bool, kEventCount> pending_{};
  std::array<bool, kEventCount> running_{};
  std::function<bool(double)> quiet_timer_;
  // What waits brought in, to tell what woke one: the timer's events run,
  // the other events run, the carrier-loss events raised.
  long timer_runs_ = 0;
  long others_run_ = 0;
  long carrier_events_ = 0;
  std::deque<Key> keys_;
  double timer_period_ = 30.0;
  double next_timer_ = 0.0;
  bool stopped_ = false;
};

}  // namespace holtrane

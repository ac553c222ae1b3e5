// EventPump, the door's trapped events (the sysop's keys, the timer,
// carrier loss) and every wait of the door: delays, time-outs, local keys.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <holtrane/core/door_hooks.h>
#include <holtrane/portable/clock.h>
#include <holtrane/portable/console.h>
#include <holtrane/portable/cxx20.h>

namespace holtrane {

class SerialLine;
class Waiter;

// A trap is off (the event is forgotten), on (its handler runs between the
// door's steps) or held (the event is remembered and runs once the trap is
// switched on again).
enum class TrapState { kOff, kOn, kHeld };

// Delivers events between the door's steps, never inside one. Every wait of
// the door goes through Wait, which blocks in the Waiter and then
// dispatches, running each event's handler of the door's hooks
// (DoorHooks::events) with the door. While a handler runs its own event is
// held; other events still fire inside it. Once Stop is called (a run-time
// error was trapped) nothing is delivered any more.
class EventPump {
 public:
  // Keys waiting for the door; later ones are lost. The BIOS kept 15,
  // enough for a typist; a terminal hands over a paste at once, and a
  // sysop's line pasted into a chat must arrive whole.
  static constexpr std::size_t kTypeAheadKeys = 1024;

  // The pump of `door`, whose hooks are `hooks`; every trap starts off. All
  // six must outlive the pump; the door and its hooks are only kept, so the
  // door may construct its pump before them.
  EventPump(Door& door, const DoorHooks& hooks, Clock& clock, Console& console, SerialLine& line,
            Waiter& waiter);
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // Switches a trap; switching it off forgets an event that came meanwhile.
  void SetTrap(Event event, TrapState state);
  TrapState Trap(Event event) const;
  // The 30-second timer's period; the first event comes a period after the
  // timer trap is switched on.
  void SetTimerPeriod(double seconds);
  // Stops every delivery for good (a run-time error was trapped); Stopped
  // tells whether it has been.
  void Stop();
  bool Stopped() const;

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
  // The pump's workings, in events.cc.
  class Pump;
  std::unique_ptr<Pump> pump_;
};

}  // namespace holtrane

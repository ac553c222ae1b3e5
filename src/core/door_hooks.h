// DoorHooks, the one way a lower floor calls a higher one: a plain function
// of the door, bound by the floor that owns it; and Event, the door's
// trapped events, whose handlers are such hooks.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include <holtrane/portable/cxx20.h>

namespace holtrane {

class Door;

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

// A run-time error as the error hooks take it.
struct TrappedError {
  int location = 0;              // the number of the step that trapped it
  int number = 0;                // the door's error number
  std::string_view detail = {};  // for the developer: which file, which device
};

// The handler of a trapped event.
using EventHandler = void (*)(Door&);

// Where a lower floor reaches a higher one: each hook takes the door first.
// The console binds its hooks when the door starts (BindConsoleHooks, and
// the events' handlers with BindSysopTraps), the error handler its own
// (BindErrorHooks); a hook not bound does nothing (a trapped run-time error
// then goes on up to the door runner, an event is taken and nothing runs).
struct DoorHooks {
  void (*status_rows)(Door&) = nullptr;          // a clear redraws the status rows
  void (*sysop_key)(Door&, int scan) = nullptr;  // an extended local key the input took
  void (*carrier_lost)(Door&) = nullptr;         // the input found the carrier gone
  // A run-time error that WithTrapError or WithHandleError took; neither
  // returns.
  void (*trap_error)(Door&, const TrappedError&) = nullptr;
  void (*handle_error)(Door&, const TrappedError&) = nullptr;
  // The handler of each trapped event, by Event: the event pump runs it
  // between the door's steps, a run-time error inside it going to
  // trap_error with location 0.
  std::array<EventHandler, kEventCount> events{};
  // Tells whether the timer's event `seconds` from now would change nothing
  // at all: state, screen and line as they are. The pump's waits then sleep
  // through it (the timer keeps its grid; the event is just not delivered).
  bool (*quiet_timer)(const Door&, double seconds) = nullptr;

  // The handler of `event`.
  EventHandler& On(Event event) { return events[static_cast<std::size_t>(event)]; }
};

}  // namespace holtrane

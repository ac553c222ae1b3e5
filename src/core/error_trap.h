// Steps that trap run-time errors: WithTrapError and WithHandleError run a
// step and hand a RunTimeError inside it to the door's error hooks.
#pragma once

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>
#include <holtrane/portable/run_time_error.h>

namespace holtrane {

// Runs `body`; a run-time error inside it goes to the error trap
// (hooks.trap_error, the error handler's TrapError) with `location`. With
// no trap bound the error goes on up to the door runner.
template <class Body>
void WithTrapError(Door& door, int location, Body&& body) {
  try {
    body();
  } catch (const RunTimeError& error) {
    if (door.hooks.trap_error) door.hooks.trap_error(door, {location, error.number, error.detail});
    throw;
  }
}

// Runs `body`; a run-time error inside it goes straight to the error handler
// (hooks.handle_error, HandleError) with `location`. With no handler bound
// the error goes on up to the door runner.
template <class Body>
void WithHandleError(Door& door, int location, Body&& body) {
  try {
    body();
  } catch (const RunTimeError& error) {
    if (door.hooks.handle_error)
      door.hooks.handle_error(door, {location, error.number, error.detail});
    throw;
  }
}

}  // namespace holtrane

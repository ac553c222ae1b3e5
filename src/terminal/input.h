// The caller's keys: GetInput reads a line or a key from the caller and
// the local keyboard at once, with a time-out; the idle limit and its check.
#pragma once

#include <string>

#include "core/door.h"
#include "terminal/color.h"

namespace holtrane {

// What follows an input that ended on Enter or at its maximum length.
enum class InputEnd {
  kLineEnd,    // a line end on both sides
  kNoLineEnd,  // nothing: the cursor stays after the text (a prompt's key)
};

// Reads keys from the caller and the local keyboard in one wait, echoing
// them on both sides, until Enter, `max_length` characters (0 or less: no
// limit), a word wrap at column 80, or `timeout` seconds (0: none; the
// text is then "-1"). Returns the text, which InputText holds too. Hands
// the sysop's extended keys on, and ends the visit on the idle limit and
// on carrier loss.
std::string GetInput(Door& door, int max_length, int timeout, Color foreground, Color background,
                     InputEnd end = InputEnd::kLineEnd);

// The idle limit that holds for `idle_limit` (IdleLimit): 300 seconds
// below 60.
int IdleLimitInForce(int idle_limit);

// Ends the call when the caller has been idle longer than IdleLimit since
// `last` (clock seconds); refreshes the serial line after 50 to 55 and 110
// to 115 seconds of silence.
void CheckIdle(Door& door, float last);

}  // namespace holtrane

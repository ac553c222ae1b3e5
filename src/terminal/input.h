#pragma once

#include "core/door.h"

namespace holtrane {

// Reads keys from the caller and the local keyboard in one wait, echoing
// them on both sides, until Enter, `max_length` characters (0 or less: no
// limit), a word wrap at column 80, or `timeout` seconds (0: none; "-1" in
// InputText). The result is in InputText. Handles the sysop's arrow and
// Home keys, the idle limit and carrier loss, which do not come back.
void GetInput(Door& door, int max_length, int timeout, int foreground, int background);

// Ends the call when the caller has been idle longer than IdleLimit since
// `last` (clock seconds); refreshes the serial line after 50 to 55 and 110
// to 115 seconds of silence.
void CheckIdle(Door& door, float last);

}  // namespace holtrane

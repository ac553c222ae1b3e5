// The prompts a visit waits on (Press <ENTER> to Continue, the more
// prompt) and ShowFile, which pages a text file or ANSI screen to both
// sides.
#pragma once

#include <string>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>

namespace holtrane {

// Shows "Press <ENTER> to Continue" and waits for one key (left in
// InputText, empty for Enter) as GetInput does, idle limit and carrier
// loss included; on an ANSI terminal the prompt blinks on row 23 and is
// blanked again, the tracked cursor put back.
void PausePrompt(Door& door);

// Shows "Press <ENTER> to Continue or <E> to Exit" and waits for one key
// (left in InputText: "E" or "e" asks to stop), as PausePrompt does.
void MorePrompt(Door& door);

// Shows a text file page by page on both sides (lines holding escape
// sequences through the local ANSI driver and, with a NUL, to the caller).
// `name` is trimmed in place; `pause_at_end` ends with a pause.
// The screen is cleared first and after every page; a more prompt follows
// every 21 shown lines (its E stops the showing), a line that ends inside
// an escape sequence not counted. A missing file shows "File not found!"
// instead, then waits 2 seconds. Failures go to the error trap.
void ShowFile(Door& door, std::string& name, bool pause_at_end);

}  // namespace holtrane

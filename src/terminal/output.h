// Output beside ColorPrint: line ends and the clear on both screens, the
// ANSI probe, music and raw bytes to the caller; the text window's last row
// and the sequences the door sends.
#pragma once

#include <string_view>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>

namespace holtrane {

// The last row of the text window; rows 24 and 25 are the sysop's status
// rows.
inline constexpr int kLastTextRow = 23;

// A line end to the caller.
inline constexpr std::string_view kCrLf = "\r\n";
// The caller-side clear of an ANSI terminal: bright white on black, then
// ESC "[2J".
inline constexpr std::string_view kClearSequence = "\x1b[1;37;40m\x1b[2J";

// Ends the current line `count` times on both sides: CR LF to the caller
// (one more whenever the tracked row would pass 23; nothing on a local run),
// a line end on the local screen with LocalDisplay; the tracked cursor goes
// to column 1 of the following row, never past row 23. A count of 0 or less does nothing.
void NewLines(Door& door, int count);

// Clears the caller's screen (the ANSI clear sequence, or a form feed) and,
// with LocalDisplay, the local text window (rows 1 to 23 become the print
// window), the status rows redrawn through hooks.status_rows; the tracked
// cursor goes to row 1, column 1.
void ClearScreen(Door& door);

// Purges the line and probes the caller's terminal with ESC "[6n"; sets
// AnsiOn, and purges the answer, when it
// answers like an ANSI terminal (a '[' within 2 seconds). The wait ends as
// soon as a whole cursor-position report (ESC "[" digits ";" digits "R")
// has come. A local run is ANSI at once. Never clears AnsiOn.
// When the line's character set is to be asked (Charset::kAuto), a UTF-8
// character and a second ESC "[6n" follow the first within the same wait:
// the line becomes UTF-8 when the character moved the cursor one column,
// code page 437 otherwise, and the character is blanked again.
void DetectAnsi(Door& door);

// Sends ESC "[M", the tune and code 14 to the caller only, straight to the
// line whatever LocalMode says (a line not open sends nothing).
void SendMusic(Door& door, std::string_view tune);

// Sends bytes to the caller when a caller is on line (LocalMode off).
void SendToCaller(Door& door, std::string_view bytes);

// The tracked cursor (CursorRow, CursorCol) is at `row`, `col` now;
// nothing is sent or drawn.
void PlaceCursor(Door& door, int row, int col);

}  // namespace holtrane

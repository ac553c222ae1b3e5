#pragma once

#include <string>

#include <holtrane/core/door.h>

namespace holtrane {

// Brings the time bookkeeping up to date and, while the local display is
// on, draws the status rows 24 and 25 over what they hold (an overlay of
// the sysop's keys is blanked first). Then, display on or off, the local
// screen is back in the text window (rows 1 to 23) in light grey on black
// with its cursor at the tracked position. The caller never sees the rows.
void UpdateStatusLine(Door& door);

// What UpdateStatusLine does to the local screen once the help overlay is
// down: the status rows drawn over what they hold while the display is on,
// then the text window, light grey and the tracked cursor. The clock gives
// the time of day shown.
void PaintStatusRows(const DoorState& s, Screen& screen, const Clock& clock);

// Shows the legend of the sysop's keys, with the Y/N markers of the
// printer, page-bell and alarm flags, on rows 24 and 25 when HelpLineShown
// is off, and puts the status rows back otherwise. HelpLineShown flips even
// while the local display is off, when nothing is drawn.
void ToggleHelpLine(Door& door);

// A number right-aligned in `width` columns; one that does not fit is
// written in full after a percent sign.
std::string RightAligned(long long number, int width);

// TimesOn as the status row shows it: with a thousands comma in 6 columns
// from 10000 and in 5 from 1000, in 3 columns from 100, in 2 from 10, and
// below 10 as a printed number (a blank or minus sign, the digits, a blank).
std::string TimesOnText(long long times_on);

}  // namespace holtrane

#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// Binds the door's hooks for the handlers of the sysop's keys, the
// 30-second timer and the carrier-loss event (start-up switches the traps
// on), the timer's test for an event that changes nothing
// (TimeCheckChangesNothing), and the console's other hooks.
void BindSysopTraps(Door& door);

// F3, F4, F7: the printer, page-bell or caller-alarm flag of the drop file
// turns off when it was on (-1) and on otherwise; the key legend then shows
// the new marker at once.
void TogglePrinter(Door& door);
void TogglePageBell(Door& door);
void ToggleAlarm(Door& door);

// F9: blanks the local screen and stops drawing the visit on it (F10 is
// ignored meanwhile), or sets the status rows up again and draws on.
void ToggleDisplay(Door& door);

// Alt+X and Alt+N, PCBoard runs only: SysopNext becomes "X" (exit to DOS
// after the caller) or "N" (sysop next), or " " when it already was; the
// status rows show it when the display is on.
void ToggleDosExit(Door& door);
void ToggleSysopNext(Door& door);

// Binds the door record's hooks to the console: a clear redraws the status
// rows (UpdateStatusLine), the input hands the sysop's extended keys to
// SysopKey and a lost carrier to CarrierLost.
void BindConsoleHooks(Door& door);

// A sysop's extended key during input: Up takes 5 minutes off, Down gives
// 5, Left and Right lower and raise SecurityLevel (each redraws the status
// rows), Home shows or hides the key legend; any other key does nothing.
void SysopKey(Door& door, int scan);

// The carrier-loss handler: a local notice (a stalled line, one that took
// no byte for the idle limit, also a line on standard error), then the
// visit ends with mode "N" (EndVisit).
[[noreturn]] void CarrierLost(Door& door);

// F8: the visit ends with mode "Y" (EndVisit).
[[noreturn]] void DumpCaller(Door& door);

}  // namespace holtrane

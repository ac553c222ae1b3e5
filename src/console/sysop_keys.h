#pragma once

#include "core/door.h"

namespace holtrane {

// Binds the handlers of the sysop's keys, the 30-second timer and the
// carrier-loss event (start-up switches the traps on).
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

// The carrier-loss handler: a local notice, then ReturnToBBS "N".
[[noreturn]] void CarrierLost(Door& door);

// F8: ReturnToBBS "Y".
[[noreturn]] void DumpCaller(Door& door);

}  // namespace holtrane

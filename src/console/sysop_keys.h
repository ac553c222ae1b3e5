#pragma once

#include "core/door.h"

namespace holtrane {

// Binds the handlers of the sysop's keys, the 30-second timer and the
// carrier-loss event (start-up switches the traps on).
void BindSysopTraps(Door& door);

// The carrier-loss handler: a local notice, then ReturnToBBS "N".
[[noreturn]] void CarrierLost(Door& door);

// F8: ReturnToBBS "Y".
[[noreturn]] void DumpCaller(Door& door);

}  // namespace holtrane

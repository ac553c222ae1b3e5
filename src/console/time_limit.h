#pragma once

#include "core/door.h"

namespace holtrane {

// The time bookkeeping: MinutesInDoor, MinutesUsed and MinutesLeft from
// the clock, DoorStartMinute, LogonMinute, MinutesAllowed and TimeAdjust.
void UpdateTimeKeeping(Door& door);

// The 30-second check: ends the visit (EndVisit "Y") when fewer than 2
// minutes are left.
void CheckTimeLeft(Door& door);

}  // namespace holtrane

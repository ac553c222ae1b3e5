#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// The 30-second check: ends the visit (EndVisit "Y") when fewer than 2
// minutes are left.
void CheckTimeLeft(Door& door);

// True when CheckTimeLeft run `seconds` from now would change nothing: not
// the door's state, not the local screen, and the visit goes on. The timer
// may then let that check pass.
bool TimeCheckChangesNothing(const Door& door, double seconds);

}  // namespace holtrane

#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// Fills the door state from the 30 lines of CALLINFO.BBS at DropPath and
// the up to 6 more that may follow.
void ReadCallinfo(Door& door);
// Rewrites CALLINFO.BBS as 36 lines, the speed as its one-digit code.
void WriteCallinfo(Door& door);

}  // namespace holtrane

#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// Fills the door state from the 12 or 13 lines of DORINFOx.DEF at DropPath
// (x is the node number) and from the clock.
void ReadDorinfo(Door& door);
// Rewrites DORINFOx.DEF with the security level and minutes left as they
// stand, the 13th line only when the BBS wrote one.
void WriteDorinfo(Door& door);

}  // namespace holtrane

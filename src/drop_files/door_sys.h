#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// Fills the door state from the 52 lines of DOOR.SYS at DropPath.
void ReadDoorSys(Door& door);
// Rewrites all 52 lines of DOOR.SYS from the door state.
void WriteDoorSys(Door& door);

}  // namespace holtrane

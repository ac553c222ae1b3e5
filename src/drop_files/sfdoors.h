#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// Fills the door state from the clock and the 32 lines of SFDOORS.DAT at
// DropPath.
void ReadSfdoors(Door& door);
// Rewrites all 32 lines of SFDOORS.DAT from the door state.
void WriteSfdoors(Door& door);

}  // namespace holtrane

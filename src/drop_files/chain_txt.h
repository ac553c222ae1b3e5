#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// Fills the door state from the 21 lines of CHAIN.TXT at DropPath and the
// 9 more that follow when the BBS writes them.
void ReadChainTxt(Door& door);
// Rewrites all 30 lines of CHAIN.TXT, numbers with a blank before a
// non-negative value, times in seconds.
void WriteChainTxt(Door& door);

}  // namespace holtrane

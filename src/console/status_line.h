#pragma once

#include "frame/door.h"

namespace holtrane {

// Brings the time bookkeeping up to date, then, with the local display on,
// redraws the status rows 24 and 25.
void UpdateStatusLine(Door& door);

// Shows the sysop-key legend on rows 24 and 25, or takes it away.
void ToggleHelpLine(Door& door);

}  // namespace holtrane

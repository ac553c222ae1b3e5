#pragma once

#include "frame/door.h"

namespace holtrane {

// Brings the time bookkeeping up to date and puts the local screen back to
// the text window (rows 1 to 23) in light grey, its cursor at the tracked
// position. The status rows 24 and 25 are not drawn yet.
void UpdateStatusLine(Door& door);

// Switches HelpLineShown, the sysop-key legend on rows 24 and 25, on or
// off; the legend itself is not drawn yet.
void ToggleHelpLine(Door& door);

}  // namespace holtrane

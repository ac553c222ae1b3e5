// Text for the sysop's screen alone, never sent to the caller.
#pragma once

#include <string_view>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>
#include <holtrane/terminal/color.h>

namespace holtrane {

// Text for the sysop alone: written on the local screen at its cursor, never
// sent to the caller, whatever LocalMode and LocalDisplay say. Control bytes
// show as glyphs. The tracked cursor of the visit does not move. Without a
// colour the screen's current one is used; a colour given stays set.
void LocalPrint(Door& door, std::string_view text, bool line_end);
void LocalPrint(Door& door, std::string_view text, ColorPair colors, bool line_end);
// The same at row 1-25, column 1-80 of the local screen (clamped).
void LocalPrintAt(Door& door, int row, int col, std::string_view text, ColorPair colors,
                  bool line_end);

}  // namespace holtrane

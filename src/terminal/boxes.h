#pragma once

#include <string>

#include "core/door.h"

namespace holtrane {

// Draws a framed box on both sides: its frame at rows top..bottom and
// columns left..right, in style 1 to 4 (any other: blanks), an optional
// title centred in the top border (cut to the inner width when too long),
// an optional fill (off when both fill colours are 0) and an optional drop
// shadow read back from the local screen.
void DrawBox(Door& door, int top, int left, int bottom, int right, int style, int border_fg,
             int border_bg, int fill_fg, int fill_bg, int fill_char, int shadow,
             const std::string& title);

// Draws a horizontal ("H") or vertical ("V") line that joins the frame
// lines it crosses on the local screen. `row`, `col` and `length` are
// in-out: clamped and adjusted as drawn.
void DrawLine(Door& door, int& row, int& col, int& length, const std::string& direction,
              int end_caps, int style, int foreground, int background);

// Draws `text` in 8 by 8 letters on the local screen only, each set pixel a
// `fill` character (its first; code 219 when empty) in attribute `attr`.
void BigText(Door& door, const std::string& text, const std::string& fill, int row, int col,
             int attr);

}  // namespace holtrane

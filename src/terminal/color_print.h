#pragma once

#include <string>
#include <string_view>

#include "core/door.h"

namespace holtrane {

// Places coloured text at the tracked cursor on both sides, honouring the
// colour-code markup: the first of "@^|~`{}" (in that order) that occurs
// twice frames a piece shown in that character's colour. Arguments as the
// door passes them: `text`, `foreground` and `background` are in-out (the
// case-changed text; the colour used last, plus 16 when blinking; the
// normalised background). Row and column 0 keep the tracked position;
// centre 1 centres on 80 columns; case 1 upper-cases, -1 lower-cases.
void ColorPrint(Door& door, std::string& text, int& foreground, int& background, int blink,
                int bell, int row, int col, int line_end, int centre, int case_change);

// The optional arguments of ColorPrint, for callers that need nothing back.
struct PrintOptions {
  int blink = 0;
  int bell = 0;
  int row = 0;
  int col = 0;
  int line_end = 0;
  int centre = 0;
  int case_change = 0;
};

void ColorPrint(Door& door, std::string_view text, int foreground, int background,
                const PrintOptions& options = {});

}  // namespace holtrane

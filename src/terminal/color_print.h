#pragma once

#include <string>
#include <string_view>

#include "core/door.h"

namespace holtrane {

// Places coloured text at the tracked cursor on both sides, honouring the
// colour-code markup: the first of "@^|~`{}" (in that order) that occurs
// twice frames a piece shown in that character's colour.
struct PrintOptions {
  int blink = 0;        // 1: the marked piece, or the whole text, blinks
  int bell = 0;         // 1: the caller's terminal beeps after the text
  int row = 0;          // the row to print at; 0 keeps the tracked row
  int col = 0;          // the column to print at; 0 keeps the tracked column
  int line_end = 0;     // 1: a line end follows
  int centre = 0;       // 1: centred on 80 columns
  int case_change = 0;  // 1 upper-cases, -1 lower-cases
  int no_markup = 0;    // 1: the text is shown as it is, markup characters too
};

// The form that gives back what it did: `text`, `foreground` and
// `background` are in-out (the case-changed text; the colour used last,
// plus 16 when blinking; the normalised background).
void ColorPrint(Door& door, std::string& text, int& foreground, int& background,
                const PrintOptions& options);

void ColorPrint(Door& door, std::string_view text, int foreground, int background,
                const PrintOptions& options = {});

}  // namespace holtrane

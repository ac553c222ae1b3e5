// ColorPrint: text in colour on both screens, with the markup characters
// that switch colour inside it, and the options a print takes (position,
// centring, blink, bell, case, a line end).
#pragma once

#include <string>
#include <string_view>

#include <holtrane/core/door.h>
#include <holtrane/terminal/color.h>

namespace holtrane {

// What ColorPrint does to the letters of its text.
enum class CaseChange {
  kKeep,
  kUpper,
  kLower,
};

// Where and how a ColorPrint shows its text; every option is off by default.
struct PrintOptions {
  bool blink = false;     // the marked piece, or the whole text, blinks
  bool bell = false;      // the caller's terminal beeps after the text
  int row = 0;            // the row to print at; 0 keeps the tracked row
  int col = 0;            // the column to print at; 0 keeps the tracked column
  bool line_end = false;  // a line end follows
  bool centre = false;    // centred on 80 columns
  CaseChange case_change = CaseChange::kKeep;
  bool no_markup = false;  // the text is shown as it is, markup characters too
};

// Places coloured text at the tracked cursor on both sides, honouring the
// colour-code markup: the first of "@^|~`{}" (in that order) that occurs
// twice frames a piece shown in that character's colour (light cyan, light
// red, light magenta, light blue, light green, yellow, white); only its first
// two count. Light grey and any foreground off the palette are shown bright
// white, a background other than 0 to 7 black, and everything bright white
// on black when ColorOn is off. The caller gets, with AnsiOn, the position
// and (with ColorOn) the colour sequences before the text, else the text
// alone; the local screen gets it with LocalDisplay, and is left bright
// white on black. The tracked row is kept within 1 to 23; the tracked
// column moves on by the text's length (markup characters counted), at
// most to 80, unless a line end follows. Nothing here fails.
//
void ColorPrint(Door& door, std::string_view text, Color foreground, Color background,
                const PrintOptions& options = {});

// ColorPrint, giving back what it did: `text`, `foreground` and
// `background` are in-out (the case-changed text; the colour used last,
// plus 16 when blinking; the normalised background). A name of its own, so
// that no ColorPrint of a door's variables changes them.
void ColorPrintGivingBack(Door& door, std::string& text, Color& foreground, Color& background,
                          const PrintOptions& options);

}  // namespace holtrane

// ColorPrint: text in colour on both screens, with the markup characters
// that switch colour inside it, and the options a print takes (position,
// centring, blink, bell, case, a line end); ColorPrintPieces, a line of
// pieces in colours of their own, each made from a format and arguments.
#pragma once

#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>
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

// One piece of a ColorPrintPieces line: its text in its colours.
struct ColoredText {
  std::string text;
  ColorPair colors;
};

// The text of a piece: `format` with each "{}" replaced by the next of
// `arguments`, "{{" and "}}" a brace. Anything else in braces fails to
// compile where the format is written (PieceFormat).
std::string FormatPiece(std::string_view format, std::span<const std::string> arguments);

// A piece's format as std::format writes its simplest one: text with a
// "{}" for each argument, "{{" and "}}" for the braces themselves. A
// format whose fields are not "{}" or do not match the arguments in number
// fails to compile.
template <class... Args>
struct PieceFormat {
  template <class Text>
  requires std::is_convertible_v<const Text&, std::string_view>
  consteval PieceFormat(const Text& format) : text(format) {
    std::size_t fields = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '{') {
        ++i;
      } else if (text[i] == '}' && i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
      } else if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}') {
        ++fields;
        ++i;
      } else if (text[i] == '{' || text[i] == '}') {
        throw "a piece's format takes only {} fields, {{ and }}";
      }
    }
    if (fields != sizeof...(Args)) throw "a piece's format has a {} for each argument";
  }
  std::string_view text;
};

// An argument as a piece shows it: text as it is, a char as itself, a bool
// as true or false, a number as std::format's "{}" writes it (the shortest
// form that reads back the same).
template <class T>
std::string PieceArgument(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string(1, value);
  } else if constexpr (std::is_arithmetic_v<T>) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
  } else {
    return std::string(std::string_view(value));
  }
}

// A piece in `colors` (or a foreground on black): `format` with the
// arguments in its "{}" fields.
template <class... Args>
ColoredText Colored(ColorPair colors, PieceFormat<std::type_identity_t<Args>...> format,
                    const Args&... arguments) {
  const std::string texts[] = {PieceArgument(arguments)..., std::string()};
  return {FormatPiece(format.text, std::span(texts, sizeof...(Args))), colors};
}
template <class... Args>
ColoredText Colored(Color foreground, PieceFormat<std::type_identity_t<Args>...> format,
                    const Args&... arguments) {
  return Colored<Args...>(ColorPair{foreground, Color::kBlack}, format, arguments...);
}

// Prints `pieces` one after another as one line of ColorPrint, each in its
// own colours and shown as it is (markup characters too: the colours are
// the pieces'): the first at the options' row and column, or all of them
// centred together on 80 columns; the bell and the line end after the
// last; blink and the case change for each piece. Nothing here fails.
void ColorPrintPieces(Door& door, std::initializer_list<ColoredText> pieces,
                      const PrintOptions& options = {});

}  // namespace holtrane

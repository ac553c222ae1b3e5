#include <algorithm>
#include <array>
#include <optional>

#include <holtrane/portable/text.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/output.h>
#include <holtrane/terminal/own/state.h>

namespace holtrane {

namespace {

constexpr std::string_view kResetAttributes = "\x1b[0m";

// The ANSI colour digit of a PC colour 0 to 7.
char AnsiDigit(int color) { return static_cast<char>('0' + kAnsiPcColor[color]); }

struct Markup {
  char marker;
  int color;
};

// In the order the text is scanned for them.
constexpr std::array<Markup, 7> kMarkup{{
    {'@', 11},
    {'^', 12},
    {'|', 13},
    {'~', 9},
    {'`', 10},
    {'{', 14},
    {'}', 15},
}};

struct ColorSequences {
  std::string foreground;  // ESC "[" intensity ";3" colour ";"
  std::string background;  // "4" colour "m"
};

// Builds the caller's colour sequences and normalises both colours in
// place: no light grey (7 and every value off the table are bright white),
// backgrounds off the table are black; a caller without colour gets bright
// white on black whatever was asked.
ColorSequences LookUpColors(const DoorState& state, int& foreground, int& background) {
  ColorSequences seq;
  if (foreground >= 0 && foreground <= 14 && foreground != 7) {
    seq.foreground = foreground < 8 ? "\x1b[0;3" : "\x1b[1;3";
    seq.foreground += AnsiDigit(foreground % 8);
    seq.foreground += ';';
  } else {
    foreground = 15;
    seq.foreground = "\x1b[1;37;";
  }
  if (background >= 0 && background <= 7) {
    seq.background = {'4', AnsiDigit(background), 'm'};
  } else {
    background = 0;
    seq.background = "40m";
  }
  if (!state.ColorOn) {
    foreground = 15;
    background = 0;
    seq.foreground = "\x1b[1;37;";
    seq.background = "40m";
  }
  return seq;
}

struct MarkupPair {
  int color;
  std::size_t first;   // index of the opening marker
  std::size_t second;  // index of the closing marker
};

// The first marker, in scan order, that occurs at least twice; only its
// first two occurrences count.
std::optional<MarkupPair> FindMarkup(std::string_view text) {
  for (const auto& markup : kMarkup) {
    const auto first = text.find(markup.marker);
    if (first == std::string_view::npos) continue;
    const auto second = text.find(markup.marker, first + 1);
    if (second != std::string_view::npos) return MarkupPair{markup.color, first, second};
  }
  return std::nullopt;
}

void ChangeCase(std::string& text, CaseChange case_change) {
  if (case_change == CaseChange::kUpper) text = UpperCase(text);
  if (case_change == CaseChange::kLower) text = LowerCase(text);
}

std::string PositionSequence(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f";
}

// Makes a colour sequence blink. Its third character is its intensity
// digit; "5" in its place asks for blinking, which leaves in force the
// intensity the caller's terminal had. When that is the same (`in_force`,
// the digit of the sequence sent just before in the same text) the digit
// gives way to the "5"; otherwise it stays, "5" after it, so that neither a
// bold left on by an earlier text brightens a normal colour nor a normal
// one dims a bright colour: the caller sees the colour the sysop does.
void MakeBlink(std::string& sequence, std::optional<char> in_force) {
  if (in_force == sequence[2]) {
    sequence[2] = '5';
  } else {
    sequence.insert(3, ";5");
  }
}

void Print(Door& door, std::string& text, int& foreground, int& background,
           const PrintOptions& options) {
  const DoorState& s = door.state();
  TerminalState& t = StateWriter<own::terminal>::Terminal(door);
  const auto [blink, bell, row, col, line_end, centre, case_change, no_markup] = options;
  if (row != 0) t.CursorRow = row;
  if (col != 0) t.CursorCol = col;
  ChangeCase(text, case_change);
  const auto length = static_cast<long long>(text.size());
  if (centre) {
    t.CursorCol = static_cast<int>(std::max(0LL, (kScreenCols - length) / 2));
  }

  const ColorSequences base = LookUpColors(s, foreground, background);
  std::string caller_text = base.foreground + base.background + text;
  const int base_foreground = foreground;
  const auto pair = !no_markup ? FindMarkup(text) : std::nullopt;
  const std::string_view whole = text;
  std::string_view left, middle, right;
  std::string plain;
  if (pair) {
    foreground = pair->color;
    left = whole.substr(0, pair->first);
    middle = whole.substr(pair->first + 1, pair->second - pair->first - 1);
    right = whole.substr(pair->second + 1);
    ColorSequences marked = LookUpColors(s, foreground, background);
    if (blink) {
      foreground += 16;
      MakeBlink(marked.foreground, base.foreground[2]);
    }
    caller_text = base.foreground + base.background;
    caller_text.append(left);
    caller_text += marked.foreground + marked.background;
    caller_text.append(middle);
    caller_text += kResetAttributes;
    caller_text += base.foreground + base.background;
    caller_text.append(right);
    plain.append(left).append(middle).append(right);
  } else if (blink) {
    foreground += 16;
    MakeBlink(caller_text, std::nullopt);
  }

  t.CursorRow = std::clamp(t.CursorRow, 1, kLastTextRow);
  t.CursorCol = std::clamp(t.CursorCol, 1, kScreenCols);

  const std::string& shown = pair ? plain : text;
  std::string caller_form;
  if (s.AnsiOn) {
    caller_form = PositionSequence(t.CursorRow, t.CursorCol);
    caller_form += s.ColorOn ? caller_text : shown;
  } else {
    caller_form = shown;
  }
  if (bell) caller_form += '\a';
  SendToCaller(door, caller_form);

  if (s.LocalDisplay) {
    auto& screen = door.screen;
    if (pair) {
      screen.SetColor(base_foreground, background);
      screen.Locate(t.CursorRow, t.CursorCol);
      screen.Write(left);
      screen.SetColor(foreground, background);
      screen.Write(middle);
      screen.SetColor(base_foreground, background);
      screen.Write(right);
    } else {
      screen.SetColor(foreground, background);
      screen.Locate(t.CursorRow, t.CursorCol);
      screen.Write(text);
    }
  }

  if (line_end) {
    NewLines(door, 1);
  } else {
    t.CursorCol = static_cast<int>(std::min<long long>(kScreenCols, t.CursorCol + length));
  }
  // A caller without ANSI has had no sequence from here, so no reset either.
  if (blink && s.AnsiOn) SendToCaller(door, kResetAttributes);
  door.screen.SetColor(15, 0);
}

}  // namespace

void ColorPrintGivingBack(Door& door, std::string& text, Color& foreground, Color& background,
                          const PrintOptions& options) {
  int foreground_number = ColorNumber(foreground);
  int background_number = ColorNumber(background);
  Print(door, text, foreground_number, background_number, options);
  foreground = Color{foreground_number};
  background = Color{background_number};
}

std::string FormatPiece(std::string_view format, std::span<const std::string> arguments) {
  std::string text;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
      text += c;
      ++i;
    } else if (c == '{' && i + 1 < format.size() && format[i + 1] == '}' &&
               next < arguments.size()) {
      text += arguments[next++];
      ++i;
    } else {
      text += c;
    }
  }
  return text;
}

void ColorPrintPieces(Door& door, std::initializer_list<ColoredText> pieces,
                      const PrintOptions& options) {
  if (pieces.size() == 0) {
    if (options.line_end) NewLines(door, 1);
    return;
  }
  PrintOptions each = options;
  each.no_markup = true;
  each.line_end = false;
  each.bell = false;
  if (options.centre) {
    std::size_t length = 0;
    for (const ColoredText& piece : pieces) length += piece.text.size();
    each.centre = false;
    each.col = static_cast<int>(
        std::max<long long>(1, (kScreenCols - static_cast<long long>(length)) / 2));
  }
  std::size_t left = pieces.size();
  for (const ColoredText& piece : pieces) {
    if (--left == 0) {
      each.line_end = options.line_end;
      each.bell = options.bell;
    }
    ColorPrint(door, piece.text, piece.colors.foreground, piece.colors.background, each);
    each.row = 0;
    each.col = 0;
  }
}

void ColorPrint(Door& door, std::string_view text, Color foreground, Color background,
                const PrintOptions& options) {
  std::string copy(text);
  int foreground_number = ColorNumber(foreground);
  int background_number = ColorNumber(background);
  Print(door, copy, foreground_number, background_number, options);
}

}  // namespace holtrane

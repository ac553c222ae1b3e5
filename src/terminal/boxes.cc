/*
 * Draws boxes, joining lines and big letters on a screen of character cells. Boxes and lines go
 * out through ColorPrint, while BigText puts cells straight onto the local screen. That local
 * screen is also an input: shadows and line crossings are worked out from the characters already
 * in it, so a frame must be drawn before the line that is to join it. Each drawing routine picks
 * its characters from small tables of code page 437 values, builds a string and prints it at a
 * given row and column.
 */
#include <algorithm>

#include <holtrane/portable/glyph_font.h>
#include <holtrane/terminal/boxes.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/output.h>

namespace holtrane {

namespace {

// Code page 437 frame characters.
constexpr char kSingleVertical = '\xb3';    // │
constexpr char kDoubleVertical = '\xba';    // ║
constexpr char kSingleHorizontal = '\xc4';  // ─
constexpr char kDoubleHorizontal = '\xcd';  // ═

struct FrameChars {
  char top_left, top_right, bottom_left, bottom_right;
  char vertical, horizontal;
  // The junctions face outwards from the title, as in ─┤ title ├─, so they follow the style of the
  // top line and not of the sides.
  char title_left, title_right;
};

FrameChars CharsOf(Frame frame) {
  switch (frame) {
    case Frame::kSingle:
      return {'\xda', '\xbf', '\xc0', '\xd9', '\xb3', '\xc4', '\xb4', '\xc3'};
    case Frame::kDouble:
      return {'\xc9', '\xbb', '\xc8', '\xbc', '\xba', '\xcd', '\xb5', '\xc6'};
    case Frame::kDoubleVertical:
      return {'\xd6', '\xb7', '\xd3', '\xbd', '\xba', '\xc4', '\xb4', '\xc3'};
    case Frame::kDoubleHorizontal:
      return {'\xd5', '\xb8', '\xd4', '\xbe', '\xb3', '\xcd', '\xb5', '\xc6'};
    case Frame::kBlanks:
    default:
      return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

// A box with right equal to left has an inner width of -1; without the floor at 0 that would
// become a huge unsigned length.
std::string Repeat(char c, int count) { return std::string(std::max(count, 0), c); }

// Writes, at (row, col), the characters the local screen holds in the cells
// from (row, from_col) to (row, to_col) that lie on the screen, in the
// shadow colour of the last of them: its foreground darkened by 8, dark grey
// at the least. The sysop's screen is the record of what the caller sees.
void DrawShadow(Door& door, int row, int col, int from_col, int to_col) {
  std::string shade;
  int attr = 0;
  for (int c = from_col; c <= to_col; ++c) {
    // A box whose right edge is column 79 asks for columns 80 and 81 and keeps only 80. When no
    // cell is on the screen, `shade` stays empty and no characters are printed.
    if (c > kScreenCols || row > kScreenRows) continue;
    shade += static_cast<char>(door.screen.ReadChar(row, c));
    attr = door.screen.ReadAttr(row, c);
  }
  // The low four bits are the foreground: 14 becomes 6, while 7 would become -1 and so turns into
  // 8. The cell's background is dropped for black.
  int foreground = (attr & 15) - 8;
  if (foreground < 1) foreground = 8;
  ColorPrint(door, shade, Color{foreground}, Color::kBlack, PrintOptions{.row = row, .col = col});
}

struct LineChars {
  char line;
  char first_cap;  // left or top
  char last_cap;   // right or bottom
};

// Picks the line character and its two caps by the line's own style and that of the frame it ends
// on. The last return of each half serves single on single, and also open ends, whose caps
// DrawLine ignores.
LineChars LineCharsOf(bool horizontal, LineEnds ends, bool double_line) {
  const bool on_single = ends == LineEnds::kOnSingleFrame;
  const bool on_double = ends == LineEnds::kOnDoubleFrame;
  if (horizontal) {
    if (on_single && double_line) return {kDoubleHorizontal, '\xc6', '\xb5'};
    if (on_double && !double_line) return {kSingleHorizontal, '\xc7', '\xb6'};
    if (on_double && double_line) return {kDoubleHorizontal, '\xcc', '\xb9'};
    return {double_line ? kDoubleHorizontal : kSingleHorizontal, '\xc3', '\xb4'};
  }
  if (on_single && double_line) return {kDoubleVertical, '\xd2', '\xd0'};
  if (on_double && !double_line) return {kSingleVertical, '\xd1', '\xcf'};
  if (on_double && double_line) return {kDoubleVertical, '\xcb', '\xca'};
  return {double_line ? kDoubleVertical : kSingleVertical, '\xc2', '\xc1'};
}

// The junction a line character makes with the frame character already in a
// cell, or the line character itself where it crosses nothing.
char Crossing(char line, int existing) {
  // The frame constants are plain char, which may be signed: 0xBA read as 186 would not equal a
  // constant held as -70 without this cast.
  const auto cell = static_cast<char>(existing);
  switch (line) {
    case kDoubleHorizontal:
      if (cell == kDoubleVertical) return '\xce';  // ╬
      if (cell == kSingleVertical) return '\xd8';  // ╪
      break;
    case kSingleHorizontal:
      if (cell == kDoubleVertical) return '\xd7';  // ╫
      if (cell == kSingleVertical) return '\xc5';  // ┼
      break;
    case kDoubleVertical:
      if (cell == kDoubleHorizontal) return '\xce';  // ╬
      if (cell == kSingleHorizontal) return '\xd7';  // ╫
      break;
    // Of the characters LineCharsOf gives, only the single vertical is left for this case.
    default:
      if (cell == kDoubleHorizontal) return '\xd8';  // ╪
      if (cell == kSingleHorizontal) return '\xc5';  // ┼
      break;
  }
  return line;
}

}  // namespace

void DrawBox(Door& door, const Box& box) {
  const auto [top, left, bottom, right] = box.area;
  const FrameChars chars = CharsOf(box.frame);
  const int inner = right - left - 1;
  auto border = [&](std::string text, int row, int col) {
    ColorPrint(door, text, box.border.foreground, box.border.background,
               PrintOptions{.row = row, .col = col});
  };

  if (box.title.empty()) {
    border(chars.top_left + Repeat(chars.horizontal, inner) + chars.top_right, top, left);
  } else {
    // The inner parentheses make a std::string first; a char added directly to the literal " "
    // would be pointer arithmetic.
    std::string framed = chars.title_left + (" " + box.title + " ") + chars.title_right;
    // The cut takes the end first, so the closing junction goes before any of the title does.
    if (static_cast<int>(framed.size()) > inner) framed.resize(std::max(inner, 0));
    const int rest = inner - static_cast<int>(framed.size());
    // An odd cell goes to the right: with an inner width of 18 and the title "Hey", `framed` is 7
    // long, 11 remain, and they split into 5 and 6.
    const int pad = rest / 2;
    border(chars.top_left + Repeat(chars.horizontal, pad) + framed, top, left);
    // No position is given here, so this half relies on the cursor standing right after the first
    // half.
    border(Repeat(chars.horizontal, pad + rest % 2) + chars.top_right, 0, 0);
  }

  for (int row = top + 1; row <= bottom - 1; ++row) {
    border(std::string(1, chars.vertical), row, left);
    if (box.fill) {
      ColorPrint(door, Repeat(box.fill->character, inner), box.fill->colors.foreground,
                 box.fill->colors.background);
    }
    border(std::string(1, chars.vertical), row, right);
    if (box.shadow) DrawShadow(door, row, right + 1, right + 1, right + 2);
  }

  border(chars.bottom_left + Repeat(chars.horizontal, inner) + chars.bottom_right, bottom, left);
  if (box.shadow) {
    DrawShadow(door, bottom, right + 1, right + 1, right + 2);
    // The shadow starts one row below the top and two columns in from the left; this strip runs to
    // right + 2 and so covers the corner too.
    DrawShadow(door, bottom + 1, left + 2, left + 2, right + 2);
  }
  if (box.fill) {
    door.screen.SetColor(ColorNumber(box.fill->colors.foreground),
                         ColorNumber(box.fill->colors.background));
  }
}

Line DrawLine(Door& door, Line line) {
  // `s` refers to live state that the printing below changes, so the cursor is copied out first.
  const DoorState& s = door.state();
  const int saved_row = s.CursorRow;
  const int saved_col = s.CursorCol;
  // These names are bound to the parameter's own fields, so each clamp and cut below also shows in
  // the returned line.
  auto& [row, col, length, direction, double_line, ends, colors] = line;
  length = std::max(length, 2);
  row = std::clamp(row, 1, kLastTextRow - 1);
  col = std::clamp(col, 1, kScreenCols);

  if (direction == Direction::kHorizontal || direction == Direction::kVertical) {
    const bool horizontal = direction == Direction::kHorizontal;
    // From column 75 a length of 10 becomes 5, covering columns 75 to 79.
    if (horizontal && col + length > kScreenCols) length = kScreenCols - col;
    if (!horizontal && row + length > kLastTextRow) length = kLastTextRow - row;
    const LineChars chars = LineCharsOf(horizontal, ends, double_line);
    std::string drawn;
    for (int i = 0; i < length; ++i) {
      const int existing =
          horizontal ? door.screen.ReadChar(row, col + i) : door.screen.ReadChar(row + i, col);
      drawn += Crossing(chars.line, existing);
    }
    // The caps replace whatever crossing was found in the end cells. In a line cut to a single
    // cell both writes hit the same character and the last cap stays.
    if (ends != LineEnds::kOpen && !drawn.empty()) {
      drawn.front() = chars.first_cap;
      drawn.back() = chars.last_cap;
    }
    if (horizontal) {
      ColorPrint(door, drawn, colors.foreground, colors.background,
                 PrintOptions{.row = row, .col = col});
    } else {
      for (int i = 0; i < length; ++i) {
        std::string cell(1, drawn[static_cast<std::size_t>(i)]);
        ColorPrint(door, cell, colors.foreground, colors.background,
                   PrintOptions{.row = row + i, .col = col});
      }
    }
  } else {
    // Direction is an enum over char, so a value cast from another letter can arrive here.
    NewLines(door, 1);
    ColorPrint(door, "Invalid Direction! Must be H or V string variable.", Color::kLightRed,
               Color::kBlack, PrintOptions{.blink = true, .line_end = true, .centre = true});
  }

  ColorPrint(door, "", Color::kWhite, Color::kBlack,
             PrintOptions{.row = saved_row, .col = saved_col});
  return line;
}

void BigText(Door& door, const std::string& text, const std::string& fill, int row, int col,
             ColorPair colors) {
  if (text.empty()) return;
  const int attr = MakeAttr(ColorNumber(colors.foreground), ColorNumber(colors.background));
  const int fill_code = fill.empty() ? 219 : static_cast<unsigned char>(fill.front());
  for (int g = 0; g < 8; ++g) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      // One byte holds one pixel row of the letter, highest bit leftmost. The unsigned cast keeps
      // characters from 128 up from becoming negative codes.
      const auto bits = Glyph(static_cast<unsigned char>(text[k]))[static_cast<std::size_t>(g)];
      for (int bit = 0; bit < 8; ++bit) {
        if ((bits & (0x80 >> bit)) == 0) continue;
        const int r = row + g;
        // Each letter is 8 columns wide: from column 1, bit 3 of the third letter lands on 1 + 16
        // + 3 = 20. The wide type keeps a very long text from overflowing before the range check
        // drops it.
        const long long c = col + 8LL * static_cast<long long>(k) + bit;
        if (r < 1 || r > kScreenRows || c < 1 || c > kScreenCols) continue;
        door.screen.PutCell(r, static_cast<int>(c), fill_code, attr);
      }
    }
  }
}

}  // namespace holtrane

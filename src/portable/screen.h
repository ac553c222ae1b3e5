// Screen, the local 80 by 25 colour text screen as a pure model, its cells
// and the PC's colour attribute.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <holtrane/portable/cxx20.h>

namespace holtrane {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// The ANSI colour number of each PC colour 0 to 7, and the PC number of each
// ANSI one: the PC numbers blue 1 and red 4 where ANSI numbers red 1 and
// blue 4 (and cyan and yellow likewise), so the table is its own inverse.
inline constexpr int kAnsiPcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// attribute = foreground + (background AND 15) times 16, for a foreground 0
// to 15; nothing here makes it blink (SetColor does: bit 7). A foreground
// of 16 or more runs into the background's bits.
constexpr int MakeAttr(int foreground, int background) {
  return foreground + (background & 15) * 16;
}

// One character cell: its code page 437 code and its attribute.
struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// The local 80 by 25 colour text screen: the truth from which the sysop's
// terminal is drawn. Pure: no I/O. Rows and columns are 1-based.
//
// Writing follows the DOS console: text goes at the cursor in the current
// colour; after column 80 the next character wraps to the next row; a line
// end on the print window's last row scrolls the window only.
class Screen {
 public:
  // A blank screen in colour 7, the window the whole screen, the cursor at
  // row 1, column 1 and shown.
  Screen();
  bool operator==(const Screen&) const = default;

  // Colour for the following writes: foreground 0 to 31 (16 and more
  // blink), background 0 to 7 (higher values are taken modulo 8).
  void SetColor(int foreground, int background);
  // The current colour as an attribute byte; SetAttribute keeps its low 8
  // bits.
  int Attribute() const { return attr_; }
  void SetAttribute(int attr) { attr_ = attr & 0xFF; }

  // The print window is rows top to bottom, clamped to 1 to 25 (bottom at
  // least top); the cursor stays where it is.
  void SetWindow(int top, int bottom);
  int WindowTop() const { return window_top_; }
  int WindowBottom() const { return window_bottom_; }
  // Clears the print window in the current colour and homes the cursor to
  // the window's first row.
  void ClearWindow();

  // Places the cursor at row 1-25, column 1-80 (clamped to the screen).
  void Locate(int row, int col);
  // Shows or hides the cursor; the rest read the cursor back.
  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }
  bool CursorVisible() const { return cursor_visible_; }
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  // One column left, none from column 1 (a backspace).
  void CursorLeft();

  // Writes every byte as a glyph (control codes included) at the cursor.
  void Write(std::string_view text);
  // Ends the line: column 1 of the next row, scrolling the window on its
  // last row.
  void NewLine();
  // Writes one cell without moving the cursor (the video BIOS write); a
  // cell off the screen is not written.
  void PutCell(int row, int col, int code, int attr);
  // Scrolls rows top..bottom (clamped to 1 to 25) up by one, blanking the
  // last in `attr`; nothing when top comes after bottom.
  void ScrollUp(int top, int bottom, int attr);
  // Blanks columns from..to of a row in `attr`, the columns clamped to 1 to
  // 80; a row off the screen is left alone.
  void ClearRow(int row, int from_col, int to_col, int attr);

  // Read-back of a cell; a cell off the screen reads as a blank in colour 7.
  int ReadChar(int row, int col) const;
  int ReadAttr(int row, int col) const;
  // The cell itself, for row 1-25 and column 1-80 only (nothing checks).
  const Cell& At(int row, int col) const {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
  }

  // Counts beeps; the console sounds them when it next draws.
  void Beep() { ++beeps_; }
  int Beeps() const { return beeps_; }

 private:
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells_{};
  int attr_ = 7;
  int window_top_ = 1;
  int window_bottom_ = kScreenRows;
  int row_ = 1;
  int col_ = 1;
  bool pending_wrap_ = false;
  bool cursor_visible_ = true;
  int beeps_ = 0;
};

}  // namespace holtrane

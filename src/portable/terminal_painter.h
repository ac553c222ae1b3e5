#pragma once

#include <array>
#include <string>

#include <holtrane/portable/screen.h>

namespace holtrane {

// Draws the local screen model on a terminal that speaks ANSI (ECMA-48
// cursor addressing, SGR colours, DEC cursor visibility): the whole screen
// first, then only the cells that changed. Pure: screens in, bytes out.
// Autowrap is off while it draws, so the last column never scrolls; a
// terminal smaller than 80 by 25 shows the top left of the screen.
class TerminalPainter {
 public:
  // `colors`: 16 or more for bright colours of their own, 8 for bold in
  // their place, fewer for bold and reverse video only.
  TerminalPainter(int rows, int cols, int colors);

  // The terminal changed size: the next Paint draws everything again.
  void Resize(int rows, int cols);
  // Another program wrote on the terminal: the next Paint draws everything.
  void Redraw() { full_ = true; }
  // Appends to `out` what brings the terminal to `screen`, the beeps since
  // the last call included. Nothing when nothing changed.
  void Paint(const Screen& screen, std::string& out);
  // A line shown on the terminal's last row (row 26 when it has one) over
  // the screen until ClearNotice.
  void ShowNotice(const std::string& text);
  void ClearNotice();

 private:
  void AppendAttribute(int attr, std::string& out) const;
  void MoveTo(int row, int col, std::string& out);
  void PaintNotice(std::string& out);
  int NoticeRow() const { return rows_ > kScreenRows ? kScreenRows + 1 : rows_; }

  int rows_;
  int cols_;
  int colors_;
  bool full_ = true;
  // What the terminal shows, valid when full_ is false.
  std::array<std::array<Cell, kScreenCols>, kScreenRows> shown_{};
  std::array<bool, kScreenRows> dirty_rows_{};  // rows to draw whatever shown_ says
  int pen_ = -1;  // the attribute the terminal writes with, -1 unknown
  int at_row_ = 0;
  int at_col_ = 0;  // where the terminal's cursor is, 0 unknown
  int cursor_visible_ = -1;
  int beeps_seen_ = 0;
  std::string notice_;
  bool notice_drawn_ = false;
  int cleared_row_ = 0;  // a row below the screen to blank, 0 none
};

}  // namespace holtrane

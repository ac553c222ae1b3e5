/*
 * Turns the difference between a screen and the copy kept in shown_ into escape sequences. Resize,
 * ShowNotice and ClearNotice emit nothing; they set state that the next Paint acts on. Paint works
 * in a fixed order: full clear, blanked row, changed cells, notice, cursor, beeps. The pen and
 * cursor position are tracked as well, so that sequences the terminal does not need are left out.
 */
#include <algorithm>

#include <holtrane/portable/cp437.h>
#include <holtrane/portable/terminal_painter.h>

namespace holtrane {

TerminalPainter::TerminalPainter(int rows, int cols, int colors)
    : rows_(rows), cols_(cols), colors_(colors) {}

void TerminalPainter::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  full_ = true;
}

void TerminalPainter::ShowNotice(const std::string& text) {
  notice_ = text;
  notice_drawn_ = false;
}

void TerminalPainter::ClearNotice() {
  if (notice_.empty()) return;
  notice_.clear();
  // The row under the notice is drawn again from the screen; a row below
  // the screen is blanked.
  const int row = NoticeRow();
  // A 30-row terminal has its notice on row 26, below the screen; a 24-row one has it on row 24,
  // so dirty_rows_[23] is set.
  if (row <= kScreenRows) {
    dirty_rows_[row - 1] = true;
  } else {
    cleared_row_ = row;
  }
}

void TerminalPainter::AppendAttribute(int attr, std::string& out) const {
  const int foreground = attr & 15;
  const int background = (attr >> 4) & 7;
  // Starts with a reset because the codes after it only switch things on: bold or blink of the
  // last pen would stay otherwise.
  out += "\x1b[0";
  if (colors_ >= 8) {
    // Foreground 14 is 8 + 6: with 16 colours it goes as 90 + kAnsiPcColor[6], with 8 as 30 +
    // kAnsiPcColor[6] and bold.
    const bool own_bright = colors_ >= 16 && (foreground & 8) != 0;
    out += ';' + std::to_string((own_bright ? 90 : 30) + kAnsiPcColor[foreground & 7]);
    out += ';' + std::to_string(40 + kAnsiPcColor[background]);
    if (!own_bright && (foreground & 8) != 0) out += ";1";
  } else {
    if (foreground & 8) out += ";1";
    if (background != 0) out += ";7";
  }
  if (attr & 0x80) out += ";5";
  out += 'm';
}

void TerminalPainter::MoveTo(int row, int col, std::string& out) {
  if (row == at_row_ && col == at_col_) return;
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
  at_row_ = row;
  at_col_ = col;
}

void TerminalPainter::PaintNotice(std::string& out) {
  const int row = NoticeRow();
  MoveTo(row, 1, out);
  out += "\x1b[0;7m";
  pen_ = -1;
  // The notice is ASCII; it is cut to the terminal's width.
  out += notice_.substr(0, static_cast<std::size_t>(std::max(cols_ - 1, 0)));
  out += "\x1b[K";
  at_row_ = at_col_ = 0;
  notice_drawn_ = true;
}

void TerminalPainter::Paint(const Screen& screen, std::string& out) {
  if (full_) {
    out += "\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
    pen_ = -1;
    at_row_ = at_col_ = 0;
    cursor_visible_ = -1;
    notice_drawn_ = false;
    cleared_row_ = 0;
    dirty_rows_.fill(true);
  }
  if (cleared_row_ != 0) {
    MoveTo(cleared_row_, 1, out);
    out += "\x1b[0m\x1b[K";
    pen_ = -1;
    cleared_row_ = 0;
  }
  const int rows = std::min(rows_, kScreenRows);
  const int cols = std::min(cols_, kScreenCols);
  const int notice_row = notice_.empty() ? 0 : NoticeRow();
  for (int row = 1; row <= rows; ++row) {
    // The row's dirty flag and shown_ stay untouched, so changes made under the notice are found
    // once it is gone.
    if (row == notice_row) continue;
    for (int col = 1; col <= cols; ++col) {
      const Cell& cell = screen.At(row, col);
      Cell& shown = shown_[row - 1][col - 1];
      if (!dirty_rows_[row - 1] && shown == cell) continue;
      MoveTo(row, col, out);
      if (pen_ != cell.attr) {
        AppendAttribute(cell.attr, out);
        pen_ = cell.attr;
      }
      out += Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&cell.code), 1));
      shown = cell;
      // Without autowrap the cursor stays on the last column.
      at_col_ = col < cols_ ? col + 1 : col;
    }
    dirty_rows_[row - 1] = false;
  }
  if (notice_row != 0 && !notice_drawn_) PaintNotice(out);
  const int row = screen.CursorRow();
  const int col = screen.CursorCol();
  const int visible = screen.CursorVisible() && row <= rows && col <= cols && row != notice_row;
  if (visible != cursor_visible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
  }
  if (visible) MoveTo(row, col, out);
  // A smaller count means the screen's counter began again: with 5 seen and 2 now, two bells go
  // out.
  if (screen.Beeps() < beeps_seen_) beeps_seen_ = 0;
  for (; beeps_seen_ < screen.Beeps(); ++beeps_seen_) out += '\a';
  full_ = false;
}

}  // namespace holtrane

#include <algorithm>

#include <holtrane/portable/screen.h>

namespace holtrane {

namespace {

bool OnScreen(int row, int col) {
  return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
}

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

Screen::Screen() = default;

void Screen::SetColor(int foreground, int background) {
  attr_ = (foreground & 15) + (background & 7) * 16 + (foreground >= 16 ? 128 : 0);
}

// The cursor stays where it is: the status-line code moves it back itself
// after switching the window.
void Screen::SetWindow(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  window_top_ = top;
  window_bottom_ = bottom;
}

void Screen::ClearWindow() {
  for (int row = window_top_; row <= window_bottom_; ++row) ClearRow(row, 1, kScreenCols, attr_);
  Locate(window_top_, 1);
}

void Screen::Locate(int row, int col) {
  row_ = std::clamp(row, 1, kScreenRows);
  col_ = std::clamp(col, 1, kScreenCols);
  pending_wrap_ = false;
}

void Screen::CursorLeft() {
  if (col_ > 1) --col_;
  pending_wrap_ = false;
}

// The wrap after column 80 is deferred to the next glyph, so that a full
// line followed by a line end advances one row only. The text goes in a
// row's worth at a time.
void Screen::Write(std::string_view text) {
  const std::uint8_t attr = Byte(attr_);
  while (!text.empty()) {
    if (pending_wrap_) NewLine();
    const std::size_t room = static_cast<std::size_t>(kScreenCols - col_ + 1);
    const std::size_t count = std::min(room, text.size());
    Cell* cell = &cells_[row_ - 1][col_ - 1];
    for (std::size_t i = 0; i < count; ++i) {
      cell[i] = Cell{static_cast<std::uint8_t>(text[i]), attr};
    }
    text.remove_prefix(count);
    if (count == room) {
      col_ = kScreenCols;
      pending_wrap_ = true;
    } else {
      col_ += static_cast<int>(count);
    }
  }
}

// A cursor below the window (the window was narrowed under it) lands on the
// window's last row, which scrolls.
void Screen::NewLine() {
  pending_wrap_ = false;
  col_ = 1;
  if (row_ < window_bottom_) {
    ++row_;
    return;
  }
  ScrollUp(window_top_, window_bottom_, attr_);
  row_ = window_bottom_;
}

void Screen::PutCell(int row, int col, int code, int attr) {
  if (!OnScreen(row, col)) return;
  cells_[row - 1][col - 1] = Cell{Byte(code), Byte(attr)};
}

void Screen::ScrollUp(int top, int bottom, int attr) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, 1, kScreenRows);
  if (top > bottom) return;
  for (int row = top; row < bottom; ++row) cells_[row - 1] = cells_[row];
  ClearRow(bottom, 1, kScreenCols, attr);
}

void Screen::ClearRow(int row, int from_col, int to_col, int attr) {
  if (row < 1 || row > kScreenRows) return;
  from_col = std::max(from_col, 1);
  to_col = std::min(to_col, kScreenCols);
  for (int col = from_col; col <= to_col; ++col) {
    cells_[row - 1][col - 1] = Cell{' ', Byte(attr)};
  }
}

int Screen::ReadChar(int row, int col) const {
  return OnScreen(row, col) ? At(row, col).code : ' ';
}

int Screen::ReadAttr(int row, int col) const { return OnScreen(row, col) ? At(row, col).attr : 7; }

}  // namespace holtrane

#pragma once

// libvterm as the terminal on the far side of a test: bytes in, cells, rows
// and the cursor out, rows and columns counted from 1.

#include <vterm.h>

#include <string>

#include <holtrane/portable/cp437.h>

namespace kit {

class Emulator {
 public:
  Emulator(int rows, int cols) : vt_(vterm_new(rows, cols)), cols_(cols) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell At(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }
  char32_t Char(int row, int col) const { return static_cast<char32_t>(At(row, col).chars[0]); }
  // The row as code page 437 text, trailing blanks cut.
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= cols_; ++col) {
      const char32_t shown = Char(row, col);
      text += static_cast<char>(shown == 0 ? ' ' : holtrane::UnicodeToCp437(shown));
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int cols_;
};

// The palette index of a cell's colour, -1 when it is not indexed.
inline int ColorIndex(const VTermColor& color) {
  return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -1;
}

}  // namespace kit

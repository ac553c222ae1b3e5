#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace holtrane {

// The DOS console output with an ANSI driver loaded: interprets cursor moves
// and positioning (CUU CUD CUF CUB CUP HVP), save and restore (s u), erase
// display and line (J K), colours with bold and blink (m), and the control
// codes CR, LF, BS, BEL and TAB as a DOS console does them. Other bytes are
// drawn as their glyphs. Pure: bytes in, cells out. A sequence may be split
// across calls.
class AnsiConsole {
 public:
  explicit AnsiConsole(Screen& screen) : screen_(screen) {}

  void Write(std::string_view bytes);

 private:
  void Feed(unsigned char byte);
  void Execute(char final_byte);
  void SetGraphics(const std::vector<int>& numbers);

  Screen& screen_;
  enum class State { kText, kEscape, kCsi } state_ = State::kText;
  std::string params_;
  int saved_row_ = 1;
  int saved_col_ = 1;
};

}  // namespace holtrane

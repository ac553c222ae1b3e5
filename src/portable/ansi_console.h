// AnsiConsole: what the door writes to the local screen as a DOS console
// with an ANSI driver shows it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include <holtrane/portable/cxx20.h>
#include <holtrane/portable/screen.h>

namespace holtrane {

// The DOS console output with an ANSI driver loaded: interprets cursor moves
// and positioning (CUU CUD CUF CUB CUP HVP), save and restore (s u), erase
// display and line (J K), colours with bold and blink (m), and the control
// codes CR, LF, BS, BEL and TAB as a DOS console does them. Other bytes are
// drawn as their glyphs. Pure: bytes in, cells out. A sequence may be split
// across calls.
class AnsiConsole {
 public:
  // Draws on `screen`, which must outlive it.
  explicit AnsiConsole(Screen& screen) : screen_(screen) {}

  // Interprets `bytes` onto the screen; a sequence left unfinished goes on
  // in the next call. Never fails: a sequence no DOS driver knows is dropped.
  void Write(std::string_view bytes);

 private:
  // Longer parameter strings are no sequence a DOS driver knows; the rest of
  // such a sequence is read and dropped.
  static constexpr std::size_t kMaxParams = 32;

  void Feed(unsigned char byte);
  const char* TakeParameters(const char* next, const char* end);
  const char* RunWholeSequence(const char* next, const char* end);
  void Execute(char final_byte);
  void SetGraphics(std::span<const int> numbers);

  Screen& screen_;
  enum class State { kText, kEscape, kCsi } state_ = State::kText;
  // The parameter string of the sequence being read, parsed as it comes:
  // its numbers (an empty one is 0, which every sequence takes as it takes
  // a missing one), its length, and whether it holds nothing but digits and
  // ';'.
  std::array<int, kMaxParams + 1> numbers_{};
  std::size_t number_count_ = 0;
  std::size_t params_length_ = 0;
  bool params_valid_ = true;
  int saved_row_ = 1;
  int saved_col_ = 1;
};

}  // namespace holtrane

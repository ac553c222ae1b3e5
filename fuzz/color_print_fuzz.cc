// ColorPrint with any text and any arguments on a remote ANSI call. The
// input starts with a byte of switches (bit 0 ANSI off, 1 colour off,
// 2 local display off, 3 no markup, 4 local mode), then the nine numbers
// (foreground, background, blink, bell, row, column, line end, centre,
// case), each one signed byte, or the byte 0x80 and four more for a full
// 32-bit value; the rest is the text. Afterwards the colours, the tracked
// cursor and the caller's bytes must be what the door relies on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/output.h>

#include "fakes.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int Number() {
    const auto first = static_cast<std::int8_t>(Byte());
    if (first != INT8_MIN) return first;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    std::int32_t number;
    std::memcpy(&number, &value, sizeof number);
    return number;
  }
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
    pos_ = size_;
    return rest;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << what << "\n";
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  holtrane::testing::FakeDoor fake;
  fake.MakeRemoteAnsiCall();
  auto& s = StateOf(fake.door);
  const std::uint8_t switches = input.Byte();
  if (switches & 1) s.AnsiOn = false;
  if (switches & 2) s.ColorOn = false;
  if (switches & 4) s.LocalDisplay = false;
  if (switches & 16) s.LocalMode = true;
  holtrane::Color foreground{input.Number()};
  holtrane::Color background{input.Number()};
  const bool blink = input.Number() != 0;
  const bool bell = input.Number() != 0;
  const int row = input.Number();
  const int col = input.Number();
  const bool line_end = input.Number() != 0;
  const bool centre = input.Number() != 0;
  const int case_number = input.Number();
  const auto case_change = case_number == 1    ? holtrane::CaseChange::kUpper
                           : case_number == -1 ? holtrane::CaseChange::kLower
                                               : holtrane::CaseChange::kKeep;
  const bool no_markup = (switches & 8) != 0;
  const std::string original = input.Rest();
  std::string text = original;

  holtrane::ColorPrintGivingBack(fake.door, text, foreground, background,
                                 holtrane::PrintOptions{.blink = blink,
                                                        .bell = bell,
                                                        .row = row,
                                                        .col = col,
                                                        .line_end = line_end,
                                                        .centre = centre,
                                                        .case_change = case_change,
                                                        .no_markup = no_markup});

  const int foreground_number = holtrane::ColorNumber(foreground);
  const int background_number = holtrane::ColorNumber(background);
  if (foreground_number < 0 || foreground_number > 31) Fail("foreground out of 0 to 31");
  if (background_number < 0 || background_number > 7) Fail("background out of 0 to 7");
  if (s.CursorRow < 1 || s.CursorRow > holtrane::kLastTextRow) Fail("tracked row off the window");
  if (s.CursorCol < 1 || s.CursorCol > holtrane::kScreenCols) Fail("tracked column off screen");
  if (text.size() != original.size()) Fail("the case change changed the length");
  if (case_change == holtrane::CaseChange::kKeep && text != original) Fail("text changed");
  if (fake.door.screen.Attribute() != holtrane::MakeAttr(15, 0)) Fail("local colour not reset");
  const std::string& sent = fake.line.sent;
  if (s.LocalMode && !sent.empty()) Fail("a local run sent bytes to the line");
  if (!s.AnsiOn && original.find('\x1b') == std::string::npos &&
      sent.find('\x1b') != std::string::npos) {
    Fail("a caller without ANSI got an escape sequence");
  }
  return 0;
}

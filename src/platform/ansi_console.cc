#include "platform/ansi_console.h"

#include <algorithm>
#include <array>

namespace holtrane {

namespace {

constexpr unsigned char kEsc = 0x1B;

// The bytes a DOS console acts on instead of drawing them.
constexpr std::array<bool, 256> kActs = [] {
  std::array<bool, 256> acts{};
  const unsigned char acting[] = {kEsc, '\r', '\n', '\b', '\a', '\t'};
  for (const unsigned char byte : acting) acts[byte] = true;
  return acts;
}();

// A count or position: missing or 0 counts as 1.
int CountOf(std::span<const int> numbers, std::size_t index) {
  return index < numbers.size() && numbers[index] > 0 ? numbers[index] : 1;
}

}  // namespace

// Takes parameter bytes up to the first other byte and returns where that
// is. Only the first kMaxParams bytes are parsed: a longer string is
// dropped.
const char* AnsiConsole::TakeParameters(const char* next, const char* end) {
  std::size_t length = params_length_;
  std::size_t count = number_count_;
  bool valid = params_valid_;
  for (; next < end; ++next) {
    const auto byte = static_cast<unsigned char>(*next);
    if (byte < 0x20 || byte > 0x3F) break;
    if (length++ >= kMaxParams) continue;
    if (byte >= '0' && byte <= '9') {
      int& n = numbers_[count - 1];
      n = std::min((n < 0 ? 0 : n) * 10 + (byte - '0'), 9999);
    } else if (byte == ';') {
      numbers_[count++] = -1;
    } else {
      valid = false;
    }
  }
  params_length_ = length;
  number_count_ = count;
  params_valid_ = valid;
  return next;
}

// Text between the bytes that act goes to the screen a run at a time, and
// a sequence's parameters are taken without a trip through Feed.
void AnsiConsole::Write(std::string_view bytes) {
  const char* next = bytes.data();
  const char* const end = next + bytes.size();
  while (next < end) {
    if (state_ == State::kText) {
      const char* const run = next;
      while (next < end && !kActs[static_cast<unsigned char>(*next)]) ++next;
      if (next > run) screen_.Write(std::string_view(run, static_cast<std::size_t>(next - run)));
    } else if (state_ == State::kCsi) {
      next = TakeParameters(next, end);
    }
    if (next < end) Feed(static_cast<unsigned char>(*next++));
  }
}

void AnsiConsole::Feed(unsigned char byte) {
  switch (state_) {
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        numbers_[0] = -1;
        number_count_ = 1;
        params_length_ = 0;
        params_valid_ = true;
      } else if (byte != kEsc) {
        state_ = State::kText;
      }
      return;
    case State::kCsi:
      // Write has taken the parameter bytes; this one ends the sequence.
      state_ = State::kText;
      if (byte >= 0x40 && byte <= 0x7E) {
        Execute(static_cast<char>(byte));
        return;
      }
      // A control byte breaks the sequence off and then acts as itself.
      break;
    case State::kText:
      break;
  }
  const int row = screen_.CursorRow();
  const int col = screen_.CursorCol();
  switch (byte) {
    case kEsc:
      state_ = State::kEscape;
      break;
    case '\r':
      screen_.Locate(row, 1);
      break;
    case '\n':
      screen_.NewLine();
      screen_.Locate(screen_.CursorRow(), col);
      break;
    case '\b':
      screen_.CursorLeft();
      break;
    case '\a':
      screen_.Beep();
      break;
    case '\t':
      screen_.Locate(row, std::min((col - 1) / 8 * 8 + 9, kScreenCols));
      break;
    default:
      screen_.Write(std::string_view(reinterpret_cast<const char*>(&byte), 1));
      break;
  }
}

// Sequences a DOS driver does not know, or with parameters it does not
// take, are dropped.
void AnsiConsole::Execute(char final_byte) {
  if (params_length_ > kMaxParams || !params_valid_) return;
  const std::span<const int> n(numbers_.data(), number_count_);
  const int row = screen_.CursorRow();
  const int col = screen_.CursorCol();
  switch (final_byte) {
    case 'A':
      screen_.Locate(row - CountOf(n, 0), col);
      break;
    case 'B':
      screen_.Locate(row + CountOf(n, 0), col);
      break;
    case 'C':
      screen_.Locate(row, col + CountOf(n, 0));
      break;
    case 'D':
      screen_.Locate(row, col - CountOf(n, 0));
      break;
    case 'H':
    case 'f':
      screen_.Locate(CountOf(n, 0), CountOf(n, 1));
      break;
    case 's':
      saved_row_ = row;
      saved_col_ = col;
      break;
    case 'u':
      screen_.Locate(saved_row_, saved_col_);
      break;
    case 'J':
      if (n.size() != 1 || n[0] != 2) return;
      for (int r = 1; r <= kScreenRows; ++r) {
        screen_.ClearRow(r, 1, kScreenCols, screen_.Attribute());
      }
      screen_.Locate(1, 1);
      break;
    case 'K':
      if (n.size() != 1 || n[0] > 0) return;
      screen_.ClearRow(row, col, kScreenCols, screen_.Attribute());
      break;
    case 'm':
      SetGraphics(n);
      break;
    default:
      break;
  }
}

// The attribute byte holds the whole state: bit 3 is bold, bit 7 blink.
void AnsiConsole::SetGraphics(std::span<const int> numbers) {
  int attr = screen_.Attribute();
  for (int n : numbers) {
    if (n <= 0) {
      attr = 7;
    } else if (n == 1) {
      attr |= 0x08;
    } else if (n == 5) {
      attr |= 0x80;
    } else if (n >= 30 && n <= 37) {
      attr = (attr & ~0x07) | kAnsiPcColor[n - 30];
    } else if (n >= 40 && n <= 47) {
      attr = (attr & ~0x70) | kAnsiPcColor[n - 40] << 4;
    }
  }
  screen_.SetAttribute(attr);
}

}  // namespace holtrane

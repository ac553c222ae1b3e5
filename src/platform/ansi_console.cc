#include "platform/ansi_console.h"

#include <algorithm>
#include <vector>

namespace holtrane {

namespace {

constexpr unsigned char kEsc = 0x1B;
// Longer parameter strings are no sequence a DOS driver knows; the rest of
// such a sequence is read and dropped.
constexpr std::size_t kMaxParams = 32;

// The numbers of a parameter string; an empty one is -1 (the default). False
// when the string holds anything but digits and ';'.
bool ParseParams(const std::string& text, std::vector<int>& numbers) {
  numbers.assign(1, -1);
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& n = numbers.back();
      n = std::min((n < 0 ? 0 : n) * 10 + (c - '0'), 9999);
    } else {
      return false;
    }
  }
  return true;
}

// A count or position: missing or 0 counts as 1.
int CountOf(const std::vector<int>& numbers, std::size_t index) {
  return index < numbers.size() && numbers[index] > 0 ? numbers[index] : 1;
}

}  // namespace

void AnsiConsole::Write(std::string_view bytes) {
  for (char c : bytes) Feed(static_cast<unsigned char>(c));
}

void AnsiConsole::Feed(unsigned char byte) {
  switch (state_) {
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        params_.clear();
      } else if (byte != kEsc) {
        state_ = State::kText;
      }
      return;
    case State::kCsi:
      if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() <= kMaxParams) params_ += static_cast<char>(byte);
        return;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kText;
        Execute(static_cast<char>(byte));
        return;
      }
      // A control byte breaks the sequence off and then acts as itself.
      state_ = State::kText;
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
  std::vector<int> n;
  if (params_.size() > kMaxParams || !ParseParams(params_, n)) return;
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
void AnsiConsole::SetGraphics(const std::vector<int>& numbers) {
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

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <holtrane/portable/ansi_console.h>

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

// True when one of the eight bytes at `at` is below 0x20, as every byte
// that acts is (the borrow test: exact for whether any byte is).
bool HoldsControlByte(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return ((word - 0x2020202020202020) & ~word & 0x8080808080808080) != 0;
}

// The first byte from `next` on that acts, or `end`; eight bytes at a time
// where none can.
const char* FindActing(const char* next, const char* end) {
  for (;;) {
    while (end - next >= 8 && !HoldsControlByte(next)) next += 8;
    const char* const stop = std::min(end, next + 8);
    for (; next < stop; ++next) {
      if (kActs[static_cast<unsigned char>(*next)]) return next;
    }
    if (next == end) return end;
  }
}

bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }
bool IsParameterByte(char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool IsFinalByte(char byte) { return byte >= 0x40 && byte <= 0x7E; }

// A number with one more digit; numbers stop at 9999.
int WithDigit(int n, char digit) { return n < 1000 ? n * 10 + (digit - '0') : 9999; }

// What a colour number does to the attribute byte, which holds the whole
// state (bit 3 is bold, bit 7 blink): the bits it keeps and those it sets.
struct Graphic {
  int keep = 0xFF;
  int set = 0;
};
constexpr int kGraphics = 48;
constexpr std::array<Graphic, kGraphics> kGraphic = [] {
  std::array<Graphic, kGraphics> graphic{};
  graphic[0] = {0, 7};
  graphic[1].set = 0x08;
  graphic[5].set = 0x80;
  for (int colour = 0; colour < 8; ++colour) {
    graphic[30 + colour] = {0xFF & ~0x07, kAnsiPcColor[colour]};
    graphic[40 + colour] = {0xFF & ~0x70, kAnsiPcColor[colour] << 4};
  }
  return graphic;
}();

// 0 resets to light grey on black; numbers it does not know change nothing.
int WithGraphic(int attr, int n) {
  if (n >= kGraphics) return attr;
  return (attr & kGraphic[n].keep) | kGraphic[n].set;
}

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
    if (!IsParameterByte(*next)) break;
    if (length++ >= kMaxParams) continue;
    if (IsDigit(*next)) {
      numbers_[count - 1] = WithDigit(numbers_[count - 1], *next);
    } else if (*next == ';') {
      numbers_[count++] = 0;
    } else {
      valid = false;
    }
  }
  params_length_ = length;
  number_count_ = count;
  params_valid_ = valid;
  return next;
}

// A control sequence whose final byte has come in the same write is read
// and run here at once, a colour sequence's numbers applied as they are
// parsed; one that is split, too long or broken off by a control byte
// returns nullptr and is left to Feed and TakeParameters, which take it a
// byte at a time. Both parse the parameters alike.
const char* AnsiConsole::RunWholeSequence(const char* next, const char* end) {
  if (end - next < 3 || next[1] != '[') return nullptr;
  const char* const params = next + 2;
  const char* const limit = std::min(end, params + kMaxParams + 1);
  std::size_t count = 0;
  int n = 0;
  bool valid = true;
  int attr = screen_.Attribute();
  for (const char* at = params; at < limit; ++at) {
    const char byte = *at;
    if (IsDigit(byte)) {
      n = WithDigit(n, byte);
    } else if (byte == ';') {
      numbers_[count++] = n;
      attr = WithGraphic(attr, n);
      n = 0;
    } else if (IsParameterByte(byte)) {
      valid = false;
    } else if (!IsFinalByte(byte)) {
      return nullptr;
    } else if (byte == 'm') {
      if (valid) screen_.SetAttribute(WithGraphic(attr, n));
      return at + 1;
    } else {
      numbers_[count++] = n;
      number_count_ = count;
      params_length_ = static_cast<std::size_t>(at - params);
      params_valid_ = valid;
      Execute(byte);
      return at + 1;
    }
  }
  return nullptr;
}

// Text between the bytes that act goes to the screen a run at a time, a
// whole sequence is run at once, and the parameters of a split one are taken
// without a trip through Feed.
void AnsiConsole::Write(std::string_view bytes) {
  const char* next = bytes.data();
  const char* const end = next + bytes.size();
  while (next < end) {
    if (state_ == State::kText) {
      const char* const run = next;
      next = FindActing(next, end);
      if (next > run) screen_.Write(std::string_view(run, static_cast<std::size_t>(next - run)));
      if (next < end && static_cast<unsigned char>(*next) == kEsc) {
        if (const char* after = RunWholeSequence(next, end)) {
          next = after;
          continue;
        }
      }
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
        numbers_[0] = 0;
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

void AnsiConsole::SetGraphics(std::span<const int> numbers) {
  int attr = screen_.Attribute();
  for (int n : numbers) attr = WithGraphic(attr, n);
  screen_.SetAttribute(attr);
}

}  // namespace holtrane

#include <array>
#include <vector>

#include <holtrane/portable/cp437.h>
#include <holtrane/portable/key_decoder.h>

namespace holtrane {
namespace {

constexpr char kEsc = '\x1b';

// How far a match got: a key, bytes that mean nothing to the door, or the
// start of a sequence whose end has not arrived yet.
struct Match {
  enum Kind { kKey, kDrop, kIncomplete } kind;
  std::size_t length = 0;
  Key key{};
};

Match Incomplete() { return Match{Match::kIncomplete}; }
Match Drop(std::size_t length) { return Match{Match::kDrop, length}; }
Match Typed(std::size_t length, Key key) { return Match{Match::kKey, length, key}; }

// The PC scan code of a letter, as Alt with the letter reports it.
int LetterScan(char letter) {
  constexpr std::array<std::pair<std::string_view, int>, 3> kRows = {{
      {"qwertyuiop", 16},
      {"asdfghjkl", 30},
      {"zxcvbnm", 44},
  }};
  for (const auto& [row, first] : kRows) {
    auto at = row.find(letter);
    if (at != std::string_view::npos) return first + static_cast<int>(at);
  }
  return 0;
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4 (Meta 8 counts
// as Alt).
int ShiftFromModifier(int modifier) {
  int bits = modifier > 1 ? modifier - 1 : 0;
  int shift = 0;
  if (bits & 1) shift |= kShiftLeft;
  if (bits & (2 | 8)) shift |= kAlt;
  if (bits & 4) shift |= kCtrl;
  return shift;
}

// An extended key with its shift state. F1 to F10 held with Alt, Ctrl or
// Shift have scan codes of their own on a PC, so that Shift+F8 is no F8.
Key Extended(int scan, int shift) {
  if (scan >= kScanF1 && scan <= kScanF10) {
    if (shift & kAlt) {
      scan += 45;
    } else if (shift & kCtrl) {
      scan += 35;
    } else if (shift & kShiftLeft) {
      scan += 25;
    }
  }
  return Key{0, scan, shift};
}

// The scan code for `final_byte` of a CSI or SS3 sequence (with `number`,
// its first parameter, for "~"), or 0.
int SequenceScan(char final_byte, int number) {
  switch (final_byte) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
      return kScanF1;
    case 'Q':
      return kScanF1 + 1;
    case 'R':
      return kScanF1 + 2;
    case 'S':
      return kScanF1 + 3;
    case '~':
      break;
    default:
      return 0;
  }
  switch (number) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanIns;
    case 3:
      return kScanDel;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPgUp;
    case 6:
      return kScanPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kScanF1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kScanF1 + 5 + number - 17;
    default:
      return 0;
  }
}

// The numbers of a parameter string such as "15;2".
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers(1, 0);
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 10000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// CSI and SS3 sequences: parameters, intermediates, one final byte.
Match MatchSequence(std::string_view bytes) {
  std::size_t at = 2;
  while (at < bytes.size() && bytes[at] >= 0x30 && bytes[at] <= 0x3F) ++at;
  std::size_t parameters_end = at;
  while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F) ++at;
  if (at == bytes.size()) return Incomplete();
  char final_byte = bytes[at];
  if (final_byte < 0x40 || final_byte > 0x7E) return Drop(at);
  std::vector<int> numbers = Parameters(bytes.substr(2, parameters_end - 2));
  // SS3 carries the modifier as its only number ("ESC O 2 P").
  int modifier = bytes[1] == 'O' ? numbers[0] : (numbers.size() > 1 ? numbers[1] : 0);
  int scan = SequenceScan(final_byte, numbers[0]);
  if (scan == 0) return Drop(at + 1);
  return Typed(at + 1, Extended(scan, ShiftFromModifier(modifier)));
}

Match MatchEscape(std::string_view bytes) {
  if (bytes.size() < 2) return Incomplete();
  char second = bytes[1];
  if (second == '[' && bytes.size() > 2 && bytes[2] == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    if (bytes.size() < 4) return Incomplete();
    if (bytes[3] >= 'A' && bytes[3] <= 'E') return Typed(4, Key{0, kScanF1 + bytes[3] - 'A', 0});
    return Drop(4);
  }
  if (second == '[' || second == 'O') return MatchSequence(bytes);
  if (second >= 'a' && second <= 'z') return Typed(2, Key{0, LetterScan(second), kAlt});
  if (second >= 'A' && second <= 'Z') {
    return Typed(2, Key{0, LetterScan(static_cast<char>(second - 'A' + 'a')), kAlt | kShiftLeft});
  }
  return Typed(1, Key{27, 0, 0});
}

// A character of code page 437 above 127 typed on a UTF-8 terminal.
Match MatchUtf8(std::string_view bytes) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4) return Drop(1);
  char32_t character = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return Incomplete();
    auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return Drop(i);
    character = (character << 6) | (next & 0x3F);
  }
  int code = UnicodeToCp437(character);
  if (code < 128) return Drop(length);
  return Typed(length, Key{code, 0, 0});
}

Match MatchKey(std::string_view bytes) {
  auto byte = static_cast<unsigned char>(bytes[0]);
  if (byte == kEsc) return MatchEscape(bytes);
  if (byte >= 0x80) return MatchUtf8(bytes);
  if (byte == 0) return Drop(1);
  if (byte == 127) return Typed(1, Key{8, 0, 0});
  return Typed(1, Key{byte, 0, 0});
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, double now) {
  if (bytes.empty()) return;
  if (pending_.empty()) head_time_ = now;
  last_feed_ = now;
  pending_.append(bytes);
}

std::optional<Key> KeyDecoder::Next(double now) {
  while (!pending_.empty()) {
    Match match = MatchKey(pending_);
    if (match.kind == Match::kIncomplete) {
      if (now < head_time_ + kEscDelay) return std::nullopt;
      match = pending_[0] == kEsc ? Typed(1, Key{27, 0, 0}) : Drop(1);
    }
    pending_.erase(0, match.length);
    // The bytes left arrived no later than the last feed.
    head_time_ = last_feed_;
    if (match.kind == Match::kKey) return match.key;
  }
  return std::nullopt;
}

std::optional<double> KeyDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return head_time_ + kEscDelay;
}

}  // namespace holtrane

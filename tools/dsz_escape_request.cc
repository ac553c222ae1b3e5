#include "dsz_escape_request.h"

#include <array>
#include <cstdint>
#include <optional>

namespace dsz {

namespace {

// A hex header: ZPAD ZDLE 'B', the frame type, four bytes (for ZRINIT,
// ZF0 last) and the CRC-16 of the five, each byte as two lower-case hex
// digits.
constexpr std::string_view kZrinitStart =
    "*\x18"
    "B01";
constexpr std::size_t kHeaderSize = kZrinitStart.size() + 8 + 4;
constexpr unsigned char kZrinit = 1;
constexpr unsigned char kEscctl = 0x40;

std::optional<unsigned> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

unsigned HexByte(std::string_view two) { return *HexDigit(two[0]) << 4 | *HexDigit(two[1]); }

void AppendHex(std::string& out, unsigned byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += kHex[(byte >> 4) & 0xF];
  out += kHex[byte & 0xF];
}

// Zmodem's CRC-16 (polynomial 0x1021, starting at 0).
std::uint16_t Crc16(const std::array<unsigned char, 5>& bytes) {
  std::uint16_t crc = 0;
  for (const unsigned char byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// Whether `c` may follow `held` (a beginning of a ZRINIT hex header).
bool Continues(std::string_view held, char c) {
  if (held.size() < kZrinitStart.size()) return c == kZrinitStart[held.size()];
  return HexDigit(c).has_value();
}

// The whole header `header`, ESCCTL set when its CRC holds.
std::string AskingForEscapes(std::string_view header) {
  std::array<unsigned char, 5> frame{kZrinit};
  for (std::size_t i = 0; i < 4; ++i) {
    frame[i + 1] = static_cast<unsigned char>(HexByte(header.substr(kZrinitStart.size() + 2 * i)));
  }
  const std::string_view crc_digits = header.substr(kZrinitStart.size() + 8);
  const unsigned crc = HexByte(crc_digits) << 8 | HexByte(crc_digits.substr(2));
  if (crc != Crc16(frame) || (frame[4] & kEscctl)) return std::string(header);
  frame[4] |= kEscctl;
  std::string rewritten(kZrinitStart);
  for (std::size_t i = 1; i < frame.size(); ++i) AppendHex(rewritten, frame[i]);
  const std::uint16_t new_crc = Crc16(frame);
  AppendHex(rewritten, new_crc >> 8);
  AppendHex(rewritten, new_crc & 0xFF);
  return rewritten;
}

}  // namespace

void EscapeRequest::Feed(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    if (!held_.empty() && !Continues(held_, c)) {
      // No ZRINIT after all; its bytes hold no ZPAD but the first.
      out += held_;
      held_.clear();
    }
    if (held_.empty() && c != kZrinitStart.front()) {
      out += c;
      continue;
    }
    held_ += c;
    if (held_.size() == kHeaderSize) {
      out += AskingForEscapes(held_);
      held_.clear();
    }
  }
}

void EscapeFf(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) == 0xFF) {
      out += "\x18m";
    } else {
      out += c;
    }
  }
}

}  // namespace dsz

/*
 * Byte-level text helpers that compare character ranges themselves, so the locale plays no part.
 * CleanText walks its text a character at a time, asks SequenceAt how many bytes belong together
 * and whether they may be shown, and has Mark write what stands for the rest. The two number
 * readers differ in strictness: ValueOf takes the longest number at the front, DecimalNumber
 * rejects the whole text for one odd byte.
 */
#include <algorithm>
#include <charconv>
#include <system_error>

#include <holtrane/portable/text.h>

namespace holtrane {

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // A text of blanks alone ends here; substr would throw on npos.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerLetter(c);
  return lower;
}

namespace {

// A UTF-8 sequence at the start of a text.
struct Utf8Sequence {
  // The lead byte and as many continuation bytes as it calls for; 0 when
  // they are not there.
  std::size_t length = 0;
  // It encodes a character that is no control: shortest form, no surrogate,
  // at most U+10FFFF, no C1 control.
  bool printable = false;
};

// The text must not be empty, as the lead byte is read before any size check.
Utf8Sequence SequenceAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || text.size() < length) return {};
  // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC
  // gives 0x2, then 0x82, then 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length. E0 9F BF decodes to 0x7FF, below 0x800, so it keeps length 3 but is not
  // printable.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool printable = code >= kShortest[length] && code <= 0x10FFFF &&
                         !(code >= 0xD800 && code <= 0xDFFF) && code >= 0xA0;
  return {length, printable};
}

void Mark(std::string& out, unsigned char byte, TextRule rule) {
  if (rule.mark == TextRule::Mark::kQuestionMark) {
    out += '?';
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

std::string CleanText(std::string_view text, TextRule rule) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    if (lead < 0x20 || lead == 0x7F) {
      Mark(out, lead, rule);
    } else if (lead < 0x80 || rule.high == TextRule::High::kAsTheyAre) {
      out += static_cast<char>(lead);
    } else if (const Utf8Sequence sequence = SequenceAt(text); sequence.printable) {
      length = sequence.length;
      out.append(text.substr(0, length));
    } else {
      // For C2 9B, a C1 control, the question mark stands for both bytes. In hex only the lead is
      // marked now, and 9B gets its own mark in the next round, giving \xc2\x9b. A malformed
      // sequence has length 0, so at least one byte is taken or the loop would not end.
      Mark(out, lead, rule);
      if (rule.mark == TextRule::Mark::kQuestionMark)
        length = std::max<std::size_t>(1, sequence.length);
    }
    text.remove_prefix(length);
  }
  return out;
}

double ValueOf(std::string_view text) {
  std::string number;
  for (const char c : text) {
    if (c != ' ') number += c;
  }
  const auto digit = [&](std::size_t i) {
    return i < number.size() && number[i] >= '0' && number[i] <= '9';
  };
  std::size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  const std::size_t mantissa = i;
  while (digit(i)) ++i;
  if (i < number.size() && number[i] == '.') ++i;
  while (digit(i)) ++i;
  if (i == mantissa || (i == mantissa + 1 && number[mantissa] == '.')) return 0;
  std::size_t end = i;
  // The exponent counts only if a digit follows: "1E+" is read as 1. D becomes e because
  // from_chars knows no D, so "1 2.5D+1X" gives 125.
  if (i < number.size() && std::string_view("EeDd").find(number[i]) != std::string_view::npos) {
    number[i] = 'e';
    std::size_t j = i + 1;
    if (j < number.size() && (number[j] == '+' || number[j] == '-')) ++j;
    if (digit(j)) {
      while (digit(j)) ++j;
      end = j;
    }
  }
  // from_chars takes a leading minus but no plus.
  const std::size_t start = number[0] == '+' ? 1 : 0;
  double value = 0;
  const auto result = std::from_chars(number.data() + start, number.data() + end, value);
  return result.ec == std::errc() ? value : 0;
}

std::optional<std::uint64_t> DecimalNumber(std::string_view text) {
  // Checked first because from_chars would stop at the x of "12x" and report 12.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc()) return std::nullopt;
  return value;
}

std::string_view LastCharacters(std::string_view text, std::size_t count) {
  // The result points into the caller's text and is valid only as long as that is.
  return text.size() <= count ? text : text.substr(text.size() - count);
}

}  // namespace holtrane

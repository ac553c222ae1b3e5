// Text helpers of the door: case, blanks, VAL, decimal counts, and
// CleanText, the one way a text from outside reaches a log or a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <holtrane/portable/cxx20.h>

namespace holtrane {

// The letter A to Z as a to z; every other byte as it is.
char LowerLetter(char c);

// Leading and trailing blanks removed.
std::string Trim(std::string_view text);
// Letters a to z upper-cased; every other byte as it is (code page 437
// letters above 127 keep their case, as on DOS).
std::string UpperCase(std::string_view text);
// Letters A to Z lower-cased; every other byte as it is.
std::string LowerCase(std::string_view text);
// How CleanText shows a text from outside.
struct TextRule {
  // Bytes from 128 up: each as it is (a code page's letters, a host's
  // names), or printable UTF-8 only: a well-formed sequence of a character
  // that is no control passes, and every other byte is marked.
  enum class High { kAsTheyAre, kPrintableUtf8 } high = High::kAsTheyAre;
  // The mark for what does not pass: '?' for each character (a whole
  // sequence of a lead byte and its continuation bytes is one, whatever it
  // encodes), or \xHH for each byte, so that the bytes can be told.
  enum class Mark { kQuestionMark, kHexByte } mark = Mark::kQuestionMark;
};

// A log line, a message to the sysop's terminal: controls as '?'.
inline constexpr TextRule kLogText{};
// A text the other side of the attach socket sent, for a UTF-8 terminal.
inline constexpr TextRule kUtf8Text{TextRule::High::kPrintableUtf8, TextRule::Mark::kQuestionMark};
// What another program said, for a UTF-8 terminal, every odd byte told.
inline constexpr TextRule kUtf8Bytes{TextRule::High::kPrintableUtf8, TextRule::Mark::kHexByte};

// Text from outside as a log or a terminal may carry it: every control
// byte (below 32, and 127) is marked, and bytes from 128 up as `rule` says,
// so that a log shown later or read at a terminal holds no commands for it.
std::string CleanText(std::string_view text, TextRule rule);
// The number at the start of `text` as the door's VAL reads it, blanks
// ignored: a sign, digits with an optional point and an exponent (E or D);
// 0 when there is none or it is out of range.
double ValueOf(std::string_view text);
// `text` as a count written in decimal digits alone, the way options, file
// names and descriptor numbers give one: no blank, sign or point, leading
// zeros taken; nullopt when it is empty, holds anything else or does not
// fit 64 bits. Limits of its own (a count of digits, a largest value) are
// the caller's.
std::optional<std::uint64_t> DecimalNumber(std::string_view text);
// The last `count` characters of `text` (all of a shorter text).
std::string_view LastCharacters(std::string_view text, std::size_t count);

}  // namespace holtrane

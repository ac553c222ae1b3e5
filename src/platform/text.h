#pragma once

#include <string>
#include <string_view>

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
// Text from outside as a log line may carry it: every control byte (below
// 32, and 127) becomes '?', so that a log shown later or read at a
// terminal holds no commands for it.
std::string LogLineText(std::string_view text);
// The last `count` characters of `text` (all of a shorter text).
std::string_view LastCharacters(std::string_view text, std::size_t count);

}  // namespace holtrane

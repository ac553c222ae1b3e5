/*
 * Trims, cuts and changes case byte by byte with fixed ASCII ranges, so no result depends on the
 * locale.
 */
#include "platform/text.h"

namespace holtrane {

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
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

std::string LogLineText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    // The cast matters where char is signed: without it bytes from 128 up would be negative, test
    // below 32 and become '?'.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return safe;
}

std::string_view LastCharacters(std::string_view text, std::size_t count) {
  // The result points into the caller's text and must not outlive it.
  return text.size() <= count ? text : text.substr(text.size() - count);
}

}  // namespace holtrane

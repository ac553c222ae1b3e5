#include "platform/clock.h"

#include <cctype>

namespace holtrane {

namespace {

// The numeric value of a text as the door's VAL gives it: leading blanks
// skipped, then the digits up to the first other character; none gives 0.
int DigitsValue(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (value < 100000) value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string Characters(const std::string& text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string();
}

}  // namespace

int MinuteOfDay(const std::string& time_text) {
  return DigitsValue(Characters(time_text, 0, 2)) * 60 + DigitsValue(Characters(time_text, 3, 2));
}

}  // namespace holtrane

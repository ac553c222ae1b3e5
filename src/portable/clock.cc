#include <holtrane/portable/clock.h>
#include <holtrane/portable/text.h>

namespace holtrane {

namespace {

std::string Characters(const std::string& text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string();
}

}  // namespace

// VAL of two characters each: a whole number, or one that cuts to it.
int MinuteOfDay(const std::string& time_text) {
  return static_cast<int>(ValueOf(Characters(time_text, 0, 2))) * 60 +
         static_cast<int>(ValueOf(Characters(time_text, 3, 2)));
}

}  // namespace holtrane

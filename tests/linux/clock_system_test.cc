/*
 * Checks that the system clock gives a 24-hour time, a month-day-year date, seconds below 86400
 * and a monotonic reading that does not run back between two calls.
 */
#include <gtest/gtest.h>

#include <regex>

#include <holtrane/linux/clock_system.h>

namespace holtrane {
namespace {

TEST(SystemClock, GivesTheLocalTimeInTheDoorsFormats) {
  const auto clock = MakeSystemClock();
  // regex_match must fit the whole text, so stray characters fail too.
  EXPECT_TRUE(std::regex_match(clock->TimeText(), std::regex(R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d)")))
      << clock->TimeText();
  EXPECT_TRUE(std::regex_match(clock->DateText(),
                               std::regex(R"((0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])-\d{4})")))
      << clock->DateText();
  const float seconds = clock->SecondsSinceMidnight();
  EXPECT_GE(seconds, 0.0f);
  EXPECT_LT(seconds, 86400.0f);
  const double first = clock->Monotonic();
  EXPECT_GE(clock->Monotonic(), first);
}

}  // namespace
}  // namespace holtrane

/*
 * Checks the count of minutes since midnight: 16:01:02 gives 16 * 60 + 1 = 961, seconds dropped,
 * and empty text gives 0.
 */
#include <gtest/gtest.h>

#include <holtrane/portable/clock.h>

namespace holtrane {
namespace {

TEST(ClockTest, MinuteOfDay) {
  struct Case {
    const char* text;
    int minute;
  } cases[] = {{"00:00:00", 0},   {"23:59:30", 1439}, {"16:01:02", 961},
               {"09:05:59", 545}, {" 7:30:00", 450},  {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(MinuteOfDay(c.text), c.minute) << c.text;
}

}  // namespace
}  // namespace holtrane

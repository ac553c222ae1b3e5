/*
 * Sets a fake door's start, logon, allowance and adjustment, moves the fake clock, and checks the
 * three counts that UpdateTimeKeeping leaves in the door's state. Times are minutes since
 * midnight, and a clock reading below the start or logon counts as the next day.
 */
#include <gtest/gtest.h>

#include <vector>

#include <holtrane/console/time_keeping.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

struct TimeOfDay {
  int hours;
  int minutes;
};

TEST(UpdateTimeKeeping, MinutesFromTheClock) {
  struct Case {
    TimeOfDay start, logon, now;
    int allowed, adjust;
    int in_door, used, left;
  };
  // Time left is allowed minus adjust minus in_door, held at 0, so an adjust of -15 adds time: 30
  // + 15 - 33 = 12. In the first row 23:50 to 0:05 gives 15.
  const std::vector<Case> cases = {
      {{23, 50}, {23, 0}, {0, 5}, 60, 0, 15, 65, 45},
      {{23, 50}, {23, 50}, {0, 10}, 60, 0, 20, 20, 40},
      {{0, 5}, {23, 40}, {0, 15}, 60, 0, 10, 35, 50},
      {{10, 0}, {10, 0}, {10, 20}, 10, -5, 20, 20, 0},  // never negative
      {{10, 0}, {9, 0}, {10, 28}, 30, 0, 28, 88, 2},
      {{10, 0}, {9, 0}, {10, 29}, 30, 0, 29, 89, 1},
      {{10, 0}, {9, 0}, {10, 33}, 30, -15, 33, 93, 12},
      {{10, 0}, {9, 0}, {10, 0}, 30, 30, 0, 60, 0},
  };
  for (const auto& c : cases) {
    FakeDoor fake;
    auto& s = StateOf(fake.door);
    s.DoorStartMinute = c.start.hours * 60 + c.start.minutes;
    s.LogonMinute = c.logon.hours * 60 + c.logon.minutes;
    s.MinutesAllowed = c.allowed;
    s.TimeAdjust = c.adjust;
    fake.clock.SetTime(c.now.hours, c.now.minutes, 59);
    UpdateTimeKeeping(fake.door);
    EXPECT_EQ(s.MinutesInDoor, c.in_door) << c.now.hours << ":" << c.now.minutes;
    EXPECT_EQ(s.MinutesUsed, c.used) << c.now.hours << ":" << c.now.minutes;
    EXPECT_EQ(s.MinutesLeft, c.left) << c.now.hours << ":" << c.now.minutes;
  }
}

}  // namespace
}  // namespace holtrane

#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include <holtrane/linux/hangup_signal.h>

namespace holtrane {
namespace {

// Every wait on a descriptor turns its seconds into poll's time-out here: it
// never ends before its time, a negative one waits without a limit, and a
// huge one does not wrap around into a negative (limitless) one.
TEST(PollTimeoutMs, RoundsUpAndKeepsPollsMeanings) {
  const struct {
    double seconds;
    int ms;
  } cases[] = {
      {-1, -1},    {-0.001, -1}, {0, 0},         {std::numeric_limits<double>::quiet_NaN(), 0},
      {0.0001, 1}, {0.25, 250},  {1.0001, 1001}, {1e12, INT_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PollTimeoutMs(c.seconds), c.ms) << c.seconds << " s";
  }
}

}  // namespace
}  // namespace holtrane

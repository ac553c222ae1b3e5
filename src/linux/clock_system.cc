/*
 * Answers the program's time questions from two Linux clocks: time of day, date and seconds since
 * midnight come from the real-time clock in local time and follow its adjustments, while monotonic
 * seconds suit measuring intervals.
 */
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

#include <holtrane/linux/clock_system.h>

namespace holtrane {
namespace {

class SystemClock : public Clock {
 public:
  std::string TimeText() const override { return Format("%H:%M:%S"); }
  std::string DateText() const override { return Format("%m-%d-%Y"); }

  float SecondsSinceMidnight() const override {
    timespec now;
    const std::tm local = LocalNow(now);
    // 01:01:01.5 gives 3661.5. Floats this large lie 1/128 apart, so 23:59:59.999 would round up
    // to 86400; the cap returns 86399.9921875 instead.
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                           static_cast<double>(now.tv_nsec) / 1e9;
    // A leap second or the rounding to single precision must not reach
    // 86400: the count stays below midnight's.
    return std::min(static_cast<float>(seconds), std::nextafter(86400.0f, 0.0f));
  }

  double Monotonic() const override { return MonotonicSeconds(); }

 private:
  // One reading fills both the broken-down time and `now`, so the caller's nanoseconds belong to
  // the same second as the fields.
  static std::tm LocalNow(timespec& now) {
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return local;
  }

  static std::string Format(const char* format) {
    timespec now;
    const std::tm local = LocalNow(now);
    std::array<char, 32> text{};
    // The length excludes the terminating NUL: 8 for the time, 10 for the date.
    const std::size_t length = std::strftime(text.data(), text.size(), format, &local);
    return std::string(text.data(), length);
  }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

double MonotonicSeconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace holtrane

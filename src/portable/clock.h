// Clock, the time of day and the deadlines; the minute of a time text and
// the BIOS tick.
#pragma once

#include <string>

#include <holtrane/portable/cxx20.h>

namespace holtrane {

// The clock: the local time of day, the date and a monotonic count for
// deadlines. Tests use a clock they advance by hand.
class Clock {
 public:
  virtual ~Clock() = default;

  // Time of day as hh:mm:ss (24-hour clock).
  virtual std::string TimeText() const = 0;
  // Date as mm-dd-yyyy.
  virtual std::string DateText() const = 0;
  // Seconds since midnight with a fraction, in single precision; back to 0
  // at midnight.
  virtual float SecondsSinceMidnight() const = 0;
  // Monotonic seconds, for deadlines and the BIOS tick count.
  virtual double Monotonic() const = 0;
};

// Minute of the day (0 to 1439) from a time text hh:mm:ss: the numeric value
// of characters 1-2 times 60 plus that of characters 4-5, each read as VAL
// reads it (ValueOf: 0 when it holds no number). Never fails.
int MinuteOfDay(const std::string& time_text);

// Seconds in one BIOS tick (the timer runs at 1193182 / 65536 Hz).
inline constexpr double kBiosTickSeconds = 65536.0 / 1193182.0;

}  // namespace holtrane

#include <holtrane/console/own/state.h>
#include <holtrane/console/time_keeping.h>
#include <holtrane/portable/clock.h>

namespace holtrane {

namespace {

constexpr int kMinutesPerDay = 1440;

}  // namespace

TimeKeeping TimeKeepingAt(const DoorState& s, int minute_of_day) {
  int now = minute_of_day;
  if (now < s.DoorStartMinute) now += kMinutesPerDay;  // the door passed midnight
  TimeKeeping kept{};
  kept.minutes_in_door = now - s.DoorStartMinute;
  kept.minutes_used = now - s.LogonMinute;
  if (kept.minutes_used < 0) kept.minutes_used += kMinutesPerDay;
  kept.minutes_left = s.MinutesAllowed - s.TimeAdjust - kept.minutes_in_door;
  if (kept.minutes_left < 1) kept.minutes_left = 0;
  return kept;
}

void UpdateTimeKeeping(Door& door) {
  VisitTime& s = StateWriter<own::console>::Time(door);
  const TimeKeeping kept = TimeKeepingAt(door.state(), MinuteOfDay(door.os.clock.TimeText()));
  s.MinutesInDoor = kept.minutes_in_door;
  s.MinutesUsed = kept.minutes_used;
  s.MinutesLeft = kept.minutes_left;
}

void StartTimeKeeping(Door& door) {
  VisitTime& s = StateWriter<own::console>::Time(door);
  s.TimeAdjust = 0;
  s.DoorStartMinute = MinuteOfDay(door.os.clock.TimeText());
}

void AdjustTime(Door& door, int minutes) {
  StateWriter<own::console>::Time(door).TimeAdjust += minutes;
}

}  // namespace holtrane

#include "console/time_limit.h"

#include "console/status_line.h"
#include "platform/clock.h"
#include "terminal/color_print.h"
#include "terminal/output.h"

namespace holtrane {

namespace {

constexpr int kMinutesPerDay = 1440;
// Below this many minutes left the 30-second check ends the visit.
constexpr int kLastMinutes = 2;

}  // namespace

void UpdateTimeKeeping(Door& door) {
  auto& s = door.state;
  int now = MinuteOfDay(door.os.clock.TimeText());
  if (now < s.DoorStartMinute) now += kMinutesPerDay;  // the door passed midnight
  s.MinutesInDoor = now - s.DoorStartMinute;
  s.MinutesUsed = now - s.LogonMinute;
  if (s.MinutesUsed < 0) s.MinutesUsed += kMinutesPerDay;
  s.MinutesLeft = s.MinutesAllowed - s.TimeAdjust - s.MinutesInDoor;
  if (s.MinutesLeft < 1) s.MinutesLeft = 0;
}

void CheckTimeLeft(Door& door) {
  UpdateStatusLine(door);
  if (door.state.MinutesLeft >= kLastMinutes) {
    door.screen.Locate(door.state.CursorRow, door.state.CursorCol);
    return;
  }
  NewLines(door, 1);
  ColorPrint(door, "Sorry, but your time has expired!", 12, 0,
             PrintOptions{.bell = 1, .line_end = 1, .centre = 1});
  throw EndVisit{"Y"};
}

}  // namespace holtrane

#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// The three counts of the time bookkeeping.
struct TimeKeeping {
  int minutes_in_door;
  int minutes_used;
  int minutes_left;
  bool operator==(const TimeKeeping&) const = default;
};

// The counts at `minute_of_day` from DoorStartMinute, LogonMinute,
// MinutesAllowed and TimeAdjust; a minute before the door's start is one
// after midnight.
TimeKeeping TimeKeepingAt(const DoorState& s, int minute_of_day);

// The time bookkeeping: MinutesInDoor, MinutesUsed and MinutesLeft from
// the clock, DoorStartMinute, LogonMinute, MinutesAllowed and TimeAdjust.
void UpdateTimeKeeping(Door& door);

// The time keeping starts with the door (start-up): DoorStartMinute is the
// clock's minute now, TimeAdjust 0.
void StartTimeKeeping(Door& door);

// `minutes` more are taken off the caller's time (TimeAdjust); negative
// ones give time: the sysop's arrow keys, the chat's minutes.
void AdjustTime(Door& door, int minutes);

}  // namespace holtrane

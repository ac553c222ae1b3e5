#include <holtrane/console/status_line.h>
#include <holtrane/console/time_keeping.h>
#include <holtrane/console/time_limit.h>
#include <holtrane/portable/clock.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/output.h>

namespace holtrane {

namespace {

// Below this many minutes left the 30-second check ends the visit.
constexpr int kLastMinutes = 2;
// A check this close to a change of minute may read either minute.
constexpr double kMinuteMargin = 0.5;

}  // namespace

// The check's bookkeeping writes the three counts (and tells the console
// the minutes left, which every bookkeeping pass has told it), its redraw
// writes the status rows and puts the text window back, and it moves the
// cursor to the tracked position. It changes nothing when it reads the
// minute of day the counts already come from, and the screen holds what it
// would draw, with the window, colour and cursor it leaves.
bool TimeCheckChangesNothing(const Door& door, double seconds) {
  const auto& s = door.state();
  const Clock& clock = door.os.clock;
  if (s.LocalDisplay && s.HelpLineShown) return false;
  const std::string time = clock.TimeText();
  const int minute = MinuteOfDay(time);
  const double into_minute = static_cast<double>(clock.SecondsSinceMidnight()) - minute * 60.0;
  if (into_minute < 0 || into_minute + seconds + kMinuteMargin >= 60) return false;
  const TimeKeeping now{s.MinutesInDoor, s.MinutesUsed, s.MinutesLeft};
  if (TimeKeepingAt(s, minute) != now || s.MinutesLeft < kLastMinutes) return false;
  Screen screen = door.screen;
  PaintStatusRows(s, screen, clock);
  screen.Locate(s.CursorRow, s.CursorCol);
  return screen == door.screen;
}

void CheckTimeLeft(Door& door) {
  UpdateStatusLine(door);
  if (door.state().MinutesLeft >= kLastMinutes) {
    door.screen.Locate(door.state().CursorRow, door.state().CursorCol);
    return;
  }
  NewLines(door, 1);
  ColorPrint(door, "Sorry, but your time has expired!", Color::kLightRed, Color::kBlack,
             PrintOptions{.bell = true, .line_end = true, .centre = true});
  throw EndVisit{"Y"};
}

}  // namespace holtrane

/*
 * Runs the chat as a loop of ordinary input calls, which use the same InputText as the input that
 * was interrupted; that text is therefore set aside first and put back last, after the chat's
 * minutes are credited.
 */
#include <string>

#include <holtrane/console/status_line.h>
#include <holtrane/console/sysop_chat.h>
#include <holtrane/console/time_keeping.h>
#include <holtrane/portable/clock.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>

namespace holtrane {

namespace {

constexpr int kMinutesPerDay = 1440;
constexpr char kEscape = 27;

std::string HoursAndMinutes(const Door& door) { return door.os.clock.TimeText().substr(0, 5); }

}  // namespace

void SysopChat(Door& door) {
  const DoorState& s = door.state();
  // A copy, because s refers to the live state and the chat's own input changes InputText.
  const std::string interrupted = s.InputText;
  NoteKeyTime(door);
  door.events.SetTrap(Event::kF10, TrapState::kOff);

  ClearScreen(door);
  ColorPrint(door, std::string("Sysop CHAT active at ").append(HoursAndMinutes(door)),
             Color::kWhite, Color::kBlack, PrintOptions{.line_end = true});
  const int start = MinuteOfDay(door.os.clock.TimeText());
  SetEscEndsInput(door, true);
  PlaceCursor(door, 3, 1);
  door.screen.Locate(s.CursorRow, s.CursorCol);
  // Only a text of Esc alone ends the loop; any other line just leads to the next.
  do {
    GetInput(door, 0, 0, Color::kLightGreen, Color::kBlack);
    door.screen.Locate(s.CursorRow, s.CursorCol);
  } while (s.InputText != std::string(1, kEscape));

  door.events.SetTrap(Event::kF10, TrapState::kOn);
  NoteKeyTime(door);
  NewLines(door, 2);
  ColorPrint(door, std::string("Sysop CHAT ended at ").append(HoursAndMinutes(door)), Color::kWhite,
             Color::kBlack, PrintOptions{.line_end = true});
  int minutes = MinuteOfDay(door.os.clock.TimeText()) - start;
  // From minute 1430 to minute 10 the difference is -1420, which becomes 20; whole days are not
  // counted.
  if (minutes < 0) minutes += kMinutesPerDay;  // across midnight
  AdjustTime(door, -minutes);

  UpdateStatusLine(door);
  SetEscEndsInput(door, false);
  SetInputText(door, interrupted);
}

}  // namespace holtrane

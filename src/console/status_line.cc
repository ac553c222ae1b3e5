#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>

#include <holtrane/console/own/state.h>
#include <holtrane/console/status_line.h>
#include <holtrane/console/time_keeping.h>
#include <holtrane/core/error_trap.h>
#include <holtrane/terminal/output.h>

namespace holtrane {

namespace {

// Run-time errors of the status routines go straight to the handler with
// these locations.
constexpr int kToggleHelpLineLocation = 11111;
constexpr int kUpdateStatusLineLocation = 22222;

constexpr int kTopStatusRow = kLastTextRow + 1;
constexpr int kBottomStatusRow = kScreenRows;
constexpr int kStatusAttr = MakeAttr(0, 7);
constexpr int kNodeAttr = MakeAttr(14, 4);
// Blinking black on light grey: the blink is the attribute's bit 7.
constexpr int kSysopNextAttr = 0x80 | kStatusAttr;

// Code page 437 arrows.
constexpr char kArrowUp = 24;
constexpr char kArrowDown = 25;
constexpr char kArrowRight = 26;
constexpr char kArrowLeft = 27;

// Writes text cell by cell from `col` of a status row and returns the
// column after it. Nothing goes past column 80: a long name or title is
// cut there rather than wrapped onto the next row, which on row 25 would
// scroll the visit's screen.
int PutText(Screen& screen, int row, int col, std::string_view text, int attr) {
  for (char c : text) {
    if (col > kScreenCols) break;
    screen.PutCell(row, col++, static_cast<unsigned char>(c), attr);
  }
  return col;
}

// Both rows in black on light grey blanks.
void BlankStatusRows(Screen& screen) {
  for (int row = kTopStatusRow; row <= kBottomStatusRow; ++row) {
    screen.ClearRow(row, 1, kScreenCols, kStatusAttr);
  }
}

// The node number in yellow on red, padded to two columns; returns the
// column after it.
int PutNodeField(const DoorState& s, Screen& screen) {
  std::string node = std::to_string(s.NodeNumber);
  if (s.NodeNumber < 10) node += ' ';
  return PutText(screen, kTopStatusRow, 1, node, kNodeAttr);
}

std::string WithThousandsCommas(long long number) {
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string text = number < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string Fitted(std::string text, int width) {
  const auto size = static_cast<int>(text.size());
  text.insert(0, size > width ? std::string("%") : std::string(width - size, ' '));
  return text;
}

void DrawTopRow(const DoorState& s, Screen& screen) {
  constexpr int row = kTopStatusRow;
  int col = PutNodeField(s, screen);
  std::string call = std::string("(").append(s.ConnectSpeed);
  if (!s.LocalMode && s.ErrorCorrected) call += 'E';
  call += ") " + s.CallerName;
  col = PutText(screen, row, col, call, kStatusAttr);

  const std::string title = s.DoorTitle + s.DoorVersion;
  int title_col = (79 - static_cast<int>(title.size())) / 2;
  if (title_col < col) title_col = col + 2;  // two blanks after the name
  PutText(screen, row, title_col, title, kStatusAttr);

  PutText(screen, row, 71, RightAligned(s.MinutesUsed, 3), kStatusAttr);
  if (s.GivesSysopNext) PutText(screen, row, 74, s.SysopNext, kSysopNextAttr);
  PutText(screen, row, 75, s.LogonTime, kStatusAttr);
}

void DrawBottomRow(const DoorState& s, Screen& screen, const Clock& clock) {
  constexpr int row = kBottomStatusRow;
  PutText(screen, row, 1, s.AnsiOn ? "G" : "A", kStatusAttr);
  PutText(screen, row, 3, std::string("(").append(s.LastCallDate).append(")  "), kStatusAttr);
  // Nothing in the door's record belongs between "Sec(" and ")="; the node
  // number is shown there.
  PutText(screen, row, 15,
          std::string("Sec(")
              .append(std::to_string(s.NodeNumber))
              .append(")=")
              .append(std::to_string(s.SecurityLevel)),
          kStatusAttr);
  int col = PutText(screen, row, 27, std::string("Times On=").append(TimesOnText(s.TimesOn)),
                    kStatusAttr);
  PutText(screen, row, col,
          std::string("  Up:Dn=")
              .append(std::to_string(s.Uploads))
              .append(":")
              .append(std::to_string(s.Downloads)),
          kStatusAttr);
  PutText(screen, row, 60, "HOME=Help", kStatusAttr);
  PutText(screen, row, 71, RightAligned(s.MinutesLeft, 3), kStatusAttr);
  PutText(screen, row, 75, clock.TimeText().substr(0, 5), kStatusAttr);
}

void DrawHelpLine(const DoorState& s, Screen& screen) {
  int col = PutNodeField(s, screen);
  const std::string legend = s.GivesSysopNext
                                 ? std::string("ALT-N = NEXT   ALT-X = DOS    ") + kArrowUp +
                                       " = Time+   " + kArrowDown + " = Time-   " + kArrowRight +
                                       " = Level+   " + kArrowLeft + " = Level-"
                                 : std::string(" ") + kArrowUp + " = Add Time     " + kArrowDown +
                                       " = Subtract Time     " + kArrowRight + " = Add Level     " +
                                       kArrowLeft + " = Subtract Level ";
  PutText(screen, kTopStatusRow, col, legend, kStatusAttr);
  PutText(screen, kBottomStatusRow, 1,
          "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
          kStatusAttr);
  struct Marker {
    int col;
    bool on;
  };
  for (const Marker& marker :
       {Marker{12, s.PrinterOn}, Marker{24, s.PageBellOn}, Marker{47, s.AlarmOn}}) {
    PutText(screen, kBottomStatusRow, marker.col, marker.on ? "Y" : "N", kStatusAttr);
  }
}

// Around a change of the status rows: the local cursor is kept, the window
// opened to all 25 rows and the rows blanked; afterwards the text window,
// light grey and the kept cursor (never below row 23, shown) come back.
// Returns where the cursor went.
template <class Change>
std::pair<int, int> ChangeStatusRows(Door& door, Change&& change) {
  Screen& screen = door.screen;
  const int row = std::min(screen.CursorRow(), kLastTextRow);
  const int col = screen.CursorCol();
  screen.SetWindow(1, kScreenRows);
  BlankStatusRows(screen);
  change();
  screen.SetWindow(1, kLastTextRow);
  screen.SetColor(7, 0);
  screen.Locate(row, col);
  screen.SetCursorVisible(true);
  return {row, col};
}

}  // namespace

std::string RightAligned(long long number, int width) {
  return Fitted(std::to_string(number), width);
}

std::string TimesOnText(long long times_on) {
  if (times_on >= 10000) return Fitted(WithThousandsCommas(times_on), 6);
  if (times_on >= 1000) return Fitted(WithThousandsCommas(times_on), 5);
  if (times_on >= 100) return Fitted(std::to_string(times_on), 3);
  if (times_on >= 10) return Fitted(std::to_string(times_on), 2);
  std::string text = std::to_string(times_on) + ' ';
  if (times_on >= 0) text.insert(0, 1, ' ');
  return text;
}

void PaintStatusRows(const DoorState& s, Screen& screen, const Clock& clock) {
  if (s.LocalDisplay) {
    screen.SetWindow(1, kScreenRows);
    DrawTopRow(s, screen);
    DrawBottomRow(s, screen, clock);
  }
  screen.Locate(s.CursorRow, s.CursorCol);
  screen.SetWindow(1, kLastTextRow);
  screen.SetColor(7, 0);
}

void UpdateStatusLine(Door& door) {
  WithHandleError(door, kUpdateStatusLineLocation, [&] {
    UpdateTimeKeeping(door);
    const DoorState& s = door.state();
    door.os.console.Describe({s.NodeNumber, s.CallerName, s.MinutesLeft});
    if (s.LocalDisplay && s.HelpLineShown) {
      StateWriter<own::console>::Toggles(door).HelpLineShown = false;
      door.screen.SetWindow(1, kScreenRows);
      BlankStatusRows(door.screen);
    }
    PaintStatusRows(s, door.screen, door.os.clock);
  });
}

void ToggleHelpLine(Door& door) {
  WithHandleError(door, kToggleHelpLineLocation, [&] {
    const DoorState& s = door.state();
    ConsoleToggles& toggles = StateWriter<own::console>::Toggles(door);
    if (!s.HelpLineShown) {
      toggles.HelpLineShown = true;
      if (!s.LocalDisplay) return;
      // The tracked cursor follows the local one.
      const auto [row, col] = ChangeStatusRows(door, [&] { DrawHelpLine(s, door.screen); });
      PlaceCursor(door, row, col);
      return;
    }
    toggles.HelpLineShown = false;
    if (!s.LocalDisplay) return;
    ChangeStatusRows(door, [] {});
    UpdateStatusLine(door);
  });
}

}  // namespace holtrane

#include "console/status_line.h"

#include "console/time_limit.h"
#include "errors/error_handler.h"
#include "terminal/output.h"

namespace holtrane {

namespace {

// Run-time errors of the status routines go straight to the handler with
// these locations.
constexpr int kToggleHelpLineLocation = 11111;
constexpr int kUpdateStatusLineLocation = 22222;

// The visit's text window and colour, with the local cursor back at the
// tracked position.
void RestoreTextWindow(Door& door) {
  door.screen.Locate(door.state.CursorRow, door.state.CursorCol);
  door.screen.SetWindow(1, kLastTextRow);
  door.screen.SetColor(7, 0);
}

}  // namespace

void UpdateStatusLine(Door& door) {
  WithHandleError(door, kUpdateStatusLineLocation, [&] {
    UpdateTimeKeeping(door);
    RestoreTextWindow(door);
  });
}

void ToggleHelpLine(Door& door) {
  WithHandleError(door, kToggleHelpLineLocation,
                  [&] { door.state.HelpLineShown = door.state.HelpLineShown == 0 ? 1 : 0; });
}

}  // namespace holtrane

#include "console/sysop_keys.h"

#include "console/time_limit.h"
#include "errors/error_handler.h"
#include "frame/return_to_bbs.h"
#include "terminal/local_print.h"
#include "terminal/output.h"

namespace holtrane {

namespace {

// The console handlers report run-time errors at location 0.
constexpr int kHandlerLocation = 0;

void BindTrapped(Door& door, Event event, void (*handler)(Door&)) {
  door.events.Bind(
      event, [&door, handler] { WithTrapError(door, kHandlerLocation, [&] { handler(door); }); });
}

}  // namespace

void BindSysopTraps(Door& door) {
  BindTrapped(door, Event::kF8, DumpCaller);
  BindTrapped(door, Event::kTimer, CheckTimeLeft);
  BindTrapped(door, Event::kCarrierLoss, CarrierLost);
}

void CarrierLost(Door& door) {
  if (door.state.LocalDisplay == -1) {
    ClearScreen(door);
    LocalPrintAt(door, 10, 20, "Carrier lost ...", 12, 0, false);
    LocalPrint(door, " Loading " + door.state.BbsName, 11, 0, true);
  }
  ReturnToBBS(door, "N");
}

void DumpCaller(Door& door) { ReturnToBBS(door, "Y"); }

}  // namespace holtrane

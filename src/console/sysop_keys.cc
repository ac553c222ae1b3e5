#include <string>

#include <holtrane/console/dos_shell.h>
#include <holtrane/console/own/state.h>
#include <holtrane/console/status_line.h>
#include <holtrane/console/sysop_chat.h>
#include <holtrane/console/sysop_keys.h>
#include <holtrane/console/time_keeping.h>
#include <holtrane/console/time_limit.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/local_print.h>
#include <holtrane/terminal/output.h>

namespace holtrane {

namespace {

// The console's handler of each trapped event.
struct Trapped {
  Event event;
  EventHandler handler;
};
constexpr Trapped kTrapped[] = {
    {Event::kF3, TogglePrinter},        {Event::kF4, TogglePageBell},
    {Event::kF5, RunDosShell},          {Event::kF7, ToggleAlarm},
    {Event::kF8, DumpCaller},           {Event::kF9, ToggleDisplay},
    {Event::kF10, SysopChat},           {Event::kAltX, ToggleDosExit},
    {Event::kAltN, ToggleSysopNext},    {Event::kTimer, CheckTimeLeft},
    {Event::kCarrierLoss, CarrierLost},
};

void ShowFlagAtOnce(Door& door, bool& flag) {
  flag = !flag;
  StateWriter<own::console>::Toggles(door).HelpLineShown = false;
  ToggleHelpLine(door);
}

// " " when SysopNext already holds `letter`, `letter` otherwise.
void ToggleSysopNextTo(Door& door, char letter) {
  const DoorState& s = door.state();
  if (!s.GivesSysopNext) return;
  const bool holds_letter = s.SysopNext.size() == 1 && s.SysopNext[0] == letter;
  StateWriter<own::console>::Toggles(door).SysopNext.assign(1, holds_letter ? ' ' : letter);
  if (s.LocalDisplay) UpdateStatusLine(door);
}

}  // namespace

void BindSysopTraps(Door& door) {
  for (const Trapped& trapped : kTrapped) door.hooks.On(trapped.event) = trapped.handler;
  door.hooks.quiet_timer = TimeCheckChangesNothing;
  BindConsoleHooks(door);
}

void BindConsoleHooks(Door& door) {
  door.hooks.status_rows = UpdateStatusLine;
  door.hooks.sysop_key = SysopKey;
  door.hooks.carrier_lost = CarrierLost;
}

void SysopKey(Door& door, int scan) {
  switch (scan) {
    case kScanUp:
      AdjustTime(door, -5);
      break;
    case kScanDown:
      AdjustTime(door, 5);
      break;
    case kScanLeft:
      --StateWriter<own::console>::SecurityLevel(door);
      break;
    case kScanRight:
      ++StateWriter<own::console>::SecurityLevel(door);
      break;
    case kScanHome:
      ToggleHelpLine(door);
      return;
    default:
      return;
  }
  UpdateStatusLine(door);
}

void TogglePrinter(Door& door) {
  ShowFlagAtOnce(door, StateWriter<own::console>::Toggles(door).PrinterOn);
}
void TogglePageBell(Door& door) {
  ShowFlagAtOnce(door, StateWriter<own::console>::Toggles(door).PageBellOn);
}
void ToggleAlarm(Door& door) {
  ShowFlagAtOnce(door, StateWriter<own::console>::Toggles(door).AlarmOn);
}

// While a chat runs F10 stays off: the chat arms it again as it ends.
void ToggleDisplay(Door& door) {
  const DoorState& s = door.state();
  ConsoleToggles& toggles = StateWriter<own::console>::Toggles(door);
  auto& screen = door.screen;
  if (!s.LocalDisplay) {
    if (!s.EscEndsInput) door.events.SetTrap(Event::kF10, TrapState::kOn);
    toggles.LocalDisplay = true;
    screen.SetWindow(1, kScreenRows);
    for (int row = kLastTextRow + 1; row <= kScreenRows; ++row) {
      screen.ClearRow(row, 1, kScreenCols, MakeAttr(0, 7));
    }
    screen.SetColor(7, 0);
    screen.SetWindow(1, kLastTextRow);
    screen.Locate(1, 1);
    screen.SetCursorVisible(true);
    UpdateStatusLine(door);
    return;
  }
  toggles.LocalDisplay = false;
  door.events.SetTrap(Event::kF10, TrapState::kOff);
  screen.SetWindow(1, kScreenRows);
  screen.SetColor(7, 0);
  screen.Locate(1, 1);
  screen.SetCursorVisible(false);
  screen.ClearWindow();
}

void ToggleDosExit(Door& door) { ToggleSysopNextTo(door, 'X'); }
void ToggleSysopNext(Door& door) { ToggleSysopNextTo(door, 'N'); }

void CarrierLost(Door& door) {
  const bool stalled = door.os.line.Stalled();
  if (stalled) {
    door.os.report.ReportError("the caller's line took no byte for " +
                               std::to_string(IdleLimitInForce(door.state().IdleLimit)) +
                               " seconds: the visit ends as on a lost carrier");
  }
  if (door.state().LocalDisplay) {
    ClearScreen(door);
    LocalPrintAt(door, 10, 20, stalled ? "Line stalled ..." : "Carrier lost ...",
                 {Color::kLightRed, Color::kBlack}, false);
    LocalPrint(door, " Loading " + door.state().BbsName, {Color::kLightCyan, Color::kBlack}, true);
  }
  throw EndVisit{"N"};
}

void DumpCaller(Door&) { throw EndVisit{"Y"}; }

}  // namespace holtrane

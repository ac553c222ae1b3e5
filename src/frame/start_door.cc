#include "frame/start_door.h"

#include <string>

#include "console/status_line.h"
#include "console/sysop_keys.h"
#include "core/error_trap.h"
#include "drop_files/drop_file.h"
#include "platform/clock.h"
#include "terminal/boxes.h"
#include "terminal/input.h"
#include "terminal/local_print.h"
#include "terminal/output.h"

namespace holtrane {

namespace {

// From the configuration file on, run-time errors of start-up report this.
constexpr int kConfigurationLocation = 10;
// The file number start-up reads the configuration file under.
constexpr int kConfigFile = 1;

constexpr Event kSysopKeys[] = {
    Event::kF3, Event::kF4,  Event::kF5,   Event::kF7,   Event::kF8,
    Event::kF9, Event::kF10, Event::kAltX, Event::kAltN,
};

[[noreturn]] void RefuseOldDos(Door& door) {
  door.screen.Beep();
  door.screen.ClearWindow();
  door.screen.NewLine();
  LocalPrint(door, "This program requires the use of DOS 3.x and above!!", true);
  door.screen.Beep();
  door.events.WaitSecondsOrKey(5);
  throw EndVisit{"N"};
}

[[noreturn]] void RefuseMissingConfiguration(Door& door) {
  door.screen.ClearWindow();
  door.screen.Beep();
  BigText(door, "ERROR!", "", 8, 20, MakeAttr(12, 0));
  door.screen.Locate(20, 20);
  LocalPrint(door, "No Configuration file has been specified!", true);
  door.events.WaitSecondsOrKey(5);
  throw ProgramEnd{};
}

[[noreturn]] void RefuseDropFileName(Door& door) {
  door.screen.Beep();
  door.screen.NewLine();
  LocalPrint(door,
             "Configuration error!  You must specify the path to one of the following:", true);
  LocalPrint(door, "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS,", true);
  LocalPrint(door, "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT or DOOR32.SYS.", true);
  door.events.Delay(2);
  throw ProgramEnd{};
}

// Lines 1 to 4 are start-up's; the door gets the lines from 5 on.
void ReadConfiguration(Door& door, const std::string& path) {
  auto& s = door.state;
  s.ConfigPath = path;
  door.files.Open(kConfigFile, path, DosFiles::Mode::kInput);
  s.DropPath = UpperCase(Trim(door.files.LineInput(kConfigFile)));
  s.BbsName = Trim(door.files.LineInput(kConfigFile));
  door.files.LineInput(kConfigFile);
  door.files.LineInput(kConfigFile);
  door.configuration.clear();
  while (!door.files.Eof(kConfigFile)) {
    door.configuration.push_back(door.files.LineInput(kConfigFile));
  }
  door.files.Close(kConfigFile);
}

// The carrier-loss trap is on for a local call too: on Linux the host
// raises carrier loss when the BBS hangs up or the system ends the door
// (SIGHUP, SIGTERM), and a local visit must end on that as a remote one does.
// A line that takes no byte for as long as the caller may be idle has lost
// its caller too.
void OpenLineAndClear(Door& door) {
  auto& s = door.state;
  if (s.LocalMode == 0) {
    door.os.line.SetStallLimit(IdleLimitInForce(s.IdleLimit));
    door.os.line.ComOpen(s.ComPort, s.ComIrq);
    door.line_opened = true;
  }
  door.events.SetTrap(Event::kCarrierLoss, TrapState::kOn);
  ClearScreen(door);
}

}  // namespace

void StartDoor(Door& door) {
  auto& s = door.state;
  if (door.os.host.dos_major < 3) RefuseOldDos(door);
  s.TimeAdjust = 0;
  BindSysopTraps(door);
  s.DoorStartMinute = MinuteOfDay(door.os.clock.TimeText());
  s.LastKeyTime = door.os.clock.SecondsSinceMidnight();

  std::string tail = door.os.host.command_tail;
  SplitIrqSwitch(tail, s.ComIrq);
  tail = Trim(tail);
  if (tail.empty()) RefuseMissingConfiguration(door);

  WithTrapError(door, kConfigurationLocation, [&] {
    ReadConfiguration(door, tail);
    const DropFormat format = SelectDropFormat(s.DropPath);
    if (format == DropFormat::kNone) RefuseDropFileName(door);
    ReadDropFile(door, format);
    s.LocalMode = s.ConnectSpeed == "LOCAL" ? 1 : 0;
    for (const Event key : kSysopKeys) door.events.SetTrap(key, TrapState::kOn);
    door.events.SetTrap(Event::kTimer, TrapState::kOn);
    OpenLineAndClear(door);
    // ClearScreen ran the bookkeeping only with the local display on.
    if (s.LocalDisplay != -1) UpdateStatusLine(door);
  });
}

}  // namespace holtrane

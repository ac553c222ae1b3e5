#include <optional>
#include <string>

#include <holtrane/console/status_line.h>
#include <holtrane/console/sysop_keys.h>
#include <holtrane/console/time_keeping.h>
#include <holtrane/core/error_trap.h>
#include <holtrane/drop_files/drop_file.h>
#include <holtrane/frame/own/state.h>
#include <holtrane/frame/start_door.h>
#include <holtrane/portable/clock.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/boxes.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/local_print.h>
#include <holtrane/terminal/output.h>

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
  ReportStartupFailure(door, "no configuration file was named",
                       "give its path on the command line, after the host options");
  door.screen.ClearWindow();
  door.screen.Beep();
  BigText(door, "ERROR!", "", 8, 20, {Color::kLightRed, Color::kBlack});
  door.screen.Locate(20, 20);
  LocalPrint(door, "No Configuration file has been specified!", true);
  door.events.WaitSecondsOrKey(5);
  throw ProgramEnd{};
}

// A path for a message: as found on disk as far as it is there, the rest
// as it was written (the door itself works on the upper-cased form).
std::string Shown(const Door& door, const std::string& written) {
  try {
    return door.os.files.Resolve(written);
  } catch (const RunTimeError&) {
    return written;
  }
}

[[noreturn]] void RefuseDropFileName(Door& door, const std::string& written_config) {
  ReportStartupFailure(door,
                       "configuration error: line 1 of " + Shown(door, written_config) +
                           " names \"" + door.state().DropPathAsWritten +
                           "\", which is no drop file the door reads",
                       "name the BBS's USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, "
                       "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT or DOOR32.SYS there");
  door.screen.Beep();
  door.screen.NewLine();
  LocalPrint(door,
             "Configuration error!  You must specify the path to one of the following:", true);
  LocalPrint(door, "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS,", true);
  LocalPrint(door, "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT or DOOR32.SYS.", true);
  door.events.Delay(2);
  throw ProgramEnd{};
}

// Lines 1 to 4 are start-up's; the door gets the lines from 5 on. A file
// that cannot be read says so with its path as the sysop gave it, and
// what to do.
void ReadConfiguration(Door& door, const std::string& path, const std::string& written) {
  StartUpState& s = StateWriter<own::frame>::StartUp(door);
  s.ConfigPath = path;
  int lines_read = 0;
  try {
    door.files.Open(kConfigFile, path, DosFiles::Mode::kInput);
    s.DropPathAsWritten = Trim(door.files.LineInput(kConfigFile));
    s.DropPath = UpperCase(s.DropPathAsWritten);
    ++lines_read;
    s.BbsName = Trim(door.files.LineInput(kConfigFile));
    ++lines_read;
    door.files.LineInput(kConfigFile);
    ++lines_read;
    door.files.LineInput(kConfigFile);
  } catch (RunTimeError& error) {
    const std::string shown = Shown(door, written);
    if (error.number == kInputPastEnd) {
      static constexpr const char* kLineHolds[] = {"names the drop file", "is the BBS's name",
                                                   "is not used but must be there",
                                                   "is not used but must be there"};
      error.detail =
          shown +
          (lines_read == 0 ? " is empty" : " ends after line " + std::to_string(lines_read)) +
          ": line " + std::to_string(lines_read + 1) + " " + kLineHolds[lines_read] +
          "; write the lines the door reads (line 1 the drop file's path, line 2 the "
          "BBS's name, lines 3 and 4 not used, then the door's own)";
    } else {
      const auto colon = error.detail.find(": ");
      error.detail = shown + (colon == std::string::npos ? "" : error.detail.substr(colon));
      if (written.find(" --") != std::string::npos) {
        error.detail += "; host options go before the configuration path";
      }
    }
    throw;
  }
  door.configuration.clear();
  while (!door.files.Eof(kConfigFile)) {
    door.configuration.push_back(door.files.LineInput(kConfigFile));
  }
  door.files.Close(kConfigFile);
}

// With --remote the call is remote on the host's line whatever the drop
// file said: the speed it named stands in for "LOCAL", and the transfer
// program is told a port.
void TakeRemoteCall(LineState& s) {
  s.LocalMode = false;
  if (s.ConnectSpeed == "LOCAL") s.ConnectSpeed = s.PortSpeed;
  if (s.ComPort < 1) s.ComPort = 1;
}

// Opens the caller's line; one that cannot be opened says what to give.
// The line a DOOR32.SYS names by descriptor: none when the BBS offers a
// port to connect to instead (descriptor -1), which the door must be told.
void OpenLine(Door& door) {
  const DoorState& s = door.state();
  try {
    door.os.line.ComOpen(s.ComPort, s.ComIrq);
  } catch (RunTimeError& error) {
    if (const std::optional<int> missing = MissingLineDescriptor(door)) {
      error.detail = "DOOR32.SYS line 2 names descriptor " + std::to_string(*missing) +
                     ", no connection: give the door --line connect:PORT, the port the BBS "
                     "offers the door";
    } else {
      error.detail = "the caller's line cannot be opened: " + error.detail +
                     "; name the caller's line with --line (a device the door may open)";
    }
    throw;
  }
}

// The carrier-loss trap is on for a local call too: on Linux the host
// raises carrier loss when the BBS hangs up or the system ends the door
// (SIGHUP, SIGTERM), and a local visit must end on that as a remote one does.
// A line that takes no byte for as long as the caller may be idle has lost
// its caller too.
void OpenLineAndClear(Door& door) {
  auto& s = door.state();
  if (!s.LocalMode) {
    door.os.line.SetStallLimit(IdleLimitInForce(s.IdleLimit));
    OpenLine(door);
    door.line_opened = true;
  }
  door.events.SetTrap(Event::kCarrierLoss, TrapState::kOn);
  ClearScreen(door);
}

}  // namespace

void StartDoor(Door& door) {
  const DoorState& s = door.state();
  if (door.os.host.dos_major < 3) RefuseOldDos(door);
  StartTimeKeeping(door);
  BindSysopTraps(door);
  NoteKeyTime(door);

  std::string tail = door.os.host.command_tail;
  SplitIrqSwitch(tail, StateWriter<own::frame>::StartUp(door).ComIrq);
  // The words as typed differ from the tail in the case of a to z only.
  const std::string written = s.CommandWords.size() == door.os.host.command_tail.size()
                                  ? Trim(s.CommandWords.substr(0, tail.size()))
                                  : Trim(tail);
  tail = Trim(tail);
  if (tail.empty()) RefuseMissingConfiguration(door);

  WithTrapError(door, kConfigurationLocation, [&] {
    ReadConfiguration(door, tail, written);
    const DropFormat format = SelectDropFormat(s.DropPath);
    if (format == DropFormat::kNone) RefuseDropFileName(door, written);
    ReadDropFile(door, format);
    LineState& line = StateWriter<own::frame>::Line(door);
    line.LocalMode = line.ConnectSpeed == "LOCAL";
    if (s.RemoteCall) TakeRemoteCall(line);
    for (const Event key : kSysopKeys) door.events.SetTrap(key, TrapState::kOn);
    door.events.SetTrap(Event::kTimer, TrapState::kOn);
    OpenLineAndClear(door);
    // ClearScreen ran the bookkeeping only with the local display on.
    if (!s.LocalDisplay) UpdateStatusLine(door);
  });
}

void ReportStartupFailure(Door& door, std::string_view what, std::string_view what_to_do) {
  door.os.report.ReportError(std::string(what) + ": " + std::string(what_to_do));
}

}  // namespace holtrane

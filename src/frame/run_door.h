// What a door's main hands the framework: its DoorDescription and its
// visit (DoorVisit), to RunDoor, which starts the door, runs the visit and
// takes the door back to the BBS.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>

namespace holtrane {

// What a door tells the framework about itself.
struct DoorDescription {
  std::string_view program;  // the executable's name: --version, messages on standard error
  std::string_view title;    // DoorTitle: the farewell and the status line
  std::string_view version;  // "1.0": --version, and " V1.0" after the title
  // The usage text after "Usage: <program> [HOST OPTIONS] ": the door's
  // arguments, a line on what the door is and the arguments explained,
  // each line ending in a line end.
  std::string_view usage;
  // The door's own host options, beside the framework's: parsed and listed
  // in --help like them; the visit reads their values through
  // door.os.host.DoorOption(name).
  std::span<const DoorHostOption> options = {};
  // The door sends files (the framework's transfer): --transfer-escape is
  // taken and listed in --help; a door that sends none refuses it.
  bool sends_files = false;
  int idle_limit = 0;  // IdleLimit, seconds; below 60 the input takes 300
};

// A door's visit: runs once the door has started and returns the mode it
// goes back to the BBS with ("Y", "N" or "G", as ReturnToBBS takes it).
using DoorVisit = std::string (*)(Door& door);

// Runs a door on the platform `door` stands on: takes the door settings
// from the description, starts the door, runs the visit and goes back to
// the BBS with the mode the visit returns or an EndVisit carries. A
// run-time error no routine trapped, or any other exception, goes to the
// error handler at location 0. Binds the error hooks.
// Returns when the program is to end.
void RunVisit(Door& door, const DoorDescription& description, DoorVisit visit);

// RunVisit's way out: ReturnToBBS with `mode`; an EndVisit thrown on the
// way (the sysop's keys and the timer still work) starts it again with its
// own mode. Returns when the program is to end.
void GoBackToBBS(Door& door, std::string mode);

// A door program's main: "<program> attach ..." is the sysop's command for
// a running door's console; otherwise parses the host options, the
// framework's and the description's own (--help,
// --version and an option error are answered here), sets up the Linux host
// and runs the visit (RunVisit). Returns the program's exit status: 0, or 2
// after an option error (the attach command's own otherwise); a host that
// cannot be set up is told on standard error and gives 0 as well.
int RunDoor(const DoorDescription& description, int argc, char** argv, DoorVisit visit);

}  // namespace holtrane

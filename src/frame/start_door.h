#pragma once

#include <string_view>

#include <holtrane/core/door.h>

namespace holtrane {

// Starts the door: checks the DOS version, binds the sysop keys, the timer
// and the error trap, reads the configuration file named on the command
// line (lines 1 to 4; the lines from 5 on go to door.configuration), runs
// the drop-file reader its name selects, decides between a local and a
// remote run, opens the caller's line for a remote one and clears both
// screens. Returns with the door ready, or ends the visit (EndVisit) or
// the program (ProgramEnd).
void StartDoor(Door& door);

// The one line a start-up failure adds on standard error (the host's error
// report, which leaves out the caller's line), besides its screen: `what`
// is wrong, naming a path as it was given, and `what_to_do` about it.
void ReportStartupFailure(Door& door, std::string_view what, std::string_view what_to_do);

}  // namespace holtrane

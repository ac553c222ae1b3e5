#pragma once

#include <string>
#include <vector>

namespace holtrane {

// The attach command, `PROGRAM attach [--force] [NODE | SOCKET]`: shows a
// running door's sysop console on this terminal and types into it until
// Ctrl-] then d detaches; the door carries on. With no NODE or SOCKET it
// lists the running doors and attaches when there is just one. --force
// takes over a console another sysop holds. `args` are the words after
// "attach"; returns the exit status (0 after a detach or a list, 1 when
// nothing could be attached, 2 for a bad command line).
int RunAttachCommand(const std::string& program, const std::vector<std::string>& args);

}  // namespace holtrane

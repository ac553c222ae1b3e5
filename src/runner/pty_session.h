#pragma once

#include <string>
#include <vector>

namespace holtrane {

// Runs `argv` (argv[0] looked up along PATH) in `dir` on a new pty whose
// other side is this program's standard input and output, as a BBS runs a
// door on a caller's line: the pty takes the terminal's window size and
// follows it (SIGWINCH), and its modes raw when `raw_line` (a caller's line
// as a BBS hands it over), else the terminal's own (a sysop's terminal); a terminal on standard
// input is raw meanwhile and given back as found on every way out. The end of standard input,
// SIGHUP or SIGTERM hang up (the pty's side closes, which the door takes as carrier loss); SIGINT
// and SIGQUIT reach the door as the typed bytes they come from. Returns the program's exit status,
// 128 plus the signal's number when a signal ended it, 127 when it could not be started.
int RunOnPty(const std::vector<std::string>& argv, const std::string& dir, bool raw_line);

}  // namespace holtrane

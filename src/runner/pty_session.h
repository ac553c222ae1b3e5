#pragma once

#include <functional>
#include <string>
#include <vector>

namespace holtrane {

// How a door run on a pty ended.
struct PtyRun {
  // The program's exit status, 128 plus the signal's number when a signal
  // ended it, 127 when it could not be started.
  int status = 0;
  // Why the door's line was hung up ("SIGTERM", "standard input ended",
  // ...); empty when the door ended by itself.
  std::string hung_up;
};

// Called with the door's working directory whenever it is seen to be
// another than before (a wrapper may change it), at the latest when the
// door next sends or is sent something.
using DirectorySeen = std::function<void(const std::string&)>;

// Runs `argv` (argv[0] looked up along PATH) in `dir` on a new pty whose
// other side is this program's standard input and output, as a BBS runs a
// door on a caller's line: the pty takes the terminal's window size and
// follows it (SIGWINCH), and its modes raw when `raw_line` (a caller's line
// as a BBS hands it over), else the terminal's own (a sysop's terminal); a
// terminal on standard input is raw meanwhile and given back as found on
// every way out.
//
// Nothing but the one wait blocks: every read and write waits there, with
// the signals, so a stalled terminal or a door that reads nothing holds
// bounded buffers and no signal goes unheard. What the door writes is
// relayed to its end; typed bytes its side no longer takes are dropped.
// The end of standard input or output, SIGHUP or SIGTERM hang up (the pty's
// side closes, which the door takes as carrier loss; what it still had to
// show goes with the caller), and another of them kills it; SIGINT and
// SIGQUIT reach the door as the typed bytes they come from.
PtyRun RunOnPty(const std::vector<std::string>& argv, const std::string& dir, bool raw_line,
                const DirectorySeen& seen);

}  // namespace holtrane

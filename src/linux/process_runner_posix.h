#pragma once

#include <memory>
#include <string>

#include <holtrane/linux/host_options.h>
#include <holtrane/linux/posix_console.h>
#include <holtrane/linux/posix_line.h>
#include <holtrane/portable/process_runner.h>

namespace holtrane {

// Runs programs with fork and exec: on the caller's line for the transfer,
// on the sysop's terminal for the shell, handing the terminal over and
// taking it back around both. A program named without a directory is
// looked for in the current directory, along PATH, then in
// `helper_directory` (none when empty). The transfer program is asked to
// escape what `escape` says, without it what the line calls for: every
// control byte on a line a BBS relays unseen (SerialLine::RelayUnseen),
// nothing more elsewhere.
std::unique_ptr<ProcessRunner> MakePosixProcessRunner(
    PosixLine& line, PosixConsole& console, std::string helper_directory = {},
    std::optional<TransferEscape> escape = std::nullopt);

}  // namespace holtrane

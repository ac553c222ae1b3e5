#pragma once

#include <memory>
#include <string>

#include "portable/console.h"
#include "portable/process_runner.h"
#include "portable/serial_line.h"

namespace holtrane {

// Runs programs with fork and exec: on the caller's line for the transfer,
// on the sysop's terminal for the shell, handing the terminal over and
// taking it back around both. A program named without a directory is
// looked for in the current directory, along PATH, then in
// `helper_directory` (none when empty). With `escape_controls` the
// transfer program is asked to escape every control byte it sends.
std::unique_ptr<ProcessRunner> MakePosixProcessRunner(SerialLine& line, Console& console,
                                                      std::string helper_directory = {},
                                                      bool escape_controls = false);

}  // namespace holtrane

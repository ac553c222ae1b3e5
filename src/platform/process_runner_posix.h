#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/process_runner.h"
#include "platform/serial_line.h"

namespace holtrane {

// Runs programs with fork and exec: on the caller's line for the transfer,
// on the sysop's terminal for the shell, handing the terminal over and
// taking it back around both.
std::unique_ptr<ProcessRunner> MakePosixProcessRunner(SerialLine& line, Console& console);

}  // namespace holtrane

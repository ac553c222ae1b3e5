#pragma once

#include <memory>

#include "linux/posix_console.h"
#include "linux/posix_line.h"
#include "portable/screen.h"
#include "portable/waiter.h"

namespace holtrane {

// Waits in poll on the caller's line and the sysop's terminal, drawing the
// screen on the terminal first.
std::unique_ptr<Waiter> MakePollWaiter(PosixLine& line, PosixConsole& console,
                                       const Screen& screen);

}  // namespace holtrane

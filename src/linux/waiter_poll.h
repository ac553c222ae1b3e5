#pragma once

#include <memory>

#include <holtrane/linux/posix_console.h>
#include <holtrane/linux/posix_line.h>
#include <holtrane/portable/screen.h>
#include <holtrane/portable/waiter.h>

namespace holtrane {

// Waits in poll on the caller's line and the sysop's terminal, drawing the
// screen on the terminal first.
std::unique_ptr<Waiter> MakePollWaiter(PosixLine& line, PosixConsole& console,
                                       const Screen& screen);

}  // namespace holtrane

#pragma once

#include <memory>

#include "portable/console.h"
#include "portable/screen.h"
#include "portable/serial_line.h"
#include "portable/waiter.h"

namespace holtrane {

// Waits in poll on the caller's line and the sysop's terminal, drawing the
// screen on the terminal first.
std::unique_ptr<Waiter> MakePollWaiter(SerialLine& line, Console& console, const Screen& screen);

}  // namespace holtrane

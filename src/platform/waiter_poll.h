#pragma once

#include <memory>

#include "platform/console.h"
#include "platform/screen.h"
#include "platform/serial_line.h"
#include "platform/waiter.h"

namespace holtrane {

// Waits in poll on the caller's line and the sysop's terminal, drawing the
// screen on the terminal first.
std::unique_ptr<Waiter> MakePollWaiter(SerialLine& line, Console& console, const Screen& screen);

}  // namespace holtrane

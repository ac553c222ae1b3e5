#include "platform/linux_platform.h"

#include <utility>

#include "platform/clock_system.h"
#include "platform/console_ncurses.h"
#include "platform/file_system_posix.h"
#include "platform/process_runner_posix.h"
#include "platform/serial_line_posix.h"
#include "platform/waiter_poll.h"

namespace holtrane {

LinuxPlatform::LinuxPlatform(const HostOptions& options, HostInfo host_info)
    : host(std::move(host_info)) {
  InstallLineSignalHandlers();
  line = MakePosixSerialLine(options.line);
  console = MakeConsole(options.console, LineIsStandardIo(options.line));
  clock = MakeSystemClock();
  files = MakePosixFileSystem();
  processes = MakePosixProcessRunner(*line, *console);
  waiter = MakePollWaiter(*line, *console, screen);
}

// The runner and the waiter hold the line and the console; they go first.
// The console puts the sysop's terminal back as it goes.
LinuxPlatform::~LinuxPlatform() {
  waiter.reset();
  processes.reset();
  console.reset();
  line.reset();
}

}  // namespace holtrane

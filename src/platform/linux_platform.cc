#include "platform/linux_platform.h"

#include <utility>

#include "platform/clock_system.h"
#include "platform/console_attach.h"
#include "platform/console_ncurses.h"
#include "platform/file_system_posix.h"
#include "platform/process_runner_posix.h"
#include "platform/serial_line_posix.h"
#include "platform/waiter_poll.h"

namespace holtrane {

LinuxPlatform::LinuxPlatform(const HostOptions& options, HostInfo host_info,
                             const std::string& program)
    : host(std::move(host_info)) {
  InstallLineSignalHandlers();
  line = MakePosixSerialLine(options.line);
  console = MakeConsole(options.console, LineIsStandardIo(options.line), program);
  // A door with no sysop terminal offers its console to the attach command.
  const bool offer = options.console_socket != "none" &&
                     (options.console_shared || console->TerminalDescriptor() < 0);
  if (offer) {
    console = std::make_unique<AttachableConsole>(std::move(console),
                                                  AttachSettings{program, options.console_socket, options.console_shell});
  }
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

#pragma once

#include <memory>
#include <string>

#include <holtrane/linux/host_options.h>
#include <holtrane/linux/posix_console.h>
#include <holtrane/linux/posix_line.h>
#include <holtrane/portable/clock.h>
#include <holtrane/portable/file_system.h>
#include <holtrane/portable/host.h>
#include <holtrane/portable/process_runner.h>
#include <holtrane/portable/screen.h>
#include <holtrane/portable/waiter.h>

namespace holtrane {

// Every service of the Linux host, built from the host options. Sets up the
// process (signals, close-on-exec) when constructed and restores the
// sysop's terminal when destroyed. `program` names the door's console
// socket directory and its messages; `helper_directory` is where the
// programs installed with the door are (the transfer program), looked in
// after the current directory and PATH.
class LinuxPlatform {
 public:
  LinuxPlatform(const HostOptions& options, HostInfo host, const std::string& program,
                const std::string& helper_directory = {});
  ~LinuxPlatform();

  Screen screen;
  std::unique_ptr<PosixLine> line;
  std::unique_ptr<PosixConsole> console;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<ProcessRunner> processes;
  std::unique_ptr<Waiter> waiter;
  std::unique_ptr<ErrorReport> report;  // standard error, unless it is the caller's line
  HostInfo host;
};

}  // namespace holtrane

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/process_runner.h"
#include "platform/screen.h"
#include "platform/serial_line.h"
#include "platform/waiter.h"

namespace holtrane {

// The host options that come before the door's own arguments.
struct HostOptions {
  // --line: "" (COM n is /dev/ttyS(n-1)), "stdio", "fd:N" or a device path.
  std::string line;
  // --console: "" (the controlling terminal when there is a free one),
  // "none", or a terminal's path.
  std::string console;
  bool help = false;
  bool version = false;
  // Index in argv of the first argument that belongs to the command tail.
  int first_argument = 1;
};

// Parses the host options. Returns an error message (one line) for an
// unknown option or a malformed value.
std::optional<std::string> ParseHostOptions(int argc, char** argv, HostOptions& options);

// The usage text printed by --help and after an option error.
std::string UsageText();

// Every service of the Linux host, built from the host options. Sets up the
// process (signals, close-on-exec) when constructed and restores the
// sysop's terminal when destroyed.
class LinuxPlatform {
 public:
  LinuxPlatform(const HostOptions& options, HostInfo host);
  ~LinuxPlatform();

  Screen screen;
  std::unique_ptr<SerialLine> line;
  std::unique_ptr<Console> console;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<ProcessRunner> processes;
  std::unique_ptr<Waiter> waiter;
  HostInfo host;
};

}  // namespace holtrane

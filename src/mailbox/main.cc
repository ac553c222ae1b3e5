// vendle-mail: the mail-box door. Host options set up the Linux layer; the
// words after them are the door's command tail.

#include <cstdio>
#include <string>
#include <vector>

#include "core/door.h"
#include "mailbox/visit.h"
#include "platform/attach_command.h"
#include "platform/host.h"
#include "platform/host_options.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
  using namespace holtrane;
  // The sysop's command for a running door's console; "-- attach" still
  // names a configuration file called attach.
  if (argc >= 2 && std::string(argv[1]) == "attach") {
    return RunAttachCommand("vendle-mail", std::vector<std::string>(argv + 2, argv + argc));
  }
  HostOptions options;
  if (const auto error = ParseHostOptions(argc, argv, options)) {
    std::fprintf(stderr, "%s\n%s", error->c_str(), UsageText().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("vendle-mail " VENDLE_VERSION);
    return 0;
  }

  LinuxPlatform host(options, HostInfo{MakeCommandTail(argc, argv, options.first_argument), 5, 0},
                     "vendle-mail");
  Platform platform{*host.line,  host.screen,     *host.console, *host.clock,
                    *host.files, *host.processes, *host.waiter,  host.host};
  Door door(platform);
  try {
    RunMailboxDoor(door);
  } catch (const ProgramEnd&) {
  }
  return 0;
}

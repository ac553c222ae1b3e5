#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <holtrane/attach/attach_command.h>
#include <holtrane/errors/error_handler.h>
#include <holtrane/frame/linux_platform.h>
#include <holtrane/frame/own/state.h>
#include <holtrane/frame/return_to_bbs.h>
#include <holtrane/frame/run_door.h>
#include <holtrane/frame/start_door.h>
#include <holtrane/linux/host_options.h>
#include <holtrane/linux/standard_error.h>
#include <holtrane/portable/host.h>

namespace holtrane {

namespace {

// A run-time error that reached the door runner is logged at this location.
constexpr int kRunnerLocation = 0;

// The door's own directory for the programs installed with it:
// <libexec>/<program>, found from the directory of the door's executable
// (<bin>) so that the whole installation may move.
std::string HelperDirectory(const std::string& program) {
  const std::string bin = ExecutableDirectory();
  if (bin.empty()) return {};
  return bin + "/" VENDLE_LIBEXEC_FROM_BIN "/" + program;
}

// Starts the door and runs the visit; the mode it goes back with.
std::string StartAndVisit(Door& door, DoorVisit visit) {
  try {
    StartDoor(door);
    return visit(door);
  } catch (const EndVisit& end) {
    return end.mode;
  }
}

// Runs `body` until it returns or the program ends: a ProgramEnd ends it;
// any other exception that comes this far (a run-time error no trap took,
// a library's std::exception, anything thrown) goes to the error handler,
// which ends the program as after any run-time error. Whatever is thrown
// while the handler runs ends the program too. True when `body` returned.
template <class Body>
bool UntilProgramEnd(Door& door, Body&& body) {
  try {
    try {
      body();
      return true;
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      HandleException(door, kRunnerLocation, std::current_exception());
    }
  } catch (...) {
  }
  return false;
}

}  // namespace

void RunVisit(Door& door, const DoorDescription& description, DoorVisit visit) {
  DoorSettings& s = StateWriter<own::frame>::Settings(door);
  s.DoorTitle = std::string(description.title);
  s.DoorVersion = " V" + std::string(description.version);
  s.IdleLimit = description.idle_limit;
  BindErrorHooks(door);
  std::string mode;
  if (UntilProgramEnd(door, [&] { mode = StartAndVisit(door, visit); })) {
    GoBackToBBS(door, std::move(mode));
  }
}

void GoBackToBBS(Door& door, std::string mode) {
  UntilProgramEnd(door, [&] {
    for (;;) {
      try {
        ReturnToBBS(door, mode);
      } catch (const EndVisit& end) {
        mode = end.mode;
      }
    }
  });
}

int RunDoor(const DoorDescription& description, int argc, char** argv, DoorVisit visit) {
  const std::string program(description.program);
  // The sysop's command for a running door's console; "-- attach" still
  // names a configuration file called attach.
  if (argc >= 2 && std::string_view(argv[1]) == "attach") {
    return RunAttachCommand(program, std::vector<std::string>(argv + 2, argv + argc));
  }
  // The usage text is made only to be shown: a running door keeps no copy.
  HostOptions options;
  const DoorCommandLine command_line{description.options, description.sends_files};
  const auto error = ParseHostOptions(description.program, argc, argv, options, command_line);
  if (error) {
    PrintOptionError(*error, program + " --help");
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText(description.program, description.usage, command_line).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%.*s %.*s\n", static_cast<int>(description.program.size()),
                description.program.data(), static_cast<int>(description.version.size()),
                description.version.data());
    return 0;
  }

  try {
    HostInfo info;
    info.command_tail = MakeCommandTail(argc, argv, options.first_argument);
    info.door_options = std::move(options.door_options);
    info.activity_log = std::move(options.activity_log);
    LinuxPlatform host(options, std::move(info), program, HelperDirectory(program));
    Platform platform{*host.line,      host.screen,  *host.console, *host.clock, *host.files,
                      *host.processes, *host.waiter, *host.report,  host.host};
    Door door(platform);
    DoorSettings& settings = StateWriter<own::frame>::Settings(door);
    settings.CommandWords = JoinCommandWords(argc, argv, options.first_argument);
    settings.RemoteCall = options.remote;
    RunVisit(door, description, visit);
  } catch (...) {
    // Only the Linux set-up comes here: once the door stands, the error
    // handler takes every exception.
    PrintErrorLine(
        program + ": the door could not start: " + AsRunTimeError(std::current_exception()).detail);
  }
  return 0;
}

}  // namespace holtrane

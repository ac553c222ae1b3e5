#pragma once

#include "core/door_state.h"
#include "platform/ansi_console.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/events.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/process_runner.h"
#include "platform/screen.h"
#include "platform/serial_line.h"
#include "platform/waiter.h"

namespace holtrane {

// The platform services a door runs on: the real ones in the program, fakes
// in unit tests. The door never reaches Linux except through these.
struct Platform {
  SerialLine& line;
  Screen& screen;  // the local screen, drawn on the console
  Console& console;
  Clock& clock;
  FileSystem& files;
  ProcessRunner& processes;
  Waiter& waiter;
  HostInfo host;
};

// One running door: its state, the platform it runs on, the local screen
// model, its open files and its event traps. There is exactly one per run,
// passed to every routine; nothing is global.
class Door {
 public:
  explicit Door(Platform& platform)
      : os(platform),
        screen(platform.screen),
        ansi(platform.screen),
        files(platform.files),
        events(platform.clock, platform.console, platform.line, platform.waiter) {}
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  DoorState state;
  Platform& os;
  Screen& screen;            // the local screen (the platform's)
  AnsiConsole ansi;          // DosWrite: the local screen through an ANSI driver
  DosFiles files;            // the door's open files
  EventPump events;          // trapped events, waits and local keys
  bool line_opened = false;  // start-up opened the serial line
};

// Thrown to end the program: caught in main, the one place the program
// ends, which restores the sysop's terminal and exits with status 0. It is
// not a std::exception, so that no handler of errors takes it by mistake.
struct ProgramEnd {};

}  // namespace holtrane

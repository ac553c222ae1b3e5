// The one object a visit gets: Door (its state, read-only but for the
// folders that own its parts, the platform it runs on,
// the local screen, its files and events), the hooks by which the lower
// layers reach the higher ones, and the two ways a visit ends (EndVisit,
// ProgramEnd).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <holtrane/core/door_state.h>
#include <holtrane/core/dos_files.h>
#include <holtrane/core/events.h>
#include <holtrane/portable/ansi_console.h>
#include <holtrane/portable/clock.h>
#include <holtrane/portable/console.h>
#include <holtrane/portable/file_system.h>
#include <holtrane/portable/host.h>
#include <holtrane/portable/process_runner.h>
#include <holtrane/portable/screen.h>
#include <holtrane/portable/serial_line.h>
#include <holtrane/portable/waiter.h>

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

class Door;

// A run-time error as the error hooks take it.
struct TrappedError {
  int location = 0;              // the number of the step that trapped it
  int number = 0;                // the door's error number
  std::string_view detail = {};  // for the developer: which file, which device
};

// Where a lower layer reaches a higher one: the console binds its hooks when
// the door starts (BindConsoleHooks), the error handler its own
// (BindErrorHooks); a hook not bound does nothing (a trapped run-time error
// then goes on up to the door runner).
struct DoorHooks {
  void (*status_rows)(Door&) = nullptr;          // a clear redraws the status rows
  void (*sysop_key)(Door&, int scan) = nullptr;  // an extended local key the input took
  void (*carrier_lost)(Door&) = nullptr;         // the input found the carrier gone
  // A run-time error that WithTrapError or WithHandleError took; neither
  // returns.
  void (*trap_error)(Door&, const TrappedError&) = nullptr;
  void (*handle_error)(Door&, const TrappedError&) = nullptr;
};

// The folders that write parts of the state, each through its own
// StateWriter<own::folder>, defined in src/<folder>/own/state.h alone (and
// for the unit tests in tests/kit/state_writer.h): what a folder may write
// is what its own StateWriter hands out.
namespace own {
struct terminal;
struct console;
struct drop_files;
struct errors;
struct bulletins;
struct frame;
struct tests;
}  // namespace own
template <class Folder>
struct StateWriter;

// One running door: its state, the platform it runs on, the local screen
// model, its open files and its event traps. There is exactly one per run,
// passed to every routine; nothing is global.
class Door {
 public:
  // A door on `platform`, which must outlive it: every field of its state
  // empty, no file open, every trap off, no hook bound.
  explicit Door(Platform& platform)
      : os(platform),
        screen(platform.screen),
        ansi(platform.screen),
        files(platform.files),
        events(platform.clock, platform.console, platform.line, platform.waiter) {}
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // The whole state and the caller, to read.
  const DoorState& state() const { return state_; }
  const Caller& caller() const { return state_; }

  Platform& os;              // the platform services
  Screen& screen;            // the local screen (the platform's)
  AnsiConsole ansi;          // DosWrite: the local screen through an ANSI driver
  DosFiles files;            // the door's open files
  EventPump events;          // trapped events, waits and local keys
  DoorHooks hooks;           // the higher layers' routines the lower ones call
  bool line_opened = false;  // start-up opened the serial line
  // The configuration file's lines from line 5 on, as start-up read them
  // (lines 1 to 4 are start-up's own).
  std::vector<std::string> configuration;

 private:
  friend struct StateWriter<own::terminal>;
  friend struct StateWriter<own::console>;
  friend struct StateWriter<own::drop_files>;
  friend struct StateWriter<own::errors>;
  friend struct StateWriter<own::bulletins>;
  friend struct StateWriter<own::frame>;
  friend struct StateWriter<own::tests>;
  DoorState state_;
};

// Thrown to end the visit the way the door goes back to the BBS: the door
// runner (RunVisit) catches it and calls ReturnToBBS with `mode`. Deep
// routines and event handlers throw it instead of returning.
struct EndVisit {
  std::string mode;  // ReturnToBBS's mode: "Y" says good-bye, "N" is silent, "G" logs off
};

// Thrown to end the program at once, without the way out (ReturnToBBS
// throws it when done, the error handler after its log): caught in the door
// runner, the one place the program ends. Neither it nor EndVisit is a
// std::exception, so that no handler of errors takes them by mistake.
struct ProgramEnd {};

}  // namespace holtrane

// The one object a visit gets: Door (its state, read-only but for the
// folders that own its parts, the platform it runs on, the local screen,
// its files, its events and the hooks by which the lower floors reach the
// higher ones), and the two ways a visit ends (EndVisit, ProgramEnd).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/core/door_hooks.h>
#include <holtrane/core/door_state.h>
#include <holtrane/core/dos_files.h>
#include <holtrane/core/events.h>
#include <holtrane/portable/ansi_console.h>
#include <holtrane/portable/clock.h>
#include <holtrane/portable/console.h>
#include <holtrane/portable/cxx20.h>
#include <holtrane/portable/file_system.h>
#include <holtrane/portable/host.h>
#include <holtrane/portable/process_runner.h>
#include <holtrane/portable/screen.h>
#include <holtrane/portable/serial_line.h>

namespace holtrane {

class Waiter;  // the platform's, which a door never calls itself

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
  ErrorReport& report;  // where what went wrong is told besides the sysop's screen
  HostInfo host;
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
        events(*this, hooks, platform.clock, platform.console, platform.line, platform.waiter) {}
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // The whole state and the caller, to read.
  const DoorState& state() const { return state_; }
  const Caller& caller() const { return state_; }

  Platform& os;              // the platform services
  Screen& screen;            // the local screen (the platform's)
  AnsiConsole ansi;          // DosWrite: the local screen through an ANSI driver
  DosFiles files;            // the door's open files
  DoorHooks hooks;           // the higher floors' routines the lower ones call
  EventPump events;          // trapped events, waits and local keys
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
  // What the drop-file reader keeps for its writer alone, a record of
  // drop_files/ that core/ does not know: made and reached by drop_files/.
  std::shared_ptr<void> drop_file_kept_;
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

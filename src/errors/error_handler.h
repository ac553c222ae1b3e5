// The door's error handler: the text of each error number, the HOLTRANE.ERR
// log line, notes to the sysop's log, and the hooks that show, log and end
// the door on a run-time error (BindErrorHooks).
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>
#include <holtrane/portable/run_time_error.h>

namespace holtrane {

// The text of a run-time error number; "Undefined error" when unknown.
std::string_view ErrorText(int number);

// The error log's line for an error (its number and location; the detail
// is not logged), without its line end:
// "Holtrane: ERROR #  53  in Line 30  ON 12-21-1990 AT 16:01:02".
std::string ErrorLogLine(const TrappedError& error, std::string_view date, std::string_view time);

// The error log in the current directory.
inline constexpr std::string_view kErrorLogName = "HOLTRANE.ERR";

// Appends one line to the error log for what the door noticed and carried
// on past ("Holtrane: " `text` " ON 12-21-1990 AT 16:01:02", control bytes
// shown as '?'), and gives that text to the host's error report, where a
// run-time error's detail goes. A log that cannot be written is let be.
void LogNote(Door& door, std::string_view text);

// LogNote's line in the error log alone, for a note whose text the host's
// error report gets otherwise (as the detail of the run-time error that
// follows it).
void AppendErrorLogNote(Door& door, std::string_view text);

// The framework core's trap: stops the event pump, clears the local window,
// shows "ERROR!" in big letters, waits 5 seconds or a key, then
// HandleError. Never returns.
[[noreturn]] void TrapError(Door& door, const TrappedError& error);

// Stops the event pump, shows the error on the local screen (beeping, then
// waiting 2 seconds or a key), appends it to the error log, releases the
// line start-up opened and ends the program without the drop-file
// write-back: it throws ProgramEnd, and so never returns. After an error in
// the configuration file or a drop-file reader (locations 10 to 70 in tens)
// nothing more goes to the caller and the local screen shows the rest.
// The detail (which file, which device, the system's error text) goes on
// the local screen under the error and to the host's error report (standard
// error unless that is the caller's line; on the sysop's terminal once the
// door has given it back); the log keeps its one line.
[[noreturn]] void HandleError(Door& door, const TrappedError& error);

// An exception as a run-time error: a RunTimeError as it is, any other as
// the run-time error nearest to it: out of memory 7, out of range 9, too
// long 15, anything else 51 (Internal error), with what it says as the
// detail.
RunTimeError AsRunTimeError(std::exception_ptr error);

// HandleError for an exception no trap took, to be called with the one
// being handled (std::current_exception()), as AsRunTimeError takes it.
// Never returns.
[[noreturn]] void HandleException(Door& door, int location, std::exception_ptr error);

// Binds TrapError and HandleError as the door's error hooks, where
// WithTrapError and WithHandleError reach them.
void BindErrorHooks(Door& door);

}  // namespace holtrane

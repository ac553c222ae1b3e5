/*
 * Adds one line on what a caller did to an optional log, and turns a failed write into an error
 * log note instead of passing it up.
 */
#include <string>

#include <holtrane/errors/activity_log.h>
#include <holtrane/errors/error_handler.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/text.h>

namespace holtrane {

void LogActivity(Door& door, std::string_view what) {
  const std::string& path = door.os.host.activity_log;
  if (path.empty()) return;
  const DoorState& s = door.state();
  const std::string line = door.os.clock.DateText() + " " + door.os.clock.TimeText() + " node " +
                           std::to_string(s.NodeNumber) + " " + s.CallerName + ": " +
                           std::string(what);
  try {
    // The line end is added after CleanText, so control bytes in the name or the text cannot split
    // the entry.
    door.os.files.AppendFile(path, CleanText(line, kLogText) + "\n");
  } catch (const RunTimeError& error) {
    LogNote(door, "the activity log " + path + " cannot be written: " + error.detail);
  }
}

}  // namespace holtrane

// The activity log: who did what, when, for the sysop to read, beside the
// error log, at the path the sysop gives with --activity-log.
#pragma once

#include <string_view>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>

namespace holtrane {

// Appends one line to the activity log the sysop named
// (HostInfo::activity_log; none named: nothing is written):
// "01-04-2027 16:12:03 node 1 ANN SMITH: posted a line", the date and time
// of the clock, the node, the caller's name and `what`, control bytes shown
// as '?', in one write, so that the lines of doors on several nodes never
// interleave. A log that cannot be written is noted in the error log with
// the reason, and the door carries on.
void LogActivity(Door& door, std::string_view what);

}  // namespace holtrane

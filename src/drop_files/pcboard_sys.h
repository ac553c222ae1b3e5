#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// Fills the door state from the 128-byte PCBOARD.SYS record at DropPath,
// the PCBOARD.DAT beside it and the caller's record in the BBS users file.
// A PCBOARD.SYS may be longer (some BBSes add a 16-byte extension): only
// the record is read and written.
void ReadPcboardSys(Door& door);
// The same for a USERS.SYS at DropPath, with the PCBOARD.SYS beside it;
// the caller comes from the USERS.SYS record.
void ReadUsersSys(Door& door);

// Rewrites the PCBOARD.SYS record in place, every byte it does not set as
// read; when the caller logs off (LogOffCaller), writes the log-off record
// instead and adds four records to the caller log.
void WritePcboardSys(Door& door);
// WritePcboardSys for a USERS.SYS run, then the USERS.SYS record in place;
// the caller log only for a remote call.
void WriteUsersSys(Door& door);

}  // namespace holtrane

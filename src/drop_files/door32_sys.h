#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// Fills the door state from the 11 lines of DOOR32.SYS at DropPath: the
// comm type and handle (kept for the caller's line), the speed, the BBS's
// name, the user's record number, real name and handle, security level,
// minutes left, emulation and node; a serial (1) or telnet (2) call names
// the handle as the caller's line. What the file does not carry is set as a
// BBS would set it for a call of its own.
void ReadDoor32Sys(Door& door);
// BBSes do not read DOOR32.SYS back: the file is left as it is.
void WriteDoor32Sys(Door& door);

}  // namespace holtrane

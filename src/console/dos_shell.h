#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// F5: tells the caller that the sysop has gone to DOS, gives the sysop an
// interactive shell on the sysop's terminal (never on the caller's line)
// and, once it ends however it ends, clears both screens and tells the
// caller the sysop is back. The caller's time runs on meanwhile, and the
// step that was interrupted (a wait for input, usually) carries on. Without
// a sysop terminal it does nothing at all.
void RunDosShell(Door& door);

}  // namespace holtrane

#pragma once

#include <sys/types.h>

#include <string_view>

namespace holtrane {

// Writes what `fd` takes at once, never waiting: -1 with EAGAIN when it
// takes nothing, so that the caller waits for room in the wait that also
// takes its signals. `flags` are the descriptor's file status flags
// (F_GETFL), `socket` whether it is a socket. The flags belong to the open
// file, which others share and expect to block (the BBS, the shell of the
// terminal, a program run on it later): a descriptor that is not a socket is
// non-blocking for the one write only; a socket is written without a
// SIGPIPE.
ssize_t WriteWithoutWaiting(int fd, std::string_view bytes, int flags, bool socket);

}  // namespace holtrane

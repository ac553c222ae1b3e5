#pragma once

#include <poll.h>

namespace holtrane {

// SIGHUP (the BBS closed the caller's pty, the modem hung up) and SIGTERM
// end the door as a lost carrier. Both stay blocked for the whole run and are
// taken only where the program looks for them: by HangupSignalled, and by
// PollTakingHangup while it blocks. One that comes between a check and a
// wait is therefore never missed: the wait returns at once.

// Installs the handler and blocks SIGHUP and SIGTERM. Call once at start,
// before any other thread or child exists; a child must unblock them
// before exec.
void BlockHangupSignals();

// True once SIGHUP or SIGTERM has come (a pending one is taken now); never
// cleared.
bool HangupSignalled();

// True once SIGHUP or SIGTERM has been taken, by HangupSignalled or by a
// wait of PollTakingHangup that it ended. No system call: one still pending
// is not seen.
bool HangupTaken();

// The signal that came, SIGHUP or SIGTERM; 0 before either.
int HangupSignalNumber();

// poll(), letting SIGHUP and SIGTERM in while, and only while, it blocks
// (ppoll). `timeout_ms` is poll's: -1 waits without a limit. Returns as poll
// does: -1 with EINTR when a signal ended the wait. With a timeout of 0 it
// takes a pending one when no descriptor is ready. While it waits, the
// signal mask is the one the program had when BlockHangupSignals ran (or at
// the first call, without it) less these two: a caller that blocks more
// signals for a while does not poll through here meanwhile.
int PollTakingHangup(pollfd* fds, nfds_t count, int timeout_ms);

// poll's time-out for a wait of `seconds`, the one rule of every wait on a
// descriptor: rounded up to whole milliseconds (a wait never ends before
// its time), INT_MAX at most; 0 looks without waiting; a negative `seconds`
// is -1 and waits without a limit, as poll's -1 does.
int PollTimeoutMs(double seconds);

}  // namespace holtrane

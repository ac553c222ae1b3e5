#include <signal.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>

#include <holtrane/linux/hangup_signal.h>

namespace holtrane {
namespace {

volatile std::sig_atomic_t hangup_signal = 0;

void NoteHangupSignal(int signal_number) { hangup_signal = signal_number; }

sigset_t HangupSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

// The mask PollTakingHangup waits with: the program's, SIGHUP and SIGTERM
// let in. Fetched once, not at every wait.
const sigset_t& WaitMask() {
  static const sigset_t mask = [] {
    sigset_t during;
    sigprocmask(SIG_BLOCK, nullptr, &during);
    sigdelset(&during, SIGHUP);
    sigdelset(&during, SIGTERM);
    return during;
  }();
  return mask;
}

}  // namespace

void BlockHangupSignals() {
  struct sigaction hangup {};
  hangup.sa_handler = NoteHangupSignal;
  sigemptyset(&hangup.sa_mask);
  // No SA_RESTART: the wait it interrupts returns.
  hangup.sa_flags = 0;
  sigaction(SIGHUP, &hangup, nullptr);
  sigaction(SIGTERM, &hangup, nullptr);
  const sigset_t set = HangupSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  // Called for its effect: the static mask is fixed here, at startup.
  WaitMask();
}

bool HangupSignalled() {
  if (hangup_signal == 0) {
    const sigset_t set = HangupSet();
    // A zero limit makes sigtimedwait return at once, with -1 when neither signal is pending, so
    // the flag then stays 0.
    const timespec now{0, 0};
    const int taken = sigtimedwait(&set, nullptr, &now);
    if (taken > 0) hangup_signal = taken;
  }
  return hangup_signal != 0;
}

bool HangupTaken() { return hangup_signal != 0; }

int HangupSignalNumber() {
  HangupSignalled();
  return hangup_signal;
}

int PollTakingHangup(pollfd* fds, nfds_t count, int timeout_ms) {
  timespec limit{};
  if (timeout_ms >= 0) {
    // 1500 ms becomes 1 s and 500000000 ns.
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
  }
  return ppoll(fds, count, timeout_ms >= 0 ? &limit : nullptr, &WaitMask());
}

int PollTimeoutMs(double seconds) {
  if (seconds < 0) return -1;
  if (!(seconds > 0)) return 0;
  const double ms = std::ceil(seconds * 1000.0);
  return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace holtrane

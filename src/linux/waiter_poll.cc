#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/hangup_signal.h>
#include <holtrane/linux/waiter_poll.h>

namespace holtrane {
namespace {

class PollWaiter : public Waiter {
 public:
  PollWaiter(PosixLine& line, PosixConsole& console, const Screen& screen)
      : line_(line),
        console_(console),
        screen_(screen),
        clock_fd_(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    WatchTheClock();
  }

  long ClockSets() const override { return clock_sets_; }

  void WaitForActivity(double seconds, bool wake_on_line) override {
    line_.Flush();
    console_.Draw(screen_);
    // The line is asked first: it takes a hang-up signal that has come, and
    // leaves itself out of the poll then.
    const int line_fd = wake_on_line ? line_.PollDescriptor() : -1;
    // A hang-up signal already taken by a check (while a transfer ran, or
    // by the line just now) ends the first wait after it at once, so that
    // the door dispatches the carrier loss now; later waits block as usual.
    if (!hangup_seen_ && HangupSignalled()) {
      hangup_seen_ = true;
      return;
    }
    pollfd fds[3];
    nfds_t count = 0;
    int line_index = -1;
    int console_index = -1;
    int clock_index = -1;
    if (line_fd >= 0) {
      line_index = static_cast<int>(count);
      fds[count++] = {line_fd, POLLIN | POLLRDHUP, 0};
    }
    int console_fd = console_.PollDescriptor();
    if (console_fd >= 0 && console_fd != dead_console_fd_) {
      console_index = static_cast<int>(count);
      fds[count++] = {console_fd, POLLIN, 0};
    }
    if (clock_fd_.get() >= 0) {
      clock_index = static_cast<int>(count);
      fds[count++] = {clock_fd_.get(), POLLIN, 0};
    }
    // A hang-up signal, also one that came since the caller last looked,
    // ends the wait at once with EINTR; the caller loops and sees it.
    const int ready = PollTakingHangup(fds, count, PollTimeoutMs(seconds));
    if (HangupSignalled()) hangup_seen_ = true;
    if (ready <= 0) return;
    if (clock_index >= 0 && fds[clock_index].revents) TakeClockSet();
    if (line_index >= 0 && fds[line_index].revents) line_.NotePollEvents(fds[line_index].revents);
    // A terminal that went away keeps reporting a hang-up; it is not polled
    // again, so that waits still block.
    if (console_index >= 0 && (fds[console_index].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      dead_console_fd_ = console_fd;
    }
  }

 private:
  // A timer on the wall clock that never runs out but is cancelled, which
  // makes its descriptor readable, whenever the clock is set.
  void WatchTheClock() {
    if (clock_fd_.get() < 0) return;
    itimerspec never{};
    never.it_value.tv_sec = kNeverSeconds;
    if (timerfd_settime(clock_fd_.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never,
                        nullptr) != 0) {
      clock_fd_.Close();
    }
  }

  void TakeClockSet() {
    std::uint64_t expirations = 0;
    if (read(clock_fd_.get(), &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
      ++clock_sets_;
      WatchTheClock();
    }
  }

  // Far beyond any visit (the year 2242, or 2038 with a 32-bit time),
  // within what the kernel takes.
  static constexpr time_t kNeverSeconds =
      static_cast<time_t>(std::min<long long>(1LL << 33, std::numeric_limits<time_t>::max()));

  PosixLine& line_;
  PosixConsole& console_;
  const Screen& screen_;
  Descriptor clock_fd_;
  long clock_sets_ = 0;
  int dead_console_fd_ = -1;
  bool hangup_seen_ = false;
};

}  // namespace

std::unique_ptr<Waiter> MakePollWaiter(PosixLine& line, PosixConsole& console,
                                       const Screen& screen) {
  return std::make_unique<PollWaiter>(line, console, screen);
}

}  // namespace holtrane

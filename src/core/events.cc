#include <algorithm>

#include <holtrane/core/events.h>
#include <holtrane/portable/run_time_error.h>

namespace holtrane {

namespace {

// The handlers of the trapped events report run-time errors at location 0.
constexpr int kHandlerLocation = 0;

constexpr int kLockStates = kNumLock | kCapsLock;

std::size_t Index(Event event) { return static_cast<std::size_t>(event); }

// Marks a handler as running for as long as it runs, also when it ends the
// program by throwing.
class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

EventPump::EventPump(Door& door, const DoorHooks& hooks, Clock& clock, Console& console,
                     SerialLine& line, Waiter& waiter)
    : door_(door), hooks_(hooks), clock_(clock), console_(console), line_(line), waiter_(waiter) {
  traps_.fill(TrapState::kOff);
}

void EventPump::SetTrap(Event event, TrapState state) {
  const auto i = Index(event);
  if (event == Event::kTimer && traps_[i] == TrapState::kOff && state != TrapState::kOff) {
    next_timer_ = clock_.Monotonic() + timer_period_;
  }
  if (state == TrapState::kOff) pending_[i] = false;
  traps_[i] = state;
}

TrapState EventPump::Trap(Event event) const { return traps_[Index(event)]; }

// The trapped keys by scan code. F3 to F10 are caught in any shift state
// (the BIOS gives other scan codes for shifted function keys); Alt+X and
// Alt+N only with Alt alone, whatever the lock keys are.
namespace {

struct TrappedKey {
  int scan;
  Event event;
  bool alt_alone;
};
constexpr TrappedKey kTrappedKeys[] = {
    {kScanF1 + 2, Event::kF3, false}, {kScanF1 + 3, Event::kF4, false},
    {kScanF1 + 4, Event::kF5, false}, {kScanF1 + 6, Event::kF7, false},
    {kScanF1 + 7, Event::kF8, false}, {kScanF1 + 8, Event::kF9, false},
    {kScanF10, Event::kF10, false},   {kScanAltX, Event::kAltX, true},
    {kScanAltN, Event::kAltN, true},
};

}  // namespace

bool EventPump::TakesKey(const Key& key, Event& event) const {
  if (!key.IsExtended()) return false;
  for (const TrappedKey& trapped : kTrappedKeys) {
    if (trapped.scan != key.scan) continue;
    if (trapped.alt_alone && (key.shift & ~kLockStates) != kAlt) return false;
    event = trapped.event;
    return traps_[Index(event)] != TrapState::kOff;
  }
  return false;
}

// Once stopped, no key is trapped: every one reaches InKey.
void EventPump::PollKeys() {
  while (const auto key = console_.PollKey()) {
    Event event{};
    if (!stopped_ && TakesKey(*key, event)) {
      pending_[Index(event)] = true;
    } else if (keys_.size() < kTypeAheadKeys) {
      keys_.push_back(*key);
    }
  }
}

void EventPump::TakeIn() {
  PollKeys();
  TakeTimerAndCarrier();
}

void EventPump::TakeTimerAndCarrier() {
  if (stopped_) return;
  const auto timer = Index(Event::kTimer);
  const double now = clock_.Monotonic();
  if (traps_[timer] != TrapState::kOff && now >= next_timer_) {
    pending_[timer] = true;
    // Periods missed while nothing was dispatched (a transfer) make one
    // event.
    const double period = TimerStep();
    next_timer_ += period;
    if (next_timer_ <= now) next_timer_ = now + period;
  }
  const auto carrier = Index(Event::kCarrierLoss);
  if (line_.TakeCarrierLossEvent()) {
    ++carrier_events_;
    if (traps_[carrier] != TrapState::kOff) pending_[carrier] = true;
  }
}

std::optional<Event> EventPump::NextRunnable() const {
  for (std::size_t i = 0; i < kEventCount; ++i) {
    if (pending_[i] && traps_[i] == TrapState::kOn && !running_[i]) return static_cast<Event>(i);
  }
  return std::nullopt;
}

void EventPump::Dispatch() {
  TakeIn();
  while (!stopped_) {
    const auto event = NextRunnable();
    if (!event) return;
    const auto i = Index(*event);
    pending_[i] = false;
    if (*event == Event::kTimer) {
      ++timer_runs_;
    } else {
      ++others_run_;
    }
    RunHandler(*event);
    TakeIn();
  }
}

void EventPump::RunHandler(Event event) {
  const auto i = Index(event);
  const EventHandler handler = hooks_.events[i];
  if (!handler) return;
  RunningFlag running(running_[i]);
  try {
    handler(door_);
  } catch (const RunTimeError& error) {
    if (hooks_.trap_error) hooks_.trap_error(door_, {kHandlerLocation, error.number, error.detail});
    throw;
  }
}

std::optional<Key> EventPump::InKey() {
  PollKeys();
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void EventPump::Wait(double seconds, bool wake_on_line) {
  WaitOn(seconds, wake_on_line, /*until_clock_set=*/false);
}

void EventPump::WaitOn(double seconds, bool wake_on_line, bool until_clock_set) {
  // What came before the wait (a trapped key read with the last keys, a
  // hang-up the last look at the line saw) would not wake it: it runs now.
  // The keyboard is not read here, since a key read now would not wake the
  // wait either.
  TakeTimerAndCarrier();
  if (stopped_ || !NextRunnable()) {
    Sleep(clock_.Monotonic() + std::max(seconds, 0.0), wake_on_line, until_clock_set);
  }
  Dispatch();
}

void EventPump::Sleep(double deadline, bool wake_on_line, bool until_clock_set) {
  for (;;) {
    const double now = clock_.Monotonic();
    double limit = std::max(deadline - now, 0.0);
    int quiet = 0;
    if (!stopped_ && traps_[Index(Event::kTimer)] == TrapState::kOn) {
      limit = std::min(limit, std::max(NextLoudTimer(now, limit, quiet) - now, 0.0));
    }
    const long clock_sets = waiter_.ClockSets();
    waiter_.WaitForActivity(limit, wake_on_line);
    // The quiet events the wait slept through are not delivered.
    for (const double woke = clock_.Monotonic(); quiet > 0 && next_timer_ <= woke; --quiet) {
      next_timer_ += TimerStep();
    }
    // The wall clock set and nothing else: quiet events may not be quiet
    // any more, and the door, which would not have woken, sleeps on.
    if (until_clock_set || waiter_.ClockSets() == clock_sets) return;
    const long carrier_events = carrier_events_;
    TakeTimerAndCarrier();
    if (stopped_ || NextRunnable() || carrier_events_ != carrier_events) return;
    if (clock_.Monotonic() >= deadline) return;
  }
}

double EventPump::NextLoudTimer(double now, double limit, int& quiet) const {
  double next = next_timer_;
  if (!hooks_.quiet_timer || running_[Index(Event::kTimer)]) return next;
  while (next - now < limit && hooks_.quiet_timer(door_, next - now)) {
    next += TimerStep();
    ++quiet;
  }
  return next;
}

void EventPump::Delay(int seconds) {
  if (seconds <= 0) return;
  WaitUntil(clock_.Monotonic() + DelayLength(seconds));
}

void EventPump::WaitUntil(double deadline) {
  for (double now = clock_.Monotonic(); now < deadline; now = clock_.Monotonic()) {
    Wait(deadline - now, false);
  }
}

int EventPump::Delays(int seconds, int count) {
  if (seconds <= 0 || count <= 0) return count;
  const double length = DelayLength(seconds);
  const double start = clock_.Monotonic();
  const double end = start + length * count;
  // A key already taken in would not wake the sleep either. The wall clock
  // set ends it too: the refreshes' idle checks read it.
  for (double now = start; now < end && keys_.empty(); now = clock_.Monotonic()) {
    const long timer_runs = timer_runs_;
    const long others_run = others_run_;
    const long carrier_events = carrier_events_;
    const long clock_sets = waiter_.ClockSets();
    WaitOn(end - now, /*wake_on_line=*/true, /*until_clock_set=*/true);
    const bool timer_alone = timer_runs_ != timer_runs && others_run_ == others_run &&
                             carrier_events_ == carrier_events && waiter_.ClockSets() == clock_sets;
    if (!timer_alone) break;
  }
  const double now = clock_.Monotonic();
  if (now >= end) return count;
  const int ran = std::min(count, static_cast<int>((now - start) / length) + 1);
  WaitUntil(start + length * ran);
  return ran;
}

void EventPump::WaitSecondsOrKey(double seconds) {
  const double deadline = clock_.Monotonic() + seconds;
  for (;;) {
    PollKeys();
    if (!keys_.empty()) {
      keys_.pop_front();
      return;
    }
    const double now = clock_.Monotonic();
    if (now >= deadline) return;
    Wait(deadline - now, false);
  }
}

}  // namespace holtrane

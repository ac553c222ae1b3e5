#include <algorithm>
#include <array>
#include <deque>
#include <memory>

#include <holtrane/core/events.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/serial_line.h>
#include <holtrane/portable/waiter.h>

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

// What EventPump does, behind its public face.
class EventPump::Pump {
 public:
  Pump(Door& door, const DoorHooks& hooks, Clock& clock, Console& console, SerialLine& line,
       Waiter& waiter);
  void SetTrap(Event event, TrapState state);
  TrapState Trap(Event event) const;
  void SetTimerPeriod(double seconds) { timer_period_ = seconds; }
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }
  void Dispatch();
  std::optional<Key> InKey();
  void Wait(double seconds, bool wake_on_line);
  void Delay(int seconds);
  int Delays(int seconds, int count);
  void WaitSecondsOrKey(double seconds);

 private:
  // Runs `event`'s handler, when the hooks have one, as a running handler.
  void RunHandler(Event event);
  void PollKeys();
  bool TakesKey(const Key& key, Event& event) const;
  // Polls the keys, the timer and the carrier-loss event into pending_.
  void TakeIn();
  // The timer and the carrier-loss event alone, the keyboard left unread.
  void TakeTimerAndCarrier();
  std::optional<Event> NextRunnable() const;
  // Seconds between two timer events; a period below one tick would never
  // let Dispatch end.
  double TimerStep() const { return std::max(timer_period_, kBiosTickSeconds); }
  // Waits without the line until the monotonic clock reaches `deadline`.
  void WaitUntil(double deadline);
  // Wait; the wall clock set ends it only with `until_clock_set`.
  void WaitOn(double seconds, bool wake_on_line, bool until_clock_set);
  // Blocks in the waiter until `deadline` (monotonic), the timer's next
  // event that is not quiet, or activity.
  void Sleep(double deadline, bool wake_on_line, bool until_clock_set);
  // The timer's next event that is not a quiet one (hooks.quiet_timer),
  // looked for no further than `limit` seconds from `now`; `quiet` counts
  // the ones passed over.
  double NextLoudTimer(double now, double limit, int& quiet) const;

  Door& door_;
  const DoorHooks& hooks_;
  Clock& clock_;
  Console& console_;
  SerialLine& line_;
  Waiter& waiter_;
  std::array<TrapState, kEventCount> traps_{};
  std::array<bool, kEventCount> pending_{};
  std::array<bool, kEventCount> running_{};
  // What waits brought in, to tell what woke one: the timer's events run,
  // the other events run, the carrier-loss events raised.
  long timer_runs_ = 0;
  long others_run_ = 0;
  long carrier_events_ = 0;
  std::deque<Key> keys_;
  double timer_period_ = 30.0;
  double next_timer_ = 0.0;
  bool stopped_ = false;
};

EventPump::Pump::Pump(Door& door, const DoorHooks& hooks, Clock& clock, Console& console,
                      SerialLine& line, Waiter& waiter)
    : door_(door), hooks_(hooks), clock_(clock), console_(console), line_(line), waiter_(waiter) {
  traps_.fill(TrapState::kOff);
}

void EventPump::Pump::SetTrap(Event event, TrapState state) {
  const auto i = Index(event);
  if (event == Event::kTimer && traps_[i] == TrapState::kOff && state != TrapState::kOff) {
    next_timer_ = clock_.Monotonic() + timer_period_;
  }
  if (state == TrapState::kOff) pending_[i] = false;
  traps_[i] = state;
}

TrapState EventPump::Pump::Trap(Event event) const { return traps_[Index(event)]; }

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

bool EventPump::Pump::TakesKey(const Key& key, Event& event) const {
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
void EventPump::Pump::PollKeys() {
  while (const auto key = console_.PollKey()) {
    Event event{};
    if (!stopped_ && TakesKey(*key, event)) {
      pending_[Index(event)] = true;
    } else if (keys_.size() < kTypeAheadKeys) {
      keys_.push_back(*key);
    }
  }
}

void EventPump::Pump::TakeIn() {
  PollKeys();
  TakeTimerAndCarrier();
}

void EventPump::Pump::TakeTimerAndCarrier() {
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

std::optional<Event> EventPump::Pump::NextRunnable() const {
  for (std::size_t i = 0; i < kEventCount; ++i) {
    if (pending_[i] && traps_[i] == TrapState::kOn && !running_[i]) return static_cast<Event>(i);
  }
  return std::nullopt;
}

void EventPump::Pump::Dispatch() {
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

void EventPump::Pump::RunHandler(Event event) {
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

std::optional<Key> EventPump::Pump::InKey() {
  PollKeys();
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void EventPump::Pump::Wait(double seconds, bool wake_on_line) {
  WaitOn(seconds, wake_on_line, /*until_clock_set=*/false);
}

void EventPump::Pump::WaitOn(double seconds, bool wake_on_line, bool until_clock_set) {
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

void EventPump::Pump::Sleep(double deadline, bool wake_on_line, bool until_clock_set) {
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

double EventPump::Pump::NextLoudTimer(double now, double limit, int& quiet) const {
  double next = next_timer_;
  if (!hooks_.quiet_timer || running_[Index(Event::kTimer)]) return next;
  while (next - now < limit && hooks_.quiet_timer(door_, next - now)) {
    next += TimerStep();
    ++quiet;
  }
  return next;
}

void EventPump::Pump::Delay(int seconds) {
  if (seconds <= 0) return;
  WaitUntil(clock_.Monotonic() + DelayLength(seconds));
}

void EventPump::Pump::WaitUntil(double deadline) {
  for (double now = clock_.Monotonic(); now < deadline; now = clock_.Monotonic()) {
    Wait(deadline - now, false);
  }
}

int EventPump::Pump::Delays(int seconds, int count) {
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

void EventPump::Pump::WaitSecondsOrKey(double seconds) {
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

EventPump::EventPump(Door& door, const DoorHooks& hooks, Clock& clock, Console& console,
                     SerialLine& line, Waiter& waiter)
    : pump_(std::make_unique<Pump>(door, hooks, clock, console, line, waiter)) {}
EventPump::~EventPump() = default;
void EventPump::SetTrap(Event event, TrapState state) { pump_->SetTrap(event, state); }
TrapState EventPump::Trap(Event event) const { return pump_->Trap(event); }
void EventPump::SetTimerPeriod(double seconds) { pump_->SetTimerPeriod(seconds); }
void EventPump::Stop() { pump_->Stop(); }
bool EventPump::Stopped() const { return pump_->Stopped(); }
void EventPump::Dispatch() { pump_->Dispatch(); }
std::optional<Key> EventPump::InKey() { return pump_->InKey(); }
void EventPump::Wait(double seconds, bool wake_on_line) { pump_->Wait(seconds, wake_on_line); }
void EventPump::Delay(int seconds) { pump_->Delay(seconds); }
int EventPump::Delays(int seconds, int count) { return pump_->Delays(seconds, count); }
void EventPump::WaitSecondsOrKey(double seconds) { pump_->WaitSecondsOrKey(seconds); }

}  // namespace holtrane

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <holtrane/core/error_trap.h>
#include <holtrane/portable/key_decoder.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>
#include <holtrane/terminal/own/state.h>

namespace holtrane {

namespace {

// Error locations of the input routine and of the idle check.
constexpr int kInputLocation = 4481;
constexpr int kIdleLocation = 10;

constexpr float kSecondsPerDay = 86400.0f;
constexpr int kDefaultIdleLimit = 300;
constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kFirstPrintable = 31;
constexpr int kLastPrintable = 127;

// The serial line is refreshed while the caller has been silent for 50 to
// 55 or 110 to 115 seconds, bounds included.
struct RefreshWindow {
  float from;
  float to;
};
constexpr RefreshWindow kRefreshWindows[] = {{50.0f, 55.0f}, {110.0f, 115.0f}};
// Each refresh waits this long with the line as it is.
constexpr int kRefreshSeconds = 2;
// A check the loop makes after a refresh comes this much later at most
// than the refresh's end.
constexpr double kPassMargin = 0.25;

// The input wait blocks until the nearest moment the loop has to act on
// (the 30-second timer cuts it shorter itself); it wakes a little after
// it, so that the clock has passed the bound. A clock set by hand is seen
// at that wake-up: the idle time then counts from the clock's new reading.
constexpr double kWakeMargin = 0.05;

float Now(const Door& door) { return door.os.clock.SecondsSinceMidnight(); }

// Seconds from `since` to `now` on the seconds-since-midnight clock, which
// goes back to 0 at midnight.
float SecondsSince(float now, float since) {
  return now < since ? now + kSecondsPerDay - since : now - since;
}

struct InputCall {
  int max_length;
  int timeout;
  Color foreground;
  Color background;
  InputEnd end;
  float start;
};

const RefreshWindow* RefreshWindowOf(float idle) {
  for (const auto& window : kRefreshWindows) {
    if (idle >= window.from && idle <= window.to) return &window;
  }
  return nullptr;
}

bool RefreshApplies(const DoorState& s) { return s.ConnectSpeed != "LOCAL" || !s.LocalMode; }

// "Keyboard timeout after 4.0 minutes . . ." for 240 seconds.
std::string IdleMessage(int limit) {
  return "Keyboard timeout after " + std::to_string(limit / 60) + "." +
         std::to_string(limit % 60 * 100 / 60) + " minutes . . .";
}

[[noreturn]] void EndIdleCall(Door& door) {
  NewLines(door, 2);
  ColorPrint(door, IdleMessage(door.state().IdleLimit), Color::kLightRed, Color::kBlack,
             PrintOptions{.bell = true, .line_end = true, .centre = true});
  door.events.Delay(3);
  throw EndVisit{"Y"};
}

// The console's notice first, when it is bound; the visit ends silently.
[[noreturn]] void EndOnCarrierLoss(Door& door) {
  if (door.hooks.carrier_lost) door.hooks.carrier_lost(door);
  throw EndVisit{"N"};
}

// Closes and reopens the serial port as start-up opened it, with the
// carrier trap off meanwhile. A line that cannot be reopened (a pty, a
// socket, standard input and output) is kept: closing it would hang up.
//
// The input loop runs one refresh after another while idle stays in the
// window; `quiet_refreshes` of them (see QuietRefreshes) are run here, as
// one sleep, on a line that is kept. Between two such refreshes the loop
// would only have found the carrier there, no key, no caller byte, and
// nothing to end; when a key, a byte or a hang-up comes, the refresh then
// running is finished and the loop takes it from there.
void RefreshLine(Door& door, int quiet_refreshes) {
  const DoorState& s = door.state();
  auto& line = door.os.line;
  const bool reopen = line.CanReopen();
  door.events.SetTrap(Event::kCarrierLoss, TrapState::kOff);
  if (reopen) line.ComClose();
  if (reopen || quiet_refreshes <= 1) {
    door.events.Delay(kRefreshSeconds);
  } else {
    door.events.Delays(kRefreshSeconds, quiet_refreshes);
  }
  if (reopen) line.ComOpen(s.ComPort, s.ComIrq);
  if (line.ComCarrierLost()) EndOnCarrierLoss(door);
  door.events.SetTrap(Event::kCarrierLoss, TrapState::kOn);
  StateWriter<own::terminal>::LocalMode(door) = false;
}

// How many refreshes the input loop runs back to back from now, `idle`
// seconds after the last key, when nothing comes meanwhile: after each one
// the loop's checks find idle still in the window and within the idle
// limit and the call's time-out not passed, each with a margin. Only a kept
// line already read (LocalMode off) with nothing read ahead has them run as
// one; otherwise 1.
int QuietRefreshes(const Door& door, const InputCall& call, float idle,
                   const RefreshWindow& window) {
  const auto& s = door.state();
  const auto& line = door.os.line;
  if (s.LocalMode || line.CanReopen() || line.HasReadAhead()) return 1;
  const double elapsed = SecondsSince(Now(door), call.start);
  const double refresh = EventPump::DelayLength(kRefreshSeconds);
  int count = 1;
  for (;; ++count) {
    const double later = count * refresh + kPassMargin;
    if (idle + later > window.to || idle + later > s.IdleLimit) break;
    if (call.timeout != 0 && elapsed + later > std::abs(call.timeout)) break;
  }
  return count;
}

// Seconds until CheckIdle next has something to do: the idle limit, or the
// start of a refresh window; 0 while idle is inside one.
double SecondsToIdleAction(const DoorState& s, float idle) {
  double wait = static_cast<double>(static_cast<float>(s.IdleLimit) - idle) + kWakeMargin;
  if (!RefreshApplies(s)) return wait;
  for (const auto& window : kRefreshWindows) {
    if (idle > window.to) continue;
    if (idle >= window.from) return 0.0;
    return std::min(wait, static_cast<double>(window.from - idle) + kWakeMargin);
  }
  return wait;
}

// What the key just handled does to the call.
enum class Step {
  kGoOn,      // keep collecting
  kEndLine,   // Enter or the maximum: end with a line end
  kDone,      // a word wrap, Esc or a key: end as it is
  kTimedOut,  // the call's time-out passed
};

// An echo in the colour of its background (0 on 0 for a key that only ends
// a wait) would show nothing on a screen in colour but would blank the cell
// under the cursor, a box's frame say: where the caller's screen shows
// colour it is neither sent nor drawn, and the cursor stays. A caller
// without colour or without ANSI sees the key (bright white, or plain).
bool EchoUnseen(const DoorState& s, const InputCall& call) {
  const int foreground = ColorNumber(call.foreground);
  return s.AnsiOn && s.ColorOn && call.foreground == call.background && foreground >= 0 &&
         foreground < 7;
}

void EraseLast(Door& door, const InputCall& call) {
  const DoorState& s = door.state();
  TerminalState& t = StateWriter<own::terminal>::Terminal(door);
  if (t.InputText.empty()) return;
  if (EchoUnseen(s, call)) {
    t.InputText.pop_back();
    return;
  }
  if (s.LocalDisplay) {
    door.screen.CursorLeft();
    door.screen.Write(" ");
    door.screen.CursorLeft();
  }
  SendToCaller(door, "\b \b");
  t.InputText.pop_back();
  --t.CursorCol;
}

void PrintLiterally(Door& door, std::string_view text, Color foreground, Color background,
                    PrintOptions options = {}) {
  options.no_markup = true;
  ColorPrint(door, text, foreground, background, options);
}

// Echoes and appends one character. At column 80 the last word moves to
// the next line and the call ends; the word is blanked in `blank_fg` on
// `blank_bg`.
Step EchoAndAppend(Door& door, const InputCall& call, char c, Color blank_fg, Color blank_bg) {
  TerminalState& t = StateWriter<own::terminal>::Terminal(door);
  if (!EchoUnseen(door.state(), call)) {
    PrintLiterally(door, std::string_view(&c, 1), call.foreground, call.background);
  }
  t.InputText += c;
  if (t.CursorCol >= kScreenCols) {
    const auto space = t.InputText.rfind(' ');
    if (space != std::string::npos) {
      const std::string tail = t.InputText.substr(space + 1);
      t.CursorCol -= static_cast<int>(tail.size());
      PrintLiterally(door, std::string(tail.size(), ' '), blank_fg, blank_bg,
                     PrintOptions{.row = t.CursorRow, .col = t.CursorCol});
      NewLines(door, 1);
      PrintLiterally(door, tail, call.foreground, call.background);
      return Step::kDone;
    }
  }
  if (call.max_length > 0 && static_cast<int>(t.InputText.size()) >= call.max_length) {
    return Step::kEndLine;
  }
  return Step::kGoOn;
}

bool IsPrintable(int code) { return code >= kFirstPrintable && code <= kLastPrintable; }

// A caller's backspace or Enter does not restart the idle clock.
Step TakeCallerByte(Door& door, const InputCall& call, int code) {
  if (code == kBackspace) {
    EraseLast(door, call);
    return Step::kGoOn;
  }
  if (code == kEnter) return Step::kEndLine;
  if (!IsPrintable(code)) return Step::kGoOn;
  NoteKeyTime(door);
  return EchoAndAppend(door, call, static_cast<char>(code), call.foreground, call.background);
}

Step TakeLocalKey(Door& door, const InputCall& call, const Key& key) {
  TerminalState& t = StateWriter<own::terminal>::Terminal(door);
  NoteKeyTime(door);
  if (key.IsExtended()) {
    if (door.hooks.sysop_key) door.hooks.sysop_key(door, key.scan);
    return Step::kGoOn;
  }
  switch (key.code) {
    case kEscape:
      if (!t.EscEndsInput) return Step::kGoOn;
      t.InputText = std::string(1, static_cast<char>(kEscape));
      return Step::kDone;
    case kBackspace:
      EraseLast(door, call);
      return Step::kGoOn;
    case kEnter:
      return Step::kEndLine;
    default:
      break;
  }
  if (!IsPrintable(key.code)) return Step::kGoOn;
  return EchoAndAppend(door, call, static_cast<char>(key.code), Color::kLightCyan, Color::kBlack);
}

void EndWithLineEnd(Door& door, const InputCall& call) {
  if (call.end == InputEnd::kLineEnd) NewLines(door, 1);
}

// Seconds to block when neither side had anything: until the call's
// time-out, the idle limit, a refresh window or `deadline` (the monotonic
// moment a key held back is decided), whichever comes first.
double SecondsToWait(const Door& door, const InputCall& call, std::optional<double> deadline) {
  const float now = Now(door);
  double wait = SecondsToIdleAction(door.state(), SecondsSince(now, door.state().LastKeyTime));
  if (call.timeout != 0) {
    const float elapsed = SecondsSince(now, call.start);
    wait = std::min(wait, static_cast<double>(std::abs(call.timeout)) - elapsed + kWakeMargin);
  }
  if (deadline) wait = std::min(wait, *deadline - door.os.clock.Monotonic() + kWakeMargin);
  return std::max(wait, 0.0);
}

// CheckIdle; inside GetInput's loop (`call`) a quiet window's refreshes
// run as one.
void CheckIdleInCall(Door& door, float last, const InputCall* call) {
  WithTrapError(door, kIdleLocation, [&] {
    const DoorState& s = door.state();
    const float idle = SecondsSince(Now(door), last);
    StateWriter<own::terminal>::IdleLimit(door) = IdleLimitInForce(s.IdleLimit);
    if (idle > static_cast<float>(s.IdleLimit)) EndIdleCall(door);
    const RefreshWindow* window = RefreshWindowOf(idle);
    if (window == nullptr || !RefreshApplies(s)) return;
    RefreshLine(door, call ? QuietRefreshes(door, *call, idle, *window) : 1);
  });
}

// The wait of every input call, one character per side and pass, as the
// door's polling loop took them; the loop blocks only when neither side had
// anything. `taker` takes what comes: CallerByte(code) and LocalKey(key)
// say what it does to the call, Decided() whether a key held back (a lone
// ESC) is decided by now, Deadline() when it will be. Returns how the call
// ended: kEndLine, kDone or kTimedOut.
template <class Taker>
Step WaitForInput(Door& door, InputCall& call, Taker& taker) {
  const DoorState& s = door.state();
  NoteKeyTime(door);
  call.start = s.LastKeyTime;
  for (;;) {
    if (!s.LocalMode && door.os.line.ComCarrierLost()) EndOnCarrierLoss(door);
    CheckIdleInCall(door, s.LastKeyTime, &call);
    bool had_key = false;
    if (!s.LocalMode && door.os.line.ComCharsWaiting()) {
      had_key = true;
      const Step step = taker.CallerByte(door.os.line.ComReadChar());
      if (step != Step::kGoOn) return step;
    }
    if (const auto key = door.events.InKey()) {
      had_key = true;
      const Step step = taker.LocalKey(*key);
      if (step != Step::kGoOn) return step;
    }
    if (const Step step = taker.Decided(); step != Step::kGoOn) return step;
    if (call.timeout != 0 &&
        SecondsSince(Now(door), call.start) > static_cast<float>(std::abs(call.timeout))) {
      return Step::kTimedOut;
    }
    if (had_key) {
      door.events.Dispatch();
    } else {
      door.events.Wait(SecondsToWait(door, call, taker.Deadline()), /*wake_on_line=*/true);
    }
  }
}

// GetInput's taker: a line of text, echoed, in InputText.
struct LineTaker {
  Door& door;
  const InputCall& call;

  Step CallerByte(int code) { return TakeCallerByte(door, call, code); }
  Step LocalKey(const Key& key) { return TakeLocalKey(door, call, key); }
  Step Decided() const { return Step::kGoOn; }
  std::optional<double> Deadline() const { return std::nullopt; }
};

// A line into InputText ("-1" after a time-out); true when it timed out.
bool CollectLine(Door& door, InputCall call) {
  TerminalState& t = StateWriter<own::terminal>::Terminal(door);
  t.InputText.clear();
  LineTaker taker{door, call};
  const Step end = WaitForInput(door, call, taker);
  if (end == Step::kEndLine) EndWithLineEnd(door, call);
  if (end != Step::kTimedOut) return false;
  t.InputText = "-1";
  return true;
}

// GetKey's taker: one key, not echoed. The caller's bytes go through the
// key decoder, so that the escape sequences of arrow and function keys are
// keys; a code page 437 character above 127 is one as the line read it.
// The local keyboard's extended keys stay the sysop's.
class KeyTaker {
 public:
  explicit KeyTaker(Door& door) : door_(door) {}

  Step CallerByte(int code) {
    const double now = door_.os.clock.Monotonic();
    if (code > kLastPrintable && !decoder_.Deadline()) return Take(Key{code, 0, 0});
    decoder_.Feed(std::string(1, static_cast<char>(code)), now);
    return Decided();
  }
  Step LocalKey(const Key& key) {
    NoteKeyTime(door_);
    if (!key.IsExtended()) return Take(key);
    if (door_.hooks.sysop_key) door_.hooks.sysop_key(door_, key.scan);
    return Step::kGoOn;
  }
  Step Decided() {
    const auto key = decoder_.Next(door_.os.clock.Monotonic());
    return key ? Take(*key) : Step::kGoOn;
  }
  std::optional<double> Deadline() const { return decoder_.Deadline(); }
  // The key taken; a new wait starts without one.
  std::optional<Key> TakeKey() { return std::exchange(key_, std::nullopt); }

 private:
  Step Take(const Key& key) {
    NoteKeyTime(door_);
    key_ = key;
    return Step::kDone;
  }

  Door& door_;
  KeyDecoder decoder_;
  std::optional<Key> key_;
};

// GetAnswer's taker: keys until one of `choices` (case-blind) comes.
class AnswerTaker {
 public:
  AnswerTaker(Door& door, std::string_view choices) : keys_(door), choices_(choices) {}

  Step CallerByte(int code) { return Answered(keys_.CallerByte(code)); }
  Step LocalKey(const Key& key) { return Answered(keys_.LocalKey(key)); }
  Step Decided() { return Answered(keys_.Decided()); }
  std::optional<double> Deadline() const { return keys_.Deadline(); }
  char Answer() const { return answer_; }

 private:
  Step Answered(Step step) {
    if (step != Step::kDone) return step;
    const std::optional<Key> key = keys_.TakeKey();
    if (!key || key->code <= 0 || key->code > 255) return Step::kGoOn;
    const char typed = LowerLetter(static_cast<char>(key->code));
    for (const char choice : choices_) {
      if (LowerLetter(choice) != typed) continue;
      answer_ = choice;
      return Step::kDone;
    }
    return Step::kGoOn;
  }

  KeyTaker keys_;
  std::string_view choices_;
  char answer_ = 0;
};

}  // namespace

std::string GetInput(Door& door, int max_length, int timeout, Color foreground, Color background,
                     InputEnd end) {
  WithTrapError(door, kInputLocation, [&] {
    CollectLine(door, InputCall{max_length, timeout, foreground, background, end, 0.0f});
  });
  return door.state().InputText;
}

std::optional<std::string> GetLine(Door& door, int max_length, int timeout, Color foreground,
                                   Color background, InputEnd end) {
  bool timed_out = false;
  WithTrapError(door, kInputLocation, [&] {
    timed_out =
        CollectLine(door, InputCall{max_length, timeout, foreground, background, end, 0.0f});
  });
  if (timed_out) return std::nullopt;
  return door.state().InputText;
}

std::optional<Key> GetKey(Door& door, int timeout) {
  std::optional<Key> key;
  WithTrapError(door, kInputLocation, [&] {
    InputCall call{0, timeout, Color::kBlack, Color::kBlack, InputEnd::kNoLineEnd, 0.0f};
    KeyTaker taker(door);
    if (WaitForInput(door, call, taker) == Step::kDone) key = taker.TakeKey();
  });
  return key;
}

std::optional<char> GetAnswer(Door& door, std::string_view choices, int timeout) {
  std::optional<char> answer;
  WithTrapError(door, kInputLocation, [&] {
    InputCall call{0, timeout, Color::kBlack, Color::kBlack, InputEnd::kNoLineEnd, 0.0f};
    AnswerTaker taker(door, choices);
    if (WaitForInput(door, call, taker) == Step::kDone) answer = taker.Answer();
  });
  return answer;
}

int IdleLimitInForce(int idle_limit) { return idle_limit < 60 ? kDefaultIdleLimit : idle_limit; }

void CheckIdle(Door& door, float last) { CheckIdleInCall(door, last, nullptr); }

void NoteKeyTime(Door& door) { StateWriter<own::terminal>::LastKeyTime(door) = Now(door); }

void SetEscEndsInput(Door& door, bool ends) {
  StateWriter<own::terminal>::Terminal(door).EscEndsInput = ends;
}

void SetInputText(Door& door, std::string text) {
  StateWriter<own::terminal>::Terminal(door).InputText = std::move(text);
}

}  // namespace holtrane

// The caller's keys: GetInput and GetLine read a line from the caller and
// the local keyboard at once, GetKey one key, GetAnswer one of a set, each
// with a time-out; the idle limit and its check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>
#include <holtrane/terminal/color.h>

namespace holtrane {

// What follows an input that ended on Enter or at its maximum length.
enum class InputEnd {
  kLineEnd,    // a line end on both sides
  kNoLineEnd,  // nothing: the cursor stays after the text (a prompt's key)
};

// Reads keys from the caller and the local keyboard in one wait, echoing
// them on both sides, until Enter, `max_length` characters (0 or less: no
// limit), a word wrap at column 80 (the last word moves to the next line),
// Esc on the local keyboard while EscEndsInput (the text is then Esc alone),
// or `timeout` seconds (0: none; a negative one counts as its size; the
// text is then "-1"). Only codes 31 to 127 are taken; backspace erases.
// Returns the text, which InputText holds too. Hands the sysop's extended
// keys to hooks.sysop_key; ends the visit (EndVisit) on the idle limit,
// "Y" after a notice, and on carrier loss, "N" after hooks.carrier_lost.
// A run-time error inside goes to the error trap.
std::string GetInput(Door& door, int max_length, int timeout, Color foreground, Color background,
                     InputEnd end = InputEnd::kLineEnd);

// GetInput, with a time-out told apart from any text: nothing when
// `timeout` passed (InputText then holds "-1", as after GetInput), else the
// text, "-1" too when the caller typed it.
std::optional<std::string> GetLine(Door& door, int max_length, int timeout, Color foreground,
                                   Color background, InputEnd end = InputEnd::kLineEnd);

// Waits for one key from the caller or the local keyboard and gives it
// back without echoing it: a character (Key::code, 1 to 255: Enter 13,
// Esc 27, backspace and DEL 8), or an extended key (code 0, Key::scan a
// ScanCode: the arrows, Home, End, PgUp, PgDn, Ins, Del, F1 to F10 with
// their Shift, Ctrl and Alt forms, Alt with a letter). The caller's
// terminal sends those as escape sequences, which are read as the keys
// they stand for; a lone ESC is the Esc key once nothing has followed it
// for a tenth of a second. The local keyboard's extended keys stay the
// sysop's (hooks.sysop_key), as in GetInput. Nothing when `timeout`
// seconds passed first (0: no time-out); the idle limit, the carrier and
// the sysop's keys as in GetInput. InputText is left as it was.
std::optional<Key> GetKey(Door& door, int timeout);

// Waits, as GetKey, for a key that is one of `choices` ("YN"), without
// regard to the case of A to Z, and gives back that choice as `choices`
// writes it; other keys are passed over without an echo, and the time-out
// counts from the call, not from the last key. Nothing when `timeout`
// seconds passed first (0: no time-out).
std::optional<char> GetAnswer(Door& door, std::string_view choices, int timeout);

// The idle limit in seconds that holds for `idle_limit` (IdleLimit): 300
// below 60, else `idle_limit`.
int IdleLimitInForce(int idle_limit);

// Ends the call (EndVisit "Y", after a notice) when the caller has been
// idle longer than the idle limit in force since `last` (the clock's
// seconds since midnight), which it stores in IdleLimit; refreshes the
// serial line after 50 to 55 and 110 to 115 seconds of silence, except on
// a local run, ending the visit ("N") if the carrier is gone then.
void CheckIdle(Door& door, float last);

// The idle clock starts again from now (LastKeyTime), as after a key: the
// input's own keys, start-up, the end of the chat and of the DOS shell.
void NoteKeyTime(Door& door);

// While `ends`, Esc on the local keyboard ends GetInput (EscEndsInput): the
// sysop's chat.
void SetEscEndsInput(Door& door, bool ends);

// InputText becomes `text`: the chat gives back the text GetInput held
// before it.
void SetInputText(Door& door, std::string text);

}  // namespace holtrane

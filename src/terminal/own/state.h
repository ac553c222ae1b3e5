// What terminal/ writes of the door's state: the cursor and the input's text (output, prompts,
// colour printing, input), the time of the last key, the idle limit held in range, AnsiOn from the
// ANSI check, and the line back to remote when the input reopens it. Other folders change these
// through terminal/'s calls (PlaceCursor, SetInputText, SetEscEndsInput, NoteKeyTime). This header
// is terminal/'s own; the build refuses it to every other folder.
#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

template <>
struct StateWriter<own::terminal> {
  static TerminalState& Terminal(Door& door) { return door.state_; }
  static float& LastKeyTime(Door& door) { return door.state_.LastKeyTime; }
  static int& IdleLimit(Door& door) { return door.state_.IdleLimit; }
  static bool& AnsiOn(Door& door) { return door.state_.AnsiOn; }
  static bool& LocalMode(Door& door) { return door.state_.LocalMode; }
};

}  // namespace holtrane

// The whole state of a door, to set a door up in unit tests and fuzz
// targets (and the benchmarks): the way in of the tests, which no folder of
// src/ has.
#pragma once

#include <holtrane/core/door.h>
#include <holtrane/drop_files/own/state.h>

namespace holtrane {

template <>
struct StateWriter<own::tests> {
  static DoorState& State(Door& door) { return door.state_; }
};

// The state of `door`, to write.
inline DoorState& StateOf(Door& door) { return StateWriter<own::tests>::State(door); }

// What the drop-file reader of `door` kept for its writer, to read or set.
inline DropFileKept& KeptOf(Door& door) { return StateWriter<own::drop_files>::Keep(door); }

}  // namespace holtrane

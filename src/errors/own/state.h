// What errors/ writes of the door's state: an error of the line makes the run local and shows the
// error on the local screen. This header is errors/'s own; the build refuses it to every other
// folder.
#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

template <>
struct StateWriter<own::errors> {
  static bool& LocalMode(Door& door) { return door.state_.LocalMode; }
  static bool& LocalDisplay(Door& door) { return door.state_.LocalDisplay; }
};

}  // namespace holtrane

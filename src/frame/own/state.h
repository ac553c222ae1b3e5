// What frame/ writes of the door's state: the door's settings (the door runner), the configuration
// and the command line, the local or remote decision (start-up), and the log-off the way back to
// the BBS chooses. This header is frame/'s own; the build refuses it to every other folder.
#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

template <>
struct StateWriter<own::frame> {
  static DoorSettings& Settings(Door& door) { return door.state_; }
  static StartUpState& StartUp(Door& door) { return door.state_; }
  static LineState& Line(Door& door) { return door.state_; }
  static bool& LogOffCaller(Door& door) { return door.state_.LogOffCaller; }
};

}  // namespace holtrane

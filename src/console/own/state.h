// What console/ writes of the door's state: the sysop's toggles and the status rows' help overlay,
// the time keeping, and the security level the arrow keys change. Start-up starts the time keeping
// through TimeKeepingStarts. This header is console/'s own; the build refuses it to every other
// folder.
#pragma once

#include <cstdint>
#include <string>

#include <holtrane/core/door.h>

namespace holtrane {

template <>
struct StateWriter<own::console> {
  static ConsoleToggles& Toggles(Door& door) { return door.state_; }
  static VisitTime& Time(Door& door) { return door.state_; }
  static std::int32_t& SecurityLevel(Door& door) { return door.state_.SecurityLevel; }
};

}  // namespace holtrane

// What drop_files/ writes of the door's state: everything a drop-file reader fills (the caller, the
// line, the console's first toggles, the log-on and the minutes allowed, the format read and its
// kept lines), and the path of the fresh drop file holtrane-run has written. This header is
// drop_files/'s own; the build refuses it to every other folder.
#pragma once

#include <cstdint>
#include <string>

#include <holtrane/core/door.h>

namespace holtrane {

template <>
struct StateWriter<own::drop_files> {
  static DropFileState& Fill(Door& door) { return door.state_; }
  static std::string& DropPath(Door& door) { return door.state_.DropPath; }
};

}  // namespace holtrane

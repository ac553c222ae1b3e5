// What drop_files/ writes of the door's state: everything a drop-file reader fills (the caller, the
// line, the console's first toggles, the log-on and the minutes allowed, the format read and its
// kept lines), and the path of the fresh drop file holtrane-run has written. This header is
// drop_files/'s own; the build refuses it to every other folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <holtrane/core/door.h>
#include <holtrane/drop_files/kept_lines.h>

namespace holtrane {

template <>
struct StateWriter<own::drop_files> {
  static DropFileState& Fill(Door& door) { return door.state_; }
  // The kept lines, made empty on the first use.
  static DropFileKept& Keep(Door& door) {
    if (!door.drop_file_kept_) door.drop_file_kept_ = std::make_shared<DropFileKept>();
    return *static_cast<DropFileKept*>(door.drop_file_kept_.get());
  }
  // The kept lines to read: empty ones when no reader has kept any.
  static const DropFileKept& Kept(const Door& door) {
    static const DropFileKept kNone;
    const auto* kept = static_cast<const DropFileKept*>(door.drop_file_kept_.get());
    return kept ? *kept : kNone;
  }
  static std::string& DropPath(Door& door) { return door.state_.DropPath; }
};

}  // namespace holtrane

// What bulletins/ writes of the door's state: the score files: the base the door names
// (UseScoreFile) and the bulletin the score file names. This header is bulletins/'s own; the build
// refuses it to every other folder.
#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

template <>
struct StateWriter<own::bulletins> {
  static ScoreFiles& Scores(Door& door) { return door.state_; }
};

}  // namespace holtrane

// DropFormat, the drop-file formats a door reads: which one start-up read
// is kept in DoorState.
#pragma once

#include <holtrane/portable/cxx20.h>

namespace holtrane {

// The drop-file formats. kUsersSys is a PCBoard run that reads the
// PCBOARD.SYS beside the USERS.SYS and writes both back.
enum class DropFormat {
  kNone,
  kPcboardSys,
  kUsersSys,
  kDoorSys,
  kCallinfo,
  kChainTxt,
  kDorinfo,
  kSfdoors,
  kDoor32Sys,
};

}  // namespace holtrane

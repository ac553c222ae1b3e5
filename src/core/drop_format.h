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

// A PCBoard run: PCBOARD.SYS was read, alone or beside USERS.SYS. The
// sysop's Alt-N and Alt-X, the status row's sysop-next field and the "G"
// way out belong to it.
constexpr bool IsPcboardRun(DropFormat format) {
  return format == DropFormat::kPcboardSys || format == DropFormat::kUsersSys;
}

}  // namespace holtrane

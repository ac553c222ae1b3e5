// The registry of the drop-file formats: the format a drop file's name
// selects, and its reader and writer. The formats' common field rules are
// drop_fields.h.
#pragma once

#include <optional>
#include <string_view>

#include <holtrane/core/door.h>
#include <holtrane/core/drop_format.h>

namespace holtrane {

// The reader the upper-cased DropPath selects, first match wins: PCBOARD.SYS,
// USERS.SYS, DOOR.SYS, CALLINFO.BBS, CHAIN.TXT, "DORINFO" in the last 12
// characters, SFDOORS.DAT, DOOR32.SYS; kNone for any other name.
DropFormat SelectDropFormat(std::string_view drop_path);

// Runs the reader of `format` (not kNone), which sets ReadFormat.
void ReadDropFile(Door& door, DropFormat format);

// Writes DropPath in `format` (not kNone) from the door state, as the
// write-back of a visit that read that format does: the lines of a text
// format, the records of PCBOARD.SYS and USERS.SYS in place. DOOR32.SYS is
// never written (the BBS keeps no caller's change from it).
void WriteDropFile(Door& door, DropFormat format);

// The descriptor a DOOR32.SYS of a remote call names for the caller's line
// when it is no descriptor (below 0: the BBS offers a port to connect to
// instead); nothing for any other drop file.
std::optional<int> MissingLineDescriptor(const Door& door);

// Rewrites the drop file in the format start-up read; with none read, beeps
// and shows "Error writing " and DropPath on the local screen.
void WriteBackDrop(Door& door);

}  // namespace holtrane

#include <holtrane/drop_files/callinfo.h>
#include <holtrane/drop_files/chain_txt.h>
#include <holtrane/drop_files/door32_sys.h>
#include <holtrane/drop_files/door_sys.h>
#include <holtrane/drop_files/dorinfo.h>
#include <holtrane/drop_files/drop_file.h>
#include <holtrane/drop_files/own/state.h>
#include <holtrane/drop_files/pcboard_sys.h>
#include <holtrane/drop_files/sfdoors.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/local_print.h>

namespace holtrane {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  // The length test comes first because the subtraction would wrap for a text shorter than the
  // ending.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// How the end of DropPath names a format, in the order they are tried: the
// path ends in `name`, or (DORINFOx.DEF, whose x is the node) holds it
// anywhere in its last 12 characters.
struct FormatName {
  std::string_view name;
  bool anywhere_in_last_12;
  DropFormat format;
};
// The names are compared as written, so the path must already be in upper case. Only the ending
// counts, not a whole file name: MYDOOR.SYS selects kDoorSys too.
constexpr FormatName kFormatNames[] = {
    {"PCBOARD.SYS", false, DropFormat::kPcboardSys}, {"USERS.SYS", false, DropFormat::kUsersSys},
    {"DOOR.SYS", false, DropFormat::kDoorSys},       {"CALLINFO.BBS", false, DropFormat::kCallinfo},
    {"CHAIN.TXT", false, DropFormat::kChainTxt},     {"DORINFO", true, DropFormat::kDorinfo},
    {"SFDOORS.DAT", false, DropFormat::kSfdoors},    {"DOOR32.SYS", false, DropFormat::kDoor32Sys},
};

// Each format's reader and writer.
struct FormatRoutines {
  DropFormat format;
  void (*read)(Door&);
  void (*write)(Door&);
};
// A new format needs a row here as well as in kFormatNames; without one it can be selected, but
// reading and writing it do nothing.
constexpr FormatRoutines kFormatRoutines[] = {
    {DropFormat::kPcboardSys, ReadPcboardSys, WritePcboardSys},
    {DropFormat::kUsersSys, ReadUsersSys, WriteUsersSys},
    {DropFormat::kDoorSys, ReadDoorSys, WriteDoorSys},
    {DropFormat::kCallinfo, ReadCallinfo, WriteCallinfo},
    {DropFormat::kChainTxt, ReadChainTxt, WriteChainTxt},
    {DropFormat::kDorinfo, ReadDorinfo, WriteDorinfo},
    {DropFormat::kSfdoors, ReadSfdoors, WriteSfdoors},
    {DropFormat::kDoor32Sys, ReadDoor32Sys, WriteDoor32Sys},
};

const FormatRoutines* RoutinesOf(DropFormat format) {
  for (const auto& routines : kFormatRoutines) {
    if (routines.format == format) return &routines;
  }
  // kNone has no row and ends up here, so callers must test for null.
  return nullptr;
}

}  // namespace

DropFormat SelectDropFormat(std::string_view drop_path) {
  for (const auto& entry : kFormatNames) {
    const bool named = entry.anywhere_in_last_12 ? LastCharacters(drop_path, 12).find(entry.name) !=
                                                       std::string_view::npos
                                                 : EndsWith(drop_path, entry.name);
    if (named) return entry.format;
  }
  return DropFormat::kNone;
}

void ReadDropFile(Door& door, DropFormat format) {
  const FormatRoutines* routines = RoutinesOf(format);
  if (routines != nullptr) routines->read(door);
}

void WriteDropFile(Door& door, DropFormat format) {
  const FormatRoutines* routines = RoutinesOf(format);
  if (routines != nullptr) routines->write(door);
}

std::optional<int> MissingLineDescriptor(const Door& door) {
  const Door32SysLines& door32 = StateWriter<own::drop_files>::Kept(door).Door32Sys;
  if (door.state().ReadFormat != DropFormat::kDoor32Sys || door32.CommType == 0 ||
      door32.CommHandle >= 0) {
    return std::nullopt;
  }
  return door32.CommHandle;
}

void WriteBackDrop(Door& door) {
  const FormatRoutines* routines = RoutinesOf(door.state().ReadFormat);
  if (routines != nullptr) {
    routines->write(door);
    return;
  }
  door.screen.Beep();
  LocalPrint(door, "Error writing " + door.state().DropPath, true);
}

}  // namespace holtrane

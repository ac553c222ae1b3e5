#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/core/door.h>
#include <holtrane/drop_files/drop_file.h>

namespace holtrane {

// The caller holtrane-run hands a door: who calls, for how long, on what.
struct TryCaller {
  std::string name;       // the full name, "ANN SMITH"
  int user_number = 1;    // the number a door keeps the caller's files under
  int minutes_left = 60;  // from the moment the drop file is written
  bool ansi = true;       // the caller's terminal takes ANSI colour
  bool local = false;     // a local call (the sysop at the keyboard), else COM1
  int node = 1;
  std::string bbs_name;
};

// The format `name` names, by the file's own name without regard to case
// ("door.sys", "DORINFO1.DEF", "dorinfo"); nothing for another name.
std::optional<DropFormat> DropFormatNamed(std::string_view name);
// The names DropFormatNamed takes, one for each format, for a usage text.
std::string DropFormatNames();

// The names of the files a drop file of `format` for node `node` comes
// with, the drop file first: PCBOARD.SYS and USERS.SYS bring the
// PCBOARD.DAT, users file and caller log they point to (the door writes
// the log when the caller logs off).
std::vector<std::string> FreshDropFileNames(DropFormat format, int node);

// Writes a drop file of `format` (not kNone) for `caller` into the
// directory `dir`, as a BBS writes it just as the caller opens the door,
// through the framework's writers. Throws RunTimeError when a file cannot
// be written.
void WriteFreshDropFile(Door& door, DropFormat format, const TryCaller& caller,
                        const std::string& dir);

}  // namespace holtrane

// The door's own lines of its configuration file, from line 5 on (lines 1
// to 4 are start-up's: the drop file, the BBS's name, two lines not used),
// read as the values they hold: text, a whole number, Y or N, a path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>

namespace holtrane {

// Each call names its line as the file counts it (5 or later) and takes
// the line trimmed. A line past the file's end, or a blank one, gives
// `fallback`; without one (nothing) it is an error too. A line that holds
// something other than what the call reads ends the step as a run-time
// error 5 (Illegal function call), after a note in the error log, whose
// detail and note say which file, which line, what it holds and what was
// expected: "/bbs/WALL.CFG line 6 holds "abc", where a whole number from 1
// to 20 is expected".

// The line's text.
std::string ConfigurationText(Door& door, int line,
                              std::optional<std::string_view> fallback = std::nullopt);

// A whole number from `least` to `most`, in decimal digits with an
// optional minus sign.
std::int64_t ConfigurationNumber(Door& door, int line, std::int64_t least, std::int64_t most,
                                 std::optional<std::int64_t> fallback = std::nullopt);

// Y or YES (true), N or NO (false), in any case.
bool ConfigurationYesNo(Door& door, int line, std::optional<bool> fallback = std::nullopt);

// A path, DOS-style or Unix-style, whose directories on the way exist (the
// file itself need not); given back as written.
std::string ConfigurationPath(Door& door, int line,
                              std::optional<std::string_view> fallback = std::nullopt);

}  // namespace holtrane

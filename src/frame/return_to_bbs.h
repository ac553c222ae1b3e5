#pragma once

#include <string_view>

#include <holtrane/core/door.h>

namespace holtrane {

// The one way out of a started door: "Y" says good-bye, "N" (or anything
// else) is silent, "G" logs a PCBoard caller off. Writes the drop file back,
// releases the line and ends the program with exit status 0. Never returns.
[[noreturn]] void ReturnToBBS(Door& door, std::string_view mode);

}  // namespace holtrane

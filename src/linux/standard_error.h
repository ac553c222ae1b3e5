// PrintErrorLine, the one way a program of the door prints to standard
// error: every line cleaned there, so that no caller can forget it.
#pragma once

#include <string_view>

#include <holtrane/portable/text.h>

namespace holtrane {

// Writes `line` and `line_end` to standard error, the line cleaned as
// `rule` says (CleanText): a control byte in it (a caller's name, an
// option typed, another program's message) reaches the sysop's terminal as
// a mark, never as a command. `line_end` is "\r\n" for a terminal in raw
// mode. A write that fails is let be.
void PrintErrorLine(std::string_view line, TextRule rule = kLogText,
                    std::string_view line_end = "\n");

// An option error as every program answers one, on standard error: the
// line `what` ("dsz: unknown option '--x'"), then "Try '`help`' for more
// information." (`help` the program's --help command).
void PrintOptionError(std::string_view what, std::string_view help);

}  // namespace holtrane

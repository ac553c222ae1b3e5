#pragma once

#include <memory>
#include <string>

#include <holtrane/linux/posix_console.h>

namespace holtrane {

// The sysop's terminal, driven through its entry in ncurses' terminal
// database (linux/terminfo.h). `console_option` is the --console
// host option: "none" (no terminal: nothing drawn, no keys), a terminal's
// path, or "" for the controlling terminal when standard input and output
// are a terminal that is not the caller's line (`stdio_is_line` false).
// When no terminal can be had, says so on standard error under `program`.
std::unique_ptr<PosixConsole> MakeConsole(const std::string& console_option, bool stdio_is_line,
                                          const std::string& program);

// A console without a terminal.
std::unique_ptr<PosixConsole> MakeNullConsole();

}  // namespace holtrane

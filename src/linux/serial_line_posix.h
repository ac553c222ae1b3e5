#pragma once

#include <memory>
#include <string>

#include <holtrane/linux/posix_line.h>

namespace holtrane {

// The caller's line on Linux. `line_option` is the --line host option: ""
// opens /dev/ttyS(n-1) for COM n (or the descriptor the drop file names),
// "stdio" uses standard input and output, "fd:N" the inherited descriptor
// N, "telnet:N" the inherited descriptor N as a telnet connection,
// "connect:[HOST:]PORT" a TCP connection the door makes (plain bytes, as a
// BBS offers a door a port of its own), "connect:PATH" one to the Unix
// socket at PATH, anything else is a device or pty path.
std::unique_ptr<PosixLine> MakePosixSerialLine(const std::string& line_option);

// True when the line `line_option` names is standard input or output:
// "stdio", or a descriptor or path of the terminal they are on. The sysop's
// screen then never defaults to that terminal.
bool LineIsStandardIo(const std::string& line_option);

// Makes SIGHUP and SIGTERM carrier loss (blocked, and taken by the checks
// and waits of hangup_signal.h), ignores SIGPIPE, SIGINT and SIGQUIT. Call
// once at program start.
void InstallLineSignalHandlers();

}  // namespace holtrane

#pragma once

#include <memory>
#include <string>

#include "platform/serial_line.h"

namespace holtrane {

// The caller's line on Linux. `line_option` is the --line host option: ""
// opens /dev/ttyS(n-1) for COM n, "stdio" uses standard input and output,
// "fd:N" the inherited descriptor N, anything else is a device or pty path.
std::unique_ptr<SerialLine> MakePosixSerialLine(const std::string& line_option);

// Makes SIGHUP and SIGTERM carrier loss, ignores SIGPIPE, SIGINT and
// SIGQUIT. Call once at program start.
void InstallLineSignalHandlers();

}  // namespace holtrane

#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <holtrane/portable/cp437.h>
#include <holtrane/portable/host.h>

namespace holtrane {

// What the transfer escapes beyond what sz escapes on its own: nothing,
// every control byte (sz's -e), or every control byte and 0xFF (for a relay
// that is not 8-bit clean and reads 0xFF as the telnet IAC).
enum class TransferEscape { kNone, kControls, kControlsAndFf };

// The host options that come before the door's own arguments: the
// framework's, and those the door declares for itself (DoorHostOption).
struct HostOptions {
  // --line: "" (COM n is /dev/ttyS(n-1)), "stdio", "fd:N", "telnet:N",
  // "connect:[HOST:]PORT", "connect:PATH" or a device path.
  std::string line;
  // --console: "" (the controlling terminal when there is a free one),
  // "none", or a terminal's path.
  std::string console;
  // --console-socket: "" (node-N.sock in the run directory), "none" (no
  // socket), or the socket's path.
  std::string console_socket;
  // --console-shared: offer the console socket although there is a sysop
  // terminal.
  bool console_shared = false;
  // --console-shell: F5 gives a sysop attached through the socket a shell.
  bool console_shell = false;
  // --charset: the caller's character set, "cp437", "utf-8" or "auto".
  Charset charset = Charset::kCp437;
  // --remote: the call is remote on the --line given, whatever the drop
  // file says (a BBS that writes DOOR.SYS line 1 as "COM1", no colon).
  bool remote = false;
  // --transfer-escape: none, controls or controls-and-ff; not given: what
  // the line calls for (controls where a BBS relays the line unseen, see
  // SerialLine::RelayUnseen, none elsewhere).
  std::optional<TransferEscape> transfer_escape;
  // --activity-log: the file the door's activity log goes to; "": none.
  std::string activity_log;
  // The door's own host options given, by name: their values.
  std::map<std::string, std::string, std::less<>> door_options;
  bool help = false;
  bool version = false;
  // Index in argv of the first argument that belongs to the command tail.
  int first_argument = 1;
};

// What a door takes on its command line beside the host options every door
// takes.
struct DoorCommandLine {
  std::span<const DoorHostOption> options = {};  // the door's own (DoorHostOption)
  bool sends_files = false;                      // the door sends files: --transfer-escape is taken
};

// Parses the host options, the framework's and the door's own: each begins
// with "--", takes its value as "--line X" or "--line=X", and the later of
// two wins; the first argument that does not begin with "--", or the one
// after a lone "--", starts the command tail. --transfer-escape is one only
// for a door that sends files. Returns an error message (one line,
// "<program>: ..." with no line end) for an unknown option (a door's own
// one the door did not declare), a missing value or a malformed one (a
// door's number option given anything but a number in its range).
std::optional<std::string> ParseHostOptions(std::string_view program, int argc, char** argv,
                                            HostOptions& options, const DoorCommandLine& door = {});

// The N of a --line value "fd:N" or "telnet:N", N a decimal descriptor
// number that fits an int; nothing for any other value.
std::optional<int> LineDescriptor(std::string_view line_option);
// True for a --line value that begins "telnet:".
bool LineIsTelnet(std::string_view line_option);

// Where a --line value "connect:PORT", "connect:HOST:PORT" or
// "connect:PATH" connects to: `host` a numeric IPv4 or IPv6 address (the
// latter in brackets in the option), "localhost" and no HOST being
// 127.0.0.1, never a name to look up; `port` 1 to 65535; or, for a value
// with a '/' in it, `path`, a Unix socket's path (host and port unused).
// Nothing for any other value or a malformed one.
struct LineAddress {
  std::string host;
  int port = 0;
  std::string path;
};
std::optional<LineAddress> LineConnectAddress(std::string_view line_option);

// The usage text printed by --help: "Usage: <program> [HOST OPTIONS] " and
// the door's own `arguments` text (its arguments, a line on what it is,
// their explanation), then the host options, the door's own after the
// console's, --transfer-escape only for a door that sends files.
std::string UsageText(std::string_view program, std::string_view arguments,
                      const DoorCommandLine& door = {});

}  // namespace holtrane

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include <holtrane/linux/host_options.h>
#include <holtrane/portable/text.h>

namespace holtrane {
namespace {

std::string OptionError(std::string_view program, std::string_view message) {
  return std::string(program) + ": " + std::string(message);
}

// A value of the form WORD:REST that is none of the forms with a colon
// ("tcp:5", "COM1:"): a device's path with a colon in its name is written
// with a directory ("./a:b").
bool NamesUnknownLineForm(std::string_view value) {
  const auto colon = value.find(':');
  if (colon == std::string_view::npos || value.substr(0, colon).find('/') != std::string_view::npos)
    return false;
  const std::string_view form = value.substr(0, colon);
  return form != "fd" && form != "telnet" && form != "connect";
}

// A door's own option whose value is not what it takes: the message, or
// nothing when the value is fine.
std::optional<std::string> RefuseDoorValue(std::string_view program, const DoorHostOption& option,
                                           std::string_view value) {
  if (option.kind != OptionValue::kNumber) return std::nullopt;
  const std::optional<std::uint64_t> number = DecimalNumber(value);
  const bool in_range = number && *number <= static_cast<std::uint64_t>(option.most) &&
                        static_cast<std::int64_t>(*number) >= option.least;
  if (in_range) return std::nullopt;
  return OptionError(program, "option '" + std::string(option.name) + "': '" + std::string(value) +
                                  "' is not a whole number from " + std::to_string(option.least) +
                                  " to " + std::to_string(option.most));
}

// --help's lines for --transfer-escape, which only a door that sends files
// takes.
constexpr std::string_view kTransferEscapeHelp =
    "  --transfer-escape controls  the transfer escapes every control byte, for\n"
    "                    a BBS whose relay rewrites some (LF to CR LF, CR NUL);\n"
    "                    the default on --line stdio, fd:N and connect:\n"
    "  --transfer-escape controls-and-ff  also 0xFF, for a relay that is not\n"
    "                    8-bit clean (it passes 0xFF to a telnet caller as it is)\n"
    "  --transfer-escape none  only what sz escapes itself, for a relay that\n"
    "                    passes every byte; the default on a telnet line, a\n"
    "                    device or pty\n";

}  // namespace

std::optional<int> LineDescriptor(std::string_view line_option) {
  std::string_view digits;
  if (line_option.substr(0, 3) == "fd:") {
    digits = line_option.substr(3);
  } else if (LineIsTelnet(line_option)) {
    digits = line_option.substr(7);
  } else {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> value =
      digits.size() <= 9 ? DecimalNumber(digits) : std::nullopt;
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

bool LineIsTelnet(std::string_view line_option) { return line_option.substr(0, 7) == "telnet:"; }

std::optional<LineAddress> LineConnectAddress(std::string_view line_option) {
  constexpr std::string_view kPrefix = "connect:";
  if (line_option.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view rest = line_option.substr(kPrefix.size());
  LineAddress address;
  if (rest.find('/') != std::string_view::npos) {
    address.path = std::string(rest);
    return address;
  }
  const auto colon = rest.rfind(':');
  const std::string_view port = colon == std::string_view::npos ? rest : rest.substr(colon + 1);
  std::string_view host = colon == std::string_view::npos ? "" : rest.substr(0, colon);
  if (port.empty() || port.size() > 5) return std::nullopt;
  for (const char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    address.port = address.port * 10 + (c - '0');
  }
  if (address.port < 1 || address.port > 65535) return std::nullopt;
  if (host.empty() && colon != std::string_view::npos) return std::nullopt;
  if (host.empty() || host == "localhost") {
    address.host = "127.0.0.1";
    return address;
  }
  unsigned char bytes[16];
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    address.host = std::string(host.substr(1, host.size() - 2));
    if (inet_pton(AF_INET6, address.host.c_str(), bytes) != 1) return std::nullopt;
    return address;
  }
  address.host = std::string(host);
  if (inet_pton(AF_INET, address.host.c_str(), bytes) != 1) return std::nullopt;
  return address;
}

std::optional<std::string> ParseHostOptions(std::string_view program, int argc, char** argv,
                                            HostOptions& options, const DoorCommandLine& door) {
  int i = 1;
  while (i < argc) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.substr(0, 2) != "--") break;
    ++i;

    const auto equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const bool has_inline_value = equals != std::string_view::npos;
    const std::string_view inline_value = has_inline_value ? arg.substr(equals + 1) : "";

    if (name == "--help" || name == "--version" || name == "--console-shared" ||
        name == "--console-shell" || name == "--remote") {
      if (has_inline_value) {
        return OptionError(program, "option '" + std::string(name) + "' takes no value");
      }
      (name == "--help"             ? options.help
       : name == "--version"        ? options.version
       : name == "--console-shared" ? options.console_shared
       : name == "--remote"         ? options.remote
                                    : options.console_shell) = true;
      continue;
    }
    const auto door_option =
        std::find_if(door.options.begin(), door.options.end(),
                     [&](const DoorHostOption& option) { return option.name == name; });
    const bool own = door_option != door.options.end();
    if (name != "--line" && name != "--console" && name != "--console-socket" &&
        name != "--charset" && name != "--activity-log" &&
        !(name == "--transfer-escape" && door.sends_files) && !own) {
      return OptionError(program, "unknown option '" + std::string(name) + "'");
    }
    // Like getopt_long, a value given apart is the next argument, whatever it is.
    std::string_view value = inline_value;
    if (!has_inline_value) {
      if (i == argc)
        return OptionError(program, "option '" + std::string(name) + "' needs a value");
      value = argv[i++];
    }
    if (value.empty())
      return OptionError(program, "option '" + std::string(name) + "' needs a value");
    if (name == "--line") {
      if ((value.substr(0, 3) == "fd:" || LineIsTelnet(value)) && !LineDescriptor(value)) {
        const std::string_view form = LineIsTelnet(value) ? "telnet:N" : "fd:N";
        return OptionError(program, "option '--line': '" + std::string(value) + "' is not " +
                                        std::string(form) + " with N a descriptor number");
      }
      if (value.substr(0, 8) == "connect:" && !LineConnectAddress(value)) {
        return OptionError(program, "option '--line': '" + std::string(value) +
                                        "' is not connect:PORT, connect:HOST:PORT with HOST "
                                        "a numeric address or localhost, or connect:PATH of a "
                                        "Unix socket");
      }
      if (NamesUnknownLineForm(value)) {
        return OptionError(program, "option '--line': '" + std::string(value) +
                                        "' is no line: give a device's path, stdio, fd:N, "
                                        "telnet:N or connect:PORT");
      }
      options.line = std::string(value);
    } else if (name == "--charset") {
      if (value == "cp437") {
        options.charset = Charset::kCp437;
      } else if (value == "utf-8") {
        options.charset = Charset::kUtf8;
      } else if (value == "auto") {
        options.charset = Charset::kAuto;
      } else {
        return OptionError(program, "option '--charset': '" + std::string(value) +
                                        "' is not cp437, utf-8 or auto");
      }
    } else if (name == "--console") {
      options.console = std::string(value);
    } else if (name == "--transfer-escape") {
      if (value == "none") {
        options.transfer_escape = TransferEscape::kNone;
      } else if (value == "controls") {
        options.transfer_escape = TransferEscape::kControls;
      } else if (value == "controls-and-ff") {
        options.transfer_escape = TransferEscape::kControlsAndFf;
      } else {
        return OptionError(program, "option '--transfer-escape': '" + std::string(value) +
                                        "' is not none, controls or controls-and-ff");
      }
    } else if (name == "--console-socket") {
      options.console_socket = std::string(value);
    } else if (name == "--activity-log") {
      options.activity_log = std::string(value);
    } else {
      if (auto refused = RefuseDoorValue(program, *door_option, value)) return refused;
      options.door_options.insert_or_assign(std::string(name), std::string(value));
    }
  }
  if (options.remote && options.line.empty()) {
    return OptionError(program, "option '--remote' needs a --line: the line the call is on");
  }
  options.first_argument = i;
  return std::nullopt;
}

std::string UsageText(std::string_view program, std::string_view arguments,
                      const DoorCommandLine& door) {
  // A door's own options take the framework's columns: the explanation at
  // column 21, or two blanks after a long option.
  std::string own;
  for (const DoorHostOption& option : door.options) {
    std::string entry = "  " + std::string(option.name) + " " + std::string(option.value);
    entry.resize(std::max(entry.size() + 2, std::size_t{20}), ' ');
    for (const char c : option.help) {
      if (c == '\n')
        entry += "\n" + std::string(20, ' ');
      else
        entry += c;
    }
    own += entry + "\n";
  }
  return "Usage: " + std::string(program) + " [HOST OPTIONS] " + std::string(arguments) +
         "\n"
         "Host options:\n"
         "  --line PATH       the caller's line is the serial device or pty at PATH\n"
         "  --line stdio      the caller's line is standard input and output\n"
         "  --line fd:N       the caller's line is the connected descriptor N\n"
         "  --line telnet:N   descriptor N is a telnet connection with the caller\n"
         "  --line connect:PORT  the caller's line is a connection the door makes to\n"
         "                    PORT on the loopback (connect:HOST:PORT: on HOST, a\n"
         "                    numeric address; connect:PATH: to the Unix socket at\n"
         "                    PATH, a path with a '/'), plain bytes both ways\n"
         "                    (default: the descriptor DOOR32.SYS names, else COM n\n"
         "                    of the drop file is /dev/ttyS(n-1))\n"
         "  --charset cp437   the caller's terminal takes code page 437 (the default)\n"
         "  --charset utf-8   the caller's terminal takes UTF-8: the door's characters\n"
         "                    go as UTF-8 and the caller's typing is read back\n"
         "  --charset auto    ask the caller's terminal which of the two it takes\n"
         "  --remote          the call is remote on the --line given, whatever the\n"
         "                    drop file says\n"
         "  --console PATH    the sysop's screen and keyboard are the terminal at PATH\n"
         "  --console none    no sysop terminal\n"
         "                    (default: the controlling terminal, unless it is the line)\n"
         "  --console-socket PATH  offer the sysop's console for '" +
         std::string(program) +
         " attach'\n"
         "                    on the socket PATH (default: node-N.sock in\n"
         "                    $XDG_RUNTIME_DIR/" +
         std::string(program) + ", else /tmp/" + std::string(program) +
         "-UID)\n"
         "  --console-socket none  offer no console socket\n"
         "  --console-shared  offer the console socket also when there is a sysop\n"
         "                    terminal (default: only when there is none)\n"
         "  --console-shell   F5 gives a sysop attached through the socket a shell\n"
         "                    (default: the shell is only for a sysop terminal)\n" +
         own +
         "  --activity-log FILE  append who did what in the door, and when, to FILE\n"
         "                    (default: no activity log)\n" +
         std::string(door.sends_files ? kTransferEscapeHelp : std::string_view()) +
         "  --help            show this help and exit\n"
         "  --version         show the version and exit\n"
         "\n"
         "Host options take their value as --line X or --line=X; a lone -- ends them.\n"
         "\n"
         "Usage: " +
         std::string(program) +
         " attach [--force] [NODE | SOCKET]\n"
         "Shows a running door's sysop console on this terminal; without NODE or\n"
         "SOCKET it lists the running doors and attaches when there is one.\n";
}

}  // namespace holtrane

// holtrane-run: runs a door built on the framework as a BBS would, so that
// its author can try it: a fresh drop file in a node directory, the door on
// a pty with this terminal as the caller's, the sysop's console offered for
// "DOOR attach", and everything it wrote removed afterwards.

#include <langinfo.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <holtrane/core/door.h>
#include <holtrane/drop_files/fresh_drop.h>
#include <holtrane/errors/error_handler.h>
#include <holtrane/linux/clock_system.h>
#include <holtrane/linux/console_ncurses.h>
#include <holtrane/linux/file_system_posix.h>
#include <holtrane/linux/process_runner_posix.h>
#include <holtrane/linux/serial_line_posix.h>
#include <holtrane/linux/standard_error.h>
#include <holtrane/linux/waiter_poll.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/text.h>

#include "runner/pty_session.h"

namespace {

namespace fs = std::filesystem;
using holtrane::DropFormat;

constexpr std::string_view kUsage =
    "Usage: holtrane-run [OPTIONS] -- DOOR [ARGUMENTS...]\n"
    "Runs DOOR, a door built on the Holtrane framework, as a BBS would: writes a\n"
    "drop file for a caller into a node directory and starts the door there on a\n"
    "new pty, this terminal the caller's. The door's sysop console is offered for\n"
    "'DOOR attach' from another terminal. Afterwards what was written goes, and\n"
    "the door's exit status is this program's.\n"
    "\n"
    "Options:\n"
    "  --format NAME     the drop file: door.sys (the default), door32.sys,\n"
    "                    dorinfo1.def, chain.txt, callinfo.bbs, sfdoors.dat,\n"
    "                    pcboard.sys or users.sys\n"
    "  --name NAME       the caller's full name (default: SAMPLE CALLER)\n"
    "  --user N          the caller's user number (default: 1)\n"
    "  --minutes N       the minutes the caller has left (default: 60)\n"
    "  --no-ansi         the caller's terminal takes no ANSI colour\n"
    "  --local           a local call: the door's sysop screen is this terminal\n"
    "                    (default: a remote call on COM1, the door's line this\n"
    "                    terminal, its sysop screen none)\n"
    "  --node N          the node number (default: 1)\n"
    "  --bbs NAME        the BBS's name in {config} (default: Holtrane Test BBS)\n"
    "  --config-line TEXT  a line of the door's own in {config}, from line 5 on;\n"
    "                    give it once for each line\n"
    "  --dir DIR         the node directory (default: a new temporary one)\n"
    "  --keep            keep what was written (and the temporary directory),\n"
    "                    named on standard error at the end\n"
    "  --socket PATH     the door offers its sysop console on the socket PATH\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "In DOOR and its ARGUMENTS, {drop} is the drop file's path, {dir} the node\n"
    "directory and {config} a configuration file written there: line 1 the drop\n"
    "file, line 2 the BBS's name, lines 3 and 4 empty, then the --config-line\n"
    "lines. The door runs in the node directory with host options put before its\n"
    "arguments: --line stdio, or --console-shared for a local call, and\n"
    "--console-socket PATH with --socket.\n";

struct RunOptions {
  holtrane::TryCaller caller{.name = "SAMPLE CALLER", .bbs_name = "Holtrane Test BBS"};
  DropFormat format = DropFormat::kDoorSys;
  std::vector<std::string> config_lines;
  std::string dir;
  std::string socket;
  bool keep = false;
  std::vector<std::string> door;
};

std::optional<int> PositiveNumber(std::string_view text, int most) {
  const std::optional<std::uint64_t> value = holtrane::DecimalNumber(text);
  if (!value || *value < 1 || *value > static_cast<std::uint64_t>(most)) return std::nullopt;
  return static_cast<int>(*value);
}

// Parses the options up to "--"; an error message without a line end.
std::optional<std::string> ParseOptions(int argc, char** argv, RunOptions& options, bool& help,
                                        bool& version) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "--version" || arg == "--no-ansi" || arg == "--local" ||
        arg == "--keep") {
      (arg == "--help"      ? help
       : arg == "--version" ? version
       : arg == "--local"   ? options.caller.local
       : arg == "--keep"    ? options.keep
                            : options.caller.ansi) = arg != "--no-ansi";
      continue;
    }
    if (arg != "--format" && arg != "--name" && arg != "--user" && arg != "--minutes" &&
        arg != "--node" && arg != "--bbs" && arg != "--config-line" && arg != "--dir" &&
        arg != "--socket") {
      return "unknown option '" + std::string(arg) + "'";
    }
    if (i + 1 == argc) return "option '" + std::string(arg) + "' needs a value";
    const std::string_view value = argv[++i];
    if (arg == "--format") {
      const auto format = holtrane::DropFormatNamed(value);
      if (!format) {
        return "option '--format': '" + std::string(value) + "' is not one of " +
               holtrane::DropFormatNames();
      }
      options.format = *format;
    } else if (arg == "--user" || arg == "--minutes" || arg == "--node") {
      const int most = arg == "--node" ? 255 : arg == "--user" ? 32767 : 1440;
      const auto number = PositiveNumber(value, most);
      if (!number) {
        return "option '" + std::string(arg) + "': '" + std::string(value) +
               "' is not a number from 1 to " + std::to_string(most);
      }
      (arg == "--user"      ? options.caller.user_number
       : arg == "--minutes" ? options.caller.minutes_left
                            : options.caller.node) = *number;
    } else if (arg == "--config-line") {
      // An empty line is a line: the door's lines are counted from line 5.
      options.config_lines.emplace_back(value);
    } else if (value.empty()) {
      return "option '" + std::string(arg) + "' needs a value";
    } else if (arg == "--name") {
      options.caller.name = std::string(value);
    } else if (arg == "--bbs") {
      options.caller.bbs_name = std::string(value);
    } else if (arg == "--dir") {
      options.dir = std::string(value);
    } else {
      options.socket = std::string(value);
    }
  }
  if (help || version) return std::nullopt;
  if (i + 1 >= argc) return "no door given: put its command line after '--'";
  options.door.assign(argv + i + 1, argv + argc);
  return std::nullopt;
}

void ReplaceAll(std::string& text, std::string_view name, const std::string& value) {
  for (auto at = text.find(name); at != std::string::npos;
       at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
}

// The node directory: the one named (made when missing), else a new one
// under $TMPDIR. Empty when it cannot be had.
std::string NodeDirectory(const RunOptions& options, bool& made_here) {
  std::error_code error;
  if (!options.dir.empty()) {
    made_here = fs::create_directories(options.dir, error);
    const fs::path dir = fs::absolute(options.dir, error);
    return error ? std::string() : dir.string();
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/holtrane-run-XXXXXX";
  made_here = mkdtemp(pattern.data()) != nullptr;
  const fs::path dir = made_here ? fs::absolute(pattern, error) : fs::path();
  return error ? std::string() : dir.string();
}

// Whether this terminal takes UTF-8, as the user's locale says.
bool TerminalTakesUtf8() {
  const char* found = std::setlocale(LC_CTYPE, "");
  const bool utf8 = found != nullptr && std::string_view(nl_langinfo(CODESET)) == "UTF-8";
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

// The door's command line: the door's path as this directory sees it, the
// host options, its arguments with the placeholders filled in.
std::vector<std::string> DoorCommand(const RunOptions& options, const std::string& drop,
                                     const std::string& config, const std::string& dir) {
  std::vector<std::string> command;
  for (std::string word : options.door) {
    ReplaceAll(word, "{drop}", drop);
    ReplaceAll(word, "{config}", config);
    ReplaceAll(word, "{dir}", dir);
    command.push_back(std::move(word));
  }
  std::error_code error;
  if (command[0].find('/') != std::string::npos) command[0] = fs::absolute(command[0], error);
  std::vector<std::string> host = {options.caller.local ? "--console-shared" : "--line"};
  if (!options.caller.local) host.emplace_back("stdio");
  // The caller's terminal is this one: the door speaks its character set. A
  // --charset of the door's own arguments comes later and wins.
  if (!options.caller.local && TerminalTakesUtf8()) host.insert(host.end(), {"--charset", "utf-8"});
  if (!options.socket.empty()) host.insert(host.end(), {"--console-socket", options.socket});
  command.insert(command.begin() + 1, host.begin(), host.end());
  return command;
}

bool MentionsConfig(const std::vector<std::string>& door) {
  for (const auto& word : door) {
    if (word.find("{config}") != std::string::npos) return true;
  }
  return false;
}

// The configuration file {config} names.
constexpr std::string_view kConfigName = "DOOR.CFG";

// The names of the files written into the node directory, the drop file
// first: the drop file's own, and DOOR.CFG when the door's command line
// names {config}.
std::vector<std::string> NodeFileNames(const RunOptions& options) {
  auto names = holtrane::FreshDropFileNames(options.format, options.caller.node);
  if (MentionsConfig(options.door)) names.emplace_back(kConfigName);
  return names;
}

// What goes wrong while the node directory's files are written goes to
// standard error, this terminal's, as holtrane-run's own messages do.
class RunnerErrorReport final : public holtrane::ErrorReport {
 public:
  void ReportError(std::string_view line) override { holtrane::PrintErrorLine(line); }
};

// Writes the node directory's files; an error message when one cannot be.
std::optional<std::string> WriteNodeFiles(const RunOptions& options, const std::string& dir) {
  holtrane::Screen screen;
  const auto line = holtrane::MakePosixSerialLine("stdio");
  const auto console = holtrane::MakeNullConsole();
  const auto clock = holtrane::MakeSystemClock();
  const auto files = holtrane::MakePosixFileSystem();
  const auto processes = holtrane::MakePosixProcessRunner(*line, *console);
  const auto waiter = holtrane::MakePollWaiter(*line, *console, screen);
  RunnerErrorReport report;
  holtrane::Platform platform{*line,      screen,  *console, *clock, *files,
                              *processes, *waiter, report,   {}};
  holtrane::Door door(platform);
  try {
    holtrane::WriteFreshDropFile(door, options.format, options.caller, dir);
    if (MentionsConfig(options.door)) {
      // Line 1 names the drop file by its whole path: a wrapper may run the
      // door in a directory of its own.
      std::string text = dir + "/" + NodeFileNames(options).front() + "\r\n" +
                         options.caller.bbs_name + "\r\n\r\n\r\n";
      for (const auto& config_line : options.config_lines) text += config_line + "\r\n";
      files->ReplaceFile(dir + "/" + std::string(kConfigName), text);
    }
  } catch (const holtrane::RunTimeError& error) {
    return "cannot write the drop file: " + error.detail;
  }
  return std::nullopt;
}

// Removes what was written: the whole directory when it was made here,
// else only the files of `names`.
void CleanUp(const std::string& dir, bool made_here, const std::vector<std::string>& names) {
  std::error_code error;
  if (made_here) {
    fs::remove_all(dir, error);
    return;
  }
  for (const auto& name : names) fs::remove(fs::path(dir) / name, error);
}

// The size of the door's error log in `dir`, 0 when there is none.
std::uintmax_t ErrorLogSize(const std::string& dir) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(fs::path(dir) / holtrane::kErrorLogName, error);
  return error ? 0 : size;
}

// The most of a run's error log shown: its last lines, if the door wrote
// more.
constexpr std::uintmax_t kErrorLogShown = 4096;

// What the door added to its error log in `dir` during the run (the log
// was `before` bytes long), on standard error a line at a time, cleaned:
// it may go with the node directory, and on a remote call the door's own
// standard error was the caller's line. The log is named as `shown`.
void ShowErrorLog(const std::string& dir, std::uintmax_t before, const std::string& shown) {
  const std::uintmax_t after = ErrorLogSize(dir);
  if (after <= before) return;
  const std::uintmax_t from = after - before > kErrorLogShown ? after - kErrorLogShown : before;
  std::ifstream log(fs::path(dir) / holtrane::kErrorLogName, std::ios::binary);
  log.seekg(static_cast<std::streamoff>(from));
  std::string added(static_cast<std::size_t>(after - from), '\0');
  log.read(added.data(), static_cast<std::streamsize>(added.size()));
  added.resize(static_cast<std::size_t>(log.gcount()));
  holtrane::PrintErrorLine("holtrane-run: the door wrote to " + shown + ":", holtrane::kUtf8Text);
  std::string_view rest = added;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    holtrane::PrintErrorLine("  " + std::string(line));
  }
}

// The directories the door ran in, the node directory first, each with
// its error log's size when the door was first seen there.
class DoorDirectories {
 public:
  explicit DoorDirectories(const std::string& node) { Seen(node); }
  void Seen(const std::string& dir) {
    for (const auto& [known, size] : logs_) {
      std::error_code error;
      if (fs::equivalent(known, dir, error)) return;
    }
    logs_.emplace_back(dir, ErrorLogSize(dir));
  }
  // Shows what the door added to each log: the node directory's by its
  // name, another's by its whole path.
  void ShowErrorLogs() const {
    for (std::size_t i = 0; i < logs_.size(); ++i) {
      const std::string name(holtrane::kErrorLogName);
      ShowErrorLog(logs_[i].first, logs_[i].second,
                   i == 0 ? name : (fs::path(logs_[i].first) / name).string());
    }
  }

 private:
  std::vector<std::pair<std::string, std::uintmax_t>> logs_;
};

}  // namespace

int main(int argc, char** argv) {
  RunOptions options;
  bool help = false;
  bool version = false;
  if (const auto error = ParseOptions(argc, argv, options, help, version)) {
    holtrane::PrintOptionError("holtrane-run: " + *error, "holtrane-run --help");
    return 2;
  }
  if (help || version) {
    std::fputs(help ? std::string(kUsage).c_str()
                    : "holtrane-run " VENDLE_VERSION " (Holtrane " HOLTRANE_VERSION ")\n",
               stdout);
    return 0;
  }
  bool made_here = false;
  const std::string dir = NodeDirectory(options, made_here);
  if (dir.empty()) {
    holtrane::PrintErrorLine("holtrane-run: cannot make the node directory " +
                             (options.dir.empty() ? "under $TMPDIR" : options.dir));
    return 1;
  }
  const std::vector<std::string> names = NodeFileNames(options);
  for (const auto& name : names) {
    const fs::path path = fs::path(dir) / name;
    std::error_code error;
    if (!made_here && fs::exists(fs::symlink_status(path, error))) {
      holtrane::PrintErrorLine("holtrane-run: " + path.string() +
                               " is there already: holtrane-run writes its own and removes it "
                               "afterwards");
      return 1;
    }
  }
  if (const auto error = WriteNodeFiles(options, dir)) {
    holtrane::PrintErrorLine("holtrane-run: " + *error);
    CleanUp(dir, made_here, names);
    return 1;
  }
  const std::string drop = dir + "/" + names.front();
  const std::string config = dir + "/" + std::string(kConfigName);
  DoorDirectories directories(dir);
  const holtrane::PtyRun run =
      holtrane::RunOnPty(DoorCommand(options, drop, config, dir), dir, !options.caller.local,
                         [&](const std::string& seen) { directories.Seen(seen); });
  if (!run.hung_up.empty()) {
    holtrane::PrintErrorLine("holtrane-run: " + run.hung_up +
                             ": the door's line was hung up, as when a caller goes");
  }
  directories.ShowErrorLogs();
  if (options.keep) {
    holtrane::PrintErrorLine("holtrane-run: kept " + names.front() + " in " + dir);
  } else {
    CleanUp(dir, made_here, names);
  }
  return run.status;
}

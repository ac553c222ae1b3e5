#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <holtrane/attach/console_attach.h>
#include <holtrane/frame/linux_platform.h>
#include <holtrane/linux/clock_system.h>
#include <holtrane/linux/console_ncurses.h>
#include <holtrane/linux/file_system_posix.h>
#include <holtrane/linux/process_runner_posix.h>
#include <holtrane/linux/serial_line_posix.h>
#include <holtrane/linux/standard_error.h>
#include <holtrane/linux/waiter_poll.h>

namespace holtrane {

namespace {

bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return a >= 0 && b >= 0 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Standard error gets the line unless it is the caller's line, open or
// still to be opened (the caller must see nothing of it). When it is a
// terminal while the door draws on a sysop's terminal (the same one, as a
// rule, which a line would scribble on) the line waits in `for_terminal`
// until the door has given the terminal back, and stays there after.
void ReportOnStandardError(std::string_view text, const std::string& line_option,
                           const PosixLine& line, const Console& console,
                           std::vector<std::string>& for_terminal) {
  const auto [in, out] = line.TransferDescriptors();
  std::vector<int> theirs = {in, out};
  if (LineIsStandardIo(line_option)) theirs.insert(theirs.end(), {STDIN_FILENO, STDOUT_FILENO});
  if (const auto fd = LineDescriptor(line_option)) theirs.push_back(*fd);
  for (const int fd : theirs) {
    if (SameFile(STDERR_FILENO, fd)) return;
  }
  if (console.HasTerminal() && isatty(STDERR_FILENO)) {
    for_terminal.emplace_back(text);
    return;
  }
  PrintErrorLine(text);
}

}  // namespace

LinuxPlatform::LinuxPlatform(const HostOptions& options, HostInfo host_info,
                             const std::string& program, const std::string& helper_directory)
    : host(std::move(host_info)) {
  InstallLineSignalHandlers();
  line = MakePosixSerialLine(options.line);
  line->SetCharset(options.charset);
  console = MakeConsole(options.console, LineIsStandardIo(options.line), program);
  // A door with no sysop terminal offers its console to the attach command.
  const bool offer =
      options.console_socket != "none" && (options.console_shared || !console->HasTerminal());
  if (offer) {
    console = std::make_unique<AttachableConsole>(
        std::move(console), AttachSettings{program, options.console_socket, options.console_shell});
  }
  clock = MakeSystemClock();
  files = MakePosixFileSystem();
  processes = MakePosixProcessRunner(*line, *console, helper_directory, options.transfer_escape);
  waiter = MakePollWaiter(*line, *console, screen);
  host.report_error = [this, line_option = options.line](std::string_view text) {
    ReportOnStandardError(text, line_option, *line, *console, for_terminal_);
  };
}

// The runner and the waiter hold the line and the console; they go first.
// The console puts the sysop's terminal back as it goes.
LinuxPlatform::~LinuxPlatform() {
  waiter.reset();
  processes.reset();
  console.reset();
  line.reset();
  for (const std::string& text : for_terminal_) PrintErrorLine(text);
}

}  // namespace holtrane

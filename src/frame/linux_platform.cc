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
// rule, which a line would scribble on) the line waits until the door has
// given the terminal back: the report prints it as it goes, after the
// console.
class StandardErrorReport final : public ErrorReport {
 public:
  StandardErrorReport(std::string line_option, const PosixLine& line, const Console& console)
      : line_option_(std::move(line_option)), line_(line), console_(console) {}
  ~StandardErrorReport() override {
    for (const std::string& text : for_terminal_) PrintErrorLine(text);
  }
  StandardErrorReport(const StandardErrorReport&) = delete;
  StandardErrorReport& operator=(const StandardErrorReport&) = delete;

  void ReportError(std::string_view text) override {
    const auto [in, out] = line_.TransferDescriptors();
    std::vector<int> theirs = {in, out};
    if (LineIsStandardIo(line_option_)) theirs.insert(theirs.end(), {STDIN_FILENO, STDOUT_FILENO});
    if (const auto fd = LineDescriptor(line_option_)) theirs.push_back(*fd);
    for (const int fd : theirs) {
      if (SameFile(STDERR_FILENO, fd)) return;
    }
    if (console_.HasTerminal() && isatty(STDERR_FILENO)) {
      for_terminal_.emplace_back(text);
      return;
    }
    PrintErrorLine(text);
  }

 private:
  std::string line_option_;
  const PosixLine& line_;
  const Console& console_;
  // The reports for the sysop's terminal, written once it is given back.
  std::vector<std::string> for_terminal_;
};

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
  report = std::make_unique<StandardErrorReport>(options.line, *line, *console);
}

// The runner and the waiter hold the line and the console; they go first.
// The console puts the sysop's terminal back as it goes, so the report,
// which prints what waited for it, goes last.
LinuxPlatform::~LinuxPlatform() {
  waiter.reset();
  processes.reset();
  console.reset();
  line.reset();
  report.reset();
}

}  // namespace holtrane

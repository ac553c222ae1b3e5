// ProcessRunner, the programs the door runs on the caller's line (the
// transfer) and the sysop's shell, and the report of the files delivered.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <holtrane/portable/cxx20.h>
#include <holtrane/portable/file_system.h>

namespace holtrane {

// What the receiver did with a file, as the transfer program reports it:
// took it whole, or skipped it (refused it without taking any of it, as a
// receiver does with a file of that name it holds already or cannot write).
enum class Delivery { kWhole, kSkipped };

// Takes the files a transfer program reports, with what became of each.
using DeliveryReport = std::function<void(const FileId&, Delivery)>;

// How a program the door ran went.
struct ProgramRun {
  // Its exit status; -1 when it did not start.
  int status = -1;
  // Why it did not start, for the sysop: the program as named and where it
  // was looked for, or the file found and the system's reason; empty when
  // it started.
  std::string not_started;
  // The last two lines it wrote to its standard error, joined by " / " (a
  // line rewritten in place with CR as it shows last, its control bytes as
  // they came); empty when none.
  std::string last_message;
};

// Runs other programs, as the DOS command interpreter would.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Runs a command line without a shell and waits for it to end. The first
  // word is found in the current directory, then along PATH, without regard
  // to case and also without a .COM, .EXE or .BAT extension ("DSZ.COM" finds
  // "dsz"); the other words are its arguments as they are. Its standard
  // input and output are the caller's line, its standard error the sysop's
  // terminal, and the door keeps the last line it writes there. A program
  // that cannot be found or started is not an error: nothing runs, and the
  // result says why.
  //
  // The program is handed an empty anonymous file as the descriptor that
  // DSZ_REPORT_FD=N in its environment names (a DSZ_REPORT_FD the door was
  // given is not passed on), and writes "DEV INO\n" into it for each file
  // the receiver took whole and "DEV INO skipped\n" for each it skipped:
  // the st_dev and st_ino of the file, in unsigned decimal. Once it has ended, every well-formed
  // record is handed to `delivered` (when given), read in pieces of bounded size whatever the
  // program wrote; a program that wrote nothing delivered nothing.
  virtual ProgramRun RunOnLine(const std::vector<std::string>& words,
                               const DeliveryReport& delivered) = 0;
  ProgramRun RunOnLine(const std::vector<std::string>& words) { return RunOnLine(words, {}); }
  // Gives the sysop an interactive shell ($SHELL, else /bin/sh) on the
  // sysop's terminal only and waits for it; does nothing without a terminal.
  virtual void RunShell() = 0;
};

}  // namespace holtrane

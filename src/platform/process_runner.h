#pragma once

#include <string>
#include <vector>

namespace holtrane {

// Runs other programs, as the DOS command interpreter would.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Runs a command line without a shell and waits for it to end. The first
  // word is found in the current directory, then along PATH, without regard
  // to case and also without a .COM, .EXE or .BAT extension ("DSZ.COM" finds
  // "dsz"); the other words are its arguments as they are. Its standard
  // input and output are the caller's line, its standard error the sysop's
  // terminal. A program that cannot be found or started is not an error:
  // nothing runs. Returns its exit status (-1 when nothing ran).
  virtual int RunOnLine(const std::vector<std::string>& words) = 0;
  // Gives the sysop an interactive shell ($SHELL, else /bin/sh) on the
  // sysop's terminal only and waits for it; does nothing without a terminal.
  virtual void RunShell() = 0;
};

}  // namespace holtrane

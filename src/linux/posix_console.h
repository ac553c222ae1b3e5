// PosixConsole, the sysop's terminal as the Linux side reaches it: the
// descriptor the poll waiter waits on and the terminal another program is
// handed.
#pragma once

#include <holtrane/portable/console.h>

namespace holtrane {

// The sysop's console with the descriptors behind it. The door sees a
// Console; the poll waiter and the process runner, which wait on the keys
// and hand the terminal to another program, see this.
class PosixConsole : public Console {
 public:
  // The descriptor to poll for keys, or -1 (no terminal, or it went away).
  virtual int PollDescriptor() const = 0;
  // The descriptor another program uses as its standard error (and, for the
  // DOS shell, its input and output too), or -1 when there is no terminal.
  virtual int TerminalDescriptor() const = 0;
  bool HasTerminal() const final { return TerminalDescriptor() >= 0; }
  // Between Suspend and Resume, while the door waits for the program,
  // PollDescriptor is ready only for what the console serves besides the
  // terminal (a console others attach to), and this serves it without
  // waiting: it touches no terminal the program has and takes no key.
  virtual void ServeSuspended() {}
};

}  // namespace holtrane

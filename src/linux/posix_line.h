// PosixLine, the caller's line as the Linux side reaches it: the
// descriptors the poll waiter waits on and a transfer program is handed.
#pragma once

#include <utility>

#include <holtrane/portable/serial_line.h>

namespace holtrane {

// The caller's line with the descriptors behind it. The door sees a
// SerialLine; the poll waiter and the process runner, which wait on the
// line and hand it to another program, see this.
class PosixLine : public SerialLine {
 public:
  // The descriptor to poll for caller bytes, or -1 when there is nothing to
  // wait for (not open, or carrier lost): a hung-up line never wakes a wait.
  // Bytes the line has read ahead (HasReadAhead) do not make it ready.
  virtual int PollDescriptor() const = 0;
  // The descriptors a transfer program gets as its standard input and
  // output, or {-1, -1} when the line is not open.
  virtual std::pair<int, int> TransferDescriptors() const = 0;
  // Tells the line what poll reported for PollDescriptor(); a hang-up or
  // error there is carrier loss.
  virtual void NotePollEvents(short revents) = 0;
};

}  // namespace holtrane

// Waiter, the one blocking wait of the door.
#pragma once

#include <holtrane/portable/cxx20.h>

namespace holtrane {

// Blocks until a local key is ready, the caller's line has a byte (or hangs
// up; only when `wake_on_line`), or `seconds` (0 or more; 0 looks without
// waiting) have passed, whichever comes first. A wait that does not read
// the line (a delay) passes false, so that unread caller bytes do not wake
// it over and over. It may return early; callers loop on their own
// deadline. Before blocking it brings the sysop's terminal up to date. A
// wait uses no CPU while it blocks, and a hung-up line or a vanished
// terminal never makes it return at once again. The wall clock being set
// (by hand, or stepped by a time service) ends a wait too, and counts in
// ClockSets.
class Waiter {
 public:
  virtual ~Waiter() = default;
  // The wait described above, `seconds` from now.
  virtual void WaitForActivity(double seconds, bool wake_on_line) = 0;
  // How many times a wait has seen the wall clock set.
  virtual long ClockSets() const = 0;
};

}  // namespace holtrane

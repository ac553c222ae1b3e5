#pragma once

// The line dsz shows the sysop for each file sz sends: rewritten in place
// while the file goes (bytes, percent, rate, time left) and ended once the
// file is done, so that every file leaves one line.

#include <string>
#include <string_view>

namespace dsz {

class ProgressLine {
 public:
  // A new file: the line of the one before is ended first.
  void Start(std::string_view name);
  // The figures while the file goes: `bytes` of `total` the receiver has,
  // and the rate, in bytes over the time since the file began (0 while
  // not known). Shown a few times a second.
  void Update(long long bytes, long long total, long long rate);
  // The receiver has the file whole: its size and the rate over its time.
  void Done(long long bytes, long long rate);
  // The receiver refused the file.
  void Skipped();
  // Ends the line as it stands (before any other message).
  void End();

 private:
  std::string Figures() const;
  void Show(const std::string& figures);

  std::string name_;  // printable
  bool sending_ = false;
  long long bytes_ = 0;
  long long total_ = 0;
  long long rate_ = 0;
  double shown_at_ = -1;
  bool figures_shown_ = true;  // the line shows the latest figures
  bool open_ = false;          // a line is on the screen, not yet ended
};

}  // namespace dsz

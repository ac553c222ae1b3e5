#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <holtrane/portable/console.h>

namespace holtrane {

// Turns what a terminal sends for the sysop's keys into PC keys. Ordinary
// bytes are characters (Backspace and DEL are 8); UTF-8 for a character of
// code page 437 is that code; function keys, arrows and the editing keys in
// their xterm, VT100 and Linux console forms are extended keys; ESC with a
// letter is Alt with that letter. An ESC that nothing follows within
// kEscDelay is the Esc key. Pure: bytes and times in, keys out.
class KeyDecoder {
 public:
  static constexpr double kEscDelay = 0.1;

  // Takes bytes that arrived at `now` (seconds on a monotonic clock).
  void Feed(std::string_view bytes, double now);
  // The next key, if one is complete by `now`. A sequence still unfinished
  // kEscDelay after it began is the Esc key, and the bytes after its ESC are
  // read again as typed.
  std::optional<Key> Next(double now);
  // When Next will decide the unfinished sequence it holds; nothing when it
  // holds none.
  std::optional<double> Deadline() const;
  void Reset() { pending_.clear(); }

 private:
  std::string pending_;
  double head_time_ = 0;
  double last_feed_ = 0;
};

}  // namespace holtrane

#pragma once

#include <memory>
#include <string>

namespace holtrane {

// One terminal's entry of the terminal database, read through ncurses'
// terminfo library. The library is loaded the first time a terminal is
// described, so that a program that never describes one (a door without a
// sysop's terminal) maps no curses library at all.
class Terminfo {
 public:
  // The entry of terminal type `term`, for the terminal on `fd` (whose
  // speed decides the padding). Null, with `reason` set, when the library
  // cannot be loaded or has no such type.
  static std::unique_ptr<Terminfo> Load(const std::string& term, int fd, std::string& reason);
  ~Terminfo();
  Terminfo(const Terminfo&) = delete;
  Terminfo& operator=(const Terminfo&) = delete;

  // A string capability ("cup"), "" when the terminal has none.
  std::string String(const char* name) const;
  // A number capability ("colors"), -1 when the terminal has none.
  int Number(const char* name) const;
  // A boolean capability ("am").
  bool Flag(const char* name) const;
  // Appends `capability` (a string capability's value) to `out`, its
  // padding done; nothing for "". PutFormatted puts its parameters in first.
  void Put(const std::string& capability, std::string& out) const;
  void PutFormatted(const std::string& capability, std::string& out, int first,
                    int second = 0) const;

 private:
  explicit Terminfo(void* entry) : entry_(entry) {}
  // Makes this entry the library's current one.
  void Select() const;

  void* entry_;
};

}  // namespace holtrane

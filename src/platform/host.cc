/*
 * Finds the running program's directory and builds an upper-cased command tail from argv, off
 * which a one-character slash switch can be split.
 */
#include "platform/host.h"

#include <unistd.h>

#include <array>

#include "platform/text.h"

namespace holtrane {

std::string ExecutableDirectory() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
  // counts as failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  const std::string_view executable(path.data(), static_cast<std::size_t>(length));
  const auto slash = executable.rfind('/');
  if (slash == std::string_view::npos) return {};
  // A program in the root keeps its slash: "/door" gives "/".
  return std::string(executable.substr(0, slash == 0 ? 1 : slash));
}

std::string MakeCommandTail(int argc, char** argv, int first) {
  return UpperCase(JoinCommandWords(argc, argv, first));
}

std::string JoinCommandWords(int argc, char** argv, int first) {
  std::string tail;
  for (int i = first; i < argc; ++i) {
    if (i > first) tail += ' ';
    tail += argv[i];
  }
  const auto start = tail.find_first_not_of(' ');
  tail.erase(0, start == std::string::npos ? tail.size() : start);
  return tail;
}

void SplitIrqSwitch(std::string& tail, int& irq) {
  irq = 0;
  for (std::size_t slash = tail.find('/'); slash != std::string::npos;
       slash = tail.find('/', slash + 1)) {
    // Only a slash with one character before a blank or the end matches: "A /5 B" leaves "A " and
    // irq 5, while "/55" is passed over.
    const std::size_t after = slash + 2;
    if (after > tail.size() || (after < tail.size() && tail[after] != ' ')) continue;
    const char value = tail[slash + 1];
    irq = value >= '0' && value <= '9' ? value - '0' : 0;
    tail.erase(slash);
    return;
  }
}

}  // namespace holtrane

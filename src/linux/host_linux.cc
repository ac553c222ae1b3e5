#include <unistd.h>

#include <array>

#include <holtrane/portable/host.h>

namespace holtrane {

std::string ExecutableDirectory() {
  std::array<char, 4096> path{};
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  const std::string_view executable(path.data(), static_cast<std::size_t>(length));
  const auto slash = executable.rfind('/');
  if (slash == std::string_view::npos) return {};
  // "/door" gives "/", not an empty string.
  return std::string(executable.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace holtrane

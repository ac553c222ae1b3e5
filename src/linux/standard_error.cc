#include <unistd.h>

#include <cerrno>
#include <string>

#include <holtrane/linux/standard_error.h>

namespace holtrane {

void PrintErrorLine(std::string_view line, TextRule rule, std::string_view line_end) {
  std::string text = CleanText(line, rule);
  text += line_end;
  for (std::string_view rest = text; !rest.empty();) {
    const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PrintOptionError(std::string_view what, std::string_view help) {
  PrintErrorLine(what);
  PrintErrorLine("Try '" + std::string(help) + "' for more information.");
}

}  // namespace holtrane

/*
 * Looks up door options by name, as text or as a number, and joins command-line words into a
 * command tail from which a one-character switch can be cut.
 */
#include <holtrane/portable/host.h>
#include <holtrane/portable/text.h>

namespace holtrane {

std::string HostInfo::DoorOption(std::string_view name) const {
  const auto found = door_options.find(name);
  return found == door_options.end() ? std::string() : found->second;
}

std::optional<std::int64_t> HostInfo::DoorNumber(std::string_view name) const {
  const auto found = door_options.find(name);
  if (found == door_options.end()) return std::nullopt;
  const std::optional<std::uint64_t> value = DecimalNumber(found->second);
  // A value above the signed maximum would turn negative in the cast below, so it counts as no
  // number.
  if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*value);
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
    // The switch is a slash and one character, followed by a blank or the end. In "/AB /5 X" the
    // first slash is passed over; the second sets irq to 5 and leaves "/AB ", dropping the X too.
    const std::size_t after = slash + 2;
    if (after > tail.size() || (after < tail.size() && tail[after] != ' ')) continue;
    const char value = tail[slash + 1];
    irq = value >= '0' && value <= '9' ? value - '0' : 0;
    tail.erase(slash);
    return;
  }
}

}  // namespace holtrane

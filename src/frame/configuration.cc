/*
 * Turns single lines of the door's configuration into checked values. Each reader fetches its line
 * through LineAt, which tells a missing line from a blank one, then returns the value, the
 * fallback or, through Refuse, an error that names the line. A fallback stands in only for a line
 * without text; text that does not fit is refused even when there is one.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <holtrane/errors/error_handler.h>
#include <holtrane/frame/configuration.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/text.h>

namespace holtrane {

namespace {

// The first line that is the door's own.
constexpr int kFirstDoorLine = 5;

struct Line {
  int number;
  std::optional<std::string> text;  // trimmed; nothing when missing or blank
  // Changes only the wording of the error: a missing line and a blank one both take the fallback.
  bool past_end;
};

Line LineAt(const Door& door, int number) {
  if (number < kFirstDoorLine) {
    throw RunTimeError{kIllegalFunctionCall,
                       "configuration line " + std::to_string(number) +
                           " is start-up's: a door's own lines start at line 5"};
  }
  const auto index = static_cast<std::size_t>(number - kFirstDoorLine);
  if (index >= door.configuration.size()) return {number, std::nullopt, true};
  std::string text = Trim(door.configuration[index]);
  if (text.empty()) return {number, std::nullopt, false};
  return {number, std::move(text), false};
}

// The configuration file as found on disk, as far as it is there.
std::string ShownConfiguration(const Door& door) {
  const std::string& written = door.state().ConfigPath;
  try {
    return door.os.files.Resolve(written);
  } catch (const RunTimeError&) {
    return written;
  }
}

// Ends every failed read. The note goes to the error log alone, because the same detail travels on
// in the thrown error and would otherwise be reported twice.
[[noreturn]] void Refuse(Door& door, const Line& line, std::string_view expected) {
  std::string detail = ShownConfiguration(door) + " line " + std::to_string(line.number);
  if (line.text) {
    detail += " holds \"" + *line.text + "\"";
  } else if (line.past_end) {
    // With three door lines, 3 + 5 - 1 gives 7 as the file's last line; with none it gives 4.
    detail += " is missing (the file ends after line " +
              std::to_string(door.configuration.size() + kFirstDoorLine - 1) + ")";
  } else {
    detail += " is blank";
  }
  detail += ", where " + std::string(expected) + " is expected";
  AppendErrorLogNote(door, detail);
  throw RunTimeError{kIllegalFunctionCall, detail};
}

// Gives nothing both for text that is no number and for a value out of range, so the caller
// reports the two alike.
std::optional<std::int64_t> WholeNumberIn(std::string_view text, std::int64_t least,
                                          std::int64_t most) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::optional<std::uint64_t> size = DecimalNumber(negative ? text.substr(1) : text);
  constexpr auto kLargest = static_cast<std::uint64_t>(INT64_MAX);
  // Checked before the cast and the negation, so neither can overflow. It also refuses the lowest
  // 64-bit value, whose size is one above the limit.
  if (!size || *size > kLargest) return std::nullopt;
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(*size) : static_cast<std::int64_t>(*size);
  if (value < least || value > most) return std::nullopt;
  return value;
}

}  // namespace

std::string ConfigurationText(Door& door, int number, std::optional<std::string_view> fallback) {
  const Line line = LineAt(door, number);
  if (line.text) return *line.text;
  if (fallback) return std::string(*fallback);
  Refuse(door, line, "a text");
}

std::int64_t ConfigurationNumber(Door& door, int number, std::int64_t least, std::int64_t most,
                                 std::optional<std::int64_t> fallback) {
  const Line line = LineAt(door, number);
  // The fallback is returned without a check against the range.
  if (!line.text && fallback) return *fallback;
  if (line.text) {
    if (const auto value = WholeNumberIn(*line.text, least, most)) return *value;
  }
  Refuse(door, line,
         "a whole number from " + std::to_string(least) + " to " + std::to_string(most));
}

bool ConfigurationYesNo(Door& door, int number, std::optional<bool> fallback) {
  const Line line = LineAt(door, number);
  if (!line.text && fallback) return *fallback;
  if (line.text) {
    const std::string answer = UpperCase(*line.text);
    if (answer == "Y" || answer == "YES") return true;
    if (answer == "N" || answer == "NO") return false;
  }
  Refuse(door, line, "Y or N");
}

std::string ConfigurationPath(Door& door, int number, std::optional<std::string_view> fallback) {
  const Line line = LineAt(door, number);
  if (!line.text && fallback) return std::string(*fallback);
  if (line.text) {
    // Its directory, with the separator that ends it; none for a name alone.
    const std::size_t separator = line.text->find_last_of("/\\");
    // The separator stays on the directory, so "/WALL.DAT" is checked as "/" and not as an empty
    // path.
    if (separator == std::string::npos ||
        door.os.files.IsDirectory(line.text->substr(0, separator + 1))) {
      return *line.text;
    }
  }
  Refuse(door, line, "the path of a file in a directory that exists");
}

}  // namespace holtrane

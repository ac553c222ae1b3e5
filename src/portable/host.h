// HostInfo, what the host tells the program about itself (with the values
// of the door's own host options, DoorHostOption), the command tail made
// from its arguments, and ErrorReport, where the host takes the door's
// reports of what went wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <holtrane/portable/cxx20.h>

namespace holtrane {

// What a door's own host option takes: any text, or a whole number
// written in decimal digits.
enum class OptionValue { kText, kNumber };

// A host option of a door's own, which the door declares in its
// DoorDescription: taken beside the framework's host options as
// "--name VALUE" or "--name=VALUE", its value never empty, the later of two
// winning, and listed in --help after the framework's console options.
// Its name is none of the framework's.
struct DoorHostOption {
  std::string_view name;   // with its dashes: "--mail-root"
  std::string_view value;  // the value's name in --help: "DIR"
  // Its explanation in --help: lines without their ends, joined by '\n',
  // each short enough to fit after the option's column (60 characters).
  std::string_view help;
  // A kNumber option's value is refused, as any malformed host option is
  // (exit 2), unless it is a whole number from `least` to `most`.
  OptionValue kind = OptionValue::kText;
  std::int64_t least = 0;
  std::int64_t most = std::numeric_limits<std::int64_t>::max();
};

// What DOS tells the program about itself.
struct HostInfo {
  // The command tail as DOS gives it: leading blanks removed, a to z
  // upper-cased.
  std::string command_tail;
  // The DOS version the door is told it runs on.
  int dos_major = 5;
  int dos_minor = 0;
  // The values of the door's own host options that were given, by name.
  std::map<std::string, std::string, std::less<>> door_options;
  // The activity log the sysop named (--activity-log), where LogActivity
  // appends; empty: none.
  std::string activity_log;

  // The value given for the door's own host option `name` ("--mail-root");
  // "" when it was not given.
  std::string DoorOption(std::string_view name) const;
  // The value of the door's own number option `name` (OptionValue::kNumber,
  // checked when the options were read); nothing when it was not given.
  std::optional<std::int64_t> DoorNumber(std::string_view name) const;
};

// Where a run-time error's detail, a note that the caller's line stalled or
// why start-up failed goes besides the sysop's screen.
class ErrorReport {
 public:
  virtual ~ErrorReport() = default;

  // Takes one line, without its end: for standard error when that is not
  // the caller's line (on a sysop's terminal once the door has given it
  // back), cleaned there as every line on standard error is.
  virtual void ReportError(std::string_view line) = 0;
};

// The directory that holds the running program's executable; empty when
// it cannot be told.
std::string ExecutableDirectory();

// The words argv[first] to argv[argc - 1] joined with single blanks,
// leading blanks off; MakeCommandTail then upper-cases a to z.
std::string JoinCommandWords(int argc, char** argv, int first);
std::string MakeCommandTail(int argc, char** argv, int first);

// Splits the IRQ switch off a command tail. On Linux '/' is also the path
// separator, so the switch is the first '/' followed by exactly one
// character and then a blank or the end of the tail. `irq` becomes the
// numeric value of that character (0 when it is not a digit); the tail is
// cut before the '/'. Without a switch the tail stays whole and `irq` 0.
void SplitIrqSwitch(std::string& tail, int& irq);

}  // namespace holtrane

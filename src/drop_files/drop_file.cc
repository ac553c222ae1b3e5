#include "drop_files/drop_file.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "drop_files/door_sys.h"
#include "platform/run_time_error.h"
#include "terminal/local_print.h"

namespace holtrane {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The nearest whole number, a half going to the even neighbour as the door's
// integer conversion takes it (the default rounding mode); NaN when out of
// [low, high].
double RoundedInRange(double value, double low, double high) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= low && rounded <= high)) return std::numeric_limits<double>::quiet_NaN();
  return rounded;
}

// The format whose reader ran, in the order the write-back tests the flags.
DropFormat FormatRead(const DoorState& s) {
  if (s.UsersSysMode == 1) return DropFormat::kUsersSys;
  if (s.PcboardMode == 1) return DropFormat::kPcboardSys;
  if (s.CallinfoMode == 1) return DropFormat::kCallinfo;
  if (s.DorinfoMode == 1) return DropFormat::kDorinfo;
  if (s.DoorSysMode == 1) return DropFormat::kDoorSys;
  if (s.SfdoorsMode == 1) return DropFormat::kSfdoors;
  if (s.ChainTxtMode == 1) return DropFormat::kChainTxt;
  return DropFormat::kNone;
}

}  // namespace

DropFormat SelectDropFormat(std::string_view drop_path) {
  if (EndsWith(drop_path, "PCBOARD.SYS")) return DropFormat::kPcboardSys;
  if (EndsWith(drop_path, "USERS.SYS")) return DropFormat::kUsersSys;
  if (EndsWith(drop_path, "DOOR.SYS")) return DropFormat::kDoorSys;
  if (EndsWith(drop_path, "CALLINFO.BBS")) return DropFormat::kCallinfo;
  if (EndsWith(drop_path, "CHAIN.TXT")) return DropFormat::kChainTxt;
  if (LastCharacters(drop_path, 12).find("DORINFO") != std::string_view::npos) {
    return DropFormat::kDorinfo;
  }
  if (EndsWith(drop_path, "SFDOORS.DAT")) return DropFormat::kSfdoors;
  return DropFormat::kNone;
}

void ReadDropFile(Door& door, DropFormat format) {
  switch (format) {
    case DropFormat::kDoorSys:
      ReadDoorSys(door);
      return;
    // These formats have no reader in this build: the run ends as a reader
    // that cannot read its file ends it.
    case DropFormat::kPcboardSys:
    case DropFormat::kUsersSys:
    case DropFormat::kCallinfo:
    case DropFormat::kChainTxt:
    case DropFormat::kDorinfo:
    case DropFormat::kSfdoors:
    case DropFormat::kNone:
      break;
  }
  FailDropFileSize(door, "Error reading " + door.state.DropPath, 3, false);
}

void WriteBackDrop(Door& door) {
  switch (FormatRead(door.state)) {
    case DropFormat::kDoorSys:
      WriteDoorSys(door);
      return;
    // No writer in this build (nor a reader that could have set the flag).
    case DropFormat::kUsersSys:
    case DropFormat::kPcboardSys:
    case DropFormat::kCallinfo:
    case DropFormat::kDorinfo:
    case DropFormat::kSfdoors:
    case DropFormat::kChainTxt:
    case DropFormat::kNone:
      break;
  }
  door.screen.Beep();
  LocalPrint(door, "Error writing " + door.state.DropPath, true);
}

double NumericValue(std::string_view text) {
  std::size_t pos = text.find_first_not_of(' ');
  if (pos == std::string_view::npos) return 0;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  // The number is the longest run of digits with at most one point.
  std::string digits;
  bool point = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && !point) {
      point = true;
      digits += c;
    } else {
      break;
    }
  }
  if (digits.find_first_of("0123456789") == std::string::npos) return 0;
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  double value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Out of a double's range: too large is infinite, too small is 0.
  if (result.ec == std::errc::result_out_of_range) {
    const bool whole_part =
        digits.substr(0, digits.find('.')).find_first_not_of('0') != std::string::npos;
    value = whole_part ? std::numeric_limits<double>::infinity() : 0;
  }
  return negative ? -value : value;
}

std::int32_t WholeNumber(std::string_view text) {
  const double rounded = RoundedInRange(NumericValue(text), -2147483648.0, 2147483647.0);
  if (std::isnan(rounded)) {
    throw RunTimeError{kOverflow, "drop-file number \"" + std::string(text.substr(0, 24)) +
                                      "\" does not fit 32 bits"};
  }
  return static_cast<std::int32_t>(rounded);
}

std::string NumberText(long long value) { return std::to_string(value); }

// Fixed notation always: the readers take digits and a point only, so an
// exponent form ("1e-05", "2.5e+22") would read back as its mantissa.
std::string RealText(double value) {
  // Room for the longest fixed form, the smallest subnormal: "-0.", 323
  // zeros and its digits.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

void FailDropFileSize(Door& door, const std::string& message, int seconds, bool red) {
  door.screen.Beep();
  if (red) door.screen.SetColor(12, 0);
  LocalPrint(door, message, true);
  door.events.WaitSecondsOrKey(seconds);
  throw ProgramEnd{};
}

}  // namespace holtrane

/*
 * Turns drop-file text into numbers, ports and names, and turns values back into text or record
 * bytes. Number parsing is layered: one lenient scanner finds the value, and the whole-number and
 * real readers on top of it throw when the result does not fit. The formatting functions avoid
 * exponents because that scanner would stop at one. The rest opens the drop file with a size check
 * and replaces it in a single step.
 */
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/own/state.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/terminal/local_print.h>

namespace holtrane {

// Scans by hand and ignores what follows the number: "  -12.5abc" gives -12.5 and "1e3" gives 1.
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
  // A lone sign or point leaves no digit to convert and counts as 0.
  if (digits.find_first_of("0123456789") == std::string::npos) return 0;
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  double value = 0;
  // Unlike strtod, from_chars takes a point as the decimal sign whatever the locale.
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Out of a double's range: too large is infinite, too small is 0.
  if (result.ec == std::errc::result_out_of_range) {
    // On a range error from_chars leaves the value untouched and does not say which end was
    // passed. A nonzero digit before the point means too large; otherwise the number was too
    // small.
    const bool whole_part =
        digits.substr(0, digits.find('.')).find_first_not_of('0') != std::string::npos;
    value = whole_part ? std::numeric_limits<double>::infinity() : 0;
  }
  return negative ? -value : value;
}

// The default rounding mode takes a half to the even neighbour.
double RoundHalfEven(double value) { return std::nearbyint(value); }

std::int32_t WholeNumber(std::string_view text) {
  const double rounded = RoundHalfEven(NumericValue(text));
  // The range is tested after rounding: 2147483647.4 passes, while 2147483647.5 rounds to
  // 2147483648 and throws. Infinity fails here too, before a cast whose result would be undefined.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    throw RunTimeError{kOverflow, "drop-file number \"" + std::string(text.substr(0, 24)) +
                                      "\" does not fit 32 bits"};
  }
  return static_cast<std::int32_t>(rounded);
}

double RealNumber(std::string_view text) {
  const double value = NumericValue(text);
  if (std::isinf(value)) {
    throw RunTimeError{kOverflow, "drop-file number \"" + std::string(text.substr(0, 24)) +
                                      "\" is too large for a real number"};
  }
  return value;
}

void ReadUserNumber(UserNumberRead& read, std::string_view field, std::string_view text) {
  const std::string number = Trim(text);
  const std::size_t digits = !number.empty() && (number[0] == '+' || number[0] == '-') ? 1 : 0;
  read.Carried = true;
  // The size test rejects an empty field and a lone sign. "-12" is plain; "12abc" is not, although
  // its Number is 12.
  read.Plain =
      number.size() > digits && number.find_first_not_of("0123456789", digits) == std::string::npos;
  read.Field = std::string(field) + " \"" + std::string(text.substr(0, 24)) + "\"";
  // Comes last because it can throw; by then Field already holds the text that was read.
  read.Number = WholeNumber(text);
}

std::string NumberText(long long value) { return std::to_string(value); }

std::string SignedNumberText(long long value) {
  return value < 0 ? NumberText(value) : ' ' + NumberText(value);
}

// Fixed notation always: the readers take digits and a point only, so an
// exponent form ("1e-05", "2.5e+22") would read back as its mantissa.
std::string RealText(double value) {
  // Room for the longest fixed form, the smallest subnormal: "-0.", 323
  // zeros and its digits.
  char text[400];
  // The text is not zero-terminated, so its length comes from the returned pointer.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

std::string SignedRealText(double value) {
  // Tests the sign bit rather than value < 0, because negative zero prints as "-0" and already has
  // its sign.
  return std::signbit(value) ? RealText(value) : ' ' + RealText(value);
}

int LogonMinuteOf(std::string_view time) {
  return WholeNumber(time.substr(0, 2)) * 60 + WholeNumber(LastCharacters(time, 2));
}

std::string ShortDate(std::string_view date) {
  // "03-15-1994" gives "03-15-" and "94". The date needs at least 8 characters, since substr
  // throws when its start lies past the end.
  return std::string(date.substr(0, 6)) + std::string(date.substr(8, 2));
}

int ComPortIn(std::string_view entry, std::string_view before, std::string_view after) {
  // The length is compared first, which keeps the later cuts and the digit's index inside the
  // entry. "COM2:" is 3 + 1 + 1 characters and passes; "COM12:" fails.
  if (entry.size() != before.size() + 1 + after.size() ||
      entry.substr(0, before.size()) != before || entry.substr(before.size() + 1) != after) {
    return 0;
  }
  const char digit = entry[before.size()];
  return digit >= '1' && digit <= '4' ? digit - '0' : 0;
}

std::string FirstNameOf(const std::string& name) { return name.substr(0, name.find(' ')); }

void PutRecordText(std::string& record, std::size_t offset, std::size_t width,
                   const std::string& text) {
  std::string fixed = text;
  // The resize both cuts and pads, so the record keeps its length as long as the field lies within
  // it.
  fixed.resize(width, ' ');
  record.replace(offset, width, fixed);
}

void PutRecordNumber(std::string& record, std::size_t offset, std::size_t bytes, long long value) {
  // 0x1234 in 2 bytes is stored as 34 12. The index is unchecked, so the record must already reach
  // offset + bytes.
  for (std::size_t i = 0; i < bytes; ++i) record[offset + i] = static_cast<char>(value >> (8 * i));
}

void WriteDropLines(Door& door, const std::vector<std::string>& lines) {
  std::string contents;
  for (const auto& line : lines) contents += line + "\r\n";
  // The contents are complete before this one call, so the file is not built up line by line in
  // place.
  door.os.files.ReplaceFile(door.state().DropPath, contents);
}

void FailDropFileSize(Door& door, const std::string& message, int seconds, bool red) {
  door.screen.Beep();
  if (red) door.screen.SetColor(12, 0);
  LocalPrint(door, message, true);
  door.events.WaitSecondsOrKey(seconds);
  // Thrown after the wait, so the message can be read first. Control does not come back to the
  // caller.
  throw ProgramEnd{};
}

int OpenDropFile(Door& door, std::int64_t minimum_size, bool red) {
  const int file = door.files.FreeFile();
  door.files.Open(file, door.state().DropPath, DosFiles::Mode::kInput);
  if (door.files.Lof(file) < minimum_size) {
    // Closed here because the failure call does not return. On success the caller has to close the
    // file.
    door.files.Close(file);
    FailDropFileSize(door, "Error reading " + door.state().DropPath, 3, red);
  }
  return file;
}

}  // namespace holtrane

#include <new>
#include <stdexcept>
#include <string>

#include <holtrane/errors/error_handler.h>
#include <holtrane/errors/own/state.h>
#include <holtrane/portable/file_system.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/screen.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/boxes.h>
#include <holtrane/terminal/local_print.h>

namespace holtrane {

namespace {

// The numbers an exception that is no run-time error is reported under.
constexpr int kSubscriptOutOfRange = 9;
constexpr int kStringTooLong = 15;
constexpr int kInternalError = 51;

// The detail of an error takes one row of the local screen at most.
constexpr std::size_t kDetailColumns = 79;

// A number as a printed number shows it: a blank or a minus sign, the
// digits, one blank.
std::string PrintedNumber(int value) {
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  return text + " ";
}

// After an error at these locations (the configuration file, the drop-file
// readers) nothing more goes to the line and the local screen shows the rest.
bool GoesLocal(int location) {
  switch (location) {
    case 10:
    case 20:
    case 30:
    case 40:
    case 50:
    case 60:
    case 70:
      return true;
    default:
      return false;
  }
}

// Each text is held in the entry itself rather than pointed to, so that the
// table needs no relocation when the program is loaded and stays in the
// read-only pages every running door shares.
struct NumberedText {
  int number;
  char text[30];
};

constexpr NumberedText kErrorTexts[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax Error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal Function Call"},
    {6, "Overflow"},
    {7, "Out of Memory"},
    {8, "Undefined line number"},
    {9, "Subscript out of range"},
    {10, "Duplicate Definition"},
    {11, "Division by Zero"},
    {12, "Illegal direct"},
    {13, "Type mismatch"},
    {14, "Out of String Space"},
    {15, "String too long"},
    {16, "String formula too complex"},
    {17, "Can't continue"},
    {18, "Undefined user function"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {22, "Missing operand"},
    {23, "Line buffer overflow"},
    {24, "Device Timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of Paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad File Name or Number"},
    {53, "File not found"},
    {54, "Bad File Mode"},
    {55, "File already OPEN"},
    {56, "FIELD statement active."},
    {57, "Device I/O Error"},
    {58, "File Already Exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input Past End"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {66, "Direct statement in file"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

// The host path `path` resolves to as far as it is there: the whole of it,
// or up to the directory found missing on the way.
std::string ResolvedAsFar(const FileSystem& files, std::string_view path) {
  try {
    return files.Resolve(path);
  } catch (const RunTimeError& error) {
    return error.detail.substr(0, error.detail.find(": "));
  }
}

// A drop-file reader's location: the file the BBS wrote.
bool IsDropFileReader(int location) {
  return location >= 20 && location <= 130 && location % 10 == 0;
}

// `detail` with the drop file's path, which the door resolves upper-cased,
// as found on disk and, where nothing matches, as the sysop wrote it.
std::string WithDropPathAsWritten(const Door& door, std::string detail) {
  const DoorState& s = door.state();
  if (s.DropPath.empty() || s.DropPathAsWritten.size() != s.DropPath.size()) return detail;
  // A reader names the file as it opened it.
  if (detail.compare(0, s.DropPath.size(), s.DropPath) == 0) {
    std::string shown = s.DropPathAsWritten;
    try {
      shown = door.os.files.Resolve(s.DropPath);
    } catch (const RunTimeError&) {
    }
    return detail.replace(0, s.DropPath.size(), shown);
  }
  const std::string upper = ResolvedAsFar(door.os.files, s.DropPath);
  const std::string written = ResolvedAsFar(door.os.files, s.DropPathAsWritten);
  if (upper.size() == written.size() && detail.compare(0, upper.size(), upper) == 0) {
    detail.replace(0, upper.size(), written);
  }
  return detail;
}

}  // namespace

std::string_view ErrorText(int number) {
  for (const auto& entry : kErrorTexts) {
    if (entry.number == number) return entry.text;
  }
  return "Undefined error";
}

std::string ErrorLogLine(const TrappedError& error, std::string_view date, std::string_view time) {
  std::string line = "Holtrane: ERROR # ";
  line += PrintedNumber(error.number);
  line += " in Line";
  line += PrintedNumber(error.location);
  line += " ON ";
  line += date;
  line += " AT ";
  line += time;
  return line;
}

void LogNote(Door& door, std::string_view text) {
  door.os.report.ReportError(text);
  AppendErrorLogNote(door, text);
}

void AppendErrorLogNote(Door& door, std::string_view text) {
  const std::string note = CleanText(text, kLogText);
  try {
    door.os.files.AppendFile(kErrorLogName, "Holtrane: " + note + " ON " +
                                                door.os.clock.DateText() + " AT " +
                                                door.os.clock.TimeText() + "\r\n");
  } catch (const RunTimeError&) {
    // The door carries on whether or not the note is kept.
  }
}

RunTimeError AsRunTimeError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const RunTimeError& run_time) {
    return run_time;
  } catch (const std::bad_alloc& e) {
    return {kOutOfMemory, e.what()};
  } catch (const std::out_of_range& e) {
    return {kSubscriptOutOfRange, e.what()};
  } catch (const std::length_error& e) {
    return {kStringTooLong, e.what()};
  } catch (const std::exception& e) {
    return {kInternalError, e.what()};
  } catch (...) {
    return {kInternalError, "an exception of no known kind"};
  }
}

void HandleException(Door& door, int location, std::exception_ptr error) {
  const RunTimeError as_error = AsRunTimeError(error);
  HandleError(door, {location, as_error.number, as_error.detail});
}

void BindErrorHooks(Door& door) {
  door.hooks.trap_error = TrapError;
  door.hooks.handle_error = HandleError;
}

void TrapError(Door& door, const TrappedError& error) {
  door.events.Stop();
  door.screen.ClearWindow();
  BigText(door, "ERROR!", "", 8, 15, {Color::kLightRed, Color::kBlack});
  door.events.WaitSecondsOrKey(5);
  HandleError(door, error);
}

void HandleError(Door& door, const TrappedError& error) {
  const auto [location, number, given_detail] = error;
  door.events.Stop();
  std::string detail = WithDropPathAsWritten(door, std::string(given_detail));
  if (number == kInputPastEnd && IsDropFileReader(location)) {
    detail +=
        ", and the door reads more of it: the BBS wrote it short; have it write the "
        "whole file for this door";
  }
  if (GoesLocal(location)) {
    StateWriter<own::errors>::LocalMode(door) = true;
    StateWriter<own::errors>::LocalDisplay(door) = true;
  }
  door.screen.Beep();
  door.screen.NewLine();
  // The error's text in blinking light red: a foreground 16 up blinks.
  door.screen.SetColor(ColorNumber(Color::kLightRed) + 16, ColorNumber(Color::kBlack));
  LocalPrint(door, ErrorText(number), false);
  LocalPrint(door, "  Aborting.......", {Color::kWhite, Color::kBlack}, true);
  if (!detail.empty()) {
    LocalPrint(door, std::string_view(detail).substr(0, kDetailColumns),
               {Color::kLightGray, Color::kBlack}, true);
    door.os.report.ReportError(std::string(ErrorText(number)) + " (error " +
                               std::to_string(number) + " at location " + std::to_string(location) +
                               "): " + detail);
  }
  door.events.WaitSecondsOrKey(2);
  door.screen.Beep();
  const std::string line =
      ErrorLogLine(error, door.os.clock.DateText(), door.os.clock.TimeText()) + "\r\n";
  try {
    door.os.files.AppendFile(kErrorLogName, line);
  } catch (const RunTimeError&) {
    // A failing log is not trapped again: the program ends all the same.
  }
  if (door.line_opened) door.os.line.ComClose();
  throw ProgramEnd{};
}

}  // namespace holtrane

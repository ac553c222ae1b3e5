#include <string>

#include <holtrane/core/error_trap.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/drop_file.h>
#include <holtrane/frame/own/state.h>
#include <holtrane/frame/return_to_bbs.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/output.h>

namespace holtrane {

namespace {

// ReturnToBBS, its farewell and its log-off report errors here.
constexpr int kReturnLocation = 4481;
// The farewell lines are centred as measured on at most this many columns.
constexpr std::size_t kMeasureLimit = 78;

void Print(Door& door, std::string_view text, Color foreground, bool line_end) {
  ColorPrint(door, text, foreground, Color::kBlack, PrintOptions{.line_end = line_end});
}

// The blanks that centre `measure` (cut to 78 columns) on 80.
std::string CentringIndent(std::string measure) {
  if (measure.size() > kMeasureLimit) measure.resize(kMeasureLimit);
  const double half = (80.0 - static_cast<double>(measure.size())) / 2.0;
  return std::string(static_cast<std::size_t>(RoundHalfEven(half)), ' ');
}

void SayFarewell(Door& door) {
  const auto& s = door.state();
  NewLines(door, 2);
  Print(door,
        CentringIndent("Thank YOU FOR USING " + s.DoorTitle) + "Thank you for using ^" +
            s.DoorTitle + "^",
        Color::kYellow, true);
  NewLines(door, 1);
  const std::string bbs = Trim(s.BbsName);
  Print(door,
        CentringIndent("PLEASE WAIT WHILE " + bbs + " RELOADS.") + "Please wait while |" + bbs +
            "| reloads.",
        Color::kLightCyan, false);
  Print(door, " ", Color::kWhite, true);
  NewLines(door, 2);
}

void ShowLogoffScreen(Door& door) {
  const std::string& name = door.state().LogoffScreen;
  if (FileMissing(door.os.files, name)) return;
  const int file = door.files.FreeFile();
  door.files.Open(file, name, DosFiles::Mode::kInputAnyLength);
  while (!door.files.Eof(file)) {
    std::string line = door.files.LineInput(file);
    if (!line.empty() && line[0] == ';') line[0] = ' ';
    Print(door, line, Color::kWhite, true);
  }
  door.files.Close(file);
}

// Drops the call: the modem hangs up on DTR, then goes off-hook so that no
// new call rings in before the BBS takes the line back.
void HangUp(Door& door) {
  door.events.SetTrap(Event::kCarrierLoss, TrapState::kOff);
  door.events.Delay(2);
  door.os.line.ComSetDtr(false);
  door.events.Delay(2);
  door.os.line.ComSetDtr(true);
  door.events.Delay(2);
  door.os.line.ComSendString("ATH1" + std::string(kCrLf));
  door.events.Delay(2);
}

void LogOff(Door& door) {
  const auto& s = door.state();
  ShowLogoffScreen(door);
  NewLines(door, 1);
  const std::string used = (s.MinutesUsed < 0 ? "" : " ") + NumberText(s.MinutesUsed);
  Print(door, "Minutes Used:" + used, Color::kLightCyan, true);
  NewLines(door, 1);
  Print(door, "Thanks for calling, " + s.FirstName + "!", Color::kLightGreen, true);
  if (!s.LocalMode) HangUp(door);
}

}  // namespace

void ReturnToBBS(Door& door, std::string_view mode) {
  WithTrapError(door, kReturnLocation, [&] {
    const DoorState& s = door.state();
    door.files.CloseAll();
    const std::string upper = UpperCase(mode);
    if (upper == "Y") SayFarewell(door);
    if (upper == "G" && s.TakesLogOff) StateWriter<own::frame>::LogOffCaller(door) = true;
    WriteBackDrop(door);
    if (s.LogOffCaller) LogOff(door);
    // The sysop's screen is drawn when the door waits, and the farewell
    // ends the program without a wait.
    door.os.console.Draw(door.screen);
    if (!s.LocalMode && door.line_opened) door.os.line.ComClose();
    door.files.CloseAll();
  });
  throw ProgramEnd{};
}

}  // namespace holtrane

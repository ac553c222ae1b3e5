#include <string>
#include <string_view>

#include <holtrane/core/error_trap.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>
#include <holtrane/terminal/own/state.h>
#include <holtrane/terminal/prompts.h>

namespace holtrane {

namespace {

// Error locations: the pause prompt shares the input routine's, the more
// prompt and the file display have their own.
constexpr int kPauseLocation = 4481;
constexpr int kMoreLocation = 1000;
constexpr int kShowFileLocation = 1000;

constexpr int kPromptRow = kLastTextRow;
// A page of a shown file: the more prompt comes when the count reaches 22.
constexpr int kPageEnd = 22;
constexpr char kEscape = '\x1b';

std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// The prompt on an ANSI terminal: blinking at the start of row 23.
constexpr PrintOptions kPromptLine{.blink = true, .row = kPromptRow, .col = 1};
// The prompt on any other terminal: on its own line.
constexpr PrintOptions kPlainPromptLine{.line_end = true};

// Waits for one key; the prompt has ended its own line.
void WaitForKey(Door& door) {
  GetInput(door, 1, 0, Color::kLightGreen, Color::kBlack, InputEnd::kNoLineEnd);
}

bool HoldsEscape(std::string_view text) { return text.find(kEscape) != std::string_view::npos; }

// A line of ANSI art: an escape within its first 5 or its last 7 characters.
bool IsAnsiLine(std::string_view line) {
  return HoldsEscape(line.substr(0, 5)) || HoldsEscape(LastCharacters(line, 7));
}

// Sends an ANSI line as it is, with a NUL after it, and draws it through the
// local ANSI driver. Returns the lines it counts toward the page: none when
// it ends inside an escape sequence, which the next line continues.
int ShowAnsiLine(Door& door, const std::string& line) {
  const DoorState& s = door.state();
  TerminalState& t = StateWriter<own::terminal>::Terminal(door);
  if (s.LocalDisplay) {
    door.screen.Locate(t.CursorRow, t.CursorCol);
    door.ansi.Write(line);
  }
  SendToCaller(door, line);
  SendToCaller(door, std::string_view("", 1));
  if (HoldsEscape(LastCharacters(line, 7))) return 0;
  ++t.CursorRow;
  t.CursorCol = 1;
  SendToCaller(door, kCrLf);
  return 1;
}

void ShowPlainLine(Door& door, const std::string& line) {
  ColorPrint(
      door, line, Color::kWhite, Color::kBlack,
      PrintOptions{.row = door.state().CursorRow, .col = door.state().CursorCol, .line_end = true});
}

void ReportMissing(Door& door) {
  NewLines(door, 1);
  ColorPrint(door, "File not found!", Color::kLightRed, Color::kBlack,
             PrintOptions{.bell = true, .line_end = true, .centre = true});
  door.events.Delay(2);
}

bool AnsweredExit(const std::string& answer) { return answer == "E" || answer == "e"; }

void ShowPages(Door& door, const std::string& name) {
  ClearScreen(door);
  auto& files = door.files;
  const int number = files.FreeFile();
  files.Open(number, name, DosFiles::Mode::kInputAnyLength);
  int count = 1;
  while (!files.Eof(number)) {
    const std::string line = files.LineInput(number);
    if (IsAnsiLine(line)) {
      count += ShowAnsiLine(door, line);
    } else {
      ShowPlainLine(door, line);
      ++count;
    }
    if (count == kPageEnd) {
      MorePrompt(door);
      if (AnsweredExit(door.state().InputText)) break;
      count = 1;
      ClearScreen(door);
    }
  }
  files.Close(number);
}

}  // namespace

void PausePrompt(Door& door) {
  WithTrapError(door, kPauseLocation, [&] {
    const DoorState& s = door.state();
    TerminalState& t = StateWriter<own::terminal>::Terminal(door);
    NewLines(door, 1);
    if (!s.AnsiOn) {
      ColorPrint(door, Spaces(27) + "Press <ENTER> to Continue", Color::kWhite, Color::kBlack,
                 kPlainPromptLine);
      WaitForKey(door);
      return;
    }
    const int row = t.CursorRow;
    const int col = t.CursorCol;
    ColorPrint(door, Spaces(27) + "Press <}ENTER}> to Continue", Color::kLightRed, Color::kBlack,
               kPromptLine);
    WaitForKey(door);
    ColorPrint(door, Spaces(55), Color::kLightRed, Color::kBlack,
               PrintOptions{.row = kPromptRow, .col = 1});
    t.CursorRow = row;
    t.CursorCol = col;
  });
}

void MorePrompt(Door& door) {
  WithTrapError(door, kMoreLocation, [&] {
    const DoorState& s = door.state();
    TerminalState& t = StateWriter<own::terminal>::Terminal(door);
    NewLines(door, 1);
    if (!s.AnsiOn) {
      ColorPrint(door, Spaces(20) + "Press <ENTER> to Continue or <E> to Exit", Color::kWhite,
                 Color::kBlack, kPlainPromptLine);
      WaitForKey(door);
      return;
    }
    const int row = t.CursorRow;
    const int col = t.CursorCol;
    ColorPrint(door, Spaces(20) + "Press <}ENTER}> to Continue or", Color::kLightRed, Color::kBlack,
               kPromptLine);
    // At the tracked column, two past "or": it counted the markup pair.
    ColorPrint(door, "<}E}> to Exit", Color::kLightRed, Color::kBlack, PrintOptions{.blink = true});
    WaitForKey(door);
    ColorPrint(door, Spaces(65), Color::kLightRed, Color::kBlack,
               PrintOptions{.row = kPromptRow, .centre = true});
    t.CursorRow = row;
    t.CursorCol = col;
  });
}

void ShowFile(Door& door, std::string& name, bool pause_at_end) {
  WithTrapError(door, kShowFileLocation, [&] {
    name = Trim(name);
    if (FileMissing(door.os.files, name)) {
      ReportMissing(door);
      return;
    }
    ShowPages(door, name);
    if (pause_at_end) PausePrompt(door);
  });
}

}  // namespace holtrane

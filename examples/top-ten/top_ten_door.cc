// top-ten-door: an example door that uses more of the Holtrane framework
// than hello-door. It shows the caller the rules file it ships, asks for a
// line to be typed, scores the typing and keeps the best typists on a
// top-ten bulletin. Its configuration file's line 5 names the rules file and
// line 6 the score file's base name (RULES.TXT and TYPING in the door's
// directory without them).

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <holtrane/bulletins/top_ten.h>
#include <holtrane/core/door.h>
#include <holtrane/frame/run_door.h>
#include <holtrane/holtrane.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>
#include <holtrane/terminal/prompts.h>

namespace {

using holtrane::Color;
using holtrane::ColorPrint;
using holtrane::Door;
using holtrane::PrintOptions;

constexpr holtrane::DoorDescription kTopTenDoor{
    .program = "top-ten-door",
    .title = "The Typing Test",
    .version = "1.0",
    .usage =
        "CONFIG-PATH\n"
        "The Typing Test: the caller types a line, the best typists make the top ten;\n"
        "an example door.\n"
        "\n"
        "Arguments:\n"
        "  CONFIG-PATH       line 1 the drop file's path, line 2 the BBS's name,\n"
        "                    line 5 the rules file, line 6 the score file's base name\n",
    .idle_limit = 120,
};

// What the caller types; a point for every character typed in its place.
constexpr std::string_view kTestLine = "The quick brown fox jumps over the lazy dog.";
// Room for more than the line, so that Enter, not the last character, ends
// the typing.
constexpr int kMaxTyped = 70;

int TypingScore(std::string_view typed) {
  int score = 0;
  for (std::size_t i = 0; i < std::min(typed.size(), kTestLine.size()); ++i) {
    if (typed[i] == kTestLine[i]) ++score;
  }
  return score;
}

// The configuration file's line `number` (5 or later), trimmed, or
// `fallback` when it is missing or blank.
std::string ConfigurationLine(const Door& door, std::size_t number, std::string_view fallback) {
  const std::size_t index = number - 5;
  const std::string line =
      index < door.configuration.size() ? holtrane::Trim(door.configuration[index]) : "";
  return line.empty() ? std::string(fallback) : line;
}

// Text in the given colour on black at a row and column, with a line end.
void Say(Door& door, std::string_view text, Color colour, int row, int col) {
  ColorPrint(door, text, colour, Color::kBlack,
             PrintOptions{.row = row, .col = col, .line_end = true});
}

std::string TypingTest(Door& door) {
  holtrane::DetectAnsi(door);
  std::string rules = ConfigurationLine(door, 5, "RULES.TXT");
  holtrane::ShowFile(door, rules, true);  // the rules, then "Press <ENTER> to Continue"

  int best = 0;
  for (;;) {
    holtrane::ClearScreen(door);
    Say(door, "Type this line as it stands, then press }Enter}:", Color::kLightGray, 8, 5);
    ColorPrint(door, kTestLine, Color::kYellow, Color::kBlack,
               PrintOptions{.row = 10, .col = 5, .line_end = true, .no_markup = true});
    ColorPrint(door, "> ", Color::kLightCyan, Color::kBlack, PrintOptions{.row = 12, .col = 3});
    const std::string typed = holtrane::GetInput(door, kMaxTyped, 0, Color::kWhite, Color::kBlack);
    const int score = TypingScore(typed);
    best = std::max(best, score);
    Say(door,
        "You typed {" + std::to_string(score) + "{ of the " + std::to_string(kTestLine.size()) +
            " characters in their place.",
        Color::kLightGray, 14, 5);
    ColorPrint(door, "Another try? [Y/N] ", Color::kLightCyan, Color::kBlack,
               PrintOptions{.row = 16, .col = 5});
    // Y or N, either case; no answer within half a minute is a no.
    const std::optional<char> again = holtrane::GetAnswer(door, "YN", 30);
    if (again != 'Y') break;
  }

  // The score file TYPING.BUL beside the bulletins TYPING.BLT and TYPINGG.BLT.
  holtrane::UseScoreFile(door, ConfigurationLine(door, 6, "TYPING"));
  holtrane::UpdateTopTenBest(door, best);
  holtrane::ShowTopTen(door, "Y");  // asks first, then shows the list
  return "Y";
}

}  // namespace

int main(int argc, char** argv) { return holtrane::RunDoor(kTopTenDoor, argc, argv, TypingTest); }

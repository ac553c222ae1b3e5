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
#include <vector>

#include <holtrane/holtrane.h>

namespace {

using holtrane::Color;
using holtrane::Colored;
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

// How many typing tests `name` has taken, this one counted: TYPING.DAT
// keeps a line "tests,name" for each typist, updated under its lock, so
// that doors on several nodes count every test.
int CountTest(Door& door, const std::string& name) {
  int taken = 1;
  door.os.files.UpdateLines("TYPING.DAT", [&](std::vector<std::string>& lines) {
    for (std::string& line : lines) {
      if (line.substr(line.find(',') + 1) != name) continue;
      taken += static_cast<int>(holtrane::ValueOf(line));
      line = std::to_string(taken) + "," + name;
      return;
    }
    lines.push_back("1," + name);
  });
  return taken;
}

// Where the caller stands on the top-ten list: "place 3", or "not on the
// list".
std::string PlaceOnTheList(Door& door) {
  const std::vector<holtrane::TopTenEntry> list = holtrane::TopTenEntries(door);
  for (std::size_t place = 0; place < list.size(); ++place) {
    if (list[place].name == door.caller().CallerName) return "place " + std::to_string(place + 1);
  }
  return "not on the list";
}

// Text in the given colour on black at a row and column, with a line end.
void Say(Door& door, std::string_view text, Color colour, int row, int col) {
  ColorPrint(door, text, colour, Color::kBlack,
             PrintOptions{.row = row, .col = col, .line_end = true});
}

std::string TypingTest(Door& door) {
  holtrane::DetectAnsi(door);
  std::string rules = holtrane::ConfigurationPath(door, 5, "RULES.TXT");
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
    holtrane::ColorPrintPieces(
        door,
        {Colored(Color::kLightGray, "You typed "), Colored(Color::kYellow, "{}", score),
         Colored(Color::kLightGray, " of the {} characters in their place.", kTestLine.size())},
        PrintOptions{.row = 14, .col = 5, .line_end = true});
    ColorPrint(door, "Another try? [Y/N] ", Color::kLightCyan, Color::kBlack,
               PrintOptions{.row = 16, .col = 5});
    // Y or N, either case; no answer within half a minute is a no.
    const std::optional<char> again = holtrane::GetAnswer(door, "YN", 30);
    if (again != 'Y') break;
  }

  // The score file TYPING.BUL beside the bulletins TYPING.BLT and TYPINGG.BLT.
  holtrane::UseScoreFile(door, holtrane::ConfigurationText(door, 6, "TYPING"));
  holtrane::SetTopTenHeading(door, "The Typing Test's Best Typists");
  holtrane::UpdateTopTenBest(door, best);
  const int taken = CountTest(door, door.caller().CallerName);
  holtrane::LogActivity(door, "took typing test " + std::to_string(taken) + ": " +
                                  std::to_string(best) + " of " + std::to_string(kTestLine.size()) +
                                  " characters, " + PlaceOnTheList(door));
  holtrane::ShowTopTen(door, "Y");  // asks first, then shows the list
  return "Y";
}

}  // namespace

int main(int argc, char** argv) { return holtrane::RunDoor(kTopTenDoor, argc, argv, TypingTest); }

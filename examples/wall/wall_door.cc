// wall-door: the one-liner wall, an example door. The caller sees the last
// lines written on the wall in a box and the minutes left, may write a line
// of their own, and is offered the top ten of those who wrote the most. Its
// configuration file's line 5 names the wall's file and line 6 the score
// file's base name (WALL.TXT and WALL in the door's directory without them).

#include <algorithm>
#include <string>
#include <vector>

#include <holtrane/holtrane.h>

namespace {

using holtrane::Color;
using holtrane::Colored;
using holtrane::ColorPrint;
using holtrane::Door;
using holtrane::PrintOptions;

constexpr holtrane::DoorHostOption kWallOptions[] = {
    {.name = "--lines",
     .value = "N",
     .help = "the box shows the last N lines, 1 to 20 (default: 20)",
     .kind = holtrane::OptionValue::kNumber,
     .least = 1,
     .most = 20},
};

constexpr holtrane::DoorDescription kWallDoor{
    .program = "wall-door",
    .title = "The One-Liner Wall",
    .version = "1.0",
    .usage =
        "CONFIG-PATH\n"
        "The One-Liner Wall: each caller may leave a line for the next; an example door.\n"
        "\n"
        "Arguments:\n"
        "  CONFIG-PATH       line 1 the drop file's path, line 2 the BBS's name,\n"
        "                    line 5 the wall's file, line 6 the score file's base name\n",
    .options = kWallOptions,
    .idle_limit = 120,
};

constexpr int kLongestText = 60;        // what a caller may write
constexpr std::size_t kBoxInside = 74;  // what a line of the box shows

// The wall's lines, oldest first, each "NAME: text" (none before the
// first is written).
std::vector<std::string> WallLines(Door& door, const std::string& wall) {
  if (!door.os.files.Exists(wall)) return {};
  return door.os.files.ReadLines(wall);
}

// Clears the screen and shows the wall's last `shown` lines in a box, the
// minutes left below it; gives back the row under them.
int ShowWall(Door& door, const std::vector<std::string>& lines, int shown) {
  holtrane::ClearScreen(door);
  holtrane::DrawBox(door, {.area = {1, 2, shown + 2, 79},
                           .frame = holtrane::Frame::kDouble,
                           .border = {Color::kLightCyan, Color::kBlue},
                           .title = " The Wall "});
  const std::size_t first = lines.size() - std::min(lines.size(), static_cast<std::size_t>(shown));
  for (std::size_t i = first; i < lines.size(); ++i) {
    ColorPrint(door, lines[i].substr(0, kBoxInside), Color::kYellow, Color::kBlack,
               PrintOptions{.row = static_cast<int>(i - first) + 2, .col = 4, .no_markup = true});
  }
  holtrane::ColorPrintPieces(door,
                             {Colored(Color::kLightGray, "You have "),
                              Colored(Color::kYellow, "{}", door.state().MinutesLeft),
                              Colored(Color::kLightGray, " minutes left.")},
                             PrintOptions{.row = shown + 4, .col = 3});
  return shown + 5;
}

std::string Wall(Door& door) {
  holtrane::DetectAnsi(door);
  const std::string wall = holtrane::ConfigurationPath(door, 5, "WALL.TXT");
  const auto shown = static_cast<int>(door.os.host.DoorNumber("--lines").value_or(20));
  // What the wall and the top ten know the caller by, without control bytes.
  const std::string name = holtrane::CleanText(door.caller().CallerName, holtrane::kLogText);
  int posted = 0;
  for (;;) {
    const int row = ShowWall(door, WallLines(door, wall), shown);
    ColorPrint(door, "Write on the wall? [Y/N] ", Color::kLightCyan, Color::kBlack,
               PrintOptions{.row = row, .col = 3});
    // Y or N, either case; no answer within half a minute is a no.
    if (holtrane::GetAnswer(door, "YN", 30) != 'Y') break;
    ColorPrint(door, "Your line: ", Color::kLightCyan, Color::kBlack,
               PrintOptions{.row = row + 1, .col = 3});
    const auto text = holtrane::GetLine(door, kLongestText, 120, Color::kWhite, Color::kBlack);
    if (!text || holtrane::Trim(*text).empty()) break;
    // One write of a whole line: callers on other nodes never cut into it.
    door.os.files.AppendFile(wall,
                             name + ": " + holtrane::CleanText(*text, holtrane::kLogText) + "\r\n");
    ++posted;
  }
  holtrane::UseScoreFile(door, holtrane::ConfigurationText(door, 6, "WALL"));
  if (posted > 0) {
    int lines_of_the_caller = 0;
    for (const std::string& line : WallLines(door, wall)) {
      if (line.starts_with(name + ": ")) ++lines_of_the_caller;
    }
    holtrane::UpdateTopTenBest(door, lines_of_the_caller);
  }
  holtrane::ShowTopTen(door, "Y");  // asks first, then shows the list
  return "Y";
}

}  // namespace

int main(int argc, char** argv) { return holtrane::RunDoor(kWallDoor, argc, argv, Wall); }

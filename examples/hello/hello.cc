// hello-door: the smallest door on the Holtrane framework. The BBS runs it
// as any door, with the path of a configuration file whose first two lines
// are the drop file's path and the BBS's name; it greets the caller by name
// and goes back to the BBS with the farewell.

#include <string>

#include <holtrane/core/door.h>
#include <holtrane/frame/run_door.h>
#include <holtrane/holtrane.h>
#include <holtrane/terminal/color_print.h>

namespace {

// What the framework shows and answers for this door: --version, --help,
// the status line, the farewell.
constexpr holtrane::DoorDescription kHelloDoor{
    .program = "hello-door",
    .title = "The Hello Door",
    .version = "1.0",
    .usage =
        "CONFIG-PATH\n"
        "The Hello Door: greets the caller by name, an example door.\n"
        "\n"
        "Arguments:\n"
        "  CONFIG-PATH       line 1 the drop file's path, line 2 the BBS's name\n",
    .idle_limit = 120,
};

// The visit. The framework has read the drop file, opened the caller's line
// and cleared both screens; it writes the drop file back afterwards.
std::string Greet(holtrane::Door& door) {
  using holtrane::Color;
  using holtrane::ColorPrint;
  using holtrane::PrintOptions;
  const holtrane::Caller& caller = door.caller();
  // "^" marks the piece shown in the markup's own colour.
  ColorPrint(door, "Hello, ^" + caller.FirstName + "^!", Color::kYellow, Color::kBlack,
             PrintOptions{.row = 10, .line_end = true, .centre = true});
  ColorPrint(door, "This is " + std::string(kHelloDoor.title) + ".", Color::kLightCyan,
             Color::kBlack, PrintOptions{.row = 12, .line_end = true, .centre = true});
  door.events.Delay(2);
  return "Y";  // back to the BBS, saying good-bye
}

}  // namespace

int main(int argc, char** argv) { return holtrane::RunDoor(kHelloDoor, argc, argv, Greet); }

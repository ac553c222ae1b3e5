// hello-door: the smallest door on the Holtrane framework. The BBS runs it
// as any door, with the path of a configuration file whose first two lines
// are the drop file's path and the BBS's name; it greets the caller by name
// and goes back to the BBS with the farewell.

#include <string>

#include <holtrane/holtrane.h>

namespace {

// The door's own host option: how long the greeting stays, checked as a
// number when the options are read.
constexpr holtrane::DoorHostOption kHelloOptions[] = {
    {.name = "--pause",
     .value = "SECONDS",
     .help = "the greeting stays SECONDS, 1 to 60, or until a key (default: 2)",
     .kind = holtrane::OptionValue::kNumber,
     .least = 1,
     .most = 60},
};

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
    .options = kHelloOptions,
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
  const auto pause = static_cast<int>(door.os.host.DoorNumber("--pause").value_or(2));
  // A key, or the pause, ends the greeting.
  holtrane::GetKey(door, pause);
  return "Y";  // back to the BBS, saying good-bye
}

}  // namespace

int main(int argc, char** argv) { return holtrane::RunDoor(kHelloDoor, argc, argv, Greet); }

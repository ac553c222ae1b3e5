// The third example door, built from examples/wall on the framework alone,
// run under holtrane-run as a sysop tries it: the wall's last lines in the
// box, a line written on it, the writer on the top-ten list.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(WallDoor, ACallerReadsTheWallWritesALineAndMakesTheList) {
  // A wall of seven lines shown five at a time, and no wall yet.
  const struct {
    std::string format;
    int lines_before;
  } cases[] = {{"door.sys", 7}, {"door32.sys", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TempDir sandbox("vendle-e2e-wall");
    const fs::path node = sandbox.path() / "node1";
    fs::create_directory(node);
    std::string wall;
    for (int i = 1; i <= c.lines_before; ++i) {
      wall += "CALLER " + std::to_string(i) + ": line " + std::to_string(i) + "\r\n";
    }
    if (!wall.empty()) kit::WriteFile(sandbox.path() / "WALL.TXT", wall);
    DoorSession door(RUNNER_BINARY, sandbox.path(), "{config}", PtyRole::kCallerTerminal,
                     {"--name", "ANN SMITH", "--format", c.format, "--dir", node.string(),
                      "--config-line", (sandbox.path() / "WALL.TXT").string(), "--config-line",
                      (sandbox.path() / "WALL").string(), "--", WALL_BINARY, "--lines", "5"});
    ASSERT_TRUE(door.WaitForScreen("Write on the wall? [Y/N]")) << door.Diagnostics();
    // The box's rows 2 to 6 hold the last five lines; the minutes left under it.
    EXPECT_EQ(door.Row(6).find("CALLER 7: line 7") != std::string::npos, c.lines_before > 0)
        << door.ScreenText();
    EXPECT_NE(door.Row(9).find("You have 60 minutes left."), std::string::npos)
        << door.ScreenText();
    // Any other key is passed over; the caller's braces are no colour markup.
    door.Type("xy");
    ASSERT_TRUE(door.WaitForScreen("Your line:")) << door.ScreenText();
    door.Type("Hi {there}!\r");
    ASSERT_TRUE(door.WaitForScreen("ANN SMITH: Hi {there}!")) << door.ScreenText();
    const int new_row = c.lines_before ? 6 : 2;
    EXPECT_NE(door.Row(new_row).find("ANN SMITH: Hi {there}!"), std::string::npos)
        << door.ScreenText();
    if (c.lines_before) {
      EXPECT_NE(door.Row(2).find("CALLER 4: line 4"), std::string::npos) << door.ScreenText();
    }
    ASSERT_TRUE(door.WaitForScreen("Write on the wall? [Y/N]")) << door.ScreenText();
    door.Type("n");

    ASSERT_TRUE(door.WaitForScreen("Would you like to see the Top Ten List?")) << door.ScreenText();
    door.Type("y");
    ASSERT_TRUE(door.WaitForScreen("The One-Liner Wall Top Ten Scores")) << door.ScreenText();
    EXPECT_NE(door.ScreenText().find(" 1. ANN SMITH"), std::string::npos) << door.ScreenText();
    ASSERT_TRUE(door.WaitForScreen("to Continue")) << door.ScreenText();
    door.Type("\r");
    ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
    EXPECT_TRUE(WIFEXITED(door.WaitStatus()) && WEXITSTATUS(door.WaitStatus()) == 0);
    EXPECT_TRUE(door.WaitForScreen("Thank you for using The One-Liner Wall", 1))
        << door.ScreenText();
    EXPECT_EQ(ReadFile(sandbox.path() / "WALL.TXT"), wall + "ANN SMITH: Hi {there}!\r\n");
    EXPECT_FALSE(fs::exists(node / "HOLTRANE.ERR")) << ReadFile(node / "HOLTRANE.ERR");
  }
}

TEST(WallDoor, ItsLinesOptionTakesANumberFrom1To20) {
  for (const std::string value : {"abc", "0", "21"}) {
    SCOPED_TRACE(value);
    const ProgramResult result = RunDoorProgram({"--lines=" + value, "WALL.CFG"}, 10, WALL_BINARY);
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 2);
    EXPECT_EQ(result.err, "wall-door: option '--lines': '" + value +
                              "' is not a whole number from 1 to 20\n"
                              "Try 'wall-door --help' for more information.\n");
  }
}

}  // namespace
}  // namespace e2e

// The example door, built from examples/hello on the framework alone, run as
// the BBS runs it: it speaks under its own name and leaves the drop file as
// the BBS expects it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

TEST(HelloDoor, GreetsTheCallerByNameAndGoesBackWithItsOwnName) {
  TempBbs bbs(16);
  DoorSession door(HELLO_BINARY, bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerLine);
  ASSERT_TRUE(door.WaitForScreen("Hello, MARY!")) << door.Diagnostics();
  EXPECT_TRUE(door.WaitForScreen("This is The Hello Door.")) << door.ScreenText();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_NE(door.ScreenText().find("Thank you for using The Hello Door"), std::string::npos)
      << door.ScreenText();
  EXPECT_EQ(door.Output().find("Vendle"), std::string::npos) << door.Output();

  // DOOR.SYS as the BBS wrote it, but line 19 (the minutes left, one fewer
  // when the visit passed a minute boundary).
  ExpectWrittenBack(bbs.Read("DOOR.SYS"), bbs.DoorSysLines(), {{19, {"60", "59"}}});
}

TEST(HelloDoor, AnswersItsOptionsUnderItsOwnName) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out_starts;
    std::string err_starts;
  } cases[] = {
      {{"--version"}, 0, "hello-door 1.0\n", ""},
      {{"--help"}, 0, "Usage: hello-door [HOST OPTIONS] CONFIG-PATH\nThe Hello Door: ", ""},
      {{"--pause=abc", "HELLO.CFG"},
       2,
       "",
       "hello-door: option '--pause': 'abc' is not a whole number from 1 to 60\n"
       "Try 'hello-door --help' for more information.\n"},
      {{"--bogus"},
       2,
       "",
       "hello-door: unknown option '--bogus'\nTry 'hello-door --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProgramResult result = RunDoorProgram(c.args, 10, HELLO_BINARY);
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), c.status);
    EXPECT_EQ(result.out.rfind(c.out_starts, 0), 0u) << result.out;
    EXPECT_EQ(result.err.rfind(c.err_starts, 0), 0u) << result.err;
    EXPECT_EQ((result.out + result.err).find("vendle"), std::string::npos);
  }
}

}  // namespace
}  // namespace e2e

// The frame around a visit, on the real program: start-up from the
// configuration file and DOOR.SYS, the farewell, the rewritten drop file.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

TEST(Frame, EmptyVisitEndsWithTheFarewellAndDoorSysWrittenBack) {
  TempBbs bbs(16);
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();

  // After the closing clear: two line ends, then each line at the tracked
  // cursor. "THANK YOU FOR USING THE VENDLE-MAIL DOOR" has 40 characters
  // (indent 20), "PLEASE WAIT WHILE HARNESS BBS RELOADS." 38 (indent 21); the
  // markup pair leaves the blank two columns past "reloads.".
  const std::string& sent = door.Output();
  const auto clear = sent.rfind("\x1b[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_EQ(sent.substr(clear + 4),
            "\r\n\r\n"
            "\x1b[3;1f\x1b[1;33;40m" +
                std::string(20, ' ') +
                "Thank you for using \x1b[1;31;40mThe Vendle-Mail Door\x1b[0m\x1b[1;33;40m\r\n"
                "\r\n"
                "\x1b[5;1f\x1b[1;36;40m" +
                std::string(21, ' ') +
                "Please wait while \x1b[1;35;40mHARNESS BBS\x1b[0m\x1b[1;36;40m reloads."
                "\x1b[5;62f\x1b[1;37;40m \r\n"
                "\r\n\r\n");

  // Every line as the BBS wrote it, but line 19: the minutes left, one
  // fewer when the visit passed a minute boundary.
  std::vector<std::string> expected = bbs.DoorSysLines();
  const std::string written = bbs.Read("DOOR.SYS");
  std::vector<std::string> lines;
  ASSERT_TRUE(SplitCrLf(written, lines)) << written;
  ASSERT_EQ(lines.size(), 52u);
  if (lines[18] == "59") expected[18] = "59";
  EXPECT_EQ(written, CrLfLines(expected));
}

TEST(Frame, HostOptionsAnswerBeforeTheDoorStarts) {
  const ProgramResult help = RunDoorProgram({"--help"});
  EXPECT_TRUE(WIFEXITED(help.status) && WEXITSTATUS(help.status) == 0);
  EXPECT_EQ(help.out.rfind("Usage: vendle-mail", 0), 0u) << help.out;

  const ProgramResult version = RunDoorProgram({"--version"});
  EXPECT_TRUE(WIFEXITED(version.status) && WEXITSTATUS(version.status) == 0);
  EXPECT_EQ(version.out, "vendle-mail 1.0\n");

  const ProgramResult bad = RunDoorProgram({"--bogus", "MAIL.CFG"});
  EXPECT_TRUE(WIFEXITED(bad.status) && WEXITSTATUS(bad.status) == 2);
  EXPECT_TRUE(bad.out.empty());
  const auto line_end = bad.err.find('\n');
  ASSERT_NE(line_end, std::string::npos);
  EXPECT_NE(bad.err.substr(0, line_end).find("--bogus"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.substr(line_end + 1), help.out);
}

}  // namespace
}  // namespace e2e

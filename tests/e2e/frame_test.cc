// The frame around a visit, on the real program: start-up from the
// configuration file and DOOR.SYS, the farewell, the rewritten drop file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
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
  ExpectWrittenBack(bbs.Read("DOOR.SYS"), bbs.DoorSysLines(), {{19, {"60", "59"}}});
}

// A BBS that writes DOOR.SYS line 1 as "COM1", without the colon, names a
// local call; --remote makes it the remote call it is, on the --line given,
// and line 1 goes back as the BBS wrote it.
TEST(Frame, RemoteMakesAColonlessComPortARemoteCall) {
  TempBbs bbs(16);
  std::vector<std::string> lines = bbs.DoorSysLines();
  lines[0] = "COM1";
  bbs.Write("DOOR.SYS", JoinLines(lines));
  DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerLine, {"--remote"});
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_NE(door.Output().find("Thank you for using"), std::string::npos);
  std::vector<std::string> written;
  ASSERT_TRUE(SplitCrLf(bbs.Read("DOOR.SYS"), written));
  ASSERT_EQ(written.size(), 52u);
  EXPECT_EQ(written[0], "COM1");
}

ino_t Inode(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The BBS hanging up (SIGHUP) or the system stopping the door (SIGTERM)
// while it waits for the caller's key ends the visit as a lost carrier does, on a
// remote call and on a local one at the sysop's keyboard: the drop file is
// written back (a new file renamed over the old), the status is 0 and the
// terminal the door ran on gets its modes and cursor back.
TEST(Frame, HangUpAndTerminationSignalsEndTheVisitAsALostCarrier) {
  struct Case {
    int signal_number;
    PtyRole role;
  };
  for (const Case& c :
       {Case{SIGTERM, PtyRole::kCallerLine}, Case{SIGHUP, PtyRole::kCallerLine},
        Case{SIGTERM, PtyRole::kSysopConsole}, Case{SIGHUP, PtyRole::kSysopConsole}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) +
                 (c.role == PtyRole::kCallerLine ? " on a remote call" : " on a local call"));
    TempBbs bbs(16);
    std::vector<std::string> door_sys = bbs.DoorSysLines();
    if (c.role == PtyRole::kSysopConsole) door_sys[0] = "COM0:";
    bbs.Write("DOOR.SYS", JoinLines(door_sys));
    bbs.Write("16.NUM", "MSG.TXT,MAIL16\r\n");
    bbs.Write("MAIL16/NOTES.TXT", "Notes.\r\n");
    const ino_t written_by_bbs = Inode(bbs.Path("DOOR.SYS"));
    DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), c.role);
    ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
    door.Type(" ");
    // The pause prompt waits for Enter without a time limit.
    ASSERT_TRUE(door.WaitForScreen("to Continue")) << door.Diagnostics();

    door.Signal(c.signal_number);
    ASSERT_TRUE(door.WaitForExit(20)) << door.Diagnostics();
    EXPECT_NE(Inode(bbs.Path("DOOR.SYS")), written_by_bbs) << "drop file not written back";
    std::vector<std::string> lines;
    ASSERT_TRUE(SplitCrLf(bbs.Read("DOOR.SYS"), lines));
    EXPECT_EQ(lines.size(), 52u);
    EXPECT_TRUE(door.TerminalModesAsFound());
    const std::string& sent = door.Output();
    const auto hidden = sent.rfind("\x1b[?25l");
    EXPECT_TRUE(hidden == std::string::npos || sent.find("\x1b[?25h", hidden) != std::string::npos)
        << "cursor left hidden";
  }
}

TEST(Frame, HostOptionsAnswerBeforeTheDoorStarts) {
  const ProgramResult help = RunDoorProgram({"--help"});
  EXPECT_TRUE(WIFEXITED(help.status) && WEXITSTATUS(help.status) == 0);
  EXPECT_EQ(help.out.rfind("Usage: vendle-mail", 0), 0u) << help.out;
  // --mail-root is the mail-box door's own host option, not the framework's.
  EXPECT_NE(help.out.find("\n  --mail-root DIR   "), std::string::npos) << help.out;
  const ProgramResult guess_help = RunDoorProgram({"--help"}, 10, GUESS_BINARY);
  EXPECT_EQ(guess_help.out.find("--mail-root"), std::string::npos) << guess_help.out;
  // Only the door that sends files takes the transfer's escape.
  EXPECT_NE(help.out.find("\n  --transfer-escape controls "), std::string::npos) << help.out;
  EXPECT_EQ(guess_help.out.find("--transfer-escape"), std::string::npos) << guess_help.out;

  const ProgramResult version = RunDoorProgram({"--version"});
  EXPECT_TRUE(WIFEXITED(version.status) && WEXITSTATUS(version.status) == 0);
  EXPECT_EQ(version.out, "vendle-mail 1.1\n");
}

// Every program answers a wrong option or argument with one line saying
// what is wrong and one pointing at its --help, exit status 2; what the
// sysop typed reaches the terminal without its control bytes.
TEST(Frame, EveryProgramAnswersAWrongOptionInTwoLines) {
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {DOOR_BINARY,
       {"--x\x1b]0;TITLE\a", "MAIL.CFG"},
       "vendle-mail: unknown option '--x?]0;TITLE?'"},
      {DOOR_BINARY,
       {"--line", "tcp:5", "MAIL.CFG"},
       "vendle-mail: option '--line': 'tcp:5' is no line: give a device's path, stdio, fd:N, "
       "telnet:N or connect:PORT"},
      {GUESS_BINARY, {"--mail-root", "x"}, "vendle-guess: unknown option '--mail-root'"},
      {GUESS_BINARY,
       {"--transfer-escape", "none", "GUESS.CFG"},
       "vendle-guess: unknown option '--transfer-escape'"},
      {POST_BINARY, {"--bogus\r"}, "vendle-mail-post: unknown option '--bogus?'"},
      {POST_BINARY, {"16"}, "vendle-mail-post: a mail-box number and at least one file are needed"},
      {RUNNER_BINARY,
       {"--user", "x\x1b[2J"},
       "holtrane-run: option '--user': 'x?[2J' is not a number from 1 to 32767"},
      {DSZ_BINARY, {"--bogus"}, "dsz: unknown option '--bogus'"},
      {DSZ_BINARY, {"port", "one", "sz", "x"}, "dsz: 'one' is no port number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    const ProgramResult run = RunDoorProgram(c.args, 10, c.program);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2);
    EXPECT_EQ(run.out, "");
    const std::string name = c.first_line.substr(0, c.first_line.find(':'));
    EXPECT_EQ(run.err, c.first_line + "\nTry '" + name + " --help' for more information.\n");
  }
}

TEST(Frame, HelpFitsAnEightyColumnTerminal) {
  for (const std::string program : {DOOR_BINARY, GUESS_BINARY}) {
    const ProgramResult help = RunDoorProgram({"--help"}, 10, program);
    EXPECT_TRUE(WIFEXITED(help.status) && WEXITSTATUS(help.status) == 0) << program;
    std::size_t start = 0;
    for (std::size_t end; (end = help.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      EXPECT_LE(end - start, 80u) << program << ": " << help.out.substr(start, end - start);
    }
    EXPECT_EQ(start, help.out.size()) << program << ": the help does not end its last line";
  }
}

// Every start-up failure keeps its screen and exit status 0, and says on
// standard error in one line what is wrong, with the path as it was given
// (not upper-cased), and what to do.
TEST(Frame, EachStartUpFailureSaysWhyInOneLineOnStandardError) {
  TempBbs bbs(16);
  const std::string dir = bbs.Path("").string();
  bbs.Write("door.txt.cfg", JoinLines({"door.txt", "BBS", "", "", "N"}));
  bbs.Write("empty.cfg", "");
  bbs.Write("nosuch.cfg", JoinLines({dir + "nosuchdir/door.sys", "BBS", "", "", "N"}));
  bbs.Write("short.cfg", JoinLines({dir + "short/door.sys", "BBS", "", "", "N"}));
  bbs.Write("short/door.sys", JoinLines({"COM1:", "2400"}));
  bbs.Write("four.cfg", JoinLines({dir + "DOOR.SYS", "BBS", "", ""}));
  // A BBS that offers a port to connect to hands over descriptor -1.
  bbs.Write("door32.cfg", JoinLines({dir + "door32.sys", "BBS", "", "", "N"}));
  bbs.Write("door32.sys", JoinLines({"2", "-1", "38400", "BBS", "16", "MARY TESTER", "MARY", "10",
                                     "45", "1", "1"}));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> said;
  } cases[] = {
      {"no arguments", {}, {"no configuration file", "after the host options"}},
      {"line 1 names no drop file",
       {dir + "door.txt.cfg"},
       {dir + "door.txt.cfg names \"door.txt\"", "DOOR.SYS"}},
      {"an empty configuration",
       {dir + "empty.cfg"},
       {dir + "empty.cfg is empty: line 1 names the drop file; write the lines"}},
      // Each file cut short is named as found on disk, with the lines it
      // holds, what the next one holds and what to do.
      {"a DOOR.SYS cut short",
       {dir + "short.cfg"},
       {"Input Past End (error 62 at location 30): " + dir +
            "short/door.sys ends after line 2, and the door reads more of it",
        "have it write the whole file"}},
      {"a configuration of four lines",
       {"--line", "stdio", dir + "four.cfg"},
       {dir + "four.cfg ends after line 4: line 5 holds the mail-box numbering option; add it"}},
      {"a drop file in no directory",
       {dir + "nosuch.cfg"},
       {"Path not found", dir + "nosuchdir: No such file"}},
      {"a DOOR32.SYS that hands over no descriptor",
       {dir + "door32.cfg"},
       {"Device unavailable", "descriptor -1", "--line connect:PORT"}},
      {"a host option after the path",
       {dir + "empty.cfg", "--line", "x"},
       {dir + "empty.cfg --line x: No such file", "host options go before"}},
      // The line of a remote call: a device that is not there.
      {"a line that cannot be opened",
       {"--line", dir + "ttyUSB9", bbs.ConfigPath().string()},
       {"Device unavailable (error 68", dir + "ttyUSB9: No such file or directory",
        "name the caller's line with --line"}},
      {"a control byte in the path", {dir + "x\x1b[2J.cfg"}, {dir + "x?[2J.cfg: No such file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = RunDoorProgram(c.args, 30, DOOR_BINARY, bbs.Path(""));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    for (const auto& text : c.said) EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  }
  // The line that could not be opened is logged as a start-up error, as
  // the DOOR32.SYS without a descriptor is.
  const std::string log = bbs.Read("HOLTRANE.ERR");
  std::size_t device_errors = 0;
  for (auto at = log.find("ERROR #  68  in Line 10  ON "); at != std::string::npos;
       at = log.find("ERROR #  68  in Line 10  ON ", at + 1)) {
    ++device_errors;
  }
  EXPECT_EQ(device_errors, 2u) << log;
}

}  // namespace
}  // namespace e2e

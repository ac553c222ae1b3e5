// holtrane-run on a pty of the harness, the caller's terminal: the drop file
// it writes is the one the door reads (the game greets the caller by the
// name given), and what it wrote is gone once the caller has hung up.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <holtrane/holtrane_version.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The runner's arguments before the door's configuration path: the caller
// and format, `extra`, then the game.
std::vector<std::string> RunnerArguments(const std::string& format,
                                         const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--name", "ANN SMITH", "--user", "7", "--format", format};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"--", GUESS_BINARY});
  return args;
}

// The game greets the caller by the first name; the caller hangs up, which
// ends the door as carrier loss and the runner with the door's status.
void GreetedThenHangUp(DoorSession& door) {
  ASSERT_TRUE(door.WaitForScreen("Hello ANN")) << door.Diagnostics() << door.ScreenText();
  ASSERT_TRUE(door.WaitForScreen("Guess number 1:")) << door.ScreenText();
  door.HangUp();
  EXPECT_TRUE(door.WaitForExit()) << door.Diagnostics();
}

// A shell script as the door (it takes no notice of its arguments), run by
// the runner with the caller on the harness's pty.
DoorSession ScriptDoor(const TempDir& sandbox, const std::string& script) {
  const fs::path door = sandbox.path() / "door.sh";
  std::ofstream(door) << "#!/bin/sh\n" << script << "\n";
  fs::permissions(door, fs::perms::owner_all);
  return DoorSession(RUNNER_BINARY, sandbox.path(), "{config}", PtyRole::kCallerTerminal,
                     {"--", door.string()});
}

TEST(Runner, TypingTheDoorNeverReadsNeitherHoldsTheRunnerNorHidesTheDoorsLastOutput) {
  // The door ends with a paste still waiting for it: the runner relays
  // what the door wrote to its end, reaps it and ends with its status.
  TempDir sandbox("vendle-e2e-runner");
  DoorSession door =
      ScriptDoor(sandbox, "printf 'door started\\r\\n'; sleep 1; printf 'door done\\r\\n'");
  ASSERT_TRUE(door.WaitForScreen("door started")) << door.Diagnostics();
  door.Type(std::string(50000, 'x'));
  EXPECT_TRUE(door.WaitForExit(30)) << door.Diagnostics();
  EXPECT_TRUE(door.WaitForScreen("door done", 1)) << door.ScreenText();
}

TEST(Runner, HangUpSignalsAreHeardWhileTypingWaitsAndWhileTheTerminalTakesNothing) {
  // The door takes no hang-up and reads nothing: the first SIGTERM hangs
  // up, a later one kills it (signals sent together may come as one). Then
  // a door that floods a terminal that has stopped reading: one SIGTERM
  // hangs it up.
  TempDir sandbox("vendle-e2e-runner");
  {
    DoorSession door =
        ScriptDoor(sandbox, "trap '' HUP; printf 'door started\\r\\n'; exec sleep 60");
    ASSERT_TRUE(door.WaitForScreen("door started")) << door.Diagnostics();
    door.Type(std::string(50000, 'x'));
    ASSERT_TRUE(door.WaitUntil(
        [&] {
          if (!door.Ended()) door.Signal(SIGTERM);
          return door.Ended();
        },
        30))
        << door.Diagnostics();
    EXPECT_TRUE(WIFEXITED(door.WaitStatus()) && WEXITSTATUS(door.WaitStatus()) == 128 + SIGKILL);
  }
  {
    DoorSession door = ScriptDoor(sandbox, "while :; do echo 'a line of the door, again'; done");
    door.StopReading();
    ASSERT_TRUE(door.WaitUntil([&] { return door.Untaken() >= 2048; }, 30)) << door.Diagnostics();
    door.Signal(SIGTERM);
    ASSERT_TRUE(door.WaitUntil([&] { return door.Ended(); }, 30)) << door.Diagnostics();
    EXPECT_NE(door.StandardError().find("holtrane-run: SIGTERM: the door's line was hung up"),
              std::string::npos)
        << door.StandardError();
  }
}

TEST(Runner, SaysWhyItHungTheDoorUp) {
  const ProgramResult run = RunDoorProgram({"--", "true"}, 10, RUNNER_BINARY);
  EXPECT_TRUE(WIFEXITED(run.status));
  EXPECT_NE(run.err.find("holtrane-run: standard input ended: the door's line was hung up"),
            std::string::npos)
      << run.err;
}

TEST(Runner, AWrapperThatChangesDirectoryFindsTheDropFileAndItsLogIsShown) {
  // As the sample node wrapper does: the door runs in the mail-box
  // directory, where an empty index file is a run-time error it logs.
  TempDir sandbox("vendle-e2e-runner");
  const fs::path vmail = sandbox.path() / "vmail";
  fs::create_directory(vmail);
  std::ofstream(vmail / "7.NUM").flush();
  const fs::path wrapper = sandbox.path() / "vendle-mail-node";
  std::ofstream(wrapper) << "#!/bin/sh\ncd '" << vmail.string() << "' && exec '" << DOOR_BINARY
                         << "' \"$@\"\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  DoorSession door(RUNNER_BINARY, sandbox.path(), "{config}", PtyRole::kCallerTerminal,
                   {"--user", "7", "--config-line", "N", "--", wrapper.string()});
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  const std::string shown = door.StandardError();
  EXPECT_NE(shown.find("holtrane-run: the door wrote to " + (vmail / "HOLTRANE.ERR").string() +
                       ":\n  Holtrane: ERROR # "),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("ERROR #  53 "), std::string::npos) << "the drop file is found";
}

TEST(Runner, OnAUtf8TerminalTheDoorSpeaksUtf8UnlessItsOwnCharsetIsGiven) {
  const struct {
    std::vector<std::string> door_options;
    bool utf8;
  } cases[] = {{{}, true}, {{"--charset", "cp437"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8 ? "from the locale" : "--charset cp437");
    TempDir sandbox("vendle-e2e-runner");
    std::vector<std::string> args = {"LC_ALL=C.UTF-8", RUNNER_BINARY, "--name",
                                     "ANN SMITH",      "--",          GUESS_BINARY};
    args.insert(args.end(), c.door_options.begin(), c.door_options.end());
    DoorSession door("/usr/bin/env", sandbox.path(), "{config}", PtyRole::kCallerTerminal, args);
    if (c.utf8) door.CallerTakesUtf8();
    ASSERT_TRUE(door.WaitForScreen("Guess number 1:")) << door.Diagnostics() << door.ScreenText();
    EXPECT_NE(door.Row(4).find("\u2554\u2550\u2550"), std::string::npos) << door.ScreenText();
    door.HangUp();
    door.WaitForExit();
  }
}

TEST(Runner, AnEmptyConfigurationLineKeepsTheLinesAfterItInPlace) {
  // The game's score base is line 6, after an empty line 5.
  TempDir sandbox("vendle-e2e-runner");
  const fs::path node = sandbox.path() / "node1";
  DoorSession door(RUNNER_BINARY, sandbox.path(), "{config}", PtyRole::kCallerTerminal,
                   {"--dir", node.string(), "--keep", "--config-line", "", "--config-line",
                    "MYSCORES", "--", GUESS_BINARY});
  ASSERT_TRUE(door.WaitForScreen("Guess number 1:")) << door.Diagnostics() << door.ScreenText();
  door.HangUp();
  door.WaitForExit();
  EXPECT_EQ(ReadFile(node / "DOOR.CFG"),
            (node / "DOOR.SYS").string() + "\r\nHoltrane Test BBS\r\n\r\n\r\n\r\nMYSCORES\r\n");
}

TEST(Runner, ItsVersionNamesTheFrameworksVersion) {
  const ProgramResult version = RunDoorProgram({"--version"}, 10, RUNNER_BINARY);
  EXPECT_TRUE(WIFEXITED(version.status) && WEXITSTATUS(version.status) == 0);
  EXPECT_EQ(version.out, "holtrane-run 1.1 (Holtrane " HOLTRANE_VERSION ")\n");
}

TEST(Runner, TheDoorReadsTheDropFileAndTheRunnerRemovesWhatItWrote) {
  // A directory of the runner's own goes whole; in one the user names,
  // only the drop file and DOOR.CFG go.
  const struct {
    std::string format;
    bool dir_there;
  } cases[] = {{"door.sys", false}, {"dorinfo1.def", true}, {"pcboard.sys", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TempDir sandbox("vendle-e2e-runner");
    const fs::path node = sandbox.path() / "node1";
    if (c.dir_there) {
      fs::create_directory(node);
      std::ofstream(node / "SCORES.TXT") << "the sysop's\n";
    }
    {
      DoorSession door(RUNNER_BINARY, sandbox.path(), "{config}", PtyRole::kCallerTerminal,
                       RunnerArguments(c.format, {"--dir", node.string()}));
      GreetedThenHangUp(door);
    }
    if (c.dir_there) {
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(node)) {
        left.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(left, std::vector<std::string>{"SCORES.TXT"});
    } else {
      EXPECT_FALSE(fs::exists(node));
    }
  }
}

TEST(Runner, ATemporaryNodeDirectoryGoesUnlessKept) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "--keep" : "no --keep");
    TempDir sandbox("vendle-e2e-runner");
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string tmpdir_before = tmpdir != nullptr ? tmpdir : "";
    setenv("TMPDIR", sandbox.path().c_str(), 1);
    {
      DoorSession door(RUNNER_BINARY, sandbox.path(), "{config}", PtyRole::kCallerTerminal,
                       RunnerArguments("door32.sys", keep ? std::vector<std::string>{"--keep"}
                                                          : std::vector<std::string>{}));
      GreetedThenHangUp(door);
    }
    if (tmpdir_before.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", tmpdir_before.c_str(), 1);
    }
    std::vector<fs::path> nodes;
    for (const auto& entry : fs::directory_iterator(sandbox.path())) {
      if (entry.path().filename().string().rfind("holtrane-run-", 0) == 0) {
        nodes.push_back(entry.path());
      }
    }
    ASSERT_EQ(nodes.size(), keep ? 1u : 0u);
    if (keep) {
      EXPECT_NE(ReadFile(nodes[0] / "DOOR32.SYS").find("ANN SMITH\r\n"), std::string::npos);
    }
  }
}

TEST(Runner, WhatTheDoorLoggedIsShownBeforeTheNodeDirectoryGoes) {
  // The game meets error 53 reading a configuration file that is not
  // there; its log goes with the runner's own node directory.
  TempDir sandbox("vendle-e2e-runner");
  DoorSession door(RUNNER_BINARY, sandbox.path(), "MISSING.CFG", PtyRole::kCallerTerminal,
                   RunnerArguments("door.sys", {}));
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  const std::string shown = door.StandardError();
  EXPECT_EQ(shown.rfind("holtrane-run: the door wrote to HOLTRANE.ERR:\n"
                        "  Holtrane: ERROR #  53  in Line 10  ON ",
                        0),
            0u)
      << shown;
}

}  // namespace
}  // namespace e2e

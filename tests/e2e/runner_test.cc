// holtrane-run on a pty of the harness, the caller's terminal: the drop file
// it writes is the one the door reads (the game greets the caller by the
// name given), and what it wrote is gone once the caller has hung up.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "holtrane_version.h"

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

TEST(Runner, ItsVersionNamesTheFrameworksVersion) {
  const ProgramResult version = RunDoorProgram({"--version"}, 10, RUNNER_BINARY);
  EXPECT_TRUE(WIFEXITED(version.status) && WEXITSTATUS(version.status) == 0);
  EXPECT_EQ(version.out, "holtrane-run 1.0 (Holtrane " HOLTRANE_VERSION ")\n");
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

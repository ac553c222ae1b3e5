// The real vendle-mail on a pty, a caller on libvterm and a real rz: the
// visits a caller makes, from the greeting to the cleared mail box.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string AllByteValues() {
  std::string bytes;
  for (int round = 0; round < 40; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  }
  return bytes;
}

struct MailFile {
  std::string name;
  std::string contents;
};

const std::vector<MailFile>& Mail() {
  static const std::vector<MailFile> mail = {
      {"all-bytes.bin", AllByteValues()},
      {"readme", "A file without an extension.\n"},
      {"notes.txt", "Notes for Mary.\r\nSecond line.\r\n"},
  };
  return mail;
}

// Mail box 16 (user 16, numbering option N): its index file, the sysop's
// message and three files in MAIL16.
void PrepareMailBox(const TempBbs& bbs, bool with_message) {
  bbs.Write("16.NUM", "MSG.TXT,MAIL16\r\n");
  if (with_message) bbs.Write("MSG.TXT", "Your files are ready, Mary.\r\n");
  for (const auto& file : Mail()) bbs.Write("MAIL16/" + file.name, file.contents);
}

void ExpectMailReceived(const DoorSession& door, int transfer) {
  for (const auto& file : Mail()) {
    EXPECT_EQ(ReadFile(door.ReceiveDir(transfer) / file.name), file.contents)
        << file.name << " in transfer " << transfer;
  }
}

// The greeting up to the transfer: the key that ends the caller card's
// wait, the pause prompts and the message.
void VisitUpToTransfer(DoorSession& door, bool with_message) {
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
  door.Type("\r");
  if (with_message) {
    ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
    EXPECT_NE(door.ScreenText().find("Your files are ready, Mary."), std::string::npos);
    door.Type("\r");
  }
}

// ... and the transfer, up to the question.
void VisitUpToQuestion(DoorSession& door, bool with_message) {
  VisitUpToTransfer(door, with_message);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(door.WaitForOutput("Y/N?> ", 120)) << door.Diagnostics();
}

// The caller's screen at the question: the closing box alone, the question
// inside it.
void ExpectClosingBox(const DoorSession& door) {
  for (int row = 1; row <= 23; ++row) {
    std::string expected;
    if (row == 5) {
      expected = "       ╔══════════╡ Good-bye From Your Vendle-Mail Box ╞═══════════╗";
    } else if (row == 8) {
      expected = "       ║           Did You Receive Your F-Mail Y/N?>               ║";
    } else if (row == 20) {
      expected = "       ╚═══════════════════════════════════════════════════════════╝";
    } else if (row > 5 && row < 20) {
      expected = "       ║" + std::string(59, ' ') + "║";
    }
    EXPECT_EQ(door.Row(row), expected) << "row " << row;
  }
}

void ExpectDoorSysWrittenBack(const TempBbs& bbs) {
  std::vector<std::string> lines;
  ASSERT_TRUE(SplitCrLf(bbs.Read("DOOR.SYS"), lines));
  ASSERT_EQ(lines.size(), 52u);
  // Sixty minutes at the start; a visit that passes a minute boundary
  // leaves 59.
  EXPECT_TRUE(lines[18] == "60" || lines[18] == "59") << lines[18];
}

TEST(MailboxVisit, DeliversTheFilesAndClearsTheMailBoxOnYes) {
  TempBbs bbs(16);
  PrepareMailBox(bbs, true);
  DoorSession door(bbs);
  VisitUpToQuestion(door, true);
  ExpectClosingBox(door);
  ASSERT_EQ(door.Transfers(), 1);
  ExpectMailReceived(door, 1);

  door.Type("y");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_FALSE(bbs.Exists("16.NUM"));
  EXPECT_FALSE(bbs.Exists("MSG.TXT"));
  EXPECT_FALSE(bbs.Exists("MAIL16"));
  EXPECT_TRUE(std::regex_match(
      bbs.Read("1.NUM"),
      std::regex(
          "MARY TESTER Used Vendle-DOOR,  on \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n")))
      << bbs.Read("1.NUM");
  ExpectDoorSysWrittenBack(bbs);
  const std::string screen = door.ScreenText();
  EXPECT_NE(screen.find("Thank you for using The Vendle-Mail Door"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Please wait while HARNESS BBS reloads."), std::string::npos) << screen;
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
}

// A receiver that skips files (rz skips one it cannot write; a terminal one
// it holds already): beside files it took, what it skipped stays, with the
// index file and the message, for the next call, and the caller is told
// so. When it skipped every file the door cannot tell that from a caller
// who holds them all: it asks, and a yes clears the box.
TEST(MailboxVisit, WhatTheReceiverSkippedWaitsUnlessItSkippedEveryFile) {
  const struct {
    std::vector<std::string> refused;
    bool cleared;
  } cases[] = {
      {{"notes.txt"}, false},
      {{"all-bytes.bin", "readme", "notes.txt"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused.size());
    TempBbs bbs(16);
    PrepareMailBox(bbs, true);
    DoorSession door(bbs);
    door.ReceiverRefuses(c.refused);
    VisitUpToTransfer(door, true);
    ASSERT_TRUE(door.WaitForOutput("Y/N?> ", 120)) << door.Diagnostics();
    door.Type("y");
    ASSERT_TRUE(door.WaitForExit(120)) << door.Diagnostics();
    ASSERT_EQ(door.Transfers(), 1);
    for (const auto& file : Mail()) {
      const bool refused =
          std::find(c.refused.begin(), c.refused.end(), file.name) != c.refused.end();
      EXPECT_EQ(bbs.Exists("MAIL16/" + file.name), refused && !c.cleared) << file.name;
      if (!refused) {
        EXPECT_EQ(ReadFile(door.ReceiveDir(1) / file.name), file.contents);
      }
    }
    EXPECT_EQ(bbs.Exists("16.NUM"), !c.cleared);
    EXPECT_EQ(bbs.Exists("MSG.TXT"), !c.cleared);
    EXPECT_EQ(bbs.Exists("MAIL16"), !c.cleared);
    EXPECT_NE(door.Output().find(c.cleared ? "Your Mail Has Been " : "The Rest Waits For You "),
              std::string::npos)
        << door.Output();
    EXPECT_TRUE(bbs.Exists("1.NUM"));
    ExpectDoorSysWrittenBack(bbs);
    EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
  }
}

// A transfer program that cannot start (a broken install: a dsz in the
// door's directory whose interpreter is not there) leaves the caller told
// that the files wait and the sysop's log, and standard error, saying which
// program failed and why; on a socket door without a sysop's screen too.
TEST(MailboxVisit, ATransferProgramThatCannotStartIsLogged) {
  for (const PtyRole role : {PtyRole::kCallerLine, PtyRole::kCallerOnSocket}) {
    SCOPED_TRACE(static_cast<int>(role));
    TempBbs bbs(16);
    PrepareMailBox(bbs, true);
    bbs.Write("dsz", "#!/nonexistent/sh\n");
    std::filesystem::permissions(bbs.Path("dsz"), std::filesystem::perms::owner_all);
    DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), role, {"--console", "none"});
    VisitUpToTransfer(door, true);
    ASSERT_TRUE(door.WaitForExit(60)) << door.Diagnostics();
    EXPECT_EQ(door.Transfers(), 0);
    EXPECT_NE(door.Output().find("Did Not Reach You"), std::string::npos);
    EXPECT_TRUE(bbs.Exists("16.NUM"));
    const std::string noted =
        "mail box 16: the transfer program could not be started: " + bbs.Path("dsz").string() +
        ": No such file or directory";
    EXPECT_NE(bbs.Read("HOLTRANE.ERR").find("Holtrane: " + noted + " ON "), std::string::npos)
        << bbs.Read("HOLTRANE.ERR");
    EXPECT_NE(door.StandardError().find(noted + "\n"), std::string::npos) << door.StandardError();
  }
}

// The other ways a Linux BBS hands the door its caller: the pty as standard
// input and output (the sysop's screen then defaults to none) and a
// connected socket as an inherited descriptor.
TEST(MailboxVisit, WholeVisitOnStandardIoAndOnASocket) {
  for (const PtyRole role : {PtyRole::kCallerOnStdio, PtyRole::kCallerOnSocket}) {
    SCOPED_TRACE(role == PtyRole::kCallerOnStdio ? "--line stdio" : "--line fd:N");
    TempBbs bbs(16);
    PrepareMailBox(bbs, false);
    DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), role);
    VisitUpToQuestion(door, false);
    ASSERT_EQ(door.Transfers(), 1);
    ExpectMailReceived(door, 1);
    door.Type("y");
    ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
    EXPECT_FALSE(bbs.Exists("16.NUM"));
    EXPECT_FALSE(bbs.Exists("MAIL16"));
    ExpectDoorSysWrittenBack(bbs);
  }
}

// The bytes a telnet line must carry through: every value, 0xFF alone and
// in runs, and what the telnet rules would read otherwise (IAC commands,
// CR NUL, CR LF).
std::vector<MailFile> TelnetMail() {
  std::string shuffled;
  for (int value = 0; value < 256 * 16; ++value) {
    shuffled += static_cast<char>((value * 167 + 13) & 0xFF);
  }
  std::string tricky;
  for (int round = 0; round < 64; ++round) {
    tricky += std::string("\xff\xff\xff\xfb\x01\xff\xfd\x00\r\0\r\n\xff\xfa\x18\xff\xf0\r", 19);
    for (int value = 0; value < 256; ++value) tricky += static_cast<char>(value);
  }
  return {{"all-bytes.bin", AllByteValues()}, {"shuffled.bin", shuffled}, {"tricky.bin", tricky}};
}

// A socket door's mail box of TelnetMail(), its DOOR32.SYS naming
// `descriptor` (comm type 2); returns that DOOR32.SYS.
std::string WriteTelnetMailBox(TempBbs& bbs, const std::string& descriptor) {
  bbs.Write("MAIL.CFG", JoinLines({"DOOR32.SYS", "HARNESS BBS", "3", "4", "N"}));
  const std::string door32 = JoinLines({"2", descriptor, "38400", "Harness BBS 1.0", "16",
                                        std::string(kCallerName), "mary", "30", "60", "1", "1"});
  bbs.Write("DOOR32.SYS", door32);
  bbs.Write("16.NUM", ",MAIL16\r\n");
  for (const auto& file : TelnetMail()) bbs.Write("MAIL16/" + file.name, file.contents);
  return door32;
}

// The visit up to the question receives every file of TelnetMail() whole;
// a yes clears the box and leaves `door32` as it was.
void ReceiveTelnetMailAndClear(const TempBbs& bbs, DoorSession& door, const std::string& door32) {
  VisitUpToQuestion(door, false);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(door.Transfers(), 1);
  for (const auto& file : TelnetMail()) {
    EXPECT_TRUE(ReadFile(door.ReceiveDir(1) / file.name) == file.contents) << file.name;
  }
  door.Type("y");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_FALSE(bbs.Exists("16.NUM"));
  EXPECT_FALSE(bbs.Exists("MAIL16"));
  EXPECT_EQ(bbs.Read("DOOR32.SYS"), door32);
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
}

// A Linux BBS running the door as a socket door: the caller's telnet
// socket inherited as descriptor 10, named by DOOR32.SYS (comm type 2),
// no --line. The door speaks telnet on it, for the transfer too: every
// byte of the files reaches rz behind the caller's telnet client, whether
// that client negotiates or not: when it refuses binary and drops the NUL
// after each CR, and when it answers nothing because it is binary from
// login and keeps every byte.
TEST(MailboxVisit, WholeVisitOnATelnetSocketNamedByDoor32Sys) {
  for (const PtyRole role :
       {PtyRole::kTelnetCaller, PtyRole::kRefusingTelnetCaller, PtyRole::kSilentTelnetCaller}) {
    SCOPED_TRACE(role == PtyRole::kTelnetCaller           ? "negotiating caller"
                 : role == PtyRole::kRefusingTelnetCaller ? "caller refusing binary"
                                                          : "silent caller");
    TempBbs bbs(16);
    const std::string door32 = WriteTelnetMailBox(bbs, std::to_string(kSocketLine));
    DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), role);
    ReceiveTelnetMailAndClear(bbs, door, door32);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_TRUE(bbs.Exists("1.NUM"));

    // The server's opening, and for the client that offered them, its
    // terminal type and size refused.
    const std::string commands = door.TelnetCommands();
    EXPECT_EQ(commands.substr(0, 12), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"s);
    const bool refused = commands.find("\xff\xfe\x18\xff\xfe\x1f"s) != std::string::npos;
    EXPECT_EQ(refused, role != PtyRole::kSilentTelnetCaller);
  }
}

// A caller on a UTF-8 terminal, the door told so or asking the terminal;
// and a code page 437 terminal asked: the greeting's boxes and a message
// file's letters show as the door means them, the transfer's bytes stay
// exact, and an answer typed with an accented letter goes through (the
// door's input takes plain characters only: the é is passed over, as on a
// code page 437 line).
TEST(MailboxVisit, TheCallersCharsetForScreensButNotForTheTransfer) {
  const struct {
    const char* charset;
    bool caller_utf8;
  } cases[] = {{"utf-8", true}, {"auto", true}, {"auto", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + (c.caller_utf8 ? " on UTF-8" : " on code page 437"));
    TempBbs bbs(16);
    PrepareMailBox(bbs, true);
    bbs.Write("MSG.TXT", "Your files are ready, Mary. Caf\x82 \xc9\xcd\xbb\r\n");
    DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerLine,
                     {"--charset", c.charset});
    if (c.caller_utf8) door.CallerTakesUtf8();
    ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
    const std::string greeting = door.ScreenText();
    EXPECT_NE(greeting.find("╔══"), std::string::npos) << greeting;
    EXPECT_NE(greeting.find("╝"), std::string::npos) << greeting;
    // Nothing of the charset probe is left.
    EXPECT_EQ(greeting.find("é"), std::string::npos) << greeting;
    EXPECT_EQ(greeting.find("├⌐"), std::string::npos) << greeting;
    EXPECT_EQ(door.Output().find("\xc9\xcd") != std::string::npos, !c.caller_utf8);
    door.Type(" ");
    ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
    door.Type("\r");
    ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
    EXPECT_NE(door.ScreenText().find("Your files are ready, Mary. Café ╔═╗"), std::string::npos)
        << door.ScreenText();
    door.Type("\r");
    ASSERT_TRUE(door.WaitForOutput("Y/N?> ", 120)) << door.Diagnostics();
    ExpectClosingBox(door);
    ASSERT_EQ(door.Transfers(), 1);
    ExpectMailReceived(door, 1);
    door.Type(c.caller_utf8 ? "é" : "\x82");
    door.Type("y");
    ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
    EXPECT_FALSE(bbs.Exists("MAIL16"));
    EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
  }
}

// A BBS that offers its door a port on the loopback instead of a
// descriptor, and rewrites every LF on the way to the caller (ENiGMA's
// socket door): its DOOR32.SYS names descriptor -1, the door connects to
// the port (--line connect:PORT), and with every control byte of the
// transfer escaped, as it is by default on such a line, a plain rz behind
// the caller receives every byte value.
TEST(MailboxVisit, BehindABbsPortThatRewritesLfEveryByteArrivesWithControlsEscaped) {
  TempBbs bbs(16);
  const std::string door32 = WriteTelnetMailBox(bbs, "-1");
  DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerBehindBbsPort);
  ReceiveTelnetMailAndClear(bbs, door, door32);
}

// A stdio door behind a BBS that never offers its telnet caller BINARY and
// passes CR NUL raw (Synchronet's): a caller that keeps RFC 854 drops every
// NUL after a CR, and only the transfer's default escape of every control
// byte on a stdio line gets every byte value to its rz.
TEST(MailboxVisit, BehindAStdioRelayThatPassesCrNulRawEveryByteArrivesByDefault) {
  TempBbs bbs(16);
  const std::string door32 = WriteTelnetMailBox(bbs, "-1");
  DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kStrictCallerBehindStdioRelay);
  ReceiveTelnetMailAndClear(bbs, door, door32);
}

// The sysop fills the mail box with vendle-mail-post, the caller gets it;
// the door and the tool are given the same mail root. The message is read,
// not received as a file.
TEST(MailboxVisit, AMailBoxPostedWithTheToolIsDeliveredAndCleared) {
  TempBbs bbs(16);
  TempDir sysop("vendle-e2e-sysop");
  std::vector<std::string> args = {POST_BINARY,
                                   "--door-dir",
                                   bbs.Path("").string(),
                                   "--mail-root",
                                   bbs.Path("mail").string(),
                                   "--message",
                                   (sysop.path() / "MSG.TXT").string(),
                                   "16"};
  bbs.Write("mail/README", "The mail root.\n");
  for (const auto& file : Mail()) {
    std::ofstream(sysop.path() / file.name, std::ios::binary) << file.contents;
    args.push_back((sysop.path() / file.name).string());
  }
  std::ofstream(sysop.path() / "MSG.TXT", std::ios::binary) << "Your files are ready, Mary.\r\n";
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t post = fork();
  if (post == 0) {
    execv(POST_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(post, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), PtyRole::kCallerLine,
                   {"--mail-root", bbs.Path("mail").string()});
  VisitUpToQuestion(door, true);
  ASSERT_EQ(door.Transfers(), 1);
  ExpectMailReceived(door, 1);
  door.Type("y");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_FALSE(bbs.Exists("16.NUM"));
  EXPECT_FALSE(bbs.Exists("mail/MAIL16"));
  EXPECT_FALSE(bbs.Exists("mail/MAIL16.MSG"));
  EXPECT_FALSE(fs::exists(door.ReceiveDir(1) / "MSG.TXT"));
  EXPECT_EQ(bbs.Read("mail/README"), "The mail root.\n");
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
}

TEST(MailboxVisit, AnswerNGivesTheWholeVisitAgainWithTheMailBoxIntact) {
  TempBbs bbs(16);
  PrepareMailBox(bbs, false);
  DoorSession door(bbs);
  // A stray "O" taken as the answer would be a yes.
  door.SendAfterTransfers("OO");
  VisitUpToQuestion(door, false);
  door.Type("n");

  ASSERT_TRUE(door.WaitForOutput("While you press a key")) << door.Diagnostics();
  EXPECT_TRUE(bbs.Exists("16.NUM"));
  for (const auto& file : Mail()) EXPECT_TRUE(bbs.Exists("MAIL16/" + file.name));
  VisitUpToQuestion(door, false);
  ASSERT_EQ(door.Transfers(), 2);
  ExpectMailReceived(door, 1);
  ExpectMailReceived(door, 2);

  door.Type("Y");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_FALSE(bbs.Exists("16.NUM"));
  EXPECT_FALSE(bbs.Exists("MAIL16"));
  EXPECT_TRUE(bbs.Exists("1.NUM"));
}

TEST(MailboxVisit, MailBoxOneReadsTheUsageLogAndDeletesIt) {
  TempBbs bbs(1);
  const std::string log =
      "MARY TESTER Used Vendle-DOOR,  on 12-20-2026 10:11:12\r\n"
      "JOHN OTHER Used Vendle-DOOR,  on 12-21-2026 08:09:10\r\n";
  bbs.Write("1.NUM", log);
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("User Number 1")) << door.Diagnostics();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
  const std::string screen = door.ScreenText();
  EXPECT_NE(screen.find("MARY TESTER Used Vendle-DOOR,  on 12-20-2026 10:11:12"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("JOHN OTHER Used Vendle-DOOR,  on 12-21-2026 08:09:10"), std::string::npos)
      << screen;
  door.Type("\r");
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_FALSE(bbs.Exists("1.NUM"));
  EXPECT_EQ(door.Transfers(), 0);
}

TEST(MailboxVisit, EmptyMailBoxShowsTheGreetingAndSaysGoodBye) {
  TempBbs bbs(16);
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  // The title line centred as passed, its two markup characters counted.
  EXPECT_EQ(door.Row(2), "       Vendle-Mail Door, The Vendle Mail Box by the Vendle-Mail team");
  const std::vector<std::string> greeting = {
      "╔════════════╡ Hello MARY ╞════════════╗  ╔═══════╡ O - Here We Go ╞════════╗",
      "║                                      ║  ║                                 ║",
      "║     Welcome To The Vendle-Mail Door  ║  ║   Your MARY TESTER              ║",
      "║                                      ║  ║                                 ║",
      "║   Lets Check Your File Mail Box !!   ║  ║   From Springfield, OR          ║",
      "║                                      ║  ║                                 ║",
      "║ Umm Let Me See While you press a key ║  ║   User Number 16                ║",
      "║                                      ║  ║                                 ║",
      "╚══════════════════════════════════════╝  ╚═════════════════════════════════╝",
  };
  for (int row = 4; row <= 12; ++row) {
    EXPECT_EQ(door.Row(row), greeting[static_cast<std::size_t>(row - 4)]) << "row " << row;
  }

  door.Type(" ");
  // The three lines come in order; waiting for the last one sees all three.
  ASSERT_TRUE(door.WaitForScreen("Good-bye MARY")) << door.Diagnostics();
  const std::vector<std::string> mail_box = {
      "╔════════╡ Mail Box Number 16 ╞════════╗", "║                                      ║",
      "║     Sorry You have No File<s> Mail   ║", "║                                      ║",
      "║     Maybe Next Time!!                ║", "║                                      ║",
      "║          Good-bye MARY               ║", "║                                      ║",
      "╚══════════════════════════════════════╝",
  };
  for (int row = 14; row <= 22; ++row) {
    EXPECT_EQ(door.Row(row), mail_box[static_cast<std::size_t>(row - 14)]) << "row " << row;
  }
  // The key, unseen, left the greeting's frames as they were drawn.
  for (int row = 4; row <= 12; ++row) {
    EXPECT_EQ(door.Row(row), greeting[static_cast<std::size_t>(row - 4)]) << "row " << row;
  }
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
  EXPECT_EQ(door.Transfers(), 0);
  EXPECT_FALSE(bbs.Exists("1.NUM"));
}

// A caller who hangs up at any step ends the call as a lost carrier does:
// no farewell, DOOR.SYS written back, exit status 0, the mail box as it
// was. The mail box has a message of two pages and a file big enough that
// the transfer is still running when the line drops.
enum class HangUpPoint { kGreeting, kPausePrompt, kMessage, kTransfer, kQuestion };

struct HangUpCase {
  const char* name;
  HangUpPoint point;
};

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

std::string LongMessage() {
  std::string text;
  for (int line = 1; line <= 30; ++line) text += "Message line " + std::to_string(line) + "\r\n";
  return text;
}

std::string BigFile() {
  std::string bytes(2 << 20, '\0');
  unsigned value = 1;
  for (char& byte : bytes) {
    value = value * 1103515245u + 12345u;
    byte = static_cast<char>(value >> 24);
  }
  return bytes;
}

ino_t Inode(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Goes through the visit as far as `point`: the caller card's 15-second
// wait, the first pause prompt, the more prompt inside the message, the
// transfer once 64 KB have reached rz, the question.
void VisitUntil(DoorSession& door, HangUpPoint point) {
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  if (point == HangUpPoint::kGreeting) return;
  door.Type(" ");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
  if (point == HangUpPoint::kPausePrompt) return;
  door.Type("\r");
  ASSERT_TRUE(door.WaitForOutput("> to Exit")) << door.Diagnostics();
  if (point == HangUpPoint::kMessage) return;
  door.Type("\r");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
  door.Type("\r");
  ASSERT_TRUE(door.WaitUntil([&] { return door.ToReceiver() >= 64 * 1024; }, 60))
      << door.Diagnostics();
  if (point == HangUpPoint::kTransfer) return;
  ASSERT_TRUE(door.WaitForOutput("Y/N?> ", 120)) << door.Diagnostics();
}

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndsAsALostCarrierWithTheMailBoxIntact) {
  TempBbs bbs(16);
  PrepareMailBox(bbs, true);
  const std::string message = LongMessage();
  const std::string big = BigFile();
  bbs.Write("MSG.TXT", message);
  bbs.Write("MAIL16/big.bin", big);
  const ino_t drop_file = Inode(bbs.Path("DOOR.SYS"));
  DoorSession door(bbs);
  VisitUntil(door, GetParam().point);
  if (::testing::Test::HasFatalFailure()) return;

  door.HangUp();
  // dsz gives a silent line 60 seconds: an end well before that is the
  // hang-up's own.
  ASSERT_TRUE(door.WaitForExit(15)) << door.Diagnostics();
  EXPECT_TRUE(door.SessionGone());
  // DOOR.SYS is replaced by a rename, so a written-back file is a new one.
  EXPECT_NE(Inode(bbs.Path("DOOR.SYS")), drop_file);
  ExpectDoorSysWrittenBack(bbs);
  EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
  EXPECT_EQ(bbs.Read("16.NUM"), "MSG.TXT,MAIL16\r\n");
  EXPECT_EQ(bbs.Read("MSG.TXT"), message);
  for (const auto& file : Mail()) EXPECT_EQ(bbs.Read("MAIL16/" + file.name), file.contents);
  EXPECT_EQ(bbs.Read("MAIL16/big.bin"), big);
  EXPECT_FALSE(bbs.Exists("1.NUM"));
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, HangUp,
                         ::testing::Values(HangUpCase{"Greeting", HangUpPoint::kGreeting},
                                           HangUpCase{"PausePrompt", HangUpPoint::kPausePrompt},
                                           HangUpCase{"Message", HangUpPoint::kMessage},
                                           HangUpCase{"Transfer", HangUpPoint::kTransfer},
                                           HangUpCase{"Question", HangUpPoint::kQuestion}),
                         [](const ::testing::TestParamInfo<HangUpCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// An index file that names the door's own directory: the caller receives
// nothing and every file of the door's directory is still there, the
// refusal logged.
TEST(MailboxVisit, AMailDirectoryThatIsTheDoorsOwnSendsAndDeletesNothing) {
  TempBbs bbs(16);
  PrepareMailBox(bbs, true);
  bbs.Write("16.NUM", "MSG.TXT,.\r\n");
  bbs.Write("17.NUM", "OTHER.TXT,MAIL17\r\n");
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(bbs.Path(""))) {
    if (entry.is_regular_file()) before[entry.path().string()] = ReadFile(entry.path());
  }
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  // The keys for the card and both pause prompts, as a caller who means
  // to be sent the files types them; "y" for the question.
  door.Type(" \r\ry");
  EXPECT_TRUE(door.WaitForExit(30)) << door.Diagnostics();
  EXPECT_EQ(door.Transfers(), 0);
  EXPECT_EQ(door.ToReceiver(), 0u);
  for (const auto& [path, contents] : before) EXPECT_EQ(ReadFile(path), contents) << path;
  EXPECT_NE(bbs.Read("HOLTRANE.ERR").find("ERROR #  76  in Line 1001 "), std::string::npos);
  // Standard error, which is not the caller's line here, says why.
  EXPECT_NE(
      door.Diagnostics().find("Path not found (error 76 at location 1001): mail directory \".\""),
      std::string::npos)
      << door.Diagnostics();
}

// The BBS ends the door during a transfer whose receiver no longer
// answers: the transfer program and sz end at once, and the door ends as
// on a lost carrier, DOOR.SYS written back, well before any time-out of
// the transfer.
TEST(MailboxVisit, HangUpSignalDuringATransferEndsTheDoorAtOnce) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempBbs bbs(16);
    PrepareMailBox(bbs, true);
    const std::string big = BigFile();
    bbs.Write("MSG.TXT", LongMessage());
    bbs.Write("MAIL16/big.bin", big);
    const ino_t drop_file = Inode(bbs.Path("DOOR.SYS"));
    DoorSession door(bbs);
    VisitUntil(door, HangUpPoint::kTransfer);
    if (::testing::Test::HasFatalFailure()) return;
    door.StallReceiver();

    const auto sent = std::chrono::steady_clock::now();
    door.Signal(signal_number);
    // dsz gives a silent receiver 60 seconds: an end well before that is
    // the signal's own, also on a busy machine.
    ASSERT_TRUE(door.WaitUntil([&] { return door.SessionGone(); }, 30)) << door.Diagnostics();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - sent;
    std::printf("door and transfer gone %.3f s after the signal\n", took.count());
    ASSERT_TRUE(door.WaitForExit(10)) << door.Diagnostics();
    EXPECT_NE(Inode(bbs.Path("DOOR.SYS")), drop_file);
    ExpectDoorSysWrittenBack(bbs);
    EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
    EXPECT_EQ(bbs.Read("MAIL16/big.bin"), big);
    EXPECT_EQ(bbs.Read("16.NUM"), "MSG.TXT,MAIL16\r\n");
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A message of 1 MB that the door shows without a pause (ANSI art whose
// every line ends inside an escape sequence, so that no line counts toward
// a page), far more than a pty or a socket holds.
std::vector<std::string> UnpausedMessageLines() {
  std::vector<std::string> lines;
  for (std::size_t size = 0; size < (1u << 20);) {
    const std::string n = std::to_string(lines.size());
    lines.push_back("\x1b[1;3" + std::to_string(lines.size() % 8) + "mArt line " + n +
                    std::string(60, static_cast<char>(0xB0 + lines.size() % 3)) + "\x1b[0m");
    size += lines.back().size() + 2;
  }
  return lines;
}

struct LineCase {
  const char* name;
  PtyRole role;
};
constexpr LineCase kLineCases[] = {{"pty", PtyRole::kCallerLine},
                                   {"socket", PtyRole::kCallerOnSocket}};

// Goes as far as the pause prompt before the message.
void VisitToTheMessage(DoorSession& door) {
  ASSERT_TRUE(door.WaitForScreen("User Number 16")) << door.Diagnostics();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForOutput("to Continue")) << door.Diagnostics();
}

// The caller stops reading during the shown message, the line staying up:
// the door waits for room on the line, and SIGTERM or SIGHUP then ends it
// at once, as a lost carrier, DOOR.SYS written back and the mail box as it
// was.
TEST(MailboxVisit, HangUpSignalEndsTheDoorWhileTheCallerReadsNothing) {
  for (const LineCase& line : kLineCases) {
    for (const int signal_number : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(line.name) + ", signal " + std::to_string(signal_number));
      TempBbs bbs(16);
      PrepareMailBox(bbs, true);
      std::string message;
      for (const std::string& text : UnpausedMessageLines()) message += text + "\r\n";
      bbs.Write("MSG.TXT", message);
      const ino_t drop_file = Inode(bbs.Path("DOOR.SYS"));
      DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), line.role);
      VisitToTheMessage(door);
      if (::testing::Test::HasFatalFailure()) return;
      door.StopReading();
      door.Type("\r");
      // Blocked with the line full: more waits than any prompt leaves.
      ASSERT_TRUE(
          door.WaitUntil([&] { return door.Untaken() >= 2048 && door.DoorBlockedInWait(); }, 30))
          << door.Diagnostics();

      const auto sent = std::chrono::steady_clock::now();
      door.Signal(signal_number);
      // Well within the time a BBS gives a door between its SIGTERM and
      // SIGKILL, also on a busy machine.
      ASSERT_TRUE(door.WaitUntil([&] { return door.SessionGone(); }, 10)) << door.Diagnostics();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - sent;
      ASSERT_TRUE(door.WaitForExit(10)) << door.Diagnostics();
      std::printf("%s, signal %d: the door ended %.3f s after the signal\n", line.name,
                  signal_number, took.count());
      EXPECT_NE(Inode(bbs.Path("DOOR.SYS")), drop_file);
      ExpectDoorSysWrittenBack(bbs);
      EXPECT_FALSE(bbs.Exists("HOLTRANE.ERR")) << bbs.Read("HOLTRANE.ERR");
      EXPECT_EQ(bbs.Read("MSG.TXT"), message);
      for (const auto& file : Mail()) EXPECT_EQ(bbs.Read("MAIL16/" + file.name), file.contents);
      EXPECT_FALSE(bbs.Exists("1.NUM"));
    }
  }
}

// A caller who reads a byte every 100 ms during the shown message, then
// all that comes: the visit goes on, every line of the message arrives
// whole and in order, and the files follow.
TEST(MailboxVisit, ACallerWhoReadsSlowlyIsNotCutOff) {
  for (const LineCase& line : kLineCases) {
    SCOPED_TRACE(line.name);
    TempBbs bbs(16);
    PrepareMailBox(bbs, true);
    const std::vector<std::string> lines = UnpausedMessageLines();
    std::string message;
    for (const std::string& text : lines) message += text + "\r\n";
    bbs.Write("MSG.TXT", message);
    DoorSession door(bbs.Path(""), bbs.ConfigPath().string(), line.role);
    VisitToTheMessage(door);
    if (::testing::Test::HasFatalFailure()) return;
    door.StopReading(100);
    door.Type("\r");
    const std::size_t before = door.Output().size();
    ASSERT_TRUE(door.WaitUntil([&] { return door.Output().size() >= before + 40; }, 30))
        << door.Diagnostics();
    door.ReadEverything();
    ASSERT_TRUE(door.WaitForOutput("to Continue", 120)) << door.Diagnostics();
    std::size_t at = before;
    for (const std::string& text : lines) {
      at = door.Output().find(text, at);
      ASSERT_NE(at, std::string::npos) << "missing or out of order: " << text.substr(4, 20);
    }
    door.Type("\r");
    ASSERT_TRUE(door.WaitForOutput("Y/N?> ", 120)) << door.Diagnostics();
    ASSERT_EQ(door.Transfers(), 1);
    ExpectMailReceived(door, 1);
    door.Type("y");
    ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
    EXPECT_FALSE(bbs.Exists("MAIL16"));
  }
}

}  // namespace
}  // namespace e2e

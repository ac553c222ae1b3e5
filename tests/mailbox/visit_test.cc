// The mail-box visit on fakes: the whole main program from StartDoor on,
// with a configuration file and DOOR.SYS in the fake file system, the
// caller's keys on the fake line and the sysop's on the fake keyboard.

#include "mailbox/visit.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/lines.h"

namespace holtrane::testing {
namespace {

using kit::JoinLines;
using kit::SplitLines;

std::string DoorSys(int user_number, const std::string& port) {
  return JoinLines(kit::DoorSysLines({{1, port},
                                      {6, "Y"},
                                      {11, std::string(kit::kCallerCity)},
                                      {17, "12-20-90"},
                                      {26, std::to_string(user_number)}}));
}

// One visit as the caller goes through it: the sysop's keys for the waits
// before the transfer, and the caller's answer to the question.
struct Visit {
  std::string keys;
  std::string answer;
};

// The keys a visit needs up to the transfer: one for the caller card, one
// for each pause prompt.
constexpr std::string_view kWithoutMessage = " \r";
constexpr std::string_view kWithMessage = " \r\r";

// One run of the door on fakes, for one case.
class VisitRun {
 public:
  // The door runs in /BBS, its mail root.
  VisitRun() {
    fd.files.current_directory = "/BBS";
    fd.platform.host.command_tail = "MAIL.CFG";
    fd.line.on_send = [this](std::string_view bytes) {
      if (bytes.find("\x1b[6n") != std::string_view::npos) fd.line.Type("\x1b[1;1R");
    };
    Configure(16, "N");
    fd.processes.on_run = [this](const std::vector<std::string>&) { AfterTransfer(); };
  }

  void Configure(int user_number, const std::string& line5, const std::string& port = "COM1:") {
    fd.files.Put("MAIL.CFG", JoinLines({"DOOR.SYS", "TEST BBS", "", "", line5}));
    fd.files.Put("DOOR.SYS", DoorSys(user_number, port));
  }

  // Mail box 16 with two files and, when `message`, the sysop's message.
  void PutMailBox(bool message = true) {
    fd.files.Put("16.NUM", "MSG.TXT,MAIL16\r\n");
    if (message) fd.files.Put("MSG.TXT", "Your files are ready.\r\n");
    fd.files.Put("MAIL16/A.BIN", std::string("\0\1\2", 3));
    fd.files.Put("MAIL16/README", "no extension\r\n");
  }

  // The first visit's keys come at once; each answer 5 seconds after its
  // transfer, the next visit's keys a second later.
  void Run(std::vector<Visit> visits) {
    visits_ = std::move(visits);
    Press(visits_.empty() ? std::string() : visits_[0].keys);
    RunVisit(fd.door, kMailboxDoor, MailboxVisit);
  }

  void AfterTransfer() {
    const std::size_t n = fd.processes.commands.size();
    if (n > visits_.size()) return;
    const double now = fd.clock.monotonic;
    fd.waiter.At(now + 5, [this, n] { fd.line.Type(visits_[n - 1].answer); });
    if (n < visits_.size()) fd.waiter.At(now + 6, [this, n] { Press(visits_[n].keys); });
  }

  void Press(const std::string& keys) {
    for (char c : keys) fd.console.Press(c);
  }

  int CountSent(std::string_view text) const {
    int count = 0;
    for (auto at = fd.line.sent.find(text); at != std::string::npos;
         at = fd.line.sent.find(text, at + 1)) {
      ++count;
    }
    return count;
  }

  std::string ErrorLog() const { return fd.files.Contents("HOLTRANE.ERR"); }

  FakeDoor fd;

 private:
  std::vector<Visit> visits_;
};

const std::regex kUsageLine(
    "MARY TESTER Used Vendle-DOOR,  on 12-21-1990 \\d\\d:\\d\\d:\\d\\d\r\n");

TEST(MailBoxNumber, UserNumberPlusOneWhenTheOptionHoldsY) {
  const struct {
    int user_number;
    const char* flag;
    long long number;
  } cases[] = {
      {16, "N", 16},
      {16, "YES", 17},
      {16, "y", 17},
      {16, "", 16},
      {16, "NAY", 17},
      {-5, "N", -5},
      {-2, "Y", -1},
      {32767, "Y", 32768},
      {0, "N", 0},
      {0, "Y", 1},
      {2147483647, "Y", 2147483648LL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MailBoxNumber(c.user_number, c.flag), c.number)
        << c.user_number << " with " << c.flag;
  }
}

TEST(Visit, AConfigurationWithoutAFifthLineIsError62BeforeTheFirstScreen) {
  VisitRun t;
  const std::string drop_file = t.fd.files.Contents("DOOR.SYS");
  t.fd.files.Put("MAIL.CFG", JoinLines({"DOOR.SYS", "TEST BBS", "", ""}));
  t.Run({});
  EXPECT_NE(t.ErrorLog().find("ERROR #  62  in Line 0 "), std::string::npos) << t.ErrorLog();
  EXPECT_EQ(t.fd.line.sent.find("Welcome To The"), std::string::npos);
  EXPECT_EQ(t.fd.files.Contents("DOOR.SYS"), drop_file);
}

// Mail box 1, the sysop's, is the caller whose number comes to exactly 1; a
// number below 1 has no mail box at all, whatever index files there are.
TEST(Visit, OnlyNumberOneReadsTheUsageLogAndBelowOneHasNoMailBox) {
  const struct {
    int user;
    const char* line5;
    const char* shown;
    bool usage_log;
  } cases[] = {
      {-1, "N", "-1", false},       {-2, "Y", "-1", false},
      {0, "N", "0", false},         {0, "Y", "1", true},
      {1, "N", "1", true},          {40000, "N", "40000", false},
      {65536, "N", "65536", false}, {-65535, "N", "-65535", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + " " + c.line5);
    VisitRun test;
    test.Configure(c.user, c.line5);
    test.fd.files.Put("1.NUM", "EARLIER CALLER Used Vendle-DOOR,  on 12-20-1990 10:00:00\r\n");
    test.fd.files.Put("0.NUM", "MSG.TXT,MAIL0\r\n");
    test.fd.files.Put("MAIL0/F", "x");
    test.Run({{" \r", ""}});
    EXPECT_NE(test.fd.line.sent.find(std::string("Mail Box Number ") + c.shown), std::string::npos);
    EXPECT_EQ(test.fd.line.sent.find("EARLIER CALLER") != std::string::npos, c.usage_log);
    EXPECT_EQ(test.fd.files.Exists("1.NUM"), !c.usage_log);
    EXPECT_TRUE(test.fd.files.Exists("0.NUM"));
    EXPECT_TRUE(test.fd.processes.commands.empty());
    if (!c.usage_log) {
      EXPECT_NE(test.fd.line.sent.find("Sorry You have No "), std::string::npos);
      EXPECT_EQ(SplitLines(test.fd.files.Contents("DOOR.SYS"))[25], std::to_string(c.user));
    }
  }
}

// DORINFOx.DEF carries no user number: its caller has no mail box, also
// with the add-one option, which would make the 0 the sysop's box 1.
TEST(Visit, ADorinfoCallerHasNoMailBox) {
  for (const char* line5 : {"N", "Y"}) {
    SCOPED_TRACE(line5);
    VisitRun test;
    test.fd.files.Put("MAIL.CFG", JoinLines({"DORINFO1.DEF", "TEST BBS", "", "", line5}));
    test.fd.files.Put("DORINFO1.DEF",
                      JoinLines({"TEST BBS", "THE", "SYSOP", "COM1", "2400 BAUD,N,8,1", "0", "MARY",
                                 "TESTER", "Springfield", "1", "10", "60"}));
    test.fd.files.Put("1.NUM", "EARLIER CALLER Used Vendle-DOOR,  on 12-20-1990 10:00:00\r\n");
    test.fd.files.Put("0.NUM", "MSG.TXT,MAIL0\r\n");
    test.fd.files.Put("MAIL0/F", "x");
    test.Run({{" \r", ""}});
    EXPECT_NE(test.fd.line.sent.find("Mail Box Number 0"), std::string::npos);
    EXPECT_NE(test.fd.line.sent.find("Sorry You have No "), std::string::npos);
    EXPECT_EQ(test.fd.line.sent.find("EARLIER CALLER"), std::string::npos);
    EXPECT_TRUE(test.fd.files.Exists("1.NUM"));
    EXPECT_TRUE(test.fd.processes.commands.empty());
  }
}

// A user number that is no plain whole number reads as a number by the
// drop file's rules, but picks no mail box, with the add-one option too:
// "1e3" would be the sysop's box 1, "12abc" caller 12's.
TEST(Visit, OnlyAPlainUserNumberPicksAMailBox) {
  const struct {
    const char* text;
    const char* line5;
  } cases[] = {{"12abc", "N"}, {"1e3", "N"}, {"0x10", "N"}, {"", "N"}, {"", "Y"}, {"0.5", "Y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" " + c.line5);
    VisitRun test;
    test.Configure(0, c.line5);
    std::vector<std::string> drop = SplitLines(test.fd.files.Contents("DOOR.SYS"));
    drop[25] = c.text;
    test.fd.files.Put("DOOR.SYS", JoinLines(drop));
    test.fd.files.Put("1.NUM", "EARLIER CALLER Used Vendle-DOOR,  on 12-20-1990 10:00:00\r\n");
    for (const char* box : {"0", "12", "16"}) {
      test.fd.files.Put(std::string(box) + ".NUM", std::string("MSG.TXT,MAIL") + box + "\r\n");
      test.fd.files.Put(std::string("MAIL") + box + "/F", "x");
    }
    test.Run({{" \r", ""}});
    EXPECT_NE(test.fd.line.sent.find("Mail Box Number 0"), std::string::npos);
    EXPECT_NE(test.fd.line.sent.find("Sorry You have No "), std::string::npos);
    EXPECT_EQ(test.fd.line.sent.find("EARLIER CALLER"), std::string::npos);
    EXPECT_TRUE(test.fd.files.Exists("1.NUM"));
    EXPECT_TRUE(test.fd.processes.commands.empty());
    EXPECT_EQ(test.ErrorLog().rfind(std::string("Holtrane: DOOR.SYS line 26 \"") + c.text +
                                        "\" is no plain user number: no mail box ON ",
                                    0),
              0u)
        << test.ErrorLog();
  }
}

// The log is shown to mail box 1 with ANSI on: a name's control bytes
// must not reach it as commands.
TEST(UsageLogLine, ControlBytesOfTheNameBecomeQuestionMarks) {
  EXPECT_EQ(UsageLogLine("MARY\x1b[2J\x1b]0;x\a\r\nTESTER\x7f", "12-21-1990", "16:01:02"),
            "MARY?[2J?]0;x???TESTER? Used Vendle-DOOR,  on 12-21-1990 16:01:02");
  EXPECT_EQ(UsageLogLine("J\x8eRG \x99", "12-21-1990", "16:01:02"),
            "J\x8eRG \x99 Used Vendle-DOOR,  on 12-21-1990 16:01:02");
}

TEST(TransferCommand, PatternIsOneWordWhateverTheDirectoryHolds) {
  EXPECT_EQ(TransferCommand("2", "C:\\MAIL\\U17"),
            (std::vector<std::string>{"DSZ.COM", "Port", "2", "sz", "-r", "C:\\MAIL\\U17\\*.*"}));
  EXPECT_EQ(TransferCommand("1", "MAIL BOX; rm -rf ~")[5], "MAIL BOX; rm -rf ~\\*.*");
}

TEST(NamesRootDirectory, EmptyOrRootOfADrive) {
  for (const char* root : {"", "\\", "/", "C:\\", "C:", "c:/", "\\\\"}) {
    EXPECT_TRUE(NamesRootDirectory(root)) << root;
  }
  for (const char* dir : {"MAIL16", "C:\\MAIL", "/home/bbs/mail", "C:MAIL", "."}) {
    EXPECT_FALSE(NamesRootDirectory(dir)) << dir;
  }
}

TEST(Visit, TheNumberingOptionChoosesTheIndexFile) {
  const struct {
    const char* line5;
    const char* used;
    const char* kept;
  } cases[] = {{"N", "16", "17"},      {"Yes", "17", "16"}, {"y", "17", "16"},
               {"", "16", "17"},       {"N,Y", "16", "17"}, {" \"Y\", N", "17", "16"},
               {"\"N,Y\"", "17", "16"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line5);
    VisitRun test;
    test.Configure(16, c.line5);
    for (const char* number : {"16", "17"}) {
      test.fd.files.Put(std::string(number) + ".NUM", std::string(",MAIL") + number + "\r\n");
      test.fd.files.Put(std::string("MAIL") + number + "/F", "x");
    }
    test.Run({{std::string(kWithoutMessage), "y"}});
    ASSERT_EQ(test.fd.processes.commands.size(), 1u);
    EXPECT_EQ(test.fd.processes.commands[0][5], std::string("MAIL") + c.used + "\\*.*");
    EXPECT_FALSE(test.fd.files.Exists(std::string(c.used) + ".NUM"));
    EXPECT_TRUE(test.fd.files.Exists(std::string(c.kept) + ".NUM"));
    EXPECT_NE(test.fd.line.sent.find(std::string("Mail Box Number ") + c.used), std::string::npos);
  }
}

TEST(Visit, YesDeliversThenClearsTheMailBoxInOrderAndLogsTheVisit) {
  VisitRun t;
  t.PutMailBox();
  t.fd.files.Put("1.NUM", "EARLIER CALLER Used Vendle-DOOR,  on 12-20-1990 10:00:00\r\n");
  t.Run({{std::string(kWithMessage), "x"}});

  ASSERT_EQ(t.fd.processes.commands.size(), 1u);
  EXPECT_EQ(t.fd.processes.commands[0],
            (std::vector<std::string>{"DSZ.COM", "Port", "1", "sz", "-r", "MAIL16\\*.*"}));
  EXPECT_NE(t.fd.line.sent.find("Your files are ready."), std::string::npos);
  EXPECT_EQ(t.fd.files.deleted, (std::vector<std::string>{"/BBS/MAIL16/A.BIN", "/BBS/MAIL16/README",
                                                          "/BBS/16.NUM", "/BBS/MSG.TXT"}));
  EXPECT_EQ(t.fd.files.removed_dirs, std::vector<std::string>{"/BBS/MAIL16"});
  const std::string log = t.fd.files.Contents("1.NUM");
  const std::string earlier = "EARLIER CALLER Used Vendle-DOOR,  on 12-20-1990 10:00:00\r\n";
  ASSERT_EQ(log.rfind(earlier, 0), 0u) << log;
  EXPECT_TRUE(std::regex_match(log.substr(earlier.size()), kUsageLine)) << log;
  EXPECT_EQ(t.fd.files.appended, std::vector<std::string>{"/BBS/1.NUM"});
  EXPECT_TRUE(t.ErrorLog().empty()) << t.ErrorLog();
  EXPECT_NE(t.fd.line.sent.find("Please wait while "), std::string::npos);
}

// Each text of the visit reaches the caller at its row and column, in its
// colour, its markup pair in the pair's colour.
TEST(Visit, EveryTextReachesTheCallerInItsPlaceAndColour) {
  enum class Box { kMessage, kNoMessage, kEmpty };
  const struct {
    Box box;
    std::vector<std::string> sent;
  } cases[] = {
      {Box::kMessage,
       {
           "\x1b[2;8f\x1b[1;37;40m\x1b[1;35;40mVendle-Mail Door, The Vendle Mail Box\x1b[0m"
           "\x1b[1;37;40m by the Vendle-Mail team",
           "\x1b[4;1f\x1b[1;37;41m\xc9" + std::string(12, '\xcd') + "\xb5 Hello MARY \xc6",
           "\x1b[6;7f\x1b[0;31;40mWelcome To The \x1b[1;33;40mVendle-Mail Door\x1b[0m\x1b[0;31;40m",
           "\x1b[8;5f\x1b[1;37;40mLets Check Your File Mail Box !! ",
           "\x1b[10;3f\x1b[0;32;40mUmm Let Me See\x1b[1;35;40m While you press a key\x1b[0m",
           "\x1b[4;43f\x1b[1;37;44m\xc9" + std::string(7, '\xcd') + "\xb5 O - Here We Go \xc6",
           "\x1b[6;47f\x1b[0;31;40m\x1b[1;37;40mYour\x1b[0m\x1b[0;31;40m MARY TESTER",
           "\x1b[8;47f\x1b[1;33;40m\x1b[1;35;40mFrom\x1b[0m\x1b[1;33;40m Springfield, OR",
           "\x1b[10;47f\x1b[1;34;40m\x1b[1;36;40mUser Number\x1b[0m\x1b[1;34;40m 16",
           "\x1b[14;1f\x1b[1;37;44m\xc9" + std::string(8, '\xcd') + "\xb5 Mail Box Number 16 \xc6",
           // Blinking red, not the bright red the box's bold would leave.
           "\x1b[16;7f\x1b[0;5;31;40mOK You have File<s> Mail",
           "\x1b[18;6f\x1b[1;33;40mThe SysOp Has E-Mail For You",
           "\x1b[19;6f\x1b[1;34;40mPrepare to read mail and",
           "\x1b[20;6f\x1b[0;31;40mReceive your File<s> Via Zmodem",
           "\x1b[5;8f\x1b[1;37;44m\xc9" + std::string(10, '\xcd') +
               "\xb5 Good-bye From Your Vendle-Mail Box \xc6",
           "\x1b[8;20f\x1b[1;37;40mDid You Receive Your \x1b[1;34;40mF-Mail\x1b[0m\x1b[1;37;40m "
           "Y/N?> ",
           "\x1b[10;20f\x1b[1;37;40m\x1b[1;32;40mPlease Wait\x1b[0m\x1b[1;37;40m While You F-Mail "
           "Is "
           "Deleted !!",
           "\x1b[12;20f\x1b[1;37;40mYour Mail Has Been \x1b[1;33;40mDeleted !!\x1b[0m\x1b[1;37;40m "
           "MARY",
           "\x1b[14;20f\x1b[1;37;40m\x1b[1;36;40mThanks\x1b[0m\x1b[1;37;40m For Using The "
           "Vendle-Mail "
           "Box !! ",
           "\x1b[18;18f\x1b[1;37;40mNow Hold On While I Try To Find My Way Out !! ",
       }},
      {Box::kNoMessage,
       {
           "\x1b[18;3f\x1b[1;33;40mThe SysOp Doesn't Have E-Mail For You",
           "\x1b[20;3f\x1b[1;33;40mPrepare for your File<s> Via Zmodem",
       }},
      {Box::kEmpty,
       {
           "\x1b[16;7f\x1b[0;32;40mSorry You have No \x1b[1;37;40mFile<s>\x1b[0m\x1b[0;32;40m Mail",
           "\x1b[18;7f\x1b[1;33;40mMaybe \x1b[1;37;40mNext\x1b[0m\x1b[1;33;40m Time!!",
           "\x1b[20;12f\x1b[1;36;40m\x1b[1;34;40mGood-bye\x1b[0m\x1b[1;36;40m MARY",
       }},
  };
  for (const auto& c : cases) {
    VisitRun t;
    if (c.box != Box::kEmpty) t.PutMailBox(c.box == Box::kMessage);
    t.Run({{std::string(c.box == Box::kMessage ? kWithMessage : kWithoutMessage), "y"}});
    std::size_t from = 0;
    for (const std::string& text : c.sent) {
      const auto at = t.fd.line.sent.find(text, from);
      ASSERT_NE(at, std::string::npos) << "not sent, or out of order: " << text;
      from = at + text.size();
    }
  }
}

TEST(Visit, AMessageInsideTheMailDirectoryGoesWithTheWildcard) {
  VisitRun t;
  t.fd.files.Put("16.NUM", "MAIL16\\MSG.TXT,MAIL16\r\n");
  t.fd.files.Put("MAIL16/MSG.TXT", "Inside.\r\n");
  t.fd.files.Put("MAIL16/A.BIN", "a");
  t.Run({{std::string(kWithMessage), "y"}});
  EXPECT_EQ(t.fd.files.deleted,
            (std::vector<std::string>{"/BBS/MAIL16/A.BIN", "/BBS/MAIL16/MSG.TXT", "/BBS/16.NUM"}));
  EXPECT_TRUE(t.ErrorLog().empty()) << t.ErrorLog();
}

TEST(Visit, AnswerNRunsTheWholeVisitAgainWithTheMailBoxIntact) {
  VisitRun t;
  t.PutMailBox(false);
  std::vector<std::size_t> deleted_at_transfer;
  t.fd.processes.on_run = [&](const std::vector<std::string>&) {
    deleted_at_transfer.push_back(t.fd.files.deleted.size());
    t.AfterTransfer();
  };
  t.Run({{std::string(kWithoutMessage), "n"}, {std::string(kWithoutMessage), "Y"}});

  ASSERT_EQ(t.fd.processes.commands.size(), 2u);
  EXPECT_EQ(t.fd.processes.commands[0], t.fd.processes.commands[1]);
  EXPECT_EQ(deleted_at_transfer, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(t.CountSent("Doesn't Have E-Mail"), 2);
  EXPECT_EQ(t.CountSent("Umm Let Me See"), 2);
  EXPECT_FALSE(t.fd.files.Exists("16.NUM"));
  EXPECT_TRUE(std::regex_match(t.fd.files.Contents("1.NUM"), kUsageLine));
}

TEST(Visit, EnterAndTheTimeOutAskAgain) {
  VisitRun t;
  t.PutMailBox(false);
  t.fd.processes.on_run = [&t](const std::vector<std::string>&) {
    const double now = t.fd.clock.monotonic;
    t.fd.waiter.At(now + 5, [&t] { t.fd.line.Type("\r"); });
    // Nothing for the next question: its 60 seconds pass.
    t.fd.waiter.At(now + 5 + 2 + 70, [&t] { t.fd.line.Type("y"); });
  };
  t.Run({{std::string(kWithoutMessage), ""}});
  EXPECT_EQ(t.CountSent(" Y/N?> "), 3);
  EXPECT_FALSE(t.fd.files.Exists("16.NUM"));
  EXPECT_TRUE(t.ErrorLog().empty()) << t.ErrorLog();
}

TEST(Visit, WhatTheReceiverSendsAfterTheTransferNeverAnswers) {
  VisitRun t;
  t.PutMailBox(false);
  t.fd.processes.on_run = [&t](const std::vector<std::string>&) {
    // rz's closing "OO", and a late byte inside the quiet half second.
    t.fd.line.Type("OO");
    t.fd.waiter.At(t.fd.clock.monotonic + 0.3, [&t] { t.fd.line.Type("O"); });
    t.AfterTransfer();
  };
  t.Run({{std::string(kWithoutMessage), "n"}, {std::string(kWithoutMessage), "y"}});
  EXPECT_EQ(t.fd.processes.commands.size(), 2u);
  EXPECT_FALSE(t.fd.files.Exists("16.NUM"));
}

TEST(Visit, ALineThatKeepsTalkingHoldsTheQuestionBackTenSecondsAtMost) {
  VisitRun t;
  t.PutMailBox(false);
  double transfer_end = 0;
  double asked = 0;
  t.fd.line.on_send = [&](std::string_view bytes) {
    if (bytes.find("\x1b[6n") != std::string_view::npos) t.fd.line.Type("\x1b[1;1R");
    if (asked == 0 && bytes.find(" Y/N?> ") != std::string_view::npos) asked = t.fd.clock.monotonic;
  };
  t.fd.processes.on_run = [&](const std::vector<std::string>&) {
    transfer_end = t.fd.clock.monotonic;
    // NULs, which no input takes, every fifth of a second for a minute.
    for (int i = 1; i <= 300; ++i) {
      t.fd.waiter.At(transfer_end + 0.2 * i, [&t] { t.fd.line.Type(std::string(1, '\0')); });
    }
    t.fd.waiter.At(transfer_end + 70, [&t] { t.fd.line.Type("y"); });
  };
  t.Run({{std::string(kWithoutMessage), ""}});
  ASSERT_GT(asked, 0);
  EXPECT_LE(asked - transfer_end, 10.5);
  EXPECT_FALSE(t.fd.files.Exists("16.NUM"));
}

// What the transfer program reports the receiver took whole decides what a
// yes deletes: those files, and the index file, the message and the
// directory only once every file was delivered. A transfer that delivered
// nothing (whatever its status) asks nothing and leaves the box as it was;
// a local call clears it all on a yes, whatever is reported.
TEST(Visit, AYesDeletesOnlyWhatWasDelivered) {
  const struct {
    const char* what;
    const char* port;
    std::optional<std::vector<std::string>> delivered;  // nothing: all
    int status;
    bool replace_during_transfer;  // A.BIN is a new file by the question
    bool asked;
    std::vector<std::string> deleted;
    const char* told;  // to the caller
  } cases[] = {
      {"all",
       "COM1:",
       std::nullopt,
       0,
       false,
       true,
       {"/BBS/MAIL16/A.BIN", "/BBS/MAIL16/README", "/BBS/16.NUM", "/BBS/MSG.TXT"},
       "Your Mail Has Been "},
      {"one of two",
       "COM1:",
       std::vector<std::string>{"MAIL16/A.BIN"},
       0,
       false,
       true,
       {"/BBS/MAIL16/A.BIN"},
       "The Rest Waits For You "},
      {"none", "COM1:", std::vector<std::string>{}, 0, false, false, {}, "Did Not Reach You"},
      {"none, failed",
       "COM1:",
       std::vector<std::string>{},
       1,
       false,
       false,
       {},
       "Did Not Reach You"},
      {"none, not found",
       "COM1:",
       std::vector<std::string>{},
       -1,
       false,
       false,
       {},
       "Did Not Reach You"},
      {"a file given a new one meanwhile",
       "COM1:",
       std::nullopt,
       0,
       true,
       true,
       {"/BBS/MAIL16/README"},
       "The Rest Waits For You "},
      {"local",
       "COM0:",
       std::vector<std::string>{},
       0,
       false,
       true,
       {"/BBS/MAIL16/A.BIN", "/BBS/MAIL16/README", "/BBS/16.NUM", "/BBS/MSG.TXT"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VisitRun t;
    t.Configure(16, "N", c.port);
    t.PutMailBox();
    t.fd.processes.status = c.status;
    t.fd.processes.on_run = [&](const std::vector<std::string>&) {
      t.fd.processes.delivered = c.delivered;
      if (c.replace_during_transfer) t.fd.files.Put("MAIL16/A.BIN", "new");
      t.AfterTransfer();
    };
    const std::string keys = std::string(kWithMessage) + (c.port[3] == '0' ? "y" : "");
    t.Run({{keys, "y"}});
    EXPECT_EQ(t.fd.files.deleted, c.deleted);
    // A local call has no line to look at.
    if (c.port[3] != '0') {
      EXPECT_EQ(t.CountSent(" Y/N?> "), c.asked ? 1 : 0);
      EXPECT_NE(t.fd.line.sent.find(c.told), std::string::npos) << t.fd.line.sent;
    }
    EXPECT_EQ(t.fd.files.Exists("MAIL16"), c.deleted.size() < 4);
    EXPECT_EQ(std::regex_match(t.fd.files.Contents("1.NUM"), kUsageLine), c.asked);
    // A remote transfer that delivered nothing is noted (see below).
    EXPECT_EQ(t.ErrorLog().empty(), c.asked || c.port[3] == '0') << t.ErrorLog();
    EXPECT_EQ(t.fd.files.replaced, std::vector<std::string>{"/BBS/DOOR.SYS"});
  }
}

// A receiver that skips a file does not say why: a box whose every file it
// skipped (a terminal that holds them already) is asked about, and a yes
// clears it; a skip beside a delivery or a failure counts as nothing
// delivered for that file.
TEST(Visit, ABoxTheReceiverSkippedWhollyIsAskedAboutAndAYesClearsIt) {
  const struct {
    const char* what;
    std::vector<std::string> delivered;
    std::vector<std::string> skipped;
    bool asked;
    std::vector<std::string> deleted;
  } cases[] = {
      {"all skipped",
       {},
       {"MAIL16/A.BIN", "MAIL16/README"},
       true,
       {"/BBS/MAIL16/A.BIN", "/BBS/MAIL16/README", "/BBS/16.NUM", "/BBS/MSG.TXT"}},
      {"one skipped, one delivered",
       {"MAIL16/A.BIN"},
       {"MAIL16/README"},
       true,
       {"/BBS/MAIL16/A.BIN"}},
      {"one skipped, one failed", {}, {"MAIL16/README"}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VisitRun t;
    t.PutMailBox();
    t.fd.processes.on_run = [&](const std::vector<std::string>&) {
      t.fd.processes.delivered = c.delivered;
      t.fd.processes.skipped = c.skipped;
      t.AfterTransfer();
    };
    t.Run({{std::string(kWithMessage), "y"}});
    EXPECT_EQ(t.CountSent(" Y/N?> "), c.asked ? 1 : 0);
    EXPECT_EQ(t.fd.files.deleted, c.deleted);
    // Nothing delivered is noted (below).
    EXPECT_EQ(t.ErrorLog().empty(), c.asked) << t.ErrorLog();
  }
}

// The sysop's log says why a transfer delivered nothing: the transfer
// program could not be started (and where it was looked for), or what it
// said last; a program that could not be started on a local call is noted
// too, since the sysop's next remote caller would get nothing.
TEST(Visit, WhyATransferDeliveredNothingReachesTheLog) {
  const struct {
    const char* port;
    int status;
    std::string not_started;
    std::string last_message;
    std::string noted;  // after "Holtrane: mail box 16: "
  } cases[] = {
      {"COM1:", -1, "DSZ.COM: not found in /bbs, along PATH (/usr/bin)", "",
       "the transfer program could not be started: DSZ.COM: not found in /bbs, along PATH "
       "(/usr/bin)"},
      {"COM0:", -1, "/bbs/dsz: Permission denied", "",
       "the transfer program could not be started: /bbs/dsz: Permission denied"},
      {"COM1:", 1, "", "readme  skipped by the receiver / Transfer complete",
       "the transfer ended with nothing delivered: readme  skipped by the receiver / Transfer "
       "complete"},
      {"COM1:", 1, "", "dsz: the line hung up; \x1b[2Jtransfer ended",
       "the transfer ended with nothing delivered: dsz: the line hung up; ?[2Jtransfer ended"},
      {"COM1:", 2, "", "",
       "the transfer ended with nothing delivered: DSZ.COM ended with status 2 "
       "and said nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noted);
    VisitRun t;
    t.Configure(16, "N", c.port);
    t.PutMailBox();
    t.fd.processes.status = c.status;
    t.fd.processes.not_started = c.not_started;
    t.fd.processes.last_message = c.last_message;
    t.fd.processes.on_run = [&](const std::vector<std::string>&) {
      t.fd.processes.delivered = std::vector<std::string>{};
      t.AfterTransfer();
    };
    t.Run({{std::string(kWithMessage) + (c.port[3] == '0' ? "y" : ""), "y"}});
    const std::string log = t.ErrorLog();
    EXPECT_EQ(log.rfind("Holtrane: mail box 16: " + c.noted + " ON 12-21-1990 AT ", 0), 0u) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
  }
}

// No key at all: the caller card's wait ends after 15 seconds, the pause
// prompt waits until the door's idle limit of 240 seconds sends the caller
// back with the farewell. Nothing is sent or deleted.
TEST(Visit, ACallerWhoTypesNothingIsSentBackAtTheIdleLimit) {
  VisitRun t;
  t.PutMailBox(false);
  t.Run({});
  EXPECT_NE(t.fd.line.sent.find("Keyboard timeout after 4.0 minutes . . ."), std::string::npos);
  EXPECT_NE(t.fd.line.sent.find("Thank you for using"), std::string::npos);
  EXPECT_NE(t.fd.line.sent.find("Doesn't Have E-Mail"), std::string::npos);
  EXPECT_TRUE(t.fd.processes.commands.empty());
  EXPECT_TRUE(t.fd.files.deleted.empty());
  EXPECT_EQ(t.fd.files.replaced, std::vector<std::string>{"/BBS/DOOR.SYS"});
  // The 2-second pause, the 15-second wait, the idle limit and the
  // message's 3 seconds.
  EXPECT_GT(t.fd.waiter.waited, 2 + 15 + 240 + 3);
  EXPECT_LT(t.fd.waiter.waited, 2 + 15 + 240 + 3 + 5);
}

TEST(Visit, MailBoxOneReadsTheUsageLogWhichStartsAfresh) {
  VisitRun t;
  t.Configure(1, "N");
  t.fd.files.Put("1.NUM", "EARLIER CALLER Used Vendle-DOOR,  on 12-20-1990 10:00:00\r\n");
  t.Run({{" \r", ""}});
  EXPECT_NE(t.fd.line.sent.find("OK You have File<s> Mail"), std::string::npos);
  EXPECT_NE(t.fd.line.sent.find("EARLIER CALLER Used Vendle-DOOR,  on 12-20-1990 10:00:00"),
            std::string::npos);
  EXPECT_EQ(t.fd.files.deleted, std::vector<std::string>{"/BBS/1.NUM"});
  EXPECT_TRUE(t.fd.processes.commands.empty());
  EXPECT_NE(t.fd.line.sent.find("Please wait while "), std::string::npos);
}

TEST(Visit, AnEmptyMailBoxSaysGoodByeAndTouchesNothing) {
  for (int user : {16, 1}) {
    SCOPED_TRACE(user);
    VisitRun test;
    test.Configure(user, "N");
    test.Run({{" ", ""}});
    EXPECT_NE(test.fd.line.sent.find("Sorry You have No "), std::string::npos);
    EXPECT_NE(test.fd.line.sent.find("Good-bye"), std::string::npos);
    EXPECT_TRUE(test.fd.processes.commands.empty());
    EXPECT_TRUE(test.fd.files.deleted.empty());
    EXPECT_EQ(test.fd.files.replaced, std::vector<std::string>{"/BBS/DOOR.SYS"});
  }
}

TEST(Visit, ALocalCallRunsTheTransferWithPortZero) {
  VisitRun t;
  t.Configure(16, "N", "COM0:");
  t.PutMailBox(false);
  t.Run({{std::string(kWithoutMessage) + "y", ""}});
  ASSERT_EQ(t.fd.processes.commands.size(), 1u);
  EXPECT_EQ(t.fd.processes.commands[0][2], "0");
  EXPECT_FALSE(t.fd.files.Exists("16.NUM"));
}

// Failures of the main program's steps reach the error log with their
// location, without the drop-file write-back; an unusable directory field
// is refused before anything is sent or deleted.
TEST(Visit, FailuresAreLoggedWhereTheyHappen) {
  const struct {
    const char* index;  // 16.NUM; "": a directory; nullptr: a four-line configuration
    const char* logged;
  } cases[] = {
      {"MSG.TXT,\r\n", "ERROR #  76  in Line 1001 "},
      {"MSG.TXT,\\\r\n", "ERROR #  76  in Line 1001 "},
      {"MSG.TXT,C:\\\r\n", "ERROR #  76  in Line 1001 "},
      {"MSG.TXT,C:\r\n", "ERROR #  76  in Line 1001 "},
      {"MSG.TXT,/\r\n", "ERROR #  76  in Line 1001 "},
      {"MSG.TXT,NOSUCH\r\n", "ERROR #  76  in Line 1001 "},
      {"MSG.TXT\r\n", "ERROR #  62  in Line 1001 "},
      {"", "ERROR #  75  in Line 1001 "},
      {nullptr, "ERROR #  62  in Line 0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index ? c.index : "four-line configuration");
    VisitRun test;
    // The sysop's own files in the root, which a root directory field
    // would have sent and deleted.
    test.fd.files.Put("SYSOP.DAT", "keep");
    if (!c.index) {
      test.fd.files.Put("MAIL.CFG", JoinLines({"DOOR.SYS", "TEST BBS", "", ""}));
    } else if (*c.index == '\0') {
      test.fd.files.MakeDir("16.NUM");
    } else {
      test.fd.files.Put("16.NUM", c.index);
    }
    test.Run({{std::string(kWithoutMessage), "y"}});
    EXPECT_NE(test.ErrorLog().find(c.logged), std::string::npos) << test.ErrorLog();
    EXPECT_TRUE(test.fd.files.deleted.empty());
    EXPECT_TRUE(test.fd.files.replaced.empty());
    EXPECT_TRUE(test.fd.files.Exists("SYSOP.DAT"));
    EXPECT_TRUE(test.fd.processes.commands.empty());
    EXPECT_TRUE(test.fd.files.Contents("1.NUM").empty());
  }
}

// A deletion refused after a yes: what was deleted before it stays deleted,
// the rest and the index file stay for the next call, the caller is never
// told that the mail was deleted, and the error log has the error; the
// usage line and the drop file's write-back still follow.
TEST(Visit, ARefusedDeletionKeepsTheIndexAndStillWritesBack) {
  VisitRun t;
  t.PutMailBox();
  t.fd.files.Put("MAIL16/B.TXT", "x");
  t.fd.files.read_only.insert("/BBS/MAIL16/B.TXT");
  t.Run({{std::string(kWithMessage), "y"}});
  EXPECT_EQ(t.fd.files.deleted, std::vector<std::string>{"/BBS/MAIL16/A.BIN"});
  EXPECT_TRUE(t.fd.files.Exists("16.NUM"));
  EXPECT_TRUE(t.fd.files.Exists("MSG.TXT"));
  EXPECT_NE(t.ErrorLog().find("ERROR #  70  in Line 2001 "), std::string::npos) << t.ErrorLog();
  EXPECT_EQ(t.fd.line.sent.find("Has Been "), std::string::npos);
  EXPECT_NE(t.fd.line.sent.find("Could Not Be "), std::string::npos);
  EXPECT_TRUE(std::regex_match(t.fd.files.Contents("1.NUM"), kUsageLine));
  EXPECT_EQ(t.fd.files.replaced, std::vector<std::string>{"/BBS/DOOR.SYS"});
  EXPECT_NE(t.fd.line.sent.find("Thank you for using"), std::string::npos);
}

// An index file naming an empty mail directory: its message is shown,
// nothing is sent or asked, the caller hears that nothing waits, and the
// box goes (directory, index file, message) unless it lies outside the mail
// root, where the sysop hears of it. On a local call as on a remote one.
TEST(Visit, AnEmptyMailBoxSaysNothingWaitsAndGoes) {
  const struct {
    const char* port;
    const char* mail_root;
    bool goes;
  } cases[] = {{"COM1:", "", true}, {"COM0:", "", true}, {"COM1:", "/BBS/ROOT", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.port) + c.mail_root);
    VisitRun t;
    t.Configure(16, "N", c.port);
    t.fd.platform.host.door_options = {{"--mail-root", c.mail_root}};
    t.fd.files.MakeDir("ROOT");
    t.fd.files.Put("16.NUM", "MSG.TXT,MAIL16\r\n");
    t.fd.files.Put("MSG.TXT", "Your files come tomorrow.\r\n");
    t.fd.files.MakeDir("MAIL16");
    t.Run({{std::string(kWithMessage), ""}});
    EXPECT_TRUE(t.fd.processes.commands.empty());
    // A local call has no line to look at.
    if (c.port[3] != '0') {
      EXPECT_NE(t.fd.line.sent.find("Your files come tomorrow."), std::string::npos);
      EXPECT_EQ(t.CountSent(" Y/N?> "), 0);
      EXPECT_NE(t.fd.line.sent.find("Wait In Your Mail Box"), std::string::npos);
      EXPECT_EQ(t.fd.line.sent.find("Did Not Reach You"), std::string::npos);
    }
    const std::vector<std::string> gone = {"/BBS/16.NUM", "/BBS/MSG.TXT"};
    EXPECT_EQ(t.fd.files.deleted, c.goes ? gone : std::vector<std::string>{});
    EXPECT_EQ(t.fd.files.Exists("MAIL16"), !c.goes);
    EXPECT_EQ(t.ErrorLog().find("holds nothing") != std::string::npos, !c.goes) << t.ErrorLog();
    EXPECT_EQ(t.ErrorLog().find("ERROR #"), std::string::npos) << t.ErrorLog();
    EXPECT_TRUE(t.fd.files.Contents("1.NUM").empty());
    EXPECT_EQ(t.fd.files.replaced, std::vector<std::string>{"/BBS/DOOR.SYS"});
  }
}

// Two nodes on one box: this node waits for the lock another visit holds
// on the mail directory, and that visit clears the box meanwhile. Once the
// lock is taken the box is gone: a visit with no mail, which ends as the
// empty mail box ends, drop file written back.
TEST(Visit, ABoxClearedByAnotherNodeWhileThisOneWaitedIsAVisitWithNoMail) {
  VisitRun t;
  t.PutMailBox(false);
  t.fd.files.locked_dirs.insert("/BBS/MAIL16");
  t.fd.waiter.At(t.fd.clock.monotonic + 20, [&] {
    for (const char* path : {"MAIL16/A.BIN", "MAIL16/README", "16.NUM"}) t.fd.files.Delete(path);
    t.fd.files.RemoveDirectory("MAIL16");
    t.fd.files.locked_dirs.clear();
  });
  t.Run({{" ", ""}});
  EXPECT_NE(t.fd.line.sent.find("Sorry You have No "), std::string::npos);
  EXPECT_TRUE(t.fd.processes.commands.empty());
  EXPECT_TRUE(t.ErrorLog().empty()) << t.ErrorLog();
  EXPECT_EQ(t.fd.files.replaced, std::vector<std::string>{"/BBS/DOOR.SYS"});
  EXPECT_NE(t.fd.line.sent.find("Thank you for using"), std::string::npos);
}

// An index file cut short says, on standard error, which file (as found),
// what it holds and what to do; the log keeps its one line.
TEST(Visit, AnIndexFileCutShortSaysWhatItMustHold) {
  const struct {
    const char* index;
    const char* said;
  } cases[] = {
      {"MSG.TXT\r\n",
       "Input Past End (error 62 at location 1001): /BBS/16.NUM ends after line 1: "},
      {"", "Input Past End (error 62 at location 1001): /BBS/16.NUM is empty: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    VisitRun test;
    test.fd.files.Put("16.NUM", c.index);
    test.Run({{std::string(kWithoutMessage), ""}});
    ASSERT_EQ(test.fd.report.lines.size(), 1u);
    EXPECT_EQ(test.fd.report.lines[0],
              std::string(c.said) +
                  "an index file holds the message file and the mail directory, "
                  "separated by a comma (MSG.TXT,MAIL16); post the mail box again "
                  "with vendle-mail-post");
  }
}

}  // namespace
}  // namespace holtrane::testing

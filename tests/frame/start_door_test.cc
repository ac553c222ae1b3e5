/*
 * Drives StartDoor on fake hardware and files, from the command tail through the configuration
 * file and the drop file to the opened line. The fixture prepares a complete remote call, and a
 * test then spoils one piece of it or builds a FakeDoor of its own for each case. Successful
 * starts are judged by the door's state, its traps and what went down the line. Refused starts end
 * in ProgramEnd or on the way out, and are judged by the screen, the error log and the line
 * staying silent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/frame/start_door.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/lines.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

// SetUp uses this one string both as the command tail and as the file's name, so a test that puts
// other contents under it changes what StartDoor reads without touching the tail.
constexpr const char* kConfigPath = "C:\\BBS\\MAIL.CFG";

// A DOOR.SYS of 52 lines for a caller on `port` at 2400 with 45 minutes.
std::string DoorSys(const std::string& port) {
  const kit::LineChanges lines = {{1, port},    {2, "2400"},       {3, "8"},  {4, "2"},
                                  {5, "19200"}, {6, "Y"},          {7, "N"},  {8, "N"},
                                  {9, "N"},     {10, "ANN SMITH"}, {19, "45"}};
  // The lines not listed stay "x", which is no number and no Y or N, so a reader that took a value
  // from the wrong line would be likely to show it.
  return kit::JoinLines(kit::Changed(std::vector<std::string>(52, "x"), lines));
}

// Holds a call that would start without trouble. Tests alter the files, the host or the line
// before they call StartDoor, since everything is read during that call.
class StartDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.platform.host.command_tail = kConfigPath;
    fake.files.Put(kConfigPath,
                   "c:\\bbs\\node2\\door.sys \r\n  MY BBS  \r\nthree\r\nfour\r\n5\r\n");
    fake.files.Put("C:\\BBS\\NODE2\\DOOR.SYS", DoorSys("COM2:"));
  }
  // For starts that fail: the line was never opened, no byte reached the caller and no file was
  // replaced, so the BBS finds its drop file as it left it.
  void ExpectEndedWithoutTalking() {
    EXPECT_EQ(fake.line.opens, 0);
    EXPECT_EQ(fake.line.sent, "");
    EXPECT_TRUE(fake.files.replaced.empty());
  }

  FakeDoor fake;
  // Refers into `fake`, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  DoorState& s = StateOf(fake.door);
};

TEST_F(StartDoorTest, ARemoteCallIsReady) {
  // Half a minute before midnight gives values near the top of their range: minute 23 * 60 + 59 =
  // 1439 and second 86370 of the day.
  fake.clock.SetTime(23, 59, 30);
  StartDoor(fake.door);
  EXPECT_EQ(s.DropPath, "C:\\BBS\\NODE2\\DOOR.SYS");
  EXPECT_EQ(s.BbsName, "MY BBS");
  EXPECT_EQ(s.ReadFormat, DropFormat::kDoorSys);
  EXPECT_FALSE(s.LocalMode);
  EXPECT_EQ(fake.line.opens, 1);
  // The port comes from "COM2:" in the drop file. The IRQ stays 0 because the command tail has no
  // switch.
  EXPECT_EQ(fake.line.last_port, 2);
  EXPECT_EQ(fake.line.last_irq, 0);
  EXPECT_TRUE(fake.door.line_opened);
  // A line that takes nothing for the idle limit (no limit below 60
  // seconds: 300) has lost its caller.
  EXPECT_EQ(fake.line.stall_limit, 300);
  // The failure message prints the event as a number, since the loop gives no other hint of which
  // trap was not on.
  for (const Event e :
       {Event::kF3, Event::kF4, Event::kF5, Event::kF7, Event::kF8, Event::kF9, Event::kF10,
        Event::kAltX, Event::kAltN, Event::kTimer, Event::kCarrierLoss}) {
    EXPECT_EQ(fake.door.events.Trap(e), TrapState::kOn) << static_cast<int>(e);
  }
  EXPECT_EQ(s.DoorStartMinute, 1439);
  EXPECT_FLOAT_EQ(s.LastKeyTime, 23 * 3600 + 59 * 60 + 30);
  EXPECT_EQ(s.TimeAdjust, 0);
  // The closing clear (no ANSI known yet: a form feed) and the first pass
  // of the bookkeeping.
  EXPECT_EQ(fake.line.sent, "\x0c");
  EXPECT_EQ(s.MinutesLeft, 45);
  EXPECT_EQ(s.CursorRow, 1);
  EXPECT_EQ(s.CursorCol, 1);
  // The lines from 5 on are the door's; the file is closed.
  EXPECT_EQ(fake.door.configuration, std::vector<std::string>{"5"});
  // File number 1 being free again shows that neither the configuration nor the drop file was left
  // open.
  EXPECT_EQ(fake.door.files.FreeFile(), 1);
}

TEST_F(StartDoorTest, CommandTails) {
  struct Case {
    std::string tail;
    int irq;
  };
  // A switch counts with or without a blank before it, and text after it is ignored: "/7 EXTRA"
  // gives 7. One that is no number, "/X", leaves the IRQ at 0 but still ends the path.
  const std::vector<Case> cases =
      {
          {"C:\\BBS\\MAIL.CFG /3", 3},       {"C:\\BBS\\MAIL.CFG/X", 0},
          {"C:\\BBS\\MAIL.CFG /7 EXTRA", 7}, {"  C:\\BBS\\MAIL.CFG  ", 0},
          {"/BBS/NODE1/MAIL.CFG", 0},  // the slashes of a path are no switch
      };
  for (const auto& c : cases) {
    FakeDoor one;
    one.platform.host.command_tail = c.tail;
    // Takes over the configuration and drop file from SetUp. The next line adds the same
    // configuration under a path with forward slashes, so all the cases lead to the same BBS name.
    one.files = fake.files;
    one.files.Put("/BBS/NODE1/MAIL.CFG", one.files.Contents(kConfigPath));
    SCOPED_TRACE(c.tail);
    StartDoor(one.door);
    EXPECT_EQ(StateOf(one.door).ComIrq, c.irq);
    EXPECT_EQ(one.line.last_irq, c.irq);
    EXPECT_EQ(StateOf(one.door).BbsName, "MY BBS");
  }
}

TEST_F(StartDoorTest, NoConfigurationPathShowsTheErrorScreenOnly) {
  // A switch alone is no path, and neither is an empty or blank tail.
  for (const char* tail : {"/3", "", "   "}) {
    FakeDoor one;
    one.platform.host.command_tail = tail;
    EXPECT_THROW(StartDoor(one.door), ProgramEnd) << tail;
    EXPECT_EQ(one.Row(20, 20, 60), "No Configuration file has been specified!");
    // Counts the cells that hold character 219, the full block of code page 437. Their place and
    // colour are checked instead of the exact shapes, and the count must be above 0, or a blank
    // screen would pass.
    int blocks = 0;  // the big letters, from row 8, column 20
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        if (one.screen.ReadChar(row, col) != 219) continue;
        ++blocks;
        EXPECT_EQ(one.screen.ReadAttr(row, col), MakeAttr(12, 0));
        EXPECT_TRUE(row >= 8 && row < 16 && col >= 20) << row << "," << col;
      }
    }
    EXPECT_GT(blocks, 0);
    EXPECT_EQ(one.screen.Beeps(), 1);
    // No key is waiting in these cases, so the whole pause runs; the keyed door below has one and
    // must wait less.
    EXPECT_DOUBLE_EQ(one.waiter.waited, 5);
    EXPECT_EQ(one.line.opens, 0);
    EXPECT_EQ(one.line.sent, "");
    EXPECT_TRUE(one.files.replaced.empty());
    EXPECT_TRUE(one.files.appended.empty());
  }
  // A local key ends the 5 seconds early.
  FakeDoor keyed;
  keyed.console.Press('x');
  EXPECT_THROW(StartDoor(keyed.door), ProgramEnd);
  EXPECT_LT(keyed.waiter.waited, 5);
}

TEST_F(StartDoorTest, AConfigurationHandsTheDoorEveryLineFromTheFifthOn) {
  // The first four lines are required, but the fourth may lack its line end. An empty fifth line
  // is handed on as "", unlike a missing one, which gives an empty list. In the last case LF, CR
  // and CR LF each end a line, blanks and commas are kept, and 0x1A ends the file, so the 9 is
  // lost. The literal is split there because "\x1a9" would be read as one hex escape.
  const struct {
    const char* file;
    std::vector<std::string> lines;
  } cases[] = {
      {"C:\\BBS\\NODE2\\DOOR.SYS\r\nMY BBS\r\n\r\nlast", {}},
      {"C:\\BBS\\NODE2\\DOOR.SYS\r\nMY BBS\r\n3\r\n4\r\n", {}},
      {"C:\\BBS\\NODE2\\DOOR.SYS\r\nMY BBS\r\n3\r\n4\r\n\r\n", {""}},
      {"C:\\BBS\\NODE2\\DOOR.SYS\r\nMY BBS\r\n3\r\n4\r\n Y, 6 \n7\r8\x1a"
       "9",
       {" Y, 6 ", "7", "8"}},
  };
  for (const auto& c : cases) {
    FakeDoor one;
    one.platform.host.command_tail = kConfigPath;
    one.files.Put(kConfigPath, c.file);
    one.files.Put("C:\\BBS\\NODE2\\DOOR.SYS", DoorSys("COM2:"));
    StartDoor(one.door);
    EXPECT_EQ(one.door.configuration, c.lines) << c.file;
    EXPECT_EQ(one.door.files.FreeFile(), 1) << c.file;
  }
}

TEST_F(StartDoorTest, AMissingConfigurationFileIsLoggedAtLocation10) {
  // The fake disk keys its files by resolved path, so the erase has to go through Resolve to hit
  // the entry that Put made.
  fake.files.files.erase(fake.files.Resolve(kConfigPath));
  EXPECT_THROW(StartDoor(fake.door), ProgramEnd);
  EXPECT_TRUE(s.LocalMode);
  EXPECT_TRUE(s.LocalDisplay);
  const std::string log = fake.files.Contents("HOLTRANE.ERR");
  // The first 38 characters reach up to and including "ON "; what follows them is left unchecked.
  EXPECT_EQ(log.substr(0, 38), "Holtrane: ERROR #  53  in Line 10  ON ");
  // The error, and under it which file.
  EXPECT_NE(fake.Row(fake.screen.CursorRow() - 2).find("File not found  Aborting......."),
            std::string::npos);
  EXPECT_NE(fake.Row(fake.screen.CursorRow() - 1).find("MAIL.CFG"), std::string::npos);
  ExpectEndedWithoutTalking();
}

TEST_F(StartDoorTest, AShortConfigurationFileIsLoggedAtLocation10) {
  // Two lines are too few, as four are required. The file is found this time, so the error is 62
  // and not 53.
  fake.files.Put(kConfigPath, "C:\\BBS\\NODE2\\DOOR.SYS\r\nMY BBS\r\n");
  EXPECT_THROW(StartDoor(fake.door), ProgramEnd);
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR").substr(0, 38),
            "Holtrane: ERROR #  62  in Line 10  ON ");
  ExpectEndedWithoutTalking();
}

TEST_F(StartDoorTest, ADropFileNameWithoutAReaderIsAConfigurationError) {
  // USER.SYS is one letter short of the accepted USERS.SYS. No such file is put on the disk
  // either, yet the answer is the configuration error and not error 53.
  fake.files.Put(kConfigPath, "C:\\BBS\\USER.SYS\r\nMY BBS\r\n3\r\n4\r\n");
  // Puts the cursor at a known place, so that the rows of the message can be checked by number.
  fake.screen.Locate(1, 1);
  fake.console.Press('x');  // the 2 seconds are fixed: a key does not end them
  EXPECT_THROW(StartDoor(fake.door), ProgramEnd);
  EXPECT_EQ(fake.Row(2, 1, 72),
            "Configuration error!  You must specify the path to one of the following:");
  EXPECT_EQ(fake.Row(3, 1, 47), "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS,");
  EXPECT_EQ(fake.Row(4, 1, 51), "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT or DOOR32.SYS.");
  EXPECT_NEAR(fake.waiter.waited, 2, 0.1);
  EXPECT_EQ(fake.screen.Beeps(), 1);
  // A wrong name in the configuration is only shown on the screen; nothing is added to the error
  // log.
  EXPECT_TRUE(fake.files.appended.empty());
  ExpectEndedWithoutTalking();
}

TEST_F(StartDoorTest, ADropFileTheReaderRefusesEndsBeforeTheLineOpens) {
  // The name is one a reader exists for, so the start gets past the name check and fails on the
  // contents, a single line.
  fake.files.Put(kConfigPath, "C:\\BBS\\DORINFO1.DEF\r\nMY BBS\r\n3\r\n4\r\n");
  fake.files.Put("C:\\BBS\\DORINFO1.DEF", "whatever\r\n");
  fake.screen.Locate(1, 1);
  EXPECT_THROW(StartDoor(fake.door), ProgramEnd);
  EXPECT_EQ(fake.Row(1, 1, 33), "Error reading C:\\BBS\\DORINFO1.DEF");
  ExpectEndedWithoutTalking();
}

TEST_F(StartDoorTest, ALocalRunOpensNoLine) {
  fake.files.Put("C:\\BBS\\NODE2\\DOOR.SYS", DoorSys("COM0:"));
  StartDoor(fake.door);
  EXPECT_EQ(s.ConnectSpeed, "LOCAL");
  EXPECT_TRUE(s.LocalMode);
  EXPECT_EQ(fake.line.opens, 0);
  EXPECT_FALSE(fake.door.line_opened);
  // A hang-up or termination signal ends a local call as a lost carrier.
  EXPECT_EQ(fake.door.events.Trap(Event::kCarrierLoss), TrapState::kOn);
  EXPECT_EQ(fake.door.events.Trap(Event::kTimer), TrapState::kOn);
  EXPECT_EQ(s.MinutesLeft, 45);
}

TEST_F(StartDoorTest, ALineThatCannotBeOpenedIsLoggedAndNothingIsSent) {
  fake.line.fail_open = true;
  EXPECT_THROW(StartDoor(fake.door), ProgramEnd);
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR").substr(0, 38),
            "Holtrane: ERROR #  68  in Line 10  ON ");
  EXPECT_TRUE(s.LocalMode);
  EXPECT_FALSE(fake.door.line_opened);
  // A line that never opened must not be closed on the way out either.
  EXPECT_EQ(fake.line.closes, 0);
  ExpectEndedWithoutTalking();
}

// --remote: a BBS that writes line 1 as "COM1", without the colon, names
// a local call; with the option the call is remote on the host's line.
TEST_F(StartDoorTest, RemoteMakesTheCallRemoteWhateverLineOneSays) {
  const struct {
    const char* line1;
    bool remote_option;
    bool local_mode;
    int opens;
    const char* speed;
  } cases[] = {
      {"COM1", false, true, 0, "LOCAL"},
      {"COM1", true, false, 1, "19200"},
      {"COM0:", true, false, 1, "19200"},
      {"COM2:", true, false, 1, "2400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line1) + (c.remote_option ? " --remote" : ""));
    FakeDoor one;
    one.platform.host.command_tail = "MAIL.CFG";
    one.files.Put("MAIL.CFG", "DOOR.SYS\r\nMY BBS\r\n\r\n\r\nN\r\n");
    one.files.Put("DOOR.SYS", DoorSys(c.line1));
    StateOf(one.door).RemoteCall = c.remote_option;
    StartDoor(one.door);
    EXPECT_EQ(StateOf(one.door).LocalMode, c.local_mode);
    EXPECT_EQ(one.line.opens, c.opens);
    EXPECT_EQ(StateOf(one.door).ConnectSpeed, c.speed);
    // With the option the port must be at least 1, even for "COM0:"; without it 0 is allowed, as
    // for a local call.
    EXPECT_GE(StateOf(one.door).ComPort, c.remote_option ? 1 : 0);
  }
}

// A DOOR32.SYS that hands over no descriptor (-1) but a port to connect to
// says which option to give.
TEST_F(StartDoorTest, ADoor32SysWithoutADescriptorSaysWhichOptionToGive) {
  fake.files.Put(kConfigPath, "C:\\BBS\\DOOR32.SYS\r\nMY BBS\r\n\r\n\r\nN\r\n");
  fake.files.Put("C:\\BBS\\DOOR32.SYS",
                 "2\r\n-1\r\n38400\r\nBBS\r\n16\r\nANN SMITH\r\nANN\r\n10\r\n45\r\n1\r\n1\r\n");
  // Makes the open fail, so that the text of the report can be checked.
  fake.line.fail_open = true;
  EXPECT_THROW(StartDoor(fake.door), ProgramEnd);
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR").substr(0, 38),
            "Holtrane: ERROR #  68  in Line 10  ON ");
  ASSERT_EQ(fake.report.lines.size(), 1u);
  EXPECT_NE(fake.report.lines[0].find("descriptor -1"), std::string::npos) << fake.report.lines[0];
  EXPECT_NE(fake.report.lines[0].find("--line connect:PORT"), std::string::npos)
      << fake.report.lines[0];
}

TEST_F(StartDoorTest, AnOldDosIsRefused) {
  fake.platform.host.dos_major = 2;
  fake.screen.Locate(1, 1);
  // This refusal leaves by way of the BBS and does not throw ProgramEnd to the test, so
  // RunToTheWayOut catches the mode it goes back with.
  EXPECT_EQ(fake.RunToTheWayOut([&] { StartDoor(fake.door); }), "N");
  EXPECT_EQ(fake.Row(2, 1, 52), "This program requires the use of DOS 3.x and above!!");
  // ReturnToBBS "N" finds no drop file read.
  EXPECT_EQ(fake.Row(3, 1, 14), "Error writing ");
  EXPECT_EQ(fake.screen.Beeps(), 3);
  EXPECT_DOUBLE_EQ(fake.waiter.waited, 5);
  ExpectEndedWithoutTalking();
}

}  // namespace
}  // namespace holtrane

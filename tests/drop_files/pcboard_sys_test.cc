/*
 * Checks that PCBoard's door files are read into the door's state and written back byte for byte,
 * using a fake file system, screen and clock. Helpers build whole files from offset and value
 * pairs; a reader fills the state and keeps the raw records, a test changes some fields, a writer
 * stores them, and the complete contents are compared. DropPath picks a PCBOARD.SYS or a USERS.SYS
 * run, and both also go through PCBOARD.DAT, which names the users file and caller log. Reading
 * comes before writing, because the reader sets the format and keeps the records.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <holtrane/drop_files/pcboard_sys.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/text_drop_file.h"

namespace holtrane {
namespace {

using kit::Byte;
using kit::ErrorLogged;
using kit::Field;
using kit::JoinLines;
using kit::Le16;
using kit::Le32;
using kit::Padded;
using kit::PcboardSys;
using kit::Record;
using kit::With;
using testing::FakeDoor;

constexpr const char* kPcboardSys = "C:\\PCB\\PCBOARD.SYS";
constexpr const char* kPcboardDat = "C:\\PCB\\PCBOARD.DAT";
constexpr const char* kUsersSys = "C:\\PCB\\USERS.SYS";
constexpr const char* kUsersFile = "C:\\PCB\\USERS";
// A stem, not the final name: the node number is appended, giving CALLER3 for node 3, while node 0
// uses CALLER as it stands.
constexpr const char* kCallerLog = "C:\\PCB\\CALLER";
constexpr const char* kLogoffScreen = "C:\\PCB\\LOGOFF";

// 90 lines, the users file on 29, the caller log on 30, the log-off screen
// on 47.
std::string PcboardDat(int lines = 90) {
  std::vector<std::string> text;
  for (int n = 1; n <= lines; ++n) text.push_back("line " + std::to_string(n));
  if (lines >= 30) {
    text[28] = kUsersFile;
    text[29] = kCallerLog;
  }
  if (lines >= 47) text[46] = kLogoffScreen;
  return JoinLines(text, "\n");
}

// One 400-byte record of the users file, its fields given as offsets from 0. Records lie end to
// end, so user 2 starts at byte 400. Dates are six digits with the year first: 261220 at offset 87
// is expected back as 12-20-26. The city is a parameter so that a reader that picks the wrong
// user's record shows up as "Nowhere".
std::string UserRecord(const std::string& city) {
  return Record(400, {
                         {25, Padded(city, 24)},
                         {61, Padded("541-555-0101", 13)},
                         {74, Padded("541-555-0100", 13)},
                         {87, "261220"},
                         {98, "Y"},
                         {99, "Z"},
                         {101, "261201"},
                         {107, Byte(110)},
                         {108, Le16(42)},
                         {110, Byte(23)},
                         {111, Le16(4)},
                         {113, Le16(9)},
                         {123, Padded("Likes mail", 30)},
                         {183, Le16(17)},
                         {185, "271231"},
                     });
}

// Users 1 and 2; user 2 is the caller.
std::string UsersFile() { return UserRecord("Nowhere") + UserRecord("Springfield, OR"); }

// The 40-byte header and the caller's 218-byte record, then 42 bytes of
// another program's that the door must not touch.
std::string UsersSys(const std::vector<Field>& changes = {}) {
  // The values differ on purpose from those in the users file, such as level 120 against 110 and
  // elapsed minutes 30 against 17, so a field taken from the wrong file fails a test. 100000 and
  // -2 need a signed 32-bit read; a 16-bit one would change the first.
  std::string record = Record(258, {
                                       {0, Le16(10)},
                                       {39, Byte(0)},
                                       {40, Padded("ANN LE BLANC", 26, '\0')},
                                       {66, Padded("Eugene, OR", 25, '\0')},
                                       {91, Padded("HUSH", 13, '\0')},
                                       {104, Padded("541-555-0201", 14)},
                                       {118, Padded("541-555-0200", 14)},
                                       {140, Byte(1)},
                                       {141, "G"},
                                       {145, Le16(120)},
                                       {147, Le16(300)},
                                       {149, Byte(22)},
                                       {150, Le16(5)},
                                       {152, Le16(6)},
                                       {154, Le32(100000)},
                                       {158, Padded("Sysop's friend", 31, '\0')},
                                       {220, Le16(30)},
                                       {226, Le16(7)},
                                       {228, Le32(5000000)},
                                       {232, Le32(-2)},
                                       {236, Byte(0)},
                                       {250, Le32(70000)},
                                       {254, Le32(123456)},
                                   });
  // The changes go into the 258 bytes before the tail is added, so expected contents built here
  // end in the same 42 bytes, 300 in all. A writer that cuts the file at the record's end or runs
  // past it fails the comparison.
  return With(record, changes) + std::string(42, '\x01');
}

struct PcboardTest : ::testing::Test {
  // A PCBOARD.SYS run (DropPath PCBOARD.SYS) or a USERS.SYS run.
  void Prepare(bool users_sys) {
    s.DropPath = users_sys ? kUsersSys : kPcboardSys;
    // Put for both kinds of run, because a USERS.SYS run reads PCBOARD.SYS first and writes it
    // back too.
    fake.files.Put(kPcboardSys, PcboardSys());
    fake.files.Put(kPcboardDat, PcboardDat());
    fake.files.Put(kUsersFile, UsersFile());
    if (users_sys) fake.files.Put(kUsersSys, UsersSys());
  }
  // Picks the reader by path, so Prepare has to run first. LocalMode is worked out here from the
  // speed just read: 9600 gives false, LOCAL gives true.
  void Read() {
    if (s.DropPath == kUsersSys) {
      ReadUsersSys(fake.door);
    } else {
      ReadPcboardSys(fake.door);
    }
    s.LocalMode = s.ConnectSpeed == "LOCAL";
  }
  // Picks the writer by ReadFormat, which the reader sets, so this is meaningful only after Read.
  void Write() {
    if (s.ReadFormat == DropFormat::kUsersSys) {
      WriteUsersSys(fake.door);
    } else {
      WritePcboardSys(fake.door);
    }
  }
  FakeDoor fake;
  // Refers into fake.door, so it must stay declared after fake: members are initialised in the
  // order of their declaration.
  DoorState& s = StateOf(fake.door);
};

TEST_F(PcboardTest, APcboardSysRunReadsTheRecordPcboardDatAndTheUsersFile) {
  Prepare(false);
  Read();
  EXPECT_EQ(s.ReadFormat, DropFormat::kPcboardSys);
  // Just the first 128 bytes are kept as the record; the extension that follows them in the file
  // is not part of it.
  EXPECT_EQ(KeptOf(fake.door).PcboardRecord.size(), 128u);
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_FALSE(s.PrinterOn);
  EXPECT_TRUE(s.PageBellOn);
  EXPECT_FALSE(s.AlarmOn);
  EXPECT_EQ(s.SysopNext, "N");
  EXPECT_TRUE(s.ErrorCorrected);
  EXPECT_EQ(s.GraphicsText, "Y");
  EXPECT_TRUE(s.ColorOn);
  EXPECT_EQ(KeptOf(fake.door).NodeChat, "U");
  EXPECT_EQ(s.PortSpeed, "38400");
  EXPECT_EQ(s.ConnectSpeed, "9600");
  EXPECT_FALSE(s.LocalMode);
  EXPECT_EQ(s.UserNumber.Number, 2);
  EXPECT_TRUE(s.UserNumber.Usable());
  EXPECT_TRUE(s.GivesSysopNext);
  EXPECT_TRUE(s.TakesLogOff);
  EXPECT_EQ(s.FirstName, "MARY");
  EXPECT_EQ(s.Password, "SECRET");
  EXPECT_EQ(s.LogonMinute, 900);
  EXPECT_EQ(s.MinutesUsed, 61);
  // Derived from the minute of the day: 900 / 60 is 15, remainder 0.
  EXPECT_EQ(s.LogonTime, "15:00");
  EXPECT_EQ(s.TimeLimit, 90);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).DownloadBytesAllowed, 300 * 1024);
  EXPECT_EQ(s.CallerName, "MARY TESTER");
  EXPECT_EQ(s.MinutesAllowed, 60);
  EXPECT_EQ(s.NodeNumber, 3);
  EXPECT_EQ(s.ComPort, 2);
  // PCBOARD.DAT
  EXPECT_EQ(KeptOf(fake.door).UsersFilePath, kUsersFile);
  EXPECT_EQ(KeptOf(fake.door).CallerLogPath, kCallerLog);
  EXPECT_EQ(s.LogoffScreen, kLogoffScreen);
  // The users file's second record.
  EXPECT_EQ(s.CallerCity, "Springfield, OR");
  EXPECT_EQ(s.DataPhone, "541-555-0101");
  EXPECT_EQ(s.HomePhone, "541-555-0100");
  // Turned round from 261220, whereas the scan and expiration dates below stay in their stored
  // six-digit form.
  EXPECT_EQ(s.LastCallDate, "12-20-26");
  EXPECT_EQ(s.ExpertMode, "Y");
  EXPECT_EQ(s.Protocol, "Z");
  EXPECT_EQ(KeptOf(fake.door).LastScanDate, "261201");
  EXPECT_EQ(s.SecurityLevel, 110);
  EXPECT_EQ(s.TimesOn, 42);
  EXPECT_EQ(s.PageLength, 23);
  EXPECT_EQ(s.Uploads, 4);
  EXPECT_EQ(s.Downloads, 9);
  // Keeps its blanks up to 30 characters here, unlike the city, which comes back trimmed. In a
  // USERS.SYS run the comment is trimmed as well.
  EXPECT_EQ(s.UserComment, Padded("Likes mail", 30));
  EXPECT_EQ(KeptOf(fake.door).ElapsedTime, 17);
  EXPECT_EQ(KeptOf(fake.door).ExpirationDate, "271231");
  // Nothing was written.
  EXPECT_TRUE(fake.files.replaced.empty());
  EXPECT_EQ(fake.files.Contents(kPcboardSys), PcboardSys());
}

// The sysop switched the display off (F9) and the printer on (F3), the
// caller used 15 of 60 minutes: the record goes back with those fields and
// every other byte as read; the extension after it is not touched.
TEST_F(PcboardTest, APcboardSysRunWritesBackOnlyItsFields) {
  Prepare(false);
  Read();
  s.LocalDisplay = false;
  s.PrinterOn = true;
  s.SysopNext = "";
  s.MinutesLeft = 45;
  s.MinutesUsed = 76;
  KeptOf(fake.door).NodeChat = "A";
  Write();
  // Building the expectation from the same helper checks all the other bytes as well. The used
  // minutes land at offset 54 and the minutes left at 109, both as 16-bit little-endian values.
  EXPECT_EQ(
      fake.files.Contents(kPcboardSys),
      PcboardSys({{0, " 0"}, {2, "-1"}, {8, " "}, {12, "A"}, {54, Le16(76)}, {109, Le16(45)}}));
  EXPECT_TRUE(fake.files.replaced.empty());  // in place, not a new file
  // No log-off was asked for, so the log of node 3 must stay empty.
  EXPECT_EQ(fake.files.Contents(kCallerLog + std::string("3")), "");
}

TEST_F(PcboardTest, AUsersSysRunTakesTheCallerFromUsersSysAndWritesBothRecords) {
  Prepare(true);
  Read();
  EXPECT_EQ(s.ReadFormat, DropFormat::kUsersSys);
  // From PCBOARD.SYS, but not the password, the minutes used or the name.
  EXPECT_EQ(s.FirstName, "MARY");
  EXPECT_EQ(s.ConnectSpeed, "9600");
  EXPECT_EQ(s.MinutesAllowed, 60);
  EXPECT_EQ(s.MinutesUsed, 0);
  // From the users file, only the dates.
  EXPECT_EQ(s.LastCallDate, "12-20-26");
  EXPECT_EQ(KeptOf(fake.door).LastScanDate, "261201");
  EXPECT_EQ(KeptOf(fake.door).ExpirationDate, "271231");
  // This 30 is from offset 220 of USERS.SYS and replaces the 17 that the users file holds.
  EXPECT_EQ(KeptOf(fake.door).ElapsedTime, 30);
  // From USERS.SYS, NUL bytes read as blanks.
  EXPECT_EQ(KeptOf(fake.door).UsersSysRecord.size(), 258u);
  // The full name is Ann's although FirstName above is still MARY: the two come from different
  // files, and neither is derived from the other.
  EXPECT_EQ(s.CallerName, "ANN LE BLANC");
  EXPECT_EQ(s.CallerCity, "Eugene, OR");
  EXPECT_EQ(s.Password, "HUSH");
  EXPECT_EQ(s.DataPhone, "541-555-0201");
  EXPECT_EQ(s.HomePhone, "541-555-0200");
  EXPECT_EQ(s.ExpertMode, "Y");
  EXPECT_EQ(s.Protocol, "G");
  EXPECT_EQ(s.SecurityLevel, 120);
  EXPECT_EQ(s.TimesOn, 300);
  EXPECT_EQ(s.PageLength, 22);
  EXPECT_EQ(s.Uploads, 5);
  EXPECT_EQ(s.Downloads, 6);
  EXPECT_EQ(KeptOf(fake.door).DailyDownloadBytes, 100000);
  EXPECT_EQ(s.UserComment, "Sysop's friend");
  EXPECT_EQ(KeptOf(fake.door).LastConference, 7);
  EXPECT_EQ(KeptOf(fake.door).TotalDownloadBytes, 5000000);
  EXPECT_EQ(KeptOf(fake.door).TotalUploadBytes, -2);
  EXPECT_EQ(KeptOf(fake.door).DeleteFlag, 0);

  // The sysop's arrows took the level past 16 bits; 12 minutes in the door
  // after one up arrow (-5).
  s.SecurityLevel = 65536 + 121;
  // These feed the elapsed time written at offset 220: the 30 that were read, plus 12 in the door,
  // minus 5 for the adjustment, make 37. The level 65657 is stored in 16 bits, which leaves 65657
  // - 65536 = 121.
  s.MinutesInDoor = 12;
  s.TimeAdjust = -5;
  s.MinutesLeft = 53;
  s.MinutesUsed = 14;
  Write();
  // Only the two minute counts change in PCBOARD.SYS here, because the toggles still have the
  // values that were read.
  EXPECT_EQ(fake.files.Contents(kPcboardSys), PcboardSys({{54, Le16(14)}, {109, Le16(53)}}));
  // The messages-read and messages-left counters (above 65535) and the
  // bytes after the record stay as they were.
  EXPECT_EQ(fake.files.Contents(kUsersSys),
            UsersSys({{39, Byte(1)}, {145, Le16(121)}, {220, Le16(30 + 12 - 5)}}));
}

TEST_F(PcboardTest, ConnectSpeedAndPaddedTexts) {
  struct Case {
    std::string name;
    std::vector<Field> fields;
    std::string speed;
    std::string first_name;
    std::string sysop_next;
  };
  // The speed comes back in capitals, so "Local" matches the LOCAL that marks a local run. NUL
  // padding is dropped like blanks, and the leading blank of " MARY JO" goes while the inner one
  // stays. The explicit length 5 keeps the NUL in "2400\0", which a plain C string would lose.
  const std::vector<Case> cases = {
      {"Local is a local run", {{18, "Local"}}, "LOCAL", "MARY", "N"},
      {"NUL padding",
       {{18, std::string("2400\0", 5)}, {25, Padded("MARY", 15, '\0')}},
       "2400",
       "MARY",
       "N"},
      {"blank sysop flag", {{8, " "}, {25, Padded(" MARY JO", 15)}}, "9600", "MARY JO", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh door for each case, so nothing read in one case can make the next one pass.
    FakeDoor one;
    StateOf(one.door).DropPath = kPcboardSys;
    one.files.Put(kPcboardSys, PcboardSys(c.fields));
    one.files.Put(kPcboardDat, PcboardDat());
    one.files.Put(kUsersFile, UsersFile());
    ReadPcboardSys(one.door);
    EXPECT_EQ(StateOf(one.door).ConnectSpeed, c.speed);
    EXPECT_EQ(StateOf(one.door).FirstName, c.first_name);
    EXPECT_EQ(StateOf(one.door).SysopNext, c.sysop_next);
  }
}

// A speed of five blanks or five NULs ends the program with no message, beep, log entry or change
// to the file. PCBOARD.DAT and the users file are left out on purpose: the end has to come before
// they are opened, as a missing one would be logged as an error.
TEST_F(PcboardTest, ABlankConnectSpeedEndsSilently) {
  for (const std::string& speed : {std::string(5, ' '), std::string(5, '\0')}) {
    for (const bool users_sys : {false, true}) {
      FakeDoor one;
      StateOf(one.door).DropPath = users_sys ? kUsersSys : kPcboardSys;
      one.files.Put(kPcboardSys, PcboardSys({{18, speed}}));
      one.files.Put(kUsersSys, UsersSys());
      one.screen.Locate(1, 1);
      EXPECT_THROW(users_sys ? ReadUsersSys(one.door) : ReadPcboardSys(one.door), ProgramEnd);
      EXPECT_EQ(one.Row(1), std::string(80, ' '));
      EXPECT_EQ(one.screen.Beeps(), 0);
      EXPECT_TRUE(one.files.appended.empty());
      EXPECT_EQ(one.files.Contents(kPcboardSys), PcboardSys({{18, speed}}));
    }
  }
}

// One byte short of the 128-byte record counts the same as no file at all. The kind of run decides
// the rest: a PCBOARD.SYS run shows the full path and waits 2 seconds, a USERS.SYS run shows the
// bare name and waits 4.
TEST_F(PcboardTest, APcboardSysTooShortEndsWithItsMessage) {
  struct Case {
    bool users_sys;
    bool present;
    std::string message;
    double seconds;
  };
  for (const auto& c : {Case{false, true, "Error reading C:\\PCB\\PCBOARD.SYS", 2},
                        Case{false, false, "Error reading C:\\PCB\\PCBOARD.SYS", 2},
                        Case{true, true, "Error reading PCBOARD.SYS", 4},
                        Case{true, false, "Error reading PCBOARD.SYS", 4}}) {
    SCOPED_TRACE(c.message + (c.present ? " (127 bytes)" : " (missing)"));
    FakeDoor one;
    StateOf(one.door).DropPath = c.users_sys ? kUsersSys : kPcboardSys;
    // The directory exists even when the file does not, so the missing case is about the file
    // alone.
    one.files.MakeDir("C:\\PCB");
    if (c.present) one.files.Put(kPcboardSys, PcboardSys().substr(0, 127));
    one.files.Put(kUsersSys, UsersSys());
    one.screen.Locate(2, 1);
    EXPECT_THROW(c.users_sys ? ReadUsersSys(one.door) : ReadPcboardSys(one.door), ProgramEnd);
    EXPECT_EQ(one.Row(2, 1, static_cast<int>(c.message.size())), c.message);
    EXPECT_EQ(one.screen.ReadAttr(2, 1), 7);
    EXPECT_DOUBLE_EQ(one.waiter.waited, c.seconds);
    // Guards against an open that creates the file when it is absent.
    EXPECT_EQ(one.files.Exists(kPcboardSys), c.present);  // never created
    EXPECT_TRUE(one.files.appended.empty());
  }
}

// Each case starts from a complete set of files and spoils one. The number tells the kind of
// failure: 53 for a missing file, 62 for one that ends too early, 63 for record 0. The location
// tells which open failed: 60 and 70 in a PCBOARD.SYS run, 90, 100 and 110 in a USERS.SYS run.
TEST_F(PcboardTest, MissingCompanionFilesAreLoggedWhereTheyOpen) {
  struct Case {
    std::string name;
    bool users_sys;
    std::function<void(testing::FakeFileSystem&)> spoil;
    int number;
    int location;
  };
  const std::vector<Case> cases = {
      {"no PCBOARD.DAT", false, [](auto& f) { f.files.erase(f.Resolve(kPcboardDat)); }, 53, 60},
      {"PCBOARD.DAT of 89 lines", false, [](auto& f) { f.Put(kPcboardDat, PcboardDat(89)); }, 62,
       60},
      {"no users file", false, [](auto& f) { f.files.erase(f.Resolve(kUsersFile)); }, 53, 70},
      {"no record for the user", false, [](auto& f) { f.Put(kUsersFile, UserRecord("Nowhere")); },
       62, 70},
      {"user number 0", false,
       [](auto& f) {
         f.Put(kPcboardSys, PcboardSys({{23, Le16(0)}}));
       },
       63, 70},
      {"no PCBOARD.DAT, USERS.SYS run", true,
       [](auto& f) { f.files.erase(f.Resolve(kPcboardDat)); }, 53, 90},
      {"no users file, USERS.SYS run", true, [](auto& f) { f.files.erase(f.Resolve(kUsersFile)); },
       53, 100},
      {"no USERS.SYS", true, [](auto& f) { f.files.erase(f.Resolve(kUsersSys)); }, 53, 110},
      {"USERS.SYS shorter than its record", true,
       [](auto& f) { f.Put(kUsersSys, UsersSys().substr(0, 257)); }, 62, 110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor one;
    StateOf(one.door).DropPath = c.users_sys ? kUsersSys : kPcboardSys;
    one.files.Put(kPcboardSys, PcboardSys());
    one.files.Put(kPcboardDat, PcboardDat());
    one.files.Put(kUsersFile, UsersFile());
    one.files.Put(kUsersSys, UsersSys());
    c.spoil(one.files);
    // Taken after the spoiling, so that the comparison at the end sees just what the reader did.
    const auto before = one.files.files;
    EXPECT_THROW(c.users_sys ? ReadUsersSys(one.door) : ReadPcboardSys(one.door), ProgramEnd);
    EXPECT_EQ(one.files.Contents("HOLTRANE.ERR"), ErrorLogged(c.number, c.location));
    // The error log is the one file that may appear, so it is removed before comparing. The map is
    // keyed by resolved paths, hence Resolve.
    one.files.files.erase(one.files.Resolve("HOLTRANE.ERR"));
    EXPECT_EQ(one.files.files, before);  // nothing written or created
  }
}

// The caller log after a log-off: four records after the last whole one,
// the text cut or padded to 62 and CR LF.
std::string CallerLogRecords(const std::string& title, const std::string& used, int node,
                             const std::string& name) {
  std::string records;
  for (const std::string& text :
       {"      Logged off from (" + title + ")", "      Minutes Used:" + used,
        "12-21-90 (16:01) (" + std::to_string(node) + ") " + name + " Off Normally",
        std::string(62, '*')}) {
    // Padding first and cutting second gives exactly 62 characters for short and long texts alike,
    // 64 bytes with CR LF. A title of 70 letters follows 23 characters of lead-in, so 39 letters
    // remain and the closing bracket is lost.
    records += Padded(text, 62).substr(0, 62) + "\r\n";
  }
  return records;
}

TEST_F(PcboardTest, ALogOffWritesTheLogOffRecordAndTheCallerLog) {
  struct Case {
    std::string name;
    bool users_sys;
    bool local;
    int node;
    std::string log_before;
    std::string log_name;
    bool logged;
  };
  // Two whole records of 64 bytes.
  const std::string whole(128, 'w');
  const std::vector<Case> cases = {
      {"node 3 after two whole records and a torn one", false, false, 3, whole + "torn",
       "C:\\PCB\\CALLER3", true},
      {"a new log of node 0", false, false, 0, "", "C:\\PCB\\CALLER", true},
      {"a local PCBOARD.SYS run", false, true, 3, whole, "C:\\PCB\\CALLER3", true},
      {"a remote USERS.SYS run", true, false, 3, whole, "C:\\PCB\\CALLER3", true},
      {"a local USERS.SYS run logs nothing", true, true, 3, whole, "C:\\PCB\\CALLER3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor one;
    auto& t = StateOf(one.door);
    t.DropPath = c.users_sys ? kUsersSys : kPcboardSys;
    one.files.Put(kPcboardSys, PcboardSys());
    one.files.Put(kPcboardDat, PcboardDat());
    one.files.Put(kUsersFile, UsersFile());
    one.files.Put(kUsersSys, UsersSys());
    // An empty log_before means no file at all, so that case also checks that the log gets
    // created.
    if (!c.log_before.empty()) one.files.Put(c.log_name, c.log_before);
    c.users_sys ? ReadUsersSys(one.door) : ReadPcboardSys(one.door);
    t.DoorTitle = "The Vendle-Mail Door";
    // Set after the read, which fills in the node number and would overwrite these values.
    t.NodeNumber = c.node;
    t.LocalMode = c.local;
    t.LogOffCaller = true;
    t.MinutesUsed = 23;
    t.PrinterOn = true;
    t.SysopNext = "X";
    t.SecurityLevel = 99;
    c.users_sys ? WriteUsersSys(one.door) : WritePcboardSys(one.door);

    // Record 1 of PCBOARD.SYS: the toggles and blanks; the extension stays.
    EXPECT_EQ(one.files.Contents(kPcboardSys),
              "-1-1-1 0X" + std::string(119, ' ') + std::string(16, '\x7f'));
    const std::string name = c.users_sys ? "ANN LE BLANC" : "MARY TESTER";
    // Integer division drops an unfinished record: 128 + 4 bytes give 132 / 64 * 64 = 128, so the
    // new records start where "torn" stood.
    const std::string before = c.log_before.substr(0, c.log_before.size() / 64 * 64);
    EXPECT_EQ(
        one.files.Contents(c.log_name),
        c.logged ? before + CallerLogRecords(t.DoorTitle, " 23", c.node, name) : c.log_before);
    // USERS.SYS is written in both the remote and the local run, even though the local one logs
    // nothing.
    if (c.users_sys) {
      EXPECT_EQ(one.files.Contents(kUsersSys), UsersSys({{39, Byte(1)}, {145, Le16(99)}}));
    }
  }
}

TEST_F(PcboardTest, CallerLogTextsAreCutAndKeepNoControlBytes) {
  Prepare(false);
  // Replaces the record that Prepare put, so it has to come before Read. A CR LF in the name would
  // break the log's fixed records, and an escape could act on a terminal that shows it; each such
  // byte is expected as a question mark, while the printable "[2J" stays.
  fake.files.Put(kPcboardSys, PcboardSys({{84, Padded("EVIL\r\nNAME\x1b[2J", 25)}}));
  Read();
  s.DoorTitle = std::string(70, 'T');
  s.LogOffCaller = true;
  // A negative count is logged as "-1", without the leading blank that 23 gets in the test above.
  s.MinutesUsed = -1;
  Write();
  EXPECT_EQ(fake.files.Contents(kCallerLog + std::string("3")),
            CallerLogRecords(std::string(70, 'T'), "-1", 3, "EVIL??NAME?[2J"));
}

}  // namespace
}  // namespace holtrane

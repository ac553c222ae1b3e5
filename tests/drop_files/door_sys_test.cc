/*
 * Puts DOOR.SYS text into a fake file system, runs ReadDoorSys over it and checks the fields, then
 * changes some as a sysop would and checks what WriteDoorSys puts back. The reader fills two
 * places: the call state, and a store reached through KeptOf, which holds further values, among
 * them texts that go back as they were read. The order matters: file in place, read, adjust the
 * state, write, compare. Tests that loop over cases build a new FakeDoor for each, so nothing
 * carries over. Failed reads and writes must leave the BBS's file as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <holtrane/drop_files/door_sys.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"
#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/text_drop_file.h"

namespace holtrane {
namespace {

using kit::Fixture;
using kit::SplitLines;
using testing::FakeDoor;

constexpr const char* kPath = "C:\\BBS\\DOOR.SYS";

// A DOOR.SYS of `count` lines, COM1: then each "L<n>", unless given; ended as `end` says.
std::string DoorSys(const kit::LineChanges& lines, const std::string& end = "\r\n",
                    int count = 52) {
  return kit::JoinLines(
      kit::Changed(kit::Changed(kit::NumberedLines(count), {{1, "COM1:"}}), lines), end);
}

// Hands the path and the matching reader and writer to the shared base fixture, which supplies the
// fake door that the tests below work on.
struct DoorSysTest : kit::TextDropFileTest {
  DoorSysTest() : TextDropFileTest(kPath, ReadDoorSys, WriteDoorSys) {}
};

// The fixture's lines are split at LF and the rewrite's at CR LF, so the two are compared as lists
// of lines and not as one text.
TEST_F(DoorSysTest, ALocalCallFromTheFixtureRoundTrips) {
  const std::string original = Fixture("door_sys_local.sys");
  // Three lines more than the 52 the writer puts out. The check makes sure the extra ones are
  // really there, since the rewrite below has to drop them.
  ASSERT_EQ(SplitLines(original, "\n").size(), 55u);
  fake.files.Put(kPath, original);
  ReadDoorSys(fake.door);

  EXPECT_EQ(s.ReadFormat, DropFormat::kDoorSys);
  EXPECT_EQ(s.ComPortText, "COM0:");
  EXPECT_EQ(s.ComPort, 0);
  EXPECT_EQ(s.ConnectSpeed, "LOCAL");
  EXPECT_EQ(KeptOf(fake.door).DoorSys.SpeedText, "38400");
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_FALSE(s.PrinterOn);
  EXPECT_TRUE(s.PageBellOn);
  EXPECT_TRUE(s.AlarmOn);
  EXPECT_EQ(s.CallerName, "BEAN ZILLA");
  EXPECT_EQ(s.FirstName, "BEAN");
  EXPECT_EQ(s.SecurityLevel, 99);
  EXPECT_EQ(s.TimesOn, 2630);
  EXPECT_EQ(s.LastCallDate, "01-01-71");
  // The seconds stay a text while the minutes become a number. Both tell the same time here: 27120
  // / 60 = 452.
  EXPECT_EQ(KeptOf(fake.door).DoorSys.SecondsLeftText, "27120");
  EXPECT_EQ(s.MinutesAllowed, 452);
  EXPECT_TRUE(s.ColorOn);
  EXPECT_EQ(s.UserNumber.Number, 43);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).DownloadLimitK, 65535);
  EXPECT_EQ(s.AliasName, "Sysop");
  // The text is kept as it stands; with no digits in it, the minute of the logon comes out as 0
  // and no error is raised.
  EXPECT_EQ(s.LogonTime, "N");
  EXPECT_EQ(s.LogonMinute, 0);
  EXPECT_FALSE(s.ErrorCorrected);

  // With the time left unchanged, the rewrite is the 52 lines read, with
  // CR LF, the number lines that held no number written as 0 and the
  // error-correction flag as N; the three extra lines are gone.
  s.MinutesLeft = 452;
  WriteDoorSys(fake.door);
  std::vector<std::string> expected = SplitLines(original, "\n");
  expected.resize(52);
  for (const int n : {24, 41, 42, 46, 47, 48, 49}) expected[static_cast<std::size_t>(n - 1)] = "0";
  expected[37] = "N";
  EXPECT_EQ(SplitLines(fake.files.Contents(kPath), "\r\n"), expected);
}

// Every line of a DOOR.SYS with a value of its own: what the reader makes
// of it, and what the writer writes back after a call in which the sysop
// blanked the display (F9), turned the page bell on (F4), raised the
// security level and 12 minutes went by.
TEST_F(DoorSysTest, EveryLineReadAndWrittenBack) {
  using Field = std::function<std::string(const DoorState&)>;
  // These three helpers turn numbers, flags and reals into text, so that one string column can
  // hold the expected value of every kind of field.
  const auto n = [](long long value) { return std::to_string(value); };
  const auto on = [](bool flag) { return std::string(flag ? "on" : "off"); };
  // A stream prints six significant digits unless told otherwise, just enough for 1234.75 and
  // 5678.25. A longer value in the table would come out rounded and not match.
  const auto real = [](double value) {
    std::ostringstream text;
    text << value;
    return text.str();
  };
  // One row stands for one line of the file. The field function is given the state; rows for
  // values kept outside it ignore the argument and go through the captured fake.door instead.
  struct Line {
    std::string read;
    Field field;
    std::string value;  // the field as read
    std::string written;
  };
  const std::vector<Line> table = {
      {"COM3:", [&](const DoorState& d) { return d.ComPortText + n(d.ComPort); }, "COM3:3",
       "COM3:"},
      {"14400",
       [&](const DoorState& d) { return KeptOf(fake.door).DoorSys.SpeedText + d.ConnectSpeed; },
       "1440014400", "14400"},
      {"7", [&](const DoorState&) { return n(KeptOf(fake.door).DoorSys.DataBits); }, "7", "7"},
      {"12", [&](const DoorState& d) { return n(d.NodeNumber); }, "12", "12"},
      {"57600", [&](const DoorState& d) { return d.PortSpeed; }, "57600", "57600"},
      {"Y", [&](const DoorState& d) { return on(d.LocalDisplay); }, "on", "N"},
      {"N", [&](const DoorState& d) { return on(d.PrinterOn); }, "off", "N"},
      {"N", [&](const DoorState& d) { return on(d.PageBellOn); }, "off", "Y"},
      {"Y", [&](const DoorState& d) { return on(d.AlarmOn); }, "on", "Y"},
      {"  Zed Q Public ", [&](const DoorState& d) { return d.CallerName + "/" + d.FirstName; },
       "Zed Q Public/Zed", "Zed Q Public"},
      {"Lakeview, OR", [&](const DoorState& d) { return d.CallerCity; }, "Lakeview, OR",
       "Lakeview, OR"},
      {"503-555-0112", [&](const DoorState& d) { return d.HomePhone; }, "503-555-0112",
       "503-555-0112"},
      {"503-555-0113", [&](const DoorState& d) { return d.DataPhone; }, "503-555-0113",
       "503-555-0113"},
      {"HUSH", [&](const DoorState& d) { return d.Password; }, "HUSH", "HUSH"},
      {"110", [&](const DoorState& d) { return n(d.SecurityLevel); }, "110", "115"},
      {"4321", [&](const DoorState& d) { return n(d.TimesOn); }, "4321", "4321"},
      {"07/04/96", [&](const DoorState& d) { return d.LastCallDate; }, "07-04-96", "07-04-96"},
      {"3600", [&](const DoorState&) { return KeptOf(fake.door).DoorSys.SecondsLeftText; }, "3600",
       "3600"},
      {"60", [&](const DoorState& d) { return n(d.MinutesAllowed); }, "60", "48"},
      {"GR", [&](const DoorState& d) { return d.GraphicsText + " " + on(d.ColorOn); }, "GR on",
       "GR"},
      {"24", [&](const DoorState& d) { return n(d.PageLength); }, "24", "24"},
      {"Y", [&](const DoorState& d) { return d.ExpertMode; }, "Y", "Y"},
      {"1,2,7", [&](const DoorState&) { return KeptOf(fake.door).ConferenceList; }, "1,2,7",
       "1,2,7"},
      {"8", [&](const DoorState&) { return n(KeptOf(fake.door).EntryConference); }, "8", "8"},
      {"12/31/99", [&](const DoorState&) { return KeptOf(fake.door).ExpirationDate; }, "12/31/99",
       "12/31/99"},
      {"321", [&](const DoorState& d) { return n(d.UserNumber.Number); }, "321", "321"},
      {"Z", [&](const DoorState& d) { return d.Protocol; }, "Z", "Z"},
      {"14", [&](const DoorState& d) { return n(d.Uploads); }, "14", "14"},
      {"41", [&](const DoorState& d) { return n(d.Downloads); }, "41", "41"},
      {"250.5", [&](const DoorState&) { return real(KeptOf(fake.door).DownloadTodayK); }, "250.5",
       "250.5"},
      {"2048", [&](const DoorState&) { return real(KeptOf(fake.door).DownloadLimitK); }, "2048",
       "2048"},
      {"02/29/64", [&](const DoorState& d) { return d.BirthDate; }, "02/29/64", "02/29/64"},
      {"D:\\MAIN\\", [&](const DoorState&) { return KeptOf(fake.door).DoorSys.MainDirectory; },
       "D:\\MAIN\\", "D:\\MAIN\\"},
      {"D:\\GEN\\", [&](const DoorState&) { return KeptOf(fake.door).DoorSys.GenDirectory; },
       "D:\\GEN\\", "D:\\GEN\\"},
      {"Big Sysop", [&](const DoorState&) { return KeptOf(fake.door).DoorSys.BbsSysopName; },
       "Big Sysop", "Big Sysop"},
      {"Zippy", [&](const DoorState& d) { return d.AliasName; }, "Zippy", "Zippy"},
      {"02:00", [&](const DoorState&) { return KeptOf(fake.door).DoorSys.EventTime; }, "02:00",
       "02:00"},
      {"Y", [&](const DoorState& d) { return on(d.ErrorCorrected); }, "on", "Y"},
      {"NG", [&](const DoorState&) { return KeptOf(fake.door).DoorSys.AnsiNgText; }, "NG", "NG"},
      {"RL", [&](const DoorState&) { return KeptOf(fake.door).DoorSys.RecordLockingText; }, "RL",
       "RL"},
      {"15", [&](const DoorState&) { return n(KeptOf(fake.door).DoorSys.DefaultColor); }, "15",
       "15"},
      {"30", [&](const DoorState&) { return n(KeptOf(fake.door).DoorSys.TimeCredits); }, "30",
       "30"},
      {"06/01/96", [&](const DoorState&) { return KeptOf(fake.door).LastScanDate; }, "06/01/96",
       "06/01/96"},
      {"13:45", [&](const DoorState& d) { return d.LogonTime + "=" + n(d.LogonMinute); },
       "13:45=825", "13:45"},
      {"21:10", [&](const DoorState&) { return KeptOf(fake.door).DoorSys.LastCallTime; }, "21:10",
       "21:10"},
      {"99", [&](const DoorState&) { return n(KeptOf(fake.door).DoorSys.MaxDailyFiles); }, "99",
       "99"},
      {"5", [&](const DoorState&) { return n(KeptOf(fake.door).FilesToday); }, "5", "5"},
      {"1234.75", [&](const DoorState&) { return real(KeptOf(fake.door).UploadTotalK); }, "1234.75",
       "1234.75"},
      {"5678.25", [&](const DoorState&) { return real(KeptOf(fake.door).DownloadTotalK); },
       "5678.25", "5678.25"},
      {"Likes mail", [&](const DoorState& d) { return d.UserComment; }, "Likes mail", "Likes mail"},
      {"17", [&](const DoorState&) { return n(KeptOf(fake.door).DoorSys.DoorsOpened); }, "17",
       "17"},
      {"3", [&](const DoorState&) { return n(KeptOf(fake.door).DoorSys.MessagesLeft); }, "3", "3"},
  };
  // Guards the pairing of rows with lines: one row too few or too many would shift the values
  // after it onto the wrong lines.
  ASSERT_EQ(table.size(), 52u);
  std::string file;
  for (const auto& line : table) file += line.read + "\r\n";
  fake.files.Put(kPath, file);
  ReadDoorSys(fake.door);
  // The fields are checked before the changes below, which overwrite three of the values just
  // read.
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].field(s), table[i].value) << "line " << i + 1;
  }

  s.LocalDisplay = false;
  s.PageBellOn = true;
  s.SecurityLevel = 115;
  s.MinutesLeft = 48;
  WriteDoorSys(fake.door);
  std::string expected;
  for (const auto& line : table) expected += line.written + "\r\n";
  EXPECT_EQ(fake.files.Contents(kPath), expected);
}

// Lines not listed keep their "L<n>" text, which also shows what becomes of a field whose text is
// not of the expected kind.
TEST_F(DoorSysTest, LinesToFields) {
  fake.files.Put(kPath, DoorSys({{1, "COM2:"},
                                 {2, "19200"},
                                 {6, "Y"},
                                 {7, "N"},
                                 {8, "N"},
                                 {9, "Y"},
                                 {10, "  Ann Marie Smith  "},
                                 {15, "40000"},
                                 {17, "12/31/93"},
                                 {19, "45"},
                                 {20, "NG"},
                                 {38, "Y"},
                                 {44, "09:30"},
                                 {30, "12.5"},
                                 {31, "0.00001"}}));
  ReadDoorSys(fake.door);
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.ConnectSpeed, "19200");
  // The outer blanks go and the inner ones stay; the first name is what stands before the first
  // inner blank.
  EXPECT_EQ(s.CallerName, "Ann Marie Smith");
  EXPECT_EQ(s.FirstName, "Ann");
  // A level above 32767 has to survive, so the field needs more than 16 signed bits.
  EXPECT_EQ(s.SecurityLevel, 40000);
  EXPECT_EQ(s.LastCallDate, "12-31-93");
  EXPECT_EQ(s.MinutesAllowed, 45);
  // NG turns colour off, where GR turned it on in the table above. The text itself is kept for the
  // write.
  EXPECT_FALSE(s.ColorOn);
  EXPECT_EQ(s.GraphicsText, "NG");
  EXPECT_TRUE(s.ErrorCorrected);
  EXPECT_EQ(s.LogonTime, "09:30");
  // 9 * 60 + 30 = 570.
  EXPECT_EQ(s.LogonMinute, 570);
  EXPECT_DOUBLE_EQ(KeptOf(fake.door).DownloadTodayK, 12.5);

  // The sysop turns the printer on; 10 minutes in the door after one up
  // arrow leave 40 of the 45.
  s.PrinterOn = true;
  s.MinutesLeft = 40;
  WriteDoorSys(fake.door);
  const auto lines = SplitLines(fake.files.Contents(kPath), "\r\n");
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "COM2:");
  EXPECT_EQ(lines[1], "19200");
  EXPECT_EQ(lines[5] + lines[6] + lines[7] + lines[8], "YYNY");
  EXPECT_EQ(lines[14], "40000");
  EXPECT_EQ(lines[16], "12-31-93");
  EXPECT_EQ(lines[17], "L18");
  EXPECT_EQ(lines[18], "40");
  EXPECT_EQ(lines[29], "12.5");
  EXPECT_EQ(lines[30], "0.00001");  // not "1e-05", which would read back as 1
  EXPECT_EQ(lines[37], "Y");
  EXPECT_EQ(lines[2], "0");  // "L3" holds no number
}

// Whole numbers keep 32 bits from the read to the write-back; one that does
// not fit is an overflow of the reader, logged, and the BBS's file stays.
TEST_F(DoorSysTest, UserNumbersReadAndWriteBackAsTheyAre) {
  // The two ends of the signed 32-bit range, the values around zero, and one number too large for
  // 16 bits.
  for (const char* number : {"40000", "-1", "0", "2147483647", "-2147483648"}) {
    FakeDoor one;
    StateOf(one.door).DropPath = kPath;
    one.files.Put(kPath, DoorSys({{26, number}}));
    ReadDoorSys(one.door);
    EXPECT_EQ(NumberText(StateOf(one.door).UserNumber.Number), number);
    WriteDoorSys(one.door);
    EXPECT_EQ(SplitLines(one.files.Contents(kPath), "\r\n")[25], number);
  }
  // The first entry spells out std::pair because the type of the list is deduced from it; the
  // braces after it then convert. The three overflows are in the user number, the security level
  // and the minutes, and the first is just one past the largest value that fits.
  for (const auto& line :
       {std::pair{26, "2147483648"}, {15, "-9999999999"}, {19, "99999999999999999999"}}) {
    FakeDoor one;
    StateOf(one.door).DropPath = kPath;
    one.files.MakeDir("C:\\BBS");
    const std::string original = DoorSys({{line.first, line.second}});
    one.files.Put(kPath, original);
    // The caller of the reader sees the end of the program and not a RunTimeError: by then the
    // error is already in the log.
    EXPECT_THROW(ReadDoorSys(one.door), ProgramEnd);
    EXPECT_EQ(one.files.Contents("HOLTRANE.ERR"),
              "Holtrane: ERROR #  6  in Line 30  ON 12-21-1990 AT 16:01:04\r\n")
        << line.second;
    EXPECT_TRUE(one.files.replaced.empty());
    EXPECT_EQ(one.files.Contents(kPath), original);
  }
}

// A port counts only as upper-case COM1: to COM4: with its colon; blanks around it are ignored.
// Other entries are not errors but give port 0, and with it a local call.
TEST_F(DoorSysTest, ComPortEntries) {
  struct Case {
    std::string entry;
    int port;
    std::string speed;
  };
  const std::vector<Case> cases = {
      {"COM1:", 1, "2400"},  {"COM4:", 4, "2400"},  {"COM1", 0, "LOCAL"},   {"COM0:", 0, "LOCAL"},
      {"COM5:", 0, "LOCAL"}, {"com2:", 0, "LOCAL"}, {" COM3: ", 3, "2400"},
  };
  for (const auto& c : cases) {
    FakeDoor one;
    StateOf(one.door).DropPath = kPath;
    one.files.Put(kPath, DoorSys({{1, c.entry}, {2, "2400"}}));
    ReadDoorSys(one.door);
    EXPECT_EQ(StateOf(one.door).ComPort, c.port) << c.entry;
    EXPECT_EQ(StateOf(one.door).ConnectSpeed, c.speed) << c.entry;
    EXPECT_EQ(KeptOf(one.door).DoorSys.SpeedText, "2400") << c.entry;
  }
}

TEST_F(DoorSysTest, LineEndsAndOddLines) {
  // Bare LF, and a last line without an end.
  std::string file = DoorSys({{17, "1/2"}, {44, "7"}, {10, "Cher"}}, "\n");
  file.pop_back();
  fake.files.Put(kPath, file);
  ReadDoorSys(fake.door);
  EXPECT_EQ(KeptOf(fake.door).DoorSys.MessagesLeft, 0);
  EXPECT_EQ(s.CallerName, "Cher");
  EXPECT_EQ(s.FirstName, "Cher");
  EXPECT_EQ(s.LastCallDate, "1/--/2");  // what there is of each piece
  // The single 7 serves as both the hours and the minutes: 7 * 60 + 7 = 427.
  EXPECT_EQ(s.LogonMinute, 7 * 60 + 7);
}

TEST_F(DoorSysTest, AFailedWriteLeavesTheBbsFile) {
  const std::string original = DoorSys({});
  fake.files.Put(kPath, original);
  ReadDoorSys(fake.door);
  // Set only after the read, so that the write alone meets the full disk. The old content must
  // survive, as the BBS still needs its file when the door fails.
  fake.files.disk_full = true;
  EXPECT_THROW(WriteDoorSys(fake.door), RunTimeError);
  EXPECT_EQ(fake.files.Contents(kPath), original);
}

}  // namespace
}  // namespace holtrane

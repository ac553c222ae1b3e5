/*
 * Checks the two status rows below the 23-row window, and the help line that can cover them, cell
 * by cell on a fake screen. The drawing tests set fields of the door's state, draw through
 * ClearScreen, UpdateStatusLine or ToggleHelpLine, and compare rows 24 and 25 with expected text
 * and colours. An update puts the cursor back from the position saved in the state, whereas the
 * help line takes the screen's own cursor and saves it, so a test must set the one that applies.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <holtrane/console/status_line.h>
#include <holtrane/terminal/output.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

constexpr int kStatus = MakeAttr(0, 7);
constexpr int kNode = MakeAttr(14, 4);
// Bit 7 of a text-mode attribute makes the character blink.
constexpr int kBlinkingStatus = 0x80 | kStatus;

// An 80-column row of blanks with each text placed from its column.
std::string Placed(const std::vector<std::pair<int, std::string>>& pieces) {
  std::string row(kScreenCols, ' ');
  // Columns count from 1. Each text replaces as many characters as it has, so a row stays 80 wide
  // while its texts fit, and a later piece wins an overlap.
  for (const auto& [col, text] : pieces) row.replace(col - 1, text.size(), text);
  return row;
}

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    s.DoorTitle = "The Vendle-Mail Door";
    s.DoorVersion = " V1.0";
    s.CallerName = "MARY TESTER";
    s.ConnectSpeed = "2400";
    s.LastCallDate = "12-20-90";
    s.LogonTime = "09:55";
    s.SecurityLevel = 110;
    s.Uploads = 3;
    s.Downloads = 14;
    // With the clock at 10:05:30 these give 605 - 595 = 10 minutes since log-on and 30 - (605 -
    // 600) = 25 minutes left; the seconds are not counted.
    s.DoorStartMinute = 10 * 60;
    s.LogonMinute = 9 * 60 + 55;
    s.MinutesAllowed = 30;
    s.CursorRow = 7;
    s.CursorCol = 12;
    fake.clock.SetTime(10, 5, 30);
    ClearScreen(fake.door);
    // Set again after the clear, so that the cursor tests start from 7, 12 whatever the clear did
    // to the position.
    s.CursorRow = 7;
    s.CursorCol = 12;
  }

  // Every cell of rows 24 and 25 outside `except` is black on light grey.
  void ExpectStatusColours(const std::vector<std::pair<int, int>>& except = {}) {
    for (int row = 24; row <= 25; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        bool other = false;
        for (const auto& cell : except) other = other || cell == std::pair{row, col};
        if (!other) {
          EXPECT_EQ(fake.screen.ReadAttr(row, col), kStatus) << row << "," << col;
        }
      }
    }
  }

  FakeDoor fake;
  DoorState& s = StateOf(fake.door);
};

TEST_F(StatusLineTest, RowsForSeveralCallers) {
  struct Case {
    const char* what;
    int node;
    bool local_mode;
    const char* speed;
    bool corrected;
    bool pcboard;
    const char* caller;
    int times_on;
    int allowed;  // minutes left at the door's start
    int logon_minute;
    bool ansi;
    std::string row24;
    std::string row25;
  };
  // Row 25 opens with G when ANSI is on and A when it is off. A two-digit node takes the blank
  // before the bracket, and error correction adds an E to a speed but not to LOCAL. The title
  // starts at (80 - 25) / 2 = 27, which centres its 25 characters, unless the caller's field is in
  // the way: the long name ends at column 38 and the title moves to 41.
  const std::vector<Case> cases = {
      {"node 7, local, 5 calls", 7, true, "LOCAL", true, false, "MARY TESTER", 5, 30, 9 * 60 + 55,
       true,
       Placed({{1, "7 (LOCAL) MARY TESTER"},
               {27, "The Vendle-Mail Door V1.0"},
               {71, " 10"},
               {75, "09:55"}}),
       Placed({{1, "G (12-20-90)  Sec(7)=110"},
               {27, "Times On= 5   Up:Dn=3:14"},
               {60, "HOME=Help"},
               {71, " 25"},
               {75, "10:05"}})},
      {"node 12, 2400 error-corrected, PCBoard, 45 calls, a long name", 12, false, "2400", true,
       true, "BARTHOLOMEW HENDERSON-SMYTHE", 45, 30, 9 * 60 + 55, false,
       Placed({{1, "12(2400E) BARTHOLOMEW HENDERSON-SMYTHE"},
               {41, "The Vendle-Mail Door V1.0"},
               {71, " 10N09:55"}}),
       Placed({{1, "A (12-20-90)  Sec(12)=110"},
               {27, "Times On=45  Up:Dn=3:14"},
               {60, "HOME=Help"},
               {71, " 25"},
               {75, "10:05"}})},
      {"12345 calls without error correction, minutes past three columns", 3, false, "2400", false,
       false, "MARY TESTER", 12345, 1500, 10 * 60 + 6, true,
       // A log-on a minute after now was yesterday's: 1439 minutes used and
       // 1495 left are written after a percent sign; the log-on time and the
       // clock then overwrite their last digits.
       Placed({{1, "3 (2400) MARY TESTER"}, {27, "The Vendle-Mail Door V1.0"}, {71, "%14309:55"}}),
       Placed({{1, "G (12-20-90)  Sec(3)=110"},
               {27, "Times On=12,345  Up:Dn=3:14"},
               {60, "HOME=Help"},
               {71, "%14910:05"}})},
  };
  for (const Case& c : cases) {
    s.NodeNumber = c.node;
    s.LocalMode = c.local_mode;
    s.ErrorCorrected = c.corrected;
    s.ConnectSpeed = c.speed;
    s.GivesSysopNext = c.pcboard;
    s.SysopNext = "N";
    s.CallerName = c.caller;
    s.TimesOn = c.times_on;
    s.MinutesAllowed = c.allowed;
    s.LogonMinute = c.logon_minute;
    s.AnsiOn = c.ansi;
    // Drawn by a full clear, not an update, which would leave the ends of the previous caller's
    // longer fields behind.
    ClearScreen(fake.door);
    EXPECT_EQ(fake.Row(24), c.row24) << c.what;
    EXPECT_EQ(fake.Row(25), c.row25) << c.what;
    EXPECT_EQ(fake.screen.ReadAttr(24, 1), kNode) << c.what;
    EXPECT_EQ(fake.screen.ReadAttr(24, 2), kNode) << c.what;
    if (c.pcboard) {
      ExpectStatusColours({{24, 1}, {24, 2}, {24, 74}});
      EXPECT_EQ(fake.screen.ReadAttr(24, 74), kBlinkingStatus) << c.what;
    } else {
      ExpectStatusColours({{24, 1}, {24, 2}});
    }
  }
  EXPECT_EQ(fake.line.sent.find("Sec("), std::string::npos);  // the caller never sees them
}

TEST_F(StatusLineTest, NumberFormats) {
  // One digit gets a blank on each side, and thousands get a comma. Six characters, as in 99,999,
  // is the widest fit; a longer number is written in full after a percent sign instead of being
  // cut.
  const std::vector<std::pair<long long, std::string>> times_on = {
      {0, " 0 "},      {5, " 5 "},        {-3, "-3 "},       {10, "10"},
      {45, "45"},      {100, "100"},      {999, "999"},      {1000, "1,000"},
      {9999, "9,999"}, {12345, "12,345"}, {99999, "99,999"}, {123456, "%123,456"},
  };
  for (const auto& [number, text] : times_on) EXPECT_EQ(TimesOnText(number), text) << number;
  // The same overflow mark at width 3, where a minus sign takes a place: -5 fits with a blank
  // before it, -100 needs four characters and gets the percent sign.
  const std::vector<std::pair<long long, std::string>> minutes = {
      {0, "  0"}, {7, "  7"}, {999, "999"}, {1000, "%1000"}, {-5, " -5"}, {-100, "%-100"},
  };
  for (const auto& [number, text] : minutes) EXPECT_EQ(RightAligned(number, 3), text) << number;
}

TEST_F(StatusLineTest, AShorterFieldLeavesTheEndOfItsOldTextAndTheCursorStays) {
  s.NodeNumber = 7;
  UpdateStatusLine(fake.door);
  // Fields are written over the old text without blanking it: BO replaces the first two letters of
  // MARY TESTER, giving BORY TESTER, and level 5 replaces the first digit of 110, giving 510.
  s.CallerName = "BO";
  s.SecurityLevel = 5;
  fake.screen.Locate(25, 1);
  // Cursor and window now stand where an update must not leave them: it has to return to the saved
  // 7, 12 and end the window at row 23.
  fake.screen.SetWindow(1, 25);
  UpdateStatusLine(fake.door);
  EXPECT_EQ(fake.Row(24, 1, 21), "7 (2400) BORY TESTER ");
  EXPECT_EQ(fake.Row(25, 15, 24), "Sec(7)=510");
  EXPECT_EQ(fake.screen.CursorRow(), 7);
  EXPECT_EQ(fake.screen.CursorCol(), 12);
  EXPECT_EQ(fake.screen.WindowBottom(), 23);
  EXPECT_EQ(fake.screen.Attribute(), 7);
}

TEST_F(StatusLineTest, FieldsStopAtColumnEighty) {
  s.NodeNumber = 1;
  s.CallerName = std::string(120, 'X');
  // From column 75 there is room for only six of these 17 characters.
  s.LogonTime = "09:55:00 and more";
  fake.screen.SetWindow(1, 23);
  fake.screen.Locate(1, 1);
  fake.screen.Write("first row");
  UpdateStatusLine(fake.door);
  EXPECT_EQ(fake.Row(24, 1, 10), "1 (2400) X");
  EXPECT_EQ(fake.Row(24, 75, 80), "09:55:");
  EXPECT_EQ(fake.Row(25, 1, 1), "G");
  EXPECT_EQ(fake.Row(1, 1, 9), "first row");  // nothing scrolled
}

TEST_F(StatusLineTest, HelpLineLegendsAndMarkers) {
  struct Case {
    bool pcboard;
    bool printer, page_bell, alarm;
    std::string row24_from_3;
    std::string markers;  // columns 12, 24 and 47
  };
  // Code page 437 shows these four control codes as arrows. Here they are screen cells, so the
  // last one does not act as Esc although it has that value.
  const std::string up(1, '\x18'), down(1, '\x19'), right(1, '\x1a'), left(1, '\x1b');
  const std::vector<Case> cases = {
      {true, true, false, false,
       "ALT-N = NEXT   ALT-X = DOS    " + up + " = Time+   " + down + " = Time-   " + right +
           " = Level+   " + left + " = Level-",
       "YNN"},
      {false, false, true, true,
       " " + up + " = Add Time     " + down + " = Subtract Time     " + right +
           " = Add Level     " + left + " = Subtract Level ",
       "NYY"},
  };
  for (const Case& c : cases) {
    s.NodeNumber = 12;
    s.GivesSysopNext = c.pcboard;
    s.PrinterOn = c.printer;
    s.PageBellOn = c.page_bell;
    s.AlarmOn = c.alarm;
    // ToggleHelpLine works both ways, so each round must start with the help line down; otherwise
    // the second round would take it away.
    s.HelpLineShown = false;
    UpdateStatusLine(fake.door);
    ToggleHelpLine(fake.door);
    EXPECT_TRUE(s.HelpLineShown);
    EXPECT_EQ(fake.Row(24), Placed({{1, "12"}, {3, c.row24_from_3}}));
    std::string row25 =
        "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat ";
    row25[11] = c.markers[0];
    row25[23] = c.markers[1];
    row25[46] = c.markers[2];
    EXPECT_EQ(fake.Row(25), row25);
    EXPECT_EQ(fake.screen.ReadAttr(24, 1), kNode);
    // Column 74 is no exception here: the help line covers the blinking PCBoard cell in the plain
    // status colour.
    ExpectStatusColours({{24, 1}, {24, 2}});
    EXPECT_EQ(fake.screen.WindowBottom(), 23);
    EXPECT_EQ(fake.screen.Attribute(), 7);
    EXPECT_TRUE(fake.screen.CursorVisible());
  }
}

TEST_F(StatusLineTest, HomeTwiceOrTheNextUpdateBringsTheStatusRowsBack) {
  s.NodeNumber = 7;
  UpdateStatusLine(fake.door);
  const std::string row24 = fake.Row(24);
  const std::string row25 = fake.Row(25);

  ToggleHelpLine(fake.door);
  ASSERT_NE(fake.Row(25), row25);
  ToggleHelpLine(fake.door);  // Home again
  EXPECT_FALSE(s.HelpLineShown);
  EXPECT_EQ(fake.Row(24), row24);
  EXPECT_EQ(fake.Row(25), row25);

  ToggleHelpLine(fake.door);
  UpdateStatusLine(fake.door);  // the 30-second check
  EXPECT_FALSE(s.HelpLineShown);
  EXPECT_EQ(fake.Row(24), row24);
  EXPECT_EQ(fake.Row(25), row25);  // the legend's tail is blanked, not left
  EXPECT_EQ(fake.screen.CursorRow(), 7);
  EXPECT_EQ(fake.screen.CursorCol(), 12);
}

TEST_F(StatusLineTest, HelpLineKeepsTheLocalCursorAboveTheStatusRows) {
  fake.screen.SetWindow(1, 25);
  fake.screen.Locate(25, 30);
  // Takes row 25 from the screen, limits it to 23 and stores the result, replacing the saved 7,
  // 12.
  ToggleHelpLine(fake.door);
  EXPECT_EQ(fake.screen.CursorRow(), 23);
  EXPECT_EQ(fake.screen.CursorCol(), 30);
  EXPECT_EQ(s.CursorRow, 23);
  EXPECT_EQ(s.CursorCol, 30);
}

TEST_F(StatusLineTest, WithTheDisplayOffNothingIsDrawnButTheFlagFlips) {
  s.LocalDisplay = false;
  fake.screen.SetWindow(1, 25);
  fake.screen.SetColor(7, 0);
  // Leaves blank cells of colour 7, so that anything drawn after this would show up.
  fake.screen.ClearWindow();
  ToggleHelpLine(fake.door);
  EXPECT_TRUE(s.HelpLineShown);
  UpdateStatusLine(fake.door);
  EXPECT_TRUE(s.HelpLineShown);  // only a drawn overlay is taken away
  ToggleHelpLine(fake.door);
  EXPECT_FALSE(s.HelpLineShown);
  EXPECT_EQ(fake.Row(24), std::string(80, ' '));
  EXPECT_EQ(fake.screen.ReadAttr(25, 1), 7);
  EXPECT_EQ(fake.screen.WindowBottom(), 23);
}

}  // namespace
}  // namespace holtrane

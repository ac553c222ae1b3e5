/*
 * Checks what line ends, screen clears, the ANSI probe and music put on the caller's line and on
 * the local screen. Tests set the door's state, call an output function, then read the fakes: line
 * for bytes sent, screen for cells, clock for time spent. The door keeps its own row and column
 * apart from the screen's cursor, so the two are set and checked separately. Probe answers are
 * typed from on_send, because input that arrives before the probe is dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <holtrane/terminal/output.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    fake.screen.SetWindow(1, 23);
  }
  // ASSERT_EQ returns from this helper alone: a mismatch ends the scan at the first differing
  // cell, but the calling test runs on.
  void ExpectScreenIs(const Screen& expected) const {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        ASSERT_EQ(fake.screen.At(row, col), expected.At(row, col)) << row << "," << col;
      }
    }
  }

  FakeDoor fake;
  // Bound to fake.door, so it must stay declared after fake: members are initialised in
  // declaration order.
  DoorState& s = StateOf(fake.door);
};

TEST_F(OutputTest, NewLinesWithNoCountDoNothing) {
  s.CursorRow = 5;
  s.CursorCol = 9;
  NewLines(fake.door, 0);
  NewLines(fake.door, -1);
  EXPECT_TRUE(fake.line.sends.empty());
  EXPECT_EQ(s.CursorRow, 5);
  EXPECT_EQ(s.CursorCol, 9);
  EXPECT_EQ(fake.screen.CursorRow(), 1);
}

// Three line ends are asked for from row 22. The first reaches row 23; the other two would pass it
// and each costs one more CR LF, so 3 + 2 = 5 pairs go out.
TEST_F(OutputTest, NewLinesNeverPassRow23AndSendAnExtraLineEnd) {
  s.CursorRow = 22;
  s.CursorCol = 40;
  NewLines(fake.door, 3);
  EXPECT_EQ(fake.line.sent, "\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(s.CursorRow, 23);
  EXPECT_EQ(s.CursorCol, 1);
}

TEST_F(OutputTest, NewLinesScrollOnlyTheTextWindow) {
  // A mark below the window's last row: the scroll must lift abc from row 23 to 22 and leave this
  // cell alone.
  fake.screen.PutCell(24, 1, 'S', 0x70);
  fake.screen.Locate(23, 1);
  fake.screen.Write("abc");
  s.CursorRow = 23;
  NewLines(fake.door, 1);
  EXPECT_EQ(fake.Row(22, 1, 3), "abc");
  EXPECT_EQ(fake.Row(23, 1, 3), "   ");
  EXPECT_EQ(fake.screen.ReadChar(24, 1), 'S');
  EXPECT_EQ(fake.screen.CursorRow(), 23);
  EXPECT_EQ(fake.screen.CursorCol(), 1);
}

TEST_F(OutputTest, NewLinesWithTheDisplayBlankedOrARunLocal) {
  s.LocalDisplay = false;
  const Screen before = fake.screen;
  NewLines(fake.door, 2);
  ExpectScreenIs(before);
  // The row is counted even with the display off: 1 + 2 = 3 here, then 5 after the local call
  // below.
  EXPECT_EQ(s.CursorRow, 3);
  EXPECT_EQ(fake.line.sent, "\r\n\r\n");

  s.LocalMode = true;
  NewLines(fake.door, 2);
  EXPECT_EQ(fake.line.sent, "\r\n\r\n");
  EXPECT_EQ(s.CursorRow, 5);
}

TEST_F(OutputTest, ClearScreenSendsTheAnsiClearOrOneFormFeed) {
  s.CursorRow = 12;
  s.CursorCol = 30;
  ClearScreen(fake.door);
  EXPECT_EQ(fake.line.sends, std::vector<std::string>{"\x1b[1;37;40m\x1b[2J"});
  EXPECT_EQ(s.CursorRow, 1);
  EXPECT_EQ(s.CursorCol, 1);

  fake.line.sent.clear();
  s.AnsiOn = false;
  ClearScreen(fake.door);
  EXPECT_EQ(fake.line.sent, "\x0c");
}

TEST_F(OutputTest, ClearScreenClearsTheLocalWindowAndRestoresIt) {
  // Colour, position and cursor visibility all start away from the values expected below, so a
  // clear that left one unchanged would fail.
  fake.screen.SetColor(14, 4);
  fake.screen.Locate(10, 10);
  fake.screen.Write("junk");
  fake.screen.SetCursorVisible(false);
  ClearScreen(fake.door);
  EXPECT_EQ(fake.Row(10), std::string(80, ' '));
  EXPECT_EQ(fake.screen.ReadAttr(10, 10), 0x07);
  // The status rows are blanked in black on light grey and drawn again.
  for (const int row : {24, 25}) EXPECT_EQ(fake.screen.ReadAttr(row, 80), 0x70);
  EXPECT_EQ(fake.Row(24, 1, 4), "0 ()");
  EXPECT_EQ(fake.Row(25, 60, 68), "HOME=Help");
  EXPECT_EQ(fake.screen.WindowTop(), 1);
  EXPECT_EQ(fake.screen.WindowBottom(), 23);
  EXPECT_EQ(fake.screen.CursorRow(), 1);
  EXPECT_EQ(fake.screen.CursorCol(), 1);
  EXPECT_TRUE(fake.screen.CursorVisible());
  EXPECT_EQ(fake.screen.Attribute(), 0x07);
}

TEST_F(OutputTest, ClearScreenWithTheDisplayBlankedLeavesTheLocalScreen) {
  s.LocalDisplay = false;
  fake.screen.Locate(10, 10);
  fake.screen.Write("junk");
  const Screen before = fake.screen;
  s.CursorRow = 9;
  ClearScreen(fake.door);
  ExpectScreenIs(before);
  EXPECT_EQ(s.CursorRow, 1);
  EXPECT_EQ(fake.line.sends.size(), 1u);
}

TEST_F(OutputTest, DetectAnsiEndsItsWaitOnAWholeCursorReport) {
  // What the terminal sends, and when (seconds after the probe); how long
  // the probe then waits and what it decides.
  struct Case {
    std::vector<std::pair<double, std::string>> answer;
    double waited;
    bool ansi_on;
  };
  // The longest the probe may wait, in BIOS clock ticks: at about 18.2 a second, 36 ticks are
  // nearly two seconds.
  const double whole_wait = 36 * kBiosTickSeconds;
  const std::vector<Case> cases = {
      {{{0, "\x1b[12;40R"}}, 0, true},
      {{{0, "\x1b[1"}, {0.3, "2;4"}, {0.6, "0Rtail"}}, 0.6, true},
      {{{0, "noise\x1b[3;1Rmore"}}, 0, true},
      {{{0, "\x1b["}, {0.5, "12;R"}}, whole_wait, true},  // '[' but no whole report
      {{{0, "\x1b[12;40"}}, whole_wait, true},
      {{{0.2, "12;40R"}}, whole_wait, false},  // a report without its '['
      {{}, whole_wait, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    StateOf(f.door).AnsiOn = false;
    const double start = f.clock.Monotonic();
    // Delay 0 types the reply inside the send, before any time passes; later parts are queued at
    // start + after on the fake clock. In the second case the pieces join to 12;40R at 0.6
    // seconds, which ends the wait there, and the tail behind it is dropped.
    f.line.on_send = [&](std::string_view bytes) {
      if (bytes != "\x1b[6n") return;
      for (const auto& [after, text] : cases[i].answer) {
        if (after == 0) {
          f.line.Type(text);
        } else {
          f.waiter.At(start + after, [&f, answer = text] { f.line.Type(answer); });
        }
      }
    };
    DetectAnsi(f.door);
    EXPECT_EQ(StateOf(f.door).AnsiOn, cases[i].ansi_on) << "case " << i;
    EXPECT_NEAR(f.clock.Monotonic() - start, cases[i].waited, 1e-6) << "case " << i;
    EXPECT_EQ(f.line.sends, std::vector<std::string>{"\x1b[6n"}) << "case " << i;
    EXPECT_TRUE(f.line.incoming.empty()) << "case " << i;
  }
}

// With the character set to be asked, a terminal that answers the second
// probe one column on is UTF-8; two columns, another row, no second answer
// or none at all is code page 437. The probe's character is blanked.
TEST_F(OutputTest, DetectAnsiAsksTheCharsetWithinTheSameWait) {
  const struct {
    const char* what;
    std::vector<std::string> reports;  // the answers to the two probes
    Charset charset;
    // The bytes that rub out the test character. Its two bytes fill one cell in UTF-8 but two in
    // code page 437, so one or two spaces are written. A reported position is restored by address;
    // without one, backspaces are used.
    std::string blanked;
    double waited;
  } cases[] = {
      {"UTF-8", {"\x1b[5;10R", "\x1b[5;11R"}, Charset::kUtf8, "\x1b[5;10H \x1b[5;10H", 0},
      {"code page 437", {"\x1b[5;10R", "\x1b[5;12R"}, Charset::kCp437, "\x1b[5;10H  \x1b[5;10H", 0},
      {"wrapped", {"\x1b[5;80R", "\x1b[6;1R"}, Charset::kCp437, "\x1b[5;80H  \x1b[5;80H", 0},
      {"one answer",
       {"\x1b[1;1R", ""},
       Charset::kCp437,
       "\x1b[1;1H  \x1b[1;1H",
       36 * kBiosTickSeconds},
      {"no answer", {"", ""}, Charset::kCp437, "\b\b  \b\b", 36 * kBiosTickSeconds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    // The second probe depends on kAuto, and the outcome replaces it in this same field.
    f.line.charset = Charset::kAuto;
    std::size_t probes = 0;
    f.line.on_send = [&](std::string_view bytes) {
      // Tests the end of the send because the second probe follows the character's bytes. The
      // blanking send ends differently and gets no reply.
      if (bytes.ends_with("\x1b[6n") && probes < 2) f.line.Type(c.reports[probes++]);
    };
    const double start = f.clock.Monotonic();
    DetectAnsi(f.door);
    EXPECT_EQ(f.line.charset, c.charset);
    EXPECT_EQ(f.line.sends, (std::vector<std::string>{"\x1b[6n", "\xc3\xa9\x1b[6n", c.blanked}));
    // Both probes share one wait: a missing second answer costs 36 ticks, and so do two missing
    // answers.
    EXPECT_NEAR(f.clock.Monotonic() - start, c.waited, 1e-6);
    EXPECT_TRUE(f.line.incoming.empty());
  }
}

TEST_F(OutputTest, DetectAnsiWithoutAnAnswerKeepsAnsiOn) {
  s.AnsiOn = false;
  fake.line.Type("[");  // before the probe: dropped, not an answer
  fake.line.on_send = [&](std::string_view) { fake.line.Type("xyz"); };
  DetectAnsi(fake.door);
  EXPECT_FALSE(s.AnsiOn);
  EXPECT_TRUE(fake.line.incoming.empty());

  fake.line.on_send = nullptr;
  // Silence does not switch the flag off: it stays true here, just as it stayed false above.
  s.AnsiOn = true;
  DetectAnsi(fake.door);
  EXPECT_TRUE(s.AnsiOn);
}

TEST_F(OutputTest, DetectAnsiInALocalRunIsAnsiAtOnce) {
  s.LocalMode = true;
  s.AnsiOn = false;
  const double start = fake.clock.Monotonic();
  DetectAnsi(fake.door);
  EXPECT_TRUE(s.AnsiOn);
  EXPECT_TRUE(fake.line.sends.empty());
  EXPECT_EQ(fake.clock.Monotonic(), start);
}

TEST_F(OutputTest, SendMusicGoesToAnOpenLineWhateverTheMode) {
  // Local mode holds back line ends but not music, which depends on the line being open.
  s.LocalMode = true;
  SendMusic(fake.door, "T120O3CDE");
  EXPECT_EQ(fake.line.sent, "\x1b[MT120O3CDE\x0e");
  EXPECT_EQ(fake.Row(1), std::string(80, ' '));

  fake.line.ComClose();
  fake.line.sent.clear();
  SendMusic(fake.door, "C");
  EXPECT_TRUE(fake.line.sent.empty());
}

}  // namespace
}  // namespace holtrane

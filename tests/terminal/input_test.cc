/*
 * Checks how the door reads the caller's line and the local keyboard: lines with GetInput and
 * GetLine, single keys with GetKey and GetAnswer, and what CheckIdle does in a silence. Keys are
 * queued before a call, or scheduled with the waiter or a timer event when they must come during
 * it; fake time passes as the door waits. RunToTheWayOut gives Y after an idle limit, N after
 * carrier loss and an empty string when the function returned. The last test replays visits on two
 * kinds of line and expects the same outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <holtrane/portable/key_decoder.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>

#include "fakes.h"
#include "recording.h"

namespace holtrane {
namespace {

using testing::FakeDoor;
using testing::Recording;

// A key is a character code, a scan code for keys that have no character, and the modifiers held
// with it.
constexpr Key kEnterKey{13, 0, 0};
constexpr Key kBackspaceKey{8, 0, 0};
constexpr Key kEscKey{27, 0, 0};

// Starts each test as a remote call at 2400 with an idle limit of 240 seconds, long enough for
// both refresh windows to come before it.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    s.ConnectSpeed = "2400";
    s.IdleLimit = 240;
  }

  // Turns the call into a local run by the speed text, the mode flag and a closed line together.
  void MakeLocalRun() {
    s.ConnectSpeed = "LOCAL";
    s.LocalMode = true;
    fake.line.ComClose();
  }

  // Runs GetInput to its end by the door's way out; true when it took it.
  bool EndsTheProgram(int max_length, int timeout) {
    return !fake.RunToTheWayOut([&] {
                  GetInput(fake.door, max_length, timeout, Color::kLightGreen, Color::kBlack);
                })
                .empty();
  }

  FakeDoor fake;
  DoorState& s = StateOf(fake.door);
};

TEST_F(InputTest, KeysMakeTheInputText) {
  struct Case {
    const char* name;
    // A hex escape takes in all the hex digits that follow it, so \xe9 and the a after it are
    // separate literals. Text with a NUL is built with its length, since it would otherwise end at
    // the NUL.
    std::string caller;
    std::vector<Key> local;
    // 0 sets no limit, so the input runs until Enter; 1 ends with the first key and needs no
    // Enter.
    int max_length;
    bool esc_ends;
    // Esc in a chat replaces what was typed: q and then Esc give \x1b alone, and no line end is
    // sent.
    std::string expected;
    bool line_end;
  } cases[] = {
      {"max 1 takes the first key", "yz", {}, 1, false, "y", true},
      {"Enter alone", "\r", {}, 1, false, "", true},
      {"31 and 127 print, 30 does not", "\x1e\x1f\x7f\r", {}, 0, false, "\x1f\x7f", true},
      {"caller codes above 127 are ignored",
       "\xe9"
       "a\r",
       {},
       0,
       false,
       "a",
       true},
      {"NUL from the caller changes nothing", std::string("a\0b\r", 4), {}, 0, false, "ab", true},
      {"caller backspace", "ab\bc\r", {}, 0, false, "ac", true},
      {"local keys",
       "",
       {{'x', 0, 0}, {'y', 0, 0}, kBackspaceKey, {'z', 0, 0}, kEnterKey},
       0,
       false,
       "xz",
       true},
      {"F2 and other extended keys are ignored",
       "",
       {{0, 60, 0}, {0, 73, 0}, kEnterKey},
       0,
       false,
       "",
       true},
      {"Esc outside a chat is ignored", "", {kEscKey, {'q', 0, 0}, kEnterKey}, 0, false, "q", true},
      {"Esc in a chat ends the line", "", {{'q', 0, 0}, kEscKey}, 0, true, "\x1b", false},
  };
  for (const auto& c : cases) {
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    StateOf(f.door).ConnectSpeed = "2400";
    StateOf(f.door).EscEndsInput = c.esc_ends;
    f.line.Type(c.caller);
    for (const auto& key : c.local) f.console.Press(key);
    GetInput(f.door, c.max_length, 0, Color::kLightGreen, Color::kBlack);
    EXPECT_EQ(StateOf(f.door).InputText, c.expected) << c.name;
    const bool ended_line = f.line.sent.size() >= 2 && f.line.sent.ends_with("\r\n");
    EXPECT_EQ(ended_line, c.line_end) << c.name;
    // The keys are queued before the call, so GetInput has to finish without a single wait.
    EXPECT_EQ(f.waiter.waits, 0) << c.name;
  }
}

TEST_F(InputTest, EchoGoesToBothSidesInTheCallsColours) {
  s.CursorRow = 5;
  s.CursorCol = 10;
  // In ColorPrint's markup the braces would form a pair and vanish, but the echo has to show them.
  // Each key is sent with its own position and colours, hence columns 10, 11 and 12.
  fake.line.Type("{a{\r");
  GetInput(fake.door, 0, 0, Color::kYellow, Color::kBlack);
  EXPECT_EQ(s.InputText, "{a{");
  // Typed markup is shown as typed.
  EXPECT_EQ(fake.line.sent,
            "\x1b[5;10f\x1b[1;33;40m{\x1b[5;11f\x1b[1;33;40ma\x1b[5;12f\x1b[1;33;40m{\r\n");
  EXPECT_EQ(fake.Row(5, 10, 12), "{a{");
  EXPECT_EQ(fake.screen.ReadAttr(5, 10), MakeAttr(14, 0));
  EXPECT_EQ(s.CursorRow, 6);
  EXPECT_EQ(s.CursorCol, 1);
}

// A key that only ends a wait, echoed black on black, is neither sent nor
// drawn where the caller's screen shows colour: it would blank the cell
// under the cursor, a box's frame. A caller without colour, or without
// ANSI, sees the key as before, and so does the sysop.
TEST_F(InputTest, AnUnseenEchoLeavesTheCellUnderTheCursor) {
  struct Case {
    const char* name;
    std::string caller;
    std::vector<Key> local;
    int max_length;
    bool ansi_on;
    bool color_on;
    std::string expected;
    std::string sent;
    std::string row;  // columns 1 and 2 of the local row
    int attr;
  } cases[] = {
      {"a caller's key", "x", {}, 1, true, true, "x", "\r\n", "\xba ", MakeAttr(15, 4)},
      {"a sysop's key", "", {{'x', 0, 0}}, 1, true, true, "x", "\r\n", "\xba ", MakeAttr(15, 4)},
      {"typing and a backspace",
       "ab\bc\r",
       {},
       0,
       true,
       true,
       "ac",
       "\r\n",
       "\xba ",
       MakeAttr(15, 4)},
      {"a caller without colour",
       "x",
       {},
       1,
       true,
       false,
       "x",
       "\x1b[11;1fx\r\n",
       "x ",
       MakeAttr(15, 0)},
      {"a caller without ANSI", "x", {}, 1, false, true, "x", "x\r\n", "x ", MakeAttr(0, 0)},
      {"typing and a backspace without ANSI",
       "ab\bc\r",
       {},
       0,
       false,
       true,
       "ac",
       "ab\b \bc\r\n",
       "ac",
       MakeAttr(0, 0)},
  };
  for (const auto& c : cases) {
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    auto& st = StateOf(f.door);
    st.ConnectSpeed = "2400";
    // Set before the frame character is printed, because it decides that character's attribute: 15
    // on red with colour, 15 on black without.
    st.ColorOn = c.color_on;
    ColorPrint(f.door, "\xba", Color::kLightGray, Color::kRed, PrintOptions{.row = 11, .col = 1});
    // Set after the print, which places the frame character with ANSI on in each case; the setting
    // is meant for the input that follows.
    st.AnsiOn = c.ansi_on;
    // The print moved the tracked cursor on. Back at column 1, it lies on the frame character that
    // an echo would overwrite.
    st.CursorRow = 11;
    st.CursorCol = 1;
    // Drops the bytes of the print, so that what is compared below is the input's output alone.
    f.line.sent.clear();
    f.line.Type(c.caller);
    for (const auto& key : c.local) f.console.Press(key);
    EXPECT_EQ(GetInput(f.door, c.max_length, 15, Color::kBlack, Color::kBlack), c.expected)
        << c.name;
    EXPECT_EQ(f.line.sent, c.sent) << c.name;
    EXPECT_EQ(f.Row(11, 1, 2), c.row) << c.name;
    EXPECT_EQ(f.screen.ReadAttr(11, 1), c.attr) << c.name;
    // The line end still moves the cursor to row 12, even where the keys themselves weren't shown.
    EXPECT_EQ(st.CursorRow, 12) << c.name;
  }
}

TEST_F(InputTest, BackspaceErasesOnBothSides) {
  // Two backspaces are typed and one erases: the first finds no text, the second takes away the b.
  // Erasing is back, blank, back, because a backspace alone moves the cursor and leaves the
  // character standing.
  fake.line.Type("\bab\b\r");
  GetInput(fake.door, 0, 0, Color::kLightGreen, Color::kBlack);
  EXPECT_EQ(s.InputText, "a");
  // Nothing typed yet: the first backspace echoes nothing.
  EXPECT_EQ(fake.line.sent.find('\b'), fake.line.sent.rfind("\b \b"));
  EXPECT_NE(fake.line.sent.find("b\b \b\r\n"), std::string::npos);
  EXPECT_EQ(fake.Row(1, 1, 2), "a ");
}

TEST_F(InputTest, LocalBackspaceMovesTheTrackedColumnBack) {
  for (const Key key : {Key{'a', 0, 0}, Key{'b', 0, 0}, kBackspaceKey}) fake.console.Press(key);
  fake.console.Press(kEnterKey);
  // Without a line end the cursor stays where the erasing left it: column 1, plus two keys, less
  // one, is 2.
  EXPECT_EQ(GetInput(fake.door, 0, 0, Color::kLightGreen, Color::kBlack, InputEnd::kNoLineEnd),
            "a");
  EXPECT_EQ(s.InputText, "a");
  EXPECT_EQ(s.CursorCol, 2);
  EXPECT_TRUE(fake.line.sent.ends_with("\b \b"));
}

TEST_F(InputTest, LineEndIsSkippedWhenAsked) {
  fake.line.Type("x");
  EXPECT_EQ(GetInput(fake.door, 1, 0, Color::kLightGreen, Color::kBlack, InputEnd::kNoLineEnd),
            "x");
  EXPECT_FALSE(fake.line.sent.ends_with("\r\n"));
  fake.line.Type("y");
  GetInput(fake.door, 1, 0, Color::kLightGreen, Color::kBlack);
  EXPECT_TRUE(fake.line.sent.ends_with("\r\n"));
}

TEST_F(InputTest, WordWrapCarriesTheLastWordToTheNextLine) {
  struct Case {
    const char* name;
    bool local;
    // Attribute of the cells from which the word was taken: the call's light green (10) after a
    // caller's typing, light cyan (11) after the sysop's.
    int blank_attr;
    std::string blank_colour;
  } cases[] = {
      {"caller", false, MakeAttr(10, 0), "\x1b[1;32;40m"},
      {"sysop", true, MakeAttr(11, 0), "\x1b[1;36;40m"},
  };
  // The 11th character fills column 79, and the input ends there without Enter. The space is at
  // column 71, so the 8 letters from column 72 on are blanked and written again at the start of
  // row 2, which leaves the cursor in column 9.
  const std::string line = "ab wordyzzz";  // from column 69 to 79
  for (const auto& c : cases) {
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    StateOf(f.door).ConnectSpeed = "2400";
    StateOf(f.door).CursorCol = 69;
    if (c.local) {
      for (char ch : line) f.console.Press(ch);
    } else {
      f.line.Type(line + "more");
    }
    GetInput(f.door, 0, 0, Color::kLightGreen, Color::kBlack);
    const auto& st = StateOf(f.door);
    // The wrap happens on the screen alone: the text is the whole line, including the word that
    // moved down.
    EXPECT_EQ(st.InputText, line) << c.name;
    EXPECT_EQ(st.CursorRow, 2) << c.name;
    EXPECT_EQ(st.CursorCol, 9) << c.name;
    EXPECT_EQ(f.Row(1, 69, 80), "ab" + std::string(10, ' ')) << c.name;
    EXPECT_EQ(f.screen.ReadAttr(1, 72), c.blank_attr) << c.name;
    EXPECT_EQ(f.Row(2, 1, 9), "wordyzzz ") << c.name;
    EXPECT_TRUE(f.line.sent.ends_with("\x1b[1;72f" + c.blank_colour +
                                      "        \r\n\x1b[2;1f\x1b[1;32;40mwordyzzz"))
        << c.name;
    // The rest of what the caller typed waits for the next call.
    EXPECT_EQ(f.line.incoming.size(), c.local ? 0u : 4u) << c.name;
  }
}

TEST_F(InputTest, ALineWithoutASpaceKeepsGrowingAtColumn80) {
  // With no space there is no word to carry down, so the input goes on past the edge. Characters
  // 80 to 85 are each placed at column 80, one over the other, yet all 85 stay in the text; with
  // the line end that makes 86 sends.
  fake.line.Type(std::string(85, 'a') + "\r");
  GetInput(fake.door, 0, 0, Color::kLightGreen, Color::kBlack);
  EXPECT_EQ(s.InputText, std::string(85, 'a'));
  const auto& sends = fake.line.sends;
  ASSERT_EQ(sends.size(), 86u);
  EXPECT_TRUE(sends[78].starts_with("\x1b[1;79f"));
  for (std::size_t i = 79; i < 85; ++i) EXPECT_TRUE(sends[i].starts_with("\x1b[1;80f")) << i;
  EXPECT_EQ(sends[85], "\r\n");
}

TEST_F(InputTest, TimeOutBlocksAndGivesMinusOneWithoutALineEnd) {
  struct Case {
    const char* name;
    bool local_run;
    // From 23:59:50 a wait of 60 seconds passes midnight, where the seconds of the day start again
    // from 0, and it must still last 60 seconds.
    int hours, minutes, seconds;
    int timeout;
  } cases[] = {
      {"remote, with the refresh at 50 seconds", false, 16, 1, 2, 60},
      {"local, across midnight", true, 23, 59, 50, 60},
      {"a negative time-out counts as its size", true, 12, 0, 0, -30},
  };
  for (const auto& c : cases) {
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    auto& st = StateOf(f.door);
    st.ConnectSpeed = "2400";
    st.IdleLimit = 240;
    if (c.local_run) {
      st.ConnectSpeed = "LOCAL";
      st.LocalMode = true;
    }
    f.clock.SetTime(c.hours, c.minutes, c.seconds);
    const double before = f.clock.Monotonic();
    GetInput(f.door, 1, c.timeout, Color::kLightGreen, Color::kBlack);
    EXPECT_EQ(st.InputText, "-1") << c.name;
    EXPECT_EQ(f.line.sent.find("\r\n"), std::string::npos) << c.name;
    const double waited = f.clock.Monotonic() - before;
    const double limit = std::abs(c.timeout);
    EXPECT_GT(waited, limit) << c.name;
    EXPECT_LT(waited, limit + 1) << c.name;
    // The time that passed was spent in the waiter, and the bound of 40 waits rules out polling:
    // 60 seconds in steps of one BIOS tick would take more than a thousand.
    EXPECT_NEAR(f.waiter.waited, waited, 1e-9) << c.name;
    EXPECT_LT(f.waiter.waits, 40) << c.name;
  }
}

TEST_F(InputTest, IdleCallerIsSentBackToTheBbs) {
  struct Case {
    int limit;
    // 0 and 59 seconds are replaced by 300, while 90 is kept, and the new value is stored in the
    // door's state.
    int limit_after;
    // The limit in minutes, cut rather than rounded: 100 / 60 = 1.666... is shown as 1.66.
    const char* minutes;
  } cases[] = {
      {0, 300, " 5.0 "},  {59, 300, " 5.0 "},   {240, 240, " 4.0 "},
      {90, 90, " 1.50 "}, {100, 100, " 1.66 "},
  };
  for (const auto& c : cases) {
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    StateOf(f.door).ConnectSpeed = "2400";
    StateOf(f.door).IdleLimit = c.limit;
    const double before = f.clock.Monotonic();
    EXPECT_EQ(f.RunToTheWayOut([&] { GetInput(f.door, 0, 0, Color::kLightGreen, Color::kBlack); }),
              "Y")
        << c.limit;
    EXPECT_EQ(StateOf(f.door).IdleLimit, c.limit_after);
    const std::string message =
        std::string("Keyboard timeout after") + c.minutes + "minutes . . .\x07\r\n";
    EXPECT_NE(f.line.sent.find(message), std::string::npos) << c.limit << ": " << f.line.sent;
    // The farewell of a "Y" return follows.
    EXPECT_NE(f.line.sent.find("Thank you for using"), std::string::npos) << c.limit;
    const double waited = f.clock.Monotonic() - before;
    // The farewell adds a delay of about 3 seconds after the limit, which is why the bounds lie
    // 2.5 and 5 seconds past it.
    EXPECT_GT(waited, c.limit_after + 2.5) << c.limit;
    EXPECT_LT(waited, c.limit_after + 5) << c.limit;
    EXPECT_LT(f.waiter.waits, 200) << c.limit;
  }
}

TEST_F(InputTest, ASilentCallerWakesTheDoorOnlyForTheTimerTheRefreshesAndTheIdleLimit) {
  FakeDoor f;
  f.MakeRemoteAnsiCall();
  StateOf(f.door).ConnectSpeed = "2400";
  StateOf(f.door).IdleLimit = 240;
  int timer_events = 0;
  f.OnEvent(Event::kTimer, [&] { ++timer_events; });
  f.door.events.SetTrap(Event::kTimer, TrapState::kOn);
  EXPECT_EQ(f.RunToTheWayOut([&] { GetInput(f.door, 0, 0, Color::kLightGreen, Color::kBlack); }),
            "Y");
  // The door sleeps until each of the 8 timer events of the 240 seconds,
  // until each refresh window (50 to 55 and 110 to 115 seconds) and through
  // its three refreshes of a 2-second delay each, until the idle limit, and
  // through the farewell's 3-second delay.
  EXPECT_EQ(timer_events, 8);
  // Three refreshes in each of the two windows close the line six times; the seventh close comes
  // with the way out.
  EXPECT_EQ(f.line.closes, 6 + 1);
  // Eight timer wake-ups, then for each window one at its start and three delays, then the idle
  // limit and the farewell: 18 in all.
  EXPECT_EQ(f.waiter.sleeps, 8 + 2 * 4 + 1 + 1);
}

TEST_F(InputTest, OnlyPrintableCallerKeysAndLocalKeysRestartTheIdleClock) {
  struct Case {
    const char* name;
    std::string caller_first;
    std::vector<Key> local_first;
    // How far LastKeyTime has moved from the start of the call. The first key comes at 10 seconds
    // and Enter at 20, so 10 also shows that Enter didn't restart the clock, and 0 that neither
    // key did.
    float moved;
  } cases[] = {
      {"caller backspace", "\b", {}, 0.0f},
      {"caller NUL", std::string(1, '\0'), {}, 0.0f},
      {"caller printable", "a", {}, 10.0f},
      {"local extended key", "", {Key{0, 60, 0}}, 10.0f},
  };
  for (const auto& c : cases) {
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    StateOf(f.door).ConnectSpeed = "2400";
    StateOf(f.door).IdleLimit = 240;
    // The first timer event brings the first key, the second Enter.
    int events = 0;
    // Keys queued before the call would be read at once, at the same time as its start; events 10
    // seconds apart give each key a time that can be told from it.
    f.door.events.SetTimerPeriod(10);
    f.OnEvent(Event::kTimer, [&] {
      if (++events == 1) {
        f.line.Type(c.caller_first);
        for (const auto& key : c.local_first) f.console.Press(key);
      } else {
        f.line.Type("\r");
      }
    });
    f.door.events.SetTrap(Event::kTimer, TrapState::kOn);
    const float start = f.clock.SecondsSinceMidnight();
    GetInput(f.door, 0, 0, Color::kLightGreen, Color::kBlack);
    EXPECT_EQ(events, 2) << c.name;
    EXPECT_FLOAT_EQ(StateOf(f.door).LastKeyTime - start, c.moved) << c.name;
  }
}

TEST_F(InputTest, SysopArrowsChangeTimeAndLevelWithoutEndingTheInput) {
  s.TimeAdjust = 0;
  s.SecurityLevel = 0;
  // Up takes 5 from TimeAdjust and Down gives 5 back: -5 - 5 + 5 - 5 = -10. Left takes 1 from
  // SecurityLevel and Right gives it back: -1 - 1 + 1 = -1.
  const int scans[] = {kScanUp, kScanUp, kScanDown, kScanUp, kScanLeft, kScanLeft, kScanRight};
  for (int scan : scans) fake.console.PressExtended(scan);
  fake.console.PressExtended(kScanHome);
  fake.console.Press('k');
  fake.console.Press(kEnterKey);
  GetInput(fake.door, 0, 0, Color::kLightGreen, Color::kBlack);
  EXPECT_EQ(s.TimeAdjust, -10);
  EXPECT_EQ(s.SecurityLevel, -1);
  EXPECT_TRUE(s.HelpLineShown);
  EXPECT_EQ(s.InputText, "k");
}

TEST_F(InputTest, CarrierLossEndsTheCallWithoutFarewell) {
  // The bytes came in before the hang-up, yet the lost carrier is noticed first, and none of them
  // gets into the text.
  fake.line.Type("abc");
  fake.line.HangUp();
  EXPECT_TRUE(EndsTheProgram(0, 0));
  EXPECT_TRUE(s.InputText.empty());
  EXPECT_EQ(fake.Row(10, 20, 35), "Carrier lost ...");
  // No wait at all, so the 3-second delay that goes with the farewell isn't run either.
  EXPECT_EQ(fake.waiter.waits, 0);
}

TEST_F(InputTest, ALocalRunReadsNoCallerBytes) {
  MakeLocalRun();
  fake.line.open = true;  // a stray open line is still not read
  fake.line.Type("zz\r");
  fake.console.Press('q');
  fake.console.Press(kEnterKey);
  GetInput(fake.door, 0, 0, Color::kLightGreen, Color::kBlack);
  EXPECT_EQ(s.InputText, "q");
  // The three bytes are still queued, so the local run didn't read them, not even to throw them
  // away.
  EXPECT_EQ(fake.line.incoming.size(), 3u);
}

// GetKey reads the caller's escape sequences as the keys they stand for and
// echoes nothing; what follows the key stays on the line.
TEST_F(InputTest, GetKeyGivesOneKeyWithoutAnEcho) {
  const struct {
    const char* name;
    std::string caller;
    // GetKey and GetInput treat some bytes differently: 127 is a backspace here but a printable
    // character there, and a code above 127 is a key here but ignored there.
    Key key;
    // What GetKey leaves for the next read: the three bytes of an arrow are used up together, and
    // the x behind them stays.
    std::size_t left_on_line;
  } cases[] = {
      {"a letter", "ab", {'a', 0, 0}, 1},
      {"Enter", "\r", {13, 0, 0}, 0},
      {"DEL is backspace", "\x7f", {8, 0, 0}, 0},
      {"code page 437 as the line read it", "\x82", {0x82, 0, 0}, 0},
      {"up arrow", "\x1b[Ax", {0, kScanUp, 0}, 1},
      {"left arrow, application mode", "\x1bOD", {0, kScanLeft, 0}, 0},
      {"F1 of a VT100", "\x1bOP", {0, kScanF1, 0}, 0},
      {"F5", "\x1b[15~", {0, kScanF1 + 4, 0}, 0},
      {"page down", "\x1b[6~", {0, kScanPgDn, 0}, 0},
      {"Ctrl and the right arrow", "\x1b[1;5C", {0, kScanRight, kCtrl}, 0},
      {"Alt and a letter", "\x1bq", {0, 16, kAlt}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    // Filled in beforehand, so that the check below shows GetKey doesn't store its key in
    // InputText.
    StateOf(f.door).InputText = "before";
    f.line.Type(c.caller);
    EXPECT_EQ(GetKey(f.door, 0), c.key);
    EXPECT_EQ(f.line.sent, "");
    EXPECT_EQ(f.door.state().InputText, "before");
    EXPECT_EQ(f.line.incoming.size(), c.left_on_line);
  }
}

// A lone ESC is the Esc key once nothing follows it; a sequence that comes
// in two pieces is still one key.
TEST_F(InputTest, GetKeyTellsTheEscKeyFromASequenceInPieces) {
  fake.line.Type("\x1b");
  const double start = fake.clock.Monotonic();
  EXPECT_EQ(GetKey(fake.door, 0), (Key{27, 0, 0}));
  // An ESC may also begin a sequence, so the key can be given no sooner than kEscDelay; it should
  // still come well within a second.
  EXPECT_GE(fake.clock.Monotonic() - start, KeyDecoder::kEscDelay);
  EXPECT_LT(fake.clock.Monotonic() - start, 1.0);

  fake.line.Type("\x1b[");
  // The rest comes 0.05 seconds later, which has to lie within kEscDelay; otherwise the wait would
  // end early and the arrow wouldn't be read as one key.
  fake.waiter.At(fake.clock.Monotonic() + 0.05, [&] { fake.line.Type("B"); });
  EXPECT_EQ(GetKey(fake.door, 0), (Key{0, kScanDown, 0}));
}

// The local keyboard's characters are keys; its extended keys stay the
// sysop's and do not end the wait.
TEST_F(InputTest, GetKeyTakesLocalCharactersAndLeavesTheSysopHisKeys) {
  s.TimeAdjust = 0;
  // Up is handled on the way, which takes 5 from TimeAdjust, and GetKey goes on to the character
  // behind it.
  fake.console.PressExtended(kScanUp);
  fake.console.Press('k');
  EXPECT_EQ(GetKey(fake.door, 0), (Key{'k', 0, 0}));
  EXPECT_EQ(s.TimeAdjust, -5);
}

// GetAnswer passes over keys outside its set and gives back the choice as
// the set writes it; its time-out counts from the call.
TEST_F(InputTest, GetAnswerTakesOneOfItsChoicesWithoutRegardToCase) {
  const struct {
    std::string caller;
    std::string choices;
    // Spelled as in choices: Y typed against yn gives y. In the last case the up arrow is read as
    // one key outside the set, and the 1 after it is the answer.
    std::optional<char> answer;
  } cases[] = {
      {"xy", "YN", 'Y'},
      {"q\rn", "YN", 'N'},
      {"Y", "yn", 'y'},
      {"\x1b[A1", "123", '1'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    f.line.Type(c.caller);
    EXPECT_EQ(GetAnswer(f.door, c.choices, 0), c.answer);
    EXPECT_EQ(f.line.sent, "");
  }

  const double start = fake.clock.Monotonic();
  // Wrong keys at 5 and 10 seconds must not put off the end: a time-out that started again with
  // the second would come at 22 seconds instead of 12.
  fake.waiter.At(start + 5, [&] { fake.line.Type("x"); });
  fake.waiter.At(start + 10, [&] { fake.line.Type("z"); });
  EXPECT_EQ(GetAnswer(fake.door, "YN", 12), std::nullopt);
  EXPECT_GT(fake.clock.Monotonic() - start, 12);
  EXPECT_LT(fake.clock.Monotonic() - start, 13);
}

// GetKey and GetLine tell a time-out apart from anything typed: GetLine
// gives "-1" typed by the caller as text.
TEST_F(InputTest, GetKeyAndGetLineTellATimeOutApart) {
  const double start = fake.clock.Monotonic();
  EXPECT_EQ(GetKey(fake.door, 20), std::nullopt);
  EXPECT_GT(fake.clock.Monotonic() - start, 20);
  EXPECT_LT(fake.clock.Monotonic() - start, 21);

  EXPECT_EQ(GetLine(fake.door, 10, 20, Color::kWhite, Color::kBlack), std::nullopt);
  // InputText still gets -1 at a time-out, so by itself it can't be told from a typed -1; the
  // empty result of GetLine can.
  EXPECT_EQ(s.InputText, "-1");
  fake.line.Type("-1\r");
  EXPECT_EQ(GetLine(fake.door, 10, 20, Color::kWhite, Color::kBlack), "-1");
  fake.line.Type("ok\r");
  EXPECT_EQ(GetLine(fake.door, 10, 0, Color::kWhite, Color::kBlack), "ok");
}

// Calls CheckIdle directly, without an input loop around it, so one call makes one refresh at most
// and its effects can be counted.
class CheckIdleTest : public InputTest {
 protected:
  // Runs CheckIdle `idle` seconds after the last key.
  void CheckAfter(float idle) {
    // CheckIdle takes the time of day of the last key and not the seconds since then, so the age
    // is turned into a time here.
    const float now = fake.clock.SecondsSinceMidnight();
    CheckIdle(fake.door, now - idle);
  }
};

TEST_F(CheckIdleTest, SerialRefreshInItsTwoWindows) {
  struct Case {
    // Both windows include their ends, 50 to 55 and 110 to 115 seconds, and 49.9, 109.9 and 115.1
    // lie just outside them.
    float idle;
    bool refresh;
  } cases[] = {
      {49.9f, false},  {50.0f, true},  {52.5f, true},  {55.0f, true},   {56.0f, false},
      {109.9f, false}, {110.0f, true}, {115.0f, true}, {115.1f, false}, {0.0f, false},
  };
  // A line that can't be reopened is left open, but it goes through the same delay.
  for (const bool reopenable : {true, false}) {
    for (const auto& c : cases) {
      FakeDoor f;
      f.MakeRemoteAnsiCall();
      auto& st = StateOf(f.door);
      st.ConnectSpeed = "2400";
      st.IdleLimit = 240;
      st.ComPort = 2;
      st.ComIrq = 5;
      f.line.reopenable = reopenable;
      // Switched on beforehand, so that the check at the end shows the trap is back in force after
      // the delay.
      f.door.events.SetTrap(Event::kCarrierLoss, TrapState::kOn);
      // Setting up the remote call has opened the line already, so further opens are counted from
      // here.
      const int opens = f.line.opens;
      const float now = f.clock.SecondsSinceMidnight();
      CheckIdle(f.door, now - c.idle);
      const bool closes = c.refresh && reopenable;
      EXPECT_EQ(f.line.closes, closes ? 1 : 0) << c.idle << " " << reopenable;
      EXPECT_EQ(f.line.opens, opens + (closes ? 1 : 0)) << c.idle << " " << reopenable;
      EXPECT_TRUE(f.line.open) << c.idle << " " << reopenable;
      if (closes) {
        // The line is opened again on the port and interrupt held in the door's state.
        EXPECT_EQ(f.line.last_port, 2);
        EXPECT_EQ(f.line.last_irq, 5);
      }
      // Each refresh waits 2 seconds (36 ticks), the trap off meanwhile.
      EXPECT_NEAR(f.waiter.waited, c.refresh ? 36 * kBiosTickSeconds : 0.0, 1e-6) << c.idle;
      EXPECT_EQ(f.door.events.Trap(Event::kCarrierLoss), TrapState::kOn);
      EXPECT_TRUE(f.line.sent.empty());
    }
  }
}

TEST_F(CheckIdleTest, ALocalRunIsNotRefreshed) {
  MakeLocalRun();
  // 50 seconds lies inside the first window, so the local run is the reason that nothing happens.
  // The one open is that of the set-up.
  CheckAfter(50);
  EXPECT_EQ(fake.line.opens, 1);
  EXPECT_EQ(fake.waiter.waited, 0);
  EXPECT_TRUE(s.LocalMode);
}

TEST_F(CheckIdleTest, IdleCountsAcrossMidnight) {
  // 86360 is 40 seconds before midnight, and 10 more have passed since. A plain subtraction would
  // give a negative idle time, and the refresh would be missed.
  fake.clock.SetTime(0, 0, 10);
  // The last key at 23:59:20: 50 seconds ago.
  CheckIdle(fake.door, 86360.0f);
  EXPECT_EQ(fake.line.closes, 1);
  // The refresh above has moved the clock on, so it is set again. This time the age is past the
  // limit of 240, and CheckIdle takes the way out itself.
  fake.clock.SetTime(0, 0, 10);
  // 410 seconds ago
  EXPECT_EQ(fake.RunToTheWayOut([&] { CheckIdle(fake.door, 86000.0f); }), "Y");
}

TEST_F(CheckIdleTest, CarrierLostAtTheRefreshEndsTheCall) {
  fake.line.HangUp();
  // An idle time of 50 brings on the refresh, which finds the line dead: N is the way out for a
  // lost carrier, against Y for the idle limit.
  EXPECT_EQ(fake.RunToTheWayOut([&] { CheckAfter(50); }), "N");
  EXPECT_EQ(fake.Row(10, 20, 35), "Carrier lost ...");
}

TEST_F(CheckIdleTest, TheRefreshRepeatsWhileIdleStaysInTheWindow) {
  fake.clock.SetTime(12, 0, 0);
  s.IdleLimit = 240;
  // No key for 100 seconds of GetInput: refreshes at about 50, 52 and 54.
  fake.door.events.SetTimerPeriod(100);
  // Enter comes at 100 seconds, before the second window opens at 110, so the three closes counted
  // below all belong to the first.
  fake.OnEvent(Event::kTimer, [&] { fake.line.Type("\r"); });
  fake.door.events.SetTrap(Event::kTimer, TrapState::kOn);
  GetInput(fake.door, 0, 0, Color::kLightGreen, Color::kBlack);
  EXPECT_EQ(fake.line.closes, 3);
  EXPECT_LT(fake.waiter.waits, 60);
}

// A call to GetInput through the first refresh window, on a line that is
// kept or on one that is reopened: the reopened line's refreshes are three
// delays of their own, the kept line's one sleep.
struct WindowCase {
  const char* name;
  int timeout;
  // 1000 seconds is longer than a visit lasts, which keeps the timer out of the way; the case
  // about the timer sets 51 to put it inside the window.
  double timer_period;
  // What happens, seconds after the call begins.
  std::function<void(FakeDoor&, double start)> happen;
};

// What a visit leaves behind, copied out of the door so that two visits can be compared after
// their doors are gone.
struct WindowVisit {
  Recording seen;
  // The way out that was taken, or empty when GetInput returned by itself.
  std::string mode;
  std::string text;
  bool local_mode = false;
  TrapState carrier_trap = TrapState::kOff;
  double ended = 0;
  int timer_events = 0;
  int sleeps = 0;
};

WindowVisit ThroughTheWindow(const WindowCase& c, bool kept) {
  FakeDoor fake;
  fake.MakeRemoteAnsiCall();
  auto& s = StateOf(fake.door);
  s.ConnectSpeed = "2400";
  s.IdleLimit = 240;
  // The kept line is one that can't be reopened, which makes the door go through the refresh
  // without closing it.
  fake.line.reopenable = !kept;
  WindowVisit visit;
  fake.door.events.SetTimerPeriod(c.timer_period);
  fake.OnEvent(Event::kTimer, [&] { ++visit.timer_events; });
  fake.door.events.SetTrap(Event::kTimer, TrapState::kOn);
  fake.door.events.SetTrap(Event::kCarrierLoss, TrapState::kOn);
  // The hooks hold a pointer to visit.seen, so this object has to stay where it is until the run
  // is over.
  visit.seen.Start(fake);
  const double start = fake.clock.monotonic;
  // Called before GetInput, because the events are queued for set times and come due while it
  // waits.
  c.happen(fake, start);
  // A case can end with Enter, a time-out or the door's way out, so the call is wrapped to come
  // back here from each of them.
  visit.mode = fake.RunToTheWayOut(
      [&] { GetInput(fake.door, 0, c.timeout, Color::kLightGreen, Color::kBlack); });
  visit.text = s.InputText;
  visit.local_mode = s.LocalMode;
  visit.carrier_trap = fake.door.events.Trap(Event::kCarrierLoss);
  visit.ended = fake.clock.monotonic - start;
  visit.sleeps = fake.waiter.sleeps;
  return visit;
}

TEST(QuietRefreshWindow, AKeptLineDoesWhatAReopenedOneDoes) {
  using Fake = FakeDoor&;
  // at and bytes are captured by value because the inner function runs after this one has
  // returned. The door is captured by reference, since it lives through the whole visit and has to
  // be the one that is running.
  const auto caller = [](double at, std::string bytes) {
    return [at, bytes](Fake f, double start) {
      f.waiter.At(start + at, [&f, bytes] { f.line.Type(bytes); });
    };
  };
  // Enter ends an input that has no time-out; without it the visit would run on to the idle limit
  // of 240 seconds.
  const auto enter_at = [](double at) {
    return [at](Fake f, double start) { f.waiter.At(start + at, [&f] { f.line.Type("\r"); }); };
  };
  // Joins two schedules into one, for cases that want something in the window and an Enter later
  // to end the visit.
  const auto both = [](auto first, auto second) {
    return [first, second](Fake f, double start) {
      first(f, start);
      second(f, start);
    };
  };
  // The window's delays end about 52.03, 54.0 and 56.0 seconds in.
  const WindowCase cases[] = {
      {"quiet window", 0, 1000, enter_at(70)},
      {"a caller's key in the first delay", 0, 1000, caller(51, "x\r")},
      {"a caller's key in the second delay", 0, 1000, caller(53, "x\r")},
      {"a caller's key in the third delay", 0, 1000, caller(55.5, "x\r")},
      {"a local key in the second delay", 0, 1000,
       both([](Fake f, double start) { f.waiter.At(start + 53, [&f] { f.console.Press('k'); }); },
            enter_at(80))},
      {"a caller's NUL in the first delay", 0, 1000,
       both(caller(51, std::string(1, '\0')), enter_at(70))},
      {"caller bytes waiting as the window begins", 0, 1000, caller(50, std::string("\0x\r", 3))},
      {"a local key waiting as the window begins", 0, 1000,
       both([](Fake f, double start) { f.waiter.At(start + 50, [&f] { f.console.Press('k'); }); },
            enter_at(80))},
      {"the wall clock set an hour on in the second delay", 0, 1000,
       [](Fake f, double start) {
         f.waiter.At(start + 53, [&f] {
           // Just the wall clock jumps. The monotonic clock, by which the recording and the
           // visit's end are timed, runs on evenly, so the two visits can still be compared.
           f.clock.seconds_of_day += 3600;
           ++f.waiter.clock_sets;
         });
       }},
      {"a hang-up in the second delay", 0, 1000,
       [](Fake f, double start) { f.waiter.At(start + 53, [&f] { f.line.HangUp(); }); }},
      {"the call's time-out in the window", 53, 1000, [](Fake, double) {}},
      {"the call's time-out just after it", 57, 1000, [](Fake, double) {}},
      {"the timer in the window", 0, 51, enter_at(70)},
      {"the second window", 0, 1000, enter_at(130)},
  };
  for (const auto& c : cases) {
    const WindowVisit kept = ThroughTheWindow(c, true);
    const WindowVisit reopened = ThroughTheWindow(c, false);
    // A different number of sends or screens ends the helper early but not this test, so the
    // checks below still run for the case.
    testing::ExpectSameRecording(kept.seen, reopened.seen, 0.01, c.name);
    EXPECT_EQ(kept.mode, reopened.mode) << c.name;
    EXPECT_EQ(kept.text, reopened.text) << c.name;
    EXPECT_EQ(kept.local_mode, reopened.local_mode) << c.name;
    EXPECT_EQ(kept.carrier_trap, reopened.carrier_trap) << c.name;
    EXPECT_NEAR(kept.ended, reopened.ended, 0.01) << c.name;
    EXPECT_EQ(kept.timer_events, reopened.timer_events) << c.name;
    // The number of sleeps is the one result that may differ, and then in the kept line's favour.
    EXPECT_LE(kept.sleeps, reopened.sleeps) << c.name;
  }
  // Without a key the window is two wake-ups, its start and its end, not
  // four.
  const WindowVisit quiet = ThroughTheWindow(cases[0], true);
  // Relies on the quiet case being the first in the table: the saving of two sleeps holds for a
  // window that no key, timer event or time-out breaks into.
  EXPECT_EQ(quiet.sleeps, ThroughTheWindow(cases[0], false).sleeps - 2);
}

}  // namespace
}  // namespace holtrane

/*
 * Checks the prompts that wait for a key and the file viewer that pages text through them,
 * comparing exact bytes on the line and cells on the local screen. Keys are typed into the fake
 * line before the call, one for each prompt expected, since the call reads them as it runs.
 * ShowFile takes its text from the fake file store, treats lines with escapes differently from
 * plain ones, and stops at a prompt after 21 counted lines.
 */
#include <gtest/gtest.h>

#include <string>

#include <holtrane/terminal/prompts.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// Counts the occurrences of `part` in `text`.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  // The search resumes one character after each hit, so overlapping matches count: aa is found
  // twice in aaa.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class PromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    s.ConnectSpeed = "2400";
    s.IdleLimit = 240;
  }

  void MakePlainTerminal() { s.AnsiOn = false; }

  // A file of `count` lines "line 1" to "line <count>", each ending in CR LF.
  void PutNumberedLines(const std::string& name, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
    fake.files.Put(name, text);
  }

  FakeDoor fake;
  DoorState& s = StateOf(fake.door);
};

// The ANSI pause text is 27 spaces plus 25 characters, ending in column 52. The key is echoed at
// column 55, and 55 spaces from column 1 then blank text and key together. The longer prompt
// echoes at column 64 and is blanked from column 7 for 65 columns, to 71.
TEST_F(PromptsTest, PromptBytesOnBothKindsOfTerminal) {
  const std::string red = "\x1b[1;31;40m";
  const std::string blinking_white = "\x1b[5;37;40m";
  const std::string reset = "\x1b[0m";
  const std::string green = "\x1b[1;32;40m";
  struct Case {
    const char* name;
    void (*prompt)(Door&);
    bool ansi;
    std::string key;
    std::string expected;
  } cases[] = {
      {"pause, ANSI", PausePrompt, true, "x",
       "\r\n\x1b[23;1f" + red + Spaces(27) + "Press <" + blinking_white + "ENTER" + reset + red +
           "> to Continue" + reset + "\x1b[23;55f" + green + "x" + "\x1b[23;1f" + red + Spaces(55)},
      {"pause, plain", PausePrompt, false, "x",
       "\r\n" + Spaces(27) + "Press <ENTER> to Continue\r\nx"},
      {"more, ANSI", MorePrompt, true, "E",
       "\r\n\x1b[23;1f" + red + Spaces(20) + "Press <" + blinking_white + "ENTER" + reset + red +
           "> to Continue or" + reset + "\x1b[23;51f" + red + "<" + blinking_white + "E" + reset +
           red + "> to Exit" + reset + "\x1b[23;64f" + green + "E" + "\x1b[23;7f" + red +
           Spaces(65)},
      {"more, plain", MorePrompt, false, "E",
       "\r\n" + Spaces(20) + "Press <ENTER> to Continue or <E> to Exit\r\nE"},
      {"pause, ANSI, Enter", PausePrompt, true, "\r",
       "\r\n\x1b[23;1f" + red + Spaces(27) + "Press <" + blinking_white + "ENTER" + reset + red +
           "> to Continue" + reset + "\x1b[23;1f" + red + Spaces(55)},
  };
  for (const auto& c : cases) {
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    StateOf(f.door).ConnectSpeed = "2400";
    StateOf(f.door).AnsiOn = c.ansi;
    // Row 4 is far enough above 23 that no extra CR LF is due. The first line end leads to row 5;
    // the plain prompt adds another, to 6, and the echoed key moves to column 2.
    StateOf(f.door).CursorRow = 4;
    StateOf(f.door).CursorCol = 12;
    f.line.Type(c.key);
    c.prompt(f.door);
    EXPECT_EQ(f.line.sent, c.expected) << c.name;
    EXPECT_EQ(StateOf(f.door).InputText, c.key == "\r" ? "" : c.key) << c.name;
    // ANSI: the cursor goes back to where the prompt's line end left it.
    EXPECT_EQ(StateOf(f.door).CursorRow, c.ansi ? 5 : 6) << c.name;
    EXPECT_EQ(StateOf(f.door).CursorCol, c.ansi ? 1 : 2) << c.name;
  }
}

TEST_F(PromptsTest, AnsiPromptIsBlankedLocallyAfterTheKey) {
  fake.line.Type("q");
  PausePrompt(fake.door);
  EXPECT_EQ(fake.Row(23, 1, 55), Spaces(55));
  EXPECT_EQ(fake.screen.ReadAttr(23, 1), MakeAttr(12, 0));
}

TEST_F(PromptsTest, FiftyLinesShowInPagesOf21) {
  MakePlainTerminal();
  PutNumberedLines("NEWS.TXT", 50);
  // One Enter for each full page: 50 lines stop after 21 and 42, and the last 8 end without a
  // prompt because the last argument is false.
  fake.line.Type("\r\r");
  std::string name = "NEWS.TXT";
  ShowFile(fake.door, name, false);

  const std::string more = "\r\n" + Spaces(20) + "Press <ENTER> to Continue or <E> to Exit\r\n";
  std::string expected = "\f";
  for (int i = 1; i <= 50; ++i) {
    expected += "line " + std::to_string(i) + "\r\n";
    // After a clear, 21 lines take the row from 1 to 22. The prompt's first line end reaches 23,
    // so its second is the one that would pass it.
    if (i == 21 || i == 42) {
      // The prompt's line end passes row 23: one more CR LF.
      expected += more + "\r\n\f";
    }
  }
  EXPECT_EQ(fake.line.sent, expected);
  EXPECT_TRUE(fake.line.incoming.empty());
  EXPECT_EQ(fake.door.files.FreeFile(), 1);  // the file was closed
}

TEST_F(PromptsTest, ExitAtTheMorePromptStopsTheFileButNotTheEndPause) {
  for (const char* answer : {"E", "e"}) {
    FakeDoor f;
    f.MakeRemoteAnsiCall();
    StateOf(f.door).ConnectSpeed = "2400";
    StateOf(f.door).AnsiOn = false;
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
    f.files.Put("NEWS.TXT", text);
    // The letter answers the page prompt; Enter is for the closing pause, which still comes after
    // an early exit.
    f.line.Type(std::string(answer) + "\r");
    std::string name = "NEWS.TXT";
    ShowFile(f.door, name, true);
    const auto& sent = f.line.sent;
    EXPECT_NE(sent.find("line 21\r\n"), std::string::npos) << answer;
    EXPECT_EQ(sent.find("line 22"), std::string::npos) << answer;
    EXPECT_EQ(Count(sent, "\f"), 1) << answer;
    // Rows pass 23 at each prompt's line end: one more CR LF each time.
    EXPECT_TRUE(sent.ends_with("<E> to Exit\r\n\r\n" + std::string(answer) + "\r\n\r\n" +
                               Spaces(27) + "Press <ENTER> to Continue\r\n\r\n"))
        << answer;
    EXPECT_TRUE(f.line.incoming.empty()) << answer;
    EXPECT_EQ(f.door.files.FreeFile(), 1) << answer;
  }
}

TEST_F(PromptsTest, AnsiLinesGoThroughTheLocalDriverAndReachTheCallerWithANul) {
  // The escape starts ten characters from the end, outside the last seven, so this line keeps its
  // line end.
  const std::string art = "\x1b[1;31mRED";
  const std::string open_ended = "xxxxxxxxxx\x1b[5C";  // escape in the last 7
  fake.files.Put("ART.ANS", art + "\r\n" + open_ended + "\r\nplain\r\n");
  std::string name = "ART.ANS";
  ShowFile(fake.door, name, false);
  // Lines with an escape go out as read, plus a NUL. The second gets no line end, so the door
  // stays on row 2 and the plain line is first moved to 2;1, where it overwrites the x's.
  const std::string expected = "\x1b[1;37;40m\x1b[2J" + art + std::string(1, '\0') + "\r\n" +
                               open_ended + std::string(1, '\0') +
                               "\x1b[2;1f\x1b[1;37;40mplain\r\n";
  EXPECT_EQ(fake.line.sent, expected);
  // Locally the escapes are interpreted, not drawn.
  EXPECT_EQ(fake.Row(1, 1, 4), "RED ");
  EXPECT_EQ(fake.screen.ReadAttr(1, 1), MakeAttr(12, 0));
  EXPECT_EQ(fake.Row(2, 1, 5), "plain");
  EXPECT_EQ(s.CursorRow, 3);
}

TEST_F(PromptsTest, LinesEndingInAnEscapeDoNotCountTowardThePage) {
  MakePlainTerminal();
  std::string text;
  for (int i = 1; i <= 5; ++i) text += "art\x1b[0m\r\n";
  for (int i = 1; i <= 22; ++i) text += "line " + std::to_string(i) + "\r\n";
  fake.files.Put("MIX.TXT", text);
  fake.line.Type("\r");
  std::string name = "MIX.TXT";
  ShowFile(fake.door, name, false);
  const auto& sent = fake.line.sent;
  const auto prompt = sent.find("Press <ENTER>");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(sent.find("line 21\r\n"), prompt);
  EXPECT_GT(sent.find("line 22\r\n"), prompt);
  EXPECT_EQ(Count(sent, "Press <ENTER>"), 1);
}

TEST_F(PromptsTest, PlainLinesHonourMarkup) {
  // The text has no final line end and must still be shown. The tildes take no cells, so mail
  // starts in column 6.
  fake.files.Put("MSG.TXT", "Your ~mail~ waits");
  std::string name = "MSG.TXT";
  ShowFile(fake.door, name, false);
  EXPECT_EQ(fake.Row(1, 1, 15), "Your mail waits");
  EXPECT_EQ(fake.screen.ReadAttr(1, 6), MakeAttr(9, 0));
  EXPECT_EQ(fake.screen.ReadAttr(1, 1), MakeAttr(15, 0));
}

TEST_F(PromptsTest, AMissingFileIsReportedWithoutTheEndPause) {
  // A variable, not a literal, because the viewer trims the name in the caller's own string.
  std::string name = "  NOFILE.TXT  ";
  ShowFile(fake.door, name, true);
  EXPECT_EQ(name, "NOFILE.TXT");
  EXPECT_EQ(fake.line.sent, "\r\n\x1b[2;32f\x1b[1;31;40mFile not found!\x07\r\n");
  EXPECT_NEAR(fake.waiter.waited, 36 * kBiosTickSeconds, 1e-6);
  EXPECT_EQ(fake.Row(2, 32, 46), "File not found!");
}

TEST_F(PromptsTest, AFileErrorGoesToTheTrapWithLocation1000) {
  fake.files.MakeDir("ARTDIR");
  std::string name = "ARTDIR";
  bool ended = false;
  // The trap ends the run by throwing ProgramEnd; catching it lets the test go on to read the
  // error log.
  try {
    ShowFile(fake.door, name, false);
  } catch (const ProgramEnd&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_NE(fake.files.Contents("HOLTRANE.ERR").find("ERROR #  75  in Line 1000 "),
            std::string::npos)
      << fake.files.Contents("HOLTRANE.ERR");
}

}  // namespace
}  // namespace holtrane

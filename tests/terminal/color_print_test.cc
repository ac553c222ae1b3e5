/*
 * Checks how coloured text reaches the caller and the local screen: the bytes of each send, the
 * tracked cursor, the colours handed back and the cell attributes. A table runs
 * ColorPrintGivingBack on a new door per case for the caller's side, and a fixture covers the
 * local screen, local runs and a blanked display. The last tests build pieces of text with Colored
 * and print several as one line. Text may hold a pair of markers, such as { or |, around a stretch
 * that is then shown in the marker's own colour, without the markers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/terminal/color_print.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

const std::string kSpaces27(27, ' ');
// The visible text is 52 characters: 34 before the pair, ENTER in columns 35 to 39, and 13 after
// it. The string itself is 54 long with its two markers.
const std::string kPausePrompt = kSpaces27 + "Press <}ENTER}> to Continue";

// The defaults describe a light grey print on black at the top left, to a caller with ANSI and
// colour, so a case names just what differs from that.
struct PrintCase {
  const char* name;
  std::string text;
  // Plain numbers, so that a case can hold values off the table such as 20. Light grey (7) is
  // shown as bright white (15), hence the default of end_fg.
  int fg = 7;
  int bg = 0;
  bool blink = false;
  bool bell = false;
  // Left at 0 on a new door, the text goes to row 1, column 1. Values past the end are clamped: 30
  // and 90 become 23 and 80.
  int row = 0;
  int col = 0;
  bool line_end = false;
  bool centre = false;
  bool ansi_on = true;
  bool color_on = true;
  bool no_markup = false;
  // The split counts as well as the bytes: placement, text and bell share one send, while the
  // reset after a blink and the line end each go in a send of their own. A caller without ANSI
  // gets no placement, no colours and no reset.
  std::vector<std::string> sends;  // what the caller receives, send by send
  int end_row = 1;
  // The tracked column counts the markers though they aren't shown: x{y{z fills three cells but
  // ends at 1 + 5 = 6. It stops at 80.
  int end_col = 1;
  // A pair leaves its marker's colour here even when more text follows it: 13 for |, 9 for ~, 14
  // for { and 15 for }. Blinking adds 16, so light red 12 comes back as 28 and a blinking { pair
  // as 14 + 16 = 30. Without colour it is 15, or 31 when blinking, whatever the marker.
  int end_fg = 15;
  int end_bg = 0;
};

// The first two markers of a kind make the pair; a third is shown, so ~a~b~ ends in b~, and a lone
// one is ordinary text. After the pair the caller gets a reset and then the base colours again,
// because the reset has cleared them.
std::vector<PrintCase> PrintCases() {
  // Lengths around the width of the screen. Centring starts at (80 - length) / 2 but not left of
  // column 1: 20 characters start at 30, and 79 or more at 1. After 79 the cursor is at 80; after
  // 80 or 81 it is held there.
  const std::string x79(79, 'x');
  const std::string x80(80, 'x');
  const std::string x81(81, 'x');
  return {
      {.name = "pause prompt",
       .text = kPausePrompt,
       .fg = 12,
       .blink = true,
       .row = 23,
       .col = 1,
       .sends = {"\x1b[23;1f\x1b[1;31;40m" + kSpaces27 + "Press <\x1b[5;37;40mENTER\x1b[0m" +
                     "\x1b[1;31;40m> to Continue",
                 "\x1b[0m"},
       .end_row = 23,
       .end_col = 55,
       .end_fg = 31},
      {.name = "pause prompt to a plain terminal",
       .text = kPausePrompt,
       .fg = 12,
       .row = 23,
       .col = 1,
       .ansi_on = false,
       .sends = {kSpaces27 + "Press <ENTER> to Continue"},
       .end_row = 23,
       .end_col = 55,
       .end_fg = 15},
      {.name = "pair at the end",
       .text = "Umm Let Me See| While you press a key|",
       .fg = 7,
       .sends = {"\x1b[1;1f\x1b[1;37;40mUmm Let Me See\x1b[1;35;40m While you press a key"
                 "\x1b[0m\x1b[1;37;40m"},
       .end_col = 39,
       .end_fg = 13},
      {.name = "a single @ is passed over for the | pair",
       .text = "a@b|c|d",
       .fg = 10,
       .sends = {"\x1b[1;1f\x1b[1;32;40ma@b\x1b[1;35;40mc\x1b[0m\x1b[1;32;40md"},
       .end_col = 8,
       .end_fg = 13},
      {.name = "only the first two markers pair",
       .text = "~a~b~",
       .fg = 2,
       .sends = {"\x1b[1;1f\x1b[0;32;40m\x1b[1;34;40ma\x1b[0m\x1b[0;32;40mb~"},
       .end_col = 6,
       .end_fg = 9},
      {.name = "a lone } is shown whole",
       .text = "x}y",
       .fg = 14,
       .sends = {"\x1b[1;1f\x1b[1;33;40mx}y"},
       .end_col = 4,
       .end_fg = 14},
      {.name = "NoMarkup takes the text literally",
       .text = "{a{",
       .fg = 2,
       .no_markup = true,
       .sends = {"\x1b[1;1f\x1b[0;32;40m{a{"},
       .end_col = 4,
       .end_fg = 2},
      {.name = "centre",
       .text = std::string(20, 'c'),
       .centre = true,
       .sends = {"\x1b[1;30f\x1b[1;37;40m" + std::string(20, 'c')},
       .end_col = 50},
      {.name = "centre 79 characters",
       .text = x79,
       .centre = true,
       .sends = {"\x1b[1;1f\x1b[1;37;40m" + x79},
       .end_col = 80},
      {.name = "centre 80 characters",
       .text = x80,
       .centre = true,
       .sends = {"\x1b[1;1f\x1b[1;37;40m" + x80},
       .end_col = 80},
      {.name = "centre more than 80 characters",
       .text = x81,
       .col = 40,
       .centre = true,
       .sends = {"\x1b[1;1f\x1b[1;37;40m" + x81},
       .end_col = 80},
      {.name = "light grey is bright white",
       .text = "hi",
       .fg = 7,
       .sends = {"\x1b[1;1f\x1b[1;37;40mhi"},
       .end_col = 3},
      {.name = "foreground off the table",
       .text = "hi",
       .fg = 20,
       .sends = {"\x1b[1;1f\x1b[1;37;40mhi"},
       .end_col = 3},
      {.name = "background off the table",
       .text = "hi",
       .fg = 4,
       .bg = 9,
       .sends = {"\x1b[1;1f\x1b[0;31;40mhi"},
       .end_col = 3,
       .end_fg = 4},
      {.name = "light blue on cyan",
       .text = "hi",
       .fg = 9,
       .bg = 3,
       .sends = {"\x1b[1;1f\x1b[1;34;46mhi"},
       .end_col = 3,
       .end_fg = 9,
       .end_bg = 3},
      {.name = "no colour",
       .text = "x{y{z",
       .fg = 4,
       .bg = 1,
       .color_on = false,
       .sends = {"\x1b[1;1fxyz"},
       .end_col = 6},
      {.name = "no colour, blinking",
       .text = "hi",
       .fg = 4,
       .bg = 1,
       .blink = true,
       .color_on = false,
       .sends = {"\x1b[1;1fhi", "\x1b[0m"},
       .end_col = 3,
       .end_fg = 31},
      {.name = "no colour, blinking markup",
       .text = "a{b{c",
       .fg = 4,
       .blink = true,
       .color_on = false,
       .sends = {"\x1b[1;1fabc", "\x1b[0m"},
       .end_col = 6,
       .end_fg = 31},
      {.name = "blinking markup to a plain terminal",
       .text = "a{b{c",
       .fg = 4,
       .blink = true,
       .ansi_on = false,
       .sends = {"abc"},
       .end_col = 6,
       .end_fg = 30},
      // Whatever an earlier text left in force, a blink shows the intensity
      // asked for; within a text the base colour's is known.
      {.name = "blink without markup keeps a bright colour bright",
       .text = "hi",
       .fg = 12,
       .blink = true,
       .sends = {"\x1b[1;1f\x1b[1;5;31;40mhi", "\x1b[0m"},
       .end_col = 3,
       .end_fg = 28},
      {.name = "blink without markup keeps a normal colour normal",
       .text = "hi",
       .fg = 4,
       .blink = true,
       .sends = {"\x1b[1;1f\x1b[0;5;31;40mhi", "\x1b[0m"},
       .end_col = 3,
       .end_fg = 20},
      {.name = "blinking bright markup in a normal text",
       .text = "a{b{c",
       .fg = 2,
       .blink = true,
       .sends = {"\x1b[1;1f\x1b[0;32;40ma\x1b[1;5;33;40mb\x1b[0m\x1b[0;32;40mc", "\x1b[0m"},
       .end_col = 6,
       .end_fg = 30},
      {.name = "blink to a plain terminal sends no reset",
       .text = "hi",
       .fg = 12,
       .blink = true,
       .ansi_on = false,
       .sends = {"hi"},
       .end_col = 3,
       .end_fg = 28},
      {.name = "row and column clamped",
       .text = "hi",
       .row = 30,
       .col = 90,
       .sends = {"\x1b[23;80f\x1b[1;37;40mhi"},
       .end_row = 23,
       .end_col = 80},
      {.name = "bell",
       .text = "hi",
       .bell = true,
       .sends = {"\x1b[1;1f\x1b[1;37;40mhi\a"},
       .end_col = 3},
      {.name = "bell to a plain terminal",
       .text = "hi",
       .bell = true,
       .ansi_on = false,
       .sends = {"hi\a"},
       .end_col = 3},
      {.name = "line end",
       .text = "hi",
       .row = 5,
       .col = 7,
       .line_end = true,
       .sends = {"\x1b[5;7f\x1b[1;37;40mhi", "\r\n"},
       .end_row = 6,
       .end_col = 1},
      {.name = "empty text places the cursor",
       .text = "",
       .fg = 15,
       .row = 7,
       .col = 33,
       .sends = {"\x1b[7;33f\x1b[1;37;40m"},
       .end_row = 7,
       .end_col = 33},
  };
}

TEST(ColorPrintTest, CallerBytesCursorAndColours) {
  for (const auto& c : PrintCases()) {
    SCOPED_TRACE(c.name);
    // A new door for each case, because the cursor would carry over from one print to the next and
    // move the text of a case that gives no place.
    FakeDoor fake;
    fake.MakeRemoteAnsiCall();
    auto& s = StateOf(fake.door);
    s.AnsiOn = c.ansi_on;
    s.ColorOn = c.color_on;
    // ColorPrintGivingBack writes to its text and colours, so it gets copies, which are then
    // checked for what came back.
    std::string text = c.text;
    Color fg{c.fg};
    Color bg{c.bg};
    ColorPrintGivingBack(fake.door, text, fg, bg,
                         PrintOptions{.blink = c.blink,
                                      .bell = c.bell,
                                      .row = c.row,
                                      .col = c.col,
                                      .line_end = c.line_end,
                                      .centre = c.centre,
                                      .no_markup = c.no_markup});
    EXPECT_EQ(fake.line.sends, c.sends);
    EXPECT_EQ(s.CursorRow, c.end_row);
    EXPECT_EQ(s.CursorCol, c.end_col);
    EXPECT_EQ(ColorNumber(fg), c.end_fg);
    EXPECT_EQ(ColorNumber(bg), c.end_bg);
    // The markers are dropped from the output alone; the string passed in keeps them.
    EXPECT_EQ(text, c.text);
  }
}

class ColorPrintLocalTest : public ::testing::Test {
 protected:
  void SetUp() override { fake.MakeRemoteAnsiCall(); }
  int Attr(int row, int col) const { return fake.screen.ReadAttr(row, col); }

  FakeDoor fake;
};

// With a pair in the text, blinking applies to the marked part and not to the text around it.
TEST_F(ColorPrintLocalTest, PausePromptBlinksOnlyTheMiddle) {
  ColorPrint(fake.door, kPausePrompt, Color::kLightRed, Color::kBlack,
             {.blink = true, .row = 23, .col = 1});
  EXPECT_EQ(fake.Row(23, 1, 55), kSpaces27 + "Press <ENTER> to Continue" + "   ");
  for (int col = 1; col <= 34; ++col) EXPECT_EQ(Attr(23, col), 0x0C) << col;
  // 0x8F is the blink bit with bright white (15), the colour of the } marker; the text on both
  // sides is steady light red, 0x0C.
  for (int col = 35; col <= 39; ++col) EXPECT_EQ(Attr(23, col), 0x8F) << col;
  for (int col = 40; col <= 52; ++col) EXPECT_EQ(Attr(23, col), 0x0C) << col;
  // The screen's attribute ends as steady bright white, so the blink isn't left in force.
  EXPECT_EQ(fake.screen.Attribute(), 0x0F);
}

TEST_F(ColorPrintLocalTest, MarkupColoursAndNormalisedColours) {
  ColorPrint(fake.door, "Umm Let Me See| While you press a key|", Color::kLightGray, Color::kBlack,
             {.row = 2, .col = 1});
  EXPECT_EQ(fake.Row(2, 1, 37), "Umm Let Me See While you press a key ");
  // Fourteen characters come before the pair, so column 14 is the last in the base colour, shown
  // as 15, and columns 15 to 36 are in the marker's light magenta.
  EXPECT_EQ(Attr(2, 14), 0x0F);
  EXPECT_EQ(Attr(2, 15), 0x0D);
  EXPECT_EQ(Attr(2, 36), 0x0D);

  // Neither 20 as a foreground nor light blue as a background is on the table; they fall back to
  // bright white and black.
  ColorPrint(fake.door, "ab", Color{20}, Color::kLightBlue, {.row = 3, .col = 1});
  EXPECT_EQ(Attr(3, 1), 0x0F);

  ColorPrint(fake.door, "blink", Color::kLightRed, Color::kBlack,
             {.blink = true, .row = 4, .col = 1});
  EXPECT_EQ(Attr(4, 1), 0x8C);  // bright, as to the caller
}

TEST_F(ColorPrintLocalTest, NoColourIsBrightWhiteOnBlackLocallyToo) {
  // Without colour the markers are still taken out, but neither the colours asked for nor the
  // marker's are used.
  StateOf(fake.door).ColorOn = false;
  ColorPrint(fake.door, "a{b{c", Color::kRed, Color::kBlue, {.row = 2, .col = 1});
  EXPECT_EQ(fake.Row(2, 1, 3), "abc");
  for (int col = 1; col <= 3; ++col) EXPECT_EQ(Attr(2, col), 0x0F) << col;
}

TEST_F(ColorPrintLocalTest, NoMarkupTakesTheTextLiterallyLocallyToo) {
  ColorPrint(fake.door, "{a{", Color::kGreen, Color::kBlack,
             {.row = 2, .col = 1, .no_markup = true});
  // The same text with markup on makes a pair, which leaves one yellow a; the two blanks read
  // after it are cells the print didn't reach.
  ColorPrint(fake.door, "{a{", Color::kGreen, Color::kBlack, {.row = 3, .col = 1});
  EXPECT_EQ(fake.Row(2, 1, 3), "{a{");
  EXPECT_EQ(fake.Row(3, 1, 3), "a  ");
  EXPECT_EQ(Attr(3, 1), 0x0E);
}

TEST_F(ColorPrintLocalTest, LocalRunSendsNothing) {
  // Blink, bell and line end each add bytes on a remote call, so asking for all three makes the
  // empty list of sends telling. The tracked row still moves from 2 to 3.
  StateOf(fake.door).LocalMode = true;
  ColorPrint(fake.door, "hi", Color::kLightRed, Color::kBlack,
             {.blink = true, .bell = true, .row = 2, .col = 1, .line_end = true});
  EXPECT_TRUE(fake.line.sends.empty());
  EXPECT_EQ(fake.Row(2, 1, 2), "hi");
  EXPECT_EQ(StateOf(fake.door).CursorRow, 3);
}

TEST_F(ColorPrintLocalTest, BlankedDisplayDrawsNothingButTracksTheCursor) {
  // Turning off the local display must not change anything for the caller: the text still goes out
  // in one send, and the cursor moves by five characters, markers included, from 10 to 15.
  StateOf(fake.door).LocalDisplay = false;
  const Screen before = fake.screen;
  ColorPrint(fake.door, "a|b|c", Color::kLightRed, Color::kBlack, {.row = 4, .col = 10});
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      ASSERT_EQ(fake.screen.At(row, col), before.At(row, col)) << row << "," << col;
    }
  }
  EXPECT_EQ(StateOf(fake.door).CursorRow, 4);
  EXPECT_EQ(StateOf(fake.door).CursorCol, 15);
  EXPECT_EQ(fake.line.sends.size(), 1u);
}

TEST_F(ColorPrintLocalTest, CaseChangeIsStoredBack) {
  // The @ pair survives the change of case in the stored string, while the screen shows the text
  // without it: 11 cells for 13 characters.
  std::string text = "Mail @box@ 17";
  Color fg = Color::kLightGray;
  Color bg = Color::kBlack;
  ColorPrintGivingBack(fake.door, text, fg, bg,
                       {.row = 2, .col = 1, .case_change = CaseChange::kUpper});
  EXPECT_EQ(text, "MAIL @BOX@ 17");
  EXPECT_EQ(fake.Row(2, 1, 11), "MAIL BOX 17");
  ColorPrintGivingBack(fake.door, text, fg, bg,
                       {.row = 3, .col = 1, .case_change = CaseChange::kLower});
  EXPECT_EQ(text, "mail @box@ 17");
  // Starts from the lower-case text that the call before stored, so kKeep is seen to change
  // nothing.
  ColorPrintGivingBack(fake.door, text, fg, bg,
                       {.row = 4, .col = 1, .case_change = CaseChange::kKeep});
  EXPECT_EQ(text, "mail @box@ 17");
}

// A door's ColorPrint of its own variables leaves them as they were, a
// case change and the colours as shown notwithstanding.
TEST_F(ColorPrintLocalTest, AnOrdinaryCallLeavesTheDoorsVariablesAlone) {
  // Without colour the text is shown in bright white on black, and ColorPrintGivingBack would
  // store those in fg and bg. Through ColorPrint, yellow and blue have to remain.
  StateOf(fake.door).ColorOn = false;
  std::string name = "ann smith";
  Color fg = Color::kYellow;
  Color bg = Color::kBlue;
  ColorPrint(fake.door, name, fg, bg, {.row = 2, .col = 1, .case_change = CaseChange::kUpper});
  EXPECT_EQ(fake.Row(2, 1, 9), "ANN SMITH");
  EXPECT_EQ(name, "ann smith");
  EXPECT_EQ(fg, Color::kYellow);
  EXPECT_EQ(bg, Color::kBlue);
}

// A piece's text is its format with the arguments in its fields: text,
// numbers as std::format's {} writes them, braces doubled for themselves.
TEST(ColoredTest, FormatsEachArgumentIntoItsField) {
  const std::string name = "ANN";
  // The text is complete once Colored returns, so the test reads it without printing. In {{{}}}
  // the doubled braces give one literal brace on each side of the field.
  const struct {
    ColoredText piece;
    std::string text;
  } cases[] = {
      {Colored(Color::kYellow, "plain"), "plain"},
      {Colored(Color::kYellow, "{} has {} minutes", name, 42), "ANN has 42 minutes"},
      {Colored(Color::kYellow, "{}{}", 1.5, -3LL), "1.5-3"},
      {Colored(Color::kYellow, "{}, {} and {}", 'c', true, "text"), "c, true and text"},
      {Colored(Color::kYellow, "{{{}}}", 7), "{7}"},
      {Colored(Color::kYellow, "{}", 0.1), "0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.piece.text, c.text);
  EXPECT_EQ(Colored({Color::kRed, Color::kBlue}, "x").colors,
            (ColorPair{Color::kRed, Color::kBlue}));
  // A single colour stands for that foreground on black.
  EXPECT_EQ(Colored(Color::kRed, "x").colors, (ColorPair{Color::kRed, Color::kBlack}));
}

// Several pieces in one call: each in its colours, one after another from
// the options' place, the markup characters of a caller's text shown as
// they are; centred as one line; the bell and the line end after the last.
TEST(ColorPrintPiecesTest, PrintsEachPieceInItsColoursAsOneLine) {
  const struct {
    const char* name;
    bool ansi_on;
    PrintOptions options;
    // Each piece is a send with its own placement: from column 3, 10 characters lead to 13, 2 more
    // to 15, and the last 8 leave the cursor at 23. Centred, the 20 characters start together at
    // 30, which gives 30, 40 and 42. The bell goes with the last piece, and the line end is a send
    // by itself.
    std::vector<std::string> sends;
    int end_row;
    int end_col;
  } cases[] = {
      {"at a place",
       true,
       {.row = 5, .col = 3},
       {"\x1b[5;3f\x1b[1;37;40mYou typed ", "\x1b[5;13f\x1b[1;33;40m42",
        "\x1b[5;15f\x1b[0;36;44m ^of^ 44"},
       5,
       23},
      {"centred, with a bell and a line end",
       true,
       {.bell = true, .row = 5, .line_end = true, .centre = true},
       {"\x1b[5;30f\x1b[1;37;40mYou typed ", "\x1b[5;40f\x1b[1;33;40m42",
        "\x1b[5;42f\x1b[0;36;44m ^of^ 44\a", "\r\n"},
       6,
       1},
      {"a caller without ANSI",
       false,
       {.row = 5, .col = 3, .line_end = true},
       {"You typed ", "42", " ^of^ 44", "\r\n"},
       6,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor fake;
    fake.MakeRemoteAnsiCall();
    StateOf(fake.door).AnsiOn = c.ansi_on;
    // Passed as an argument, as text typed by a caller would be; its ^ characters have to come out
    // unchanged.
    const std::string caller_text = "^of^";
    ColorPrintPieces(fake.door,
                     {Colored(Color::kLightGray, "You typed "), Colored(Color::kYellow, "{}", 42),
                      Colored({Color::kCyan, Color::kBlue}, " {} {}", caller_text, 44)},
                     c.options);
    EXPECT_EQ(fake.line.sends, c.sends);
    EXPECT_EQ(fake.door.state().CursorRow, c.end_row);
    EXPECT_EQ(fake.door.state().CursorCol, c.end_col);
  }
}

}  // namespace
}  // namespace holtrane

/*
 * Checks the boxes, lines and large letters that the door draws, by comparing the bytes sent to
 * the caller with the cells of a fake local screen. The fixture sets up a remote ANSI call with a
 * text window of rows 1 to 23; a test paints a background if it needs one, draws, and reads back
 * cells, attributes and sends. Painting goes to the screen alone, so the recorded sends belong to
 * the drawing. Characters are code page 437 codes, and an attribute byte holds the background in
 * its high half and the foreground in its low half.
 */
#include <gtest/gtest.h>

#include <string>

#include <holtrane/portable/glyph_font.h>
#include <holtrane/terminal/boxes.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

constexpr ColorPair kGrey{Color::kLightGray, Color::kBlack};

std::string Times(int count, char c) { return std::string(count, c); }

class BoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    fake.screen.SetWindow(1, 23);
  }
  // Covers rows from..to, columns 1 to 80, with `code` in `attr`.
  void Paint(int from, int to, char code, int attr) {
    for (int row = from; row <= to; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) fake.screen.PutCell(row, col, code, attr);
    }
  }
  int Attr(int row, int col) const { return fake.screen.ReadAttr(row, col); }

  FakeDoor fake;
  // Declared after fake because members are initialised in declaration order and this reference is
  // taken from fake.door.
  DoorState& s = StateOf(fake.door);
};

TEST_F(BoxesTest, TitledTopBorderOnBothSides) {
  const std::string title(30, 'T');
  Paint(1, 23, 'x', 0x07);
  DrawBox(fake.door, {.area = {5, 8, 20, 68},
                      .frame = Frame::kDouble,
                      .border = {Color::kWhite, Color::kBlue},
                      .title = title});

  // The box spans columns 8 to 68, 61 cells. The left part has a corner, 12 bars, 2 cells to open
  // the title, 30 of title and 2 to close it, 47 in all; 13 bars and a corner make up the other
  // 14.
  const std::string left_part = "\xc9" + Times(12, '\xcd') + "\xb5 " + title + " \xc6";
  const std::string right_part = Times(13, '\xcd') + "\xbb";
  EXPECT_EQ(left_part.size() + right_part.size(), 61u);
  EXPECT_EQ(fake.Row(5, 8, 68), left_part + right_part);
  EXPECT_EQ(fake.screen.ReadChar(5, 7), 'x');
  EXPECT_EQ(fake.screen.ReadChar(5, 69), 'x');
  EXPECT_EQ(Attr(5, 8), 0x1F);
  ASSERT_GE(fake.line.sends.size(), 2u);
  // The border goes out in two sends, each with its own position and colours; the second begins at
  // column 8 + 47 = 55.
  EXPECT_EQ(fake.line.sends[0], "\x1b[5;8f\x1b[1;37;44m" + left_part);
  EXPECT_EQ(fake.line.sends[1], "\x1b[5;55f\x1b[1;37;44m" + right_part);

  EXPECT_EQ(fake.screen.ReadChar(6, 8), 0xBA);
  EXPECT_EQ(fake.screen.ReadChar(19, 68), 0xBA);
  EXPECT_EQ(fake.Row(12, 9, 67), Times(59, 'x'));  // not filled
  EXPECT_EQ(fake.Row(20, 8, 68), "\xc8" + Times(59, '\xcd') + "\xbc");
  EXPECT_EQ(fake.screen.ReadChar(21, 10), 'x');  // no shadow
}

// A 20-column border leaves 16 cells for the title: corner, bracket and blank take three and the
// right corner one. The closing bracket is dropped too, and the blank read at column 21 shows that
// nothing runs past the box.
TEST_F(BoxesTest, TitleTooLongForTheBorderIsCut) {
  DrawBox(fake.door, {.area = {1, 1, 4, 20},
                      .border = {Color::kLightGray, Color::kBlack},
                      .title = std::string(30, 'T')});
  EXPECT_EQ(fake.Row(1, 1, 21), "\xda\xb4 " + Times(16, 'T') + "\xbf ");
}

TEST_F(BoxesTest, FillStyleAndUntitledBorder) {
  DrawBox(fake.door, {.area = {2, 1, 4, 6},
                      .frame = Frame::kDoubleHorizontal,
                      .border = {Color::kLightGray, Color::kBlack},
                      .fill = BoxFill{{Color::kYellow, Color::kRed}, '.'}});
  EXPECT_EQ(fake.Row(2, 1, 6), "\xd5\xcd\xcd\xcd\xcd\xb8");
  EXPECT_EQ(fake.Row(3, 1, 6), "\xb3....\xb3");
  EXPECT_EQ(Attr(3, 2), 0x4E);
  EXPECT_EQ(fake.Row(4, 1, 6), "\xd4\xcd\xcd\xcd\xcd\xbe");
  EXPECT_EQ(fake.screen.Attribute(), 0x4E);  // left in the fill colours

  // Without a fill the inside keeps what was there, so a frame of blanks clears the outline and
  // leaves the four x of row 7. Column 7 lies outside the box.
  Paint(6, 9, 'x', 0x07);
  DrawBox(fake.door, {.area = {6, 1, 9, 6},
                      .frame = Frame::kBlanks,
                      .border = {Color::kLightGray, Color::kBlack}});
  EXPECT_EQ(fake.Row(6, 1, 7), "      x");
  EXPECT_EQ(fake.Row(7, 1, 7), " xxxx x");
  EXPECT_EQ(fake.Row(9, 1, 7), "      x");
}

TEST_F(BoxesTest, ShadowDarkensWhatLiesUnderIt) {
  Paint(1, 23, 'A', 0x1E);  // yellow on blue
  DrawBox(fake.door, {.area = {4, 1, 12, 40},
                      .frame = Frame::kDouble,
                      .border = {Color::kLightGray, Color::kRed},
                      .shadow = true,
                      .title = "Hello"});
  // The shadow is two columns wide on the right, starting one row below the top, and one row high
  // underneath, moved two columns right: columns 41 and 42 of rows 5 to 12, then columns 3 to 42
  // of row 13. It recolours cells and keeps their characters.
  for (int row = 5; row <= 12; ++row) {
    EXPECT_EQ(fake.Row(row, 41, 43), "AAA") << row;
    EXPECT_EQ(Attr(row, 41), 0x06) << row;  // brown: yellow less 8, on black
    EXPECT_EQ(Attr(row, 42), 0x06) << row;
    EXPECT_EQ(Attr(row, 43), 0x1E) << row;
  }
  EXPECT_EQ(Attr(4, 41), 0x1E);
  EXPECT_EQ(fake.Row(13, 1, 43), Times(43, 'A'));
  EXPECT_EQ(Attr(13, 2), 0x1E);
  for (int col = 3; col <= 42; ++col) EXPECT_EQ(Attr(13, col), 0x06) << col;
  EXPECT_EQ(Attr(13, 43), 0x1E);
  // The covered characters are sent again in the shadow colour, so the caller's screen keeps its
  // text as well.
  EXPECT_NE(fake.line.sent.find("\x1b[5;41f\x1b[0;33;40mAA"), std::string::npos);
  EXPECT_NE(fake.line.sent.find("\x1b[13;3f\x1b[0;33;40m" + Times(40, 'A')), std::string::npos);
}

TEST_F(BoxesTest, ShadowColourFloorsAtDarkGreyAndStopsAtTheEdge) {
  DrawBox(fake.door,
          {.area = {2, 70, 4, 79}, .border = {Color::kLightGray, Color::kBlack}, .shadow = true});
  EXPECT_EQ(Attr(3, 80), 0x08);  // light grey less 8 is below 1: dark grey
  EXPECT_EQ(fake.screen.ReadChar(3, 80), ' ');
  // The box ends at column 79, so one of the shadow's two columns fits. The escape right after the
  // blank shows that no second cell is sent.
  EXPECT_NE(fake.line.sent.find("\x1b[3;80f\x1b[1;30;40m \x1b"), std::string::npos);

  Paint(10, 20, 'B', 0x0F);
  DrawBox(fake.door,
          {.area = {10, 1, 12, 5}, .border = {Color::kLightGray, Color::kBlack}, .shadow = true});
  EXPECT_EQ(Attr(11, 6), 0x0F);  // bright white less 8 is light grey, shown bright white
}

// DrawLine returns the line as it was drawn, after the clamps, and the checks hold that against
// the screen. A length of 1 becomes 2.
TEST_F(BoxesTest, DrawLineLengthsAndClamps) {
  Line drawn = DrawLine(fake.door, {.row = 5, .col = 10, .length = 1, .colors = kGrey});
  EXPECT_EQ(drawn.length, 2);
  EXPECT_EQ(fake.Row(5, 10, 12), "\xc4\xc4 ");

  drawn = DrawLine(fake.door, {.row = 6,
                               .col = 75,
                               .length = 20,
                               .double_line = true,
                               .ends = LineEnds::kOnDoubleFrame,
                               .colors = kGrey});
  // Of the 20 cells asked for, columns 75 to 79 remain; the caps take the first and last of them,
  // and column 80 stays blank.
  EXPECT_EQ(drawn.length, 5);
  EXPECT_EQ(fake.Row(6, 74, 80), " \xcc\xcd\xcd\xcd\xb9 ");

  drawn = DrawLine(fake.door, {.row = 30,
                               .col = 0,
                               .length = 10,
                               .direction = Direction::kVertical,
                               .double_line = true,
                               .ends = LineEnds::kOnSingleFrame,
                               .colors = kGrey});
  // Row 30 is pulled up to 22 and column 0 to 1, which leaves room for one cell of the ten.
  EXPECT_EQ(drawn.row, 22);
  EXPECT_EQ(drawn.col, 1);
  EXPECT_EQ(drawn.length, 1);
  EXPECT_EQ(fake.screen.ReadChar(22, 1), 0xD0);  // one cell: the bottom cap wins
  EXPECT_EQ(fake.screen.ReadChar(23, 1), ' ');
}

// A line picks its joining characters by what is already on the screen, so the order of the calls
// matters: the second line must find the first at column 20, and the third must find the second at
// row 5.
TEST_F(BoxesTest, DrawLineJoinsTheFramesItCrosses) {
  DrawLine(fake.door, {.row = 3,
                       .col = 20,
                       .length = 8,
                       .direction = Direction::kVertical,
                       .ends = LineEnds::kOnDoubleFrame,
                       .colors = kGrey});
  EXPECT_EQ(fake.screen.ReadChar(3, 20), 0xD1);
  EXPECT_EQ(fake.screen.ReadChar(5, 20), 0xB3);
  EXPECT_EQ(fake.screen.ReadChar(10, 20), 0xCF);

  DrawLine(fake.door, {.row = 5, .col = 10, .length = 20, .double_line = true, .colors = kGrey});
  EXPECT_EQ(fake.Row(5, 18, 22), "\xcd\xcd\xd8\xcd\xcd");

  DrawLine(fake.door, {.row = 2,
                       .col = 15,
                       .length = 10,
                       .direction = Direction::kVertical,
                       .double_line = true,
                       .colors = kGrey});
  EXPECT_EQ(fake.screen.ReadChar(5, 15), 0xCE);
}

TEST_F(BoxesTest, DrawLinePutsTheCursorBack) {
  s.CursorRow = 7;
  s.CursorCol = 33;
  const Line line{.row = 2, .col = 2, .length = 5, .colors = kGrey};
  DrawLine(fake.door, line);
  // Drawing moves the caller's cursor, so the last send takes it back to where the door had it.
  EXPECT_EQ(fake.line.sends.back(), "\x1b[7;33f\x1b[1;37;40m");
  EXPECT_EQ(s.CursorRow, 7);
  EXPECT_EQ(s.CursorCol, 33);

  fake.line.sends.clear();
  Line off_the_enum = line;
  // A value that names no direction is still legal for the enum, so DrawLine has to deal with it
  // at run time: it shows a message in blinking light red (0x80 + 12 = 0x8C), and the cursor still
  // returns.
  off_the_enum.direction = Direction{'X'};
  DrawLine(fake.door, off_the_enum);
  const std::string message = "Invalid Direction! Must be H or V string variable.";
  ASSERT_EQ(fake.line.sends.size(), 5u);
  EXPECT_EQ(fake.line.sends[1], "\x1b[8;15f\x1b[1;5;31;40m" + message);
  EXPECT_EQ(fake.line.sends.back(), "\x1b[7;33f\x1b[1;37;40m");
  EXPECT_EQ(fake.Row(8, 15, 64), message);
  EXPECT_EQ(Attr(8, 15), 0x8C);
  EXPECT_EQ(s.CursorRow, 7);
  EXPECT_EQ(s.CursorCol, 33);
}

TEST_F(BoxesTest, BigTextDrawsGlyphsLocallyOnly) {
  s.CursorRow = 4;
  s.CursorCol = 9;
  // Placed away from the drawing, so that the check of row 2 at the end shows the local cursor was
  // left alone.
  fake.screen.Locate(2, 2);
  BigText(fake.door, "E!", "", 8, 20, {Color::kLightRed, Color::kBlack});
  int drawn = 0;
  for (int k = 0; k < 2; ++k) {
    const auto& glyph = Glyph(k == 0 ? 'E' : '!');
    for (int g = 0; g < 8; ++g) {
      for (int bit = 0; bit < 8; ++bit) {
        const int col = 20 + 8 * k + bit;
        // A glyph is eight bytes, one for each row, with the highest bit leftmost; the second
        // letter begins eight columns after the first.
        const bool set = (glyph[static_cast<std::size_t>(g)] & (0x80 >> bit)) != 0;
        drawn += set ? 1 : 0;
        EXPECT_EQ(fake.screen.ReadChar(8 + g, col), set ? 219 : ' ') << g << "," << col;
        EXPECT_EQ(Attr(8 + g, col), set ? 0x0C : 0x07) << g << "," << col;
      }
    }
  }
  // Guards against glyphs without a set bit, with which the comparisons above would prove nothing.
  EXPECT_GT(drawn, 0);
  EXPECT_TRUE(fake.line.sends.empty());
  EXPECT_EQ(s.CursorRow, 4);
  EXPECT_EQ(s.CursorCol, 9);
  EXPECT_EQ(fake.screen.CursorRow(), 2);
}

TEST_F(BoxesTest, BigTextFillEmptyTextHighCodesAndTheEdge) {
  // A copy to compare with cell by cell: the codes 0xC8 and 0xFF must draw nothing.
  const Screen blank = fake.screen;
  BigText(fake.door, "", "*", 1, 1, {Color::kYellow, Color::kBlack});
  BigText(fake.door, "\xc8\xff", "*", 1, 1, {Color::kYellow, Color::kBlack});
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      ASSERT_EQ(fake.screen.At(row, col), blank.At(row, col)) << row << "," << col;
    }
  }

  // At full size the two letters would reach row 27 and column 91. What lies past row 25 and
  // column 80 has to be dropped, while cells inside are drawn with the first character of the
  // fill.
  BigText(fake.door, "HH", "*x", 20, 76, {Color::kYellow, Color::kBlack});
  int drawn = 0;
  for (int row = 20; row <= 25; ++row) {
    for (int col = 76; col <= 80; ++col) {
      if (fake.screen.ReadChar(row, col) == '*') ++drawn;
    }
  }
  EXPECT_GT(drawn, 0);
}

}  // namespace
}  // namespace holtrane

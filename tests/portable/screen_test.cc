/*
 * Tests the text screen model: cells with a character and an attribute, a cursor, a current colour
 * and a window of rows that scrolls. Rows and columns count from 1. Most tests set the window,
 * colour and cursor first, since Write, NewLine and ClearWindow depend on them, and then read back
 * cells and cursor. The wrap after column 80 is deferred until another character arrives, and
 * several tests depend on that.
 */
#include <gtest/gtest.h>

#include <string>

#include <holtrane/portable/screen.h>

namespace holtrane {
namespace {

// Both end columns are included.
std::string RowText(const Screen& screen, int row, int from, int to) {
  std::string text;
  for (int col = from; col <= to; ++col) text += static_cast<char>(screen.ReadChar(row, col));
  return text;
}

TEST(ScreenTest, SetColorBuildsTheAttribute) {
  // The attribute is blink in bit 7, background in bits 4 to 6 and foreground in the low four.
  // Foreground 30 (16 + 14) on 4 gives 0x80 + 0x40 + 0x0E = 0xCE. Only three background bits fit,
  // so 9 counts as 1 and 15 as 7.
  struct Case {
    int foreground, background, attr;
  } cases[] = {{7, 0, 0x07},       {15, 1, 0x1F}, {0, 7, 0x70},
               {16 + 14, 4, 0xCE}, {31, 9, 0x9F}, {4, 15, 0x74}};
  Screen screen;
  for (const auto& c : cases) {
    screen.SetColor(c.foreground, c.background);
    EXPECT_EQ(screen.Attribute(), c.attr) << c.foreground << " on " << c.background;
  }
}

TEST(ScreenTest, WriteDrawsEveryByteInTheCurrentColour) {
  Screen screen;
  screen.SetColor(14, 1);
  screen.Locate(3, 5);
  // The explicit length keeps the NUL in the string. All six bytes take a cell, CR, LF and BEL
  // included, so the cursor goes from column 5 to 11 and no beep is counted.
  screen.Write(std::string("A\r\n\x07\0B", 6));
  EXPECT_EQ(RowText(screen, 3, 5, 10), std::string("A\r\n\x07\0B", 6));
  EXPECT_EQ(screen.ReadAttr(3, 5), 0x1E);
  EXPECT_EQ(screen.ReadAttr(3, 11), 7);
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorCol(), 11);
  EXPECT_EQ(screen.Beeps(), 0);
}

TEST(ScreenTest, FullLineThenNewLineAdvancesOneRow) {
  Screen screen;
  screen.Locate(2, 1);
  screen.Write(std::string(80, 'x'));
  // The cursor rests on column 80 with the wrap still pending. If it had wrapped at once, NewLine
  // would end on row 4 and leave an empty row between.
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(screen.CursorCol(), 80);
  screen.NewLine();
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorCol(), 1);
  EXPECT_EQ(RowText(screen, 3, 1, 80), std::string(80, ' '));
}

TEST(ScreenTest, TheEightyFirstCharacterWrapsToTheNextRow) {
  Screen screen;
  screen.Locate(2, 79);
  screen.Write("abc");
  EXPECT_EQ(RowText(screen, 2, 79, 80), "ab");
  EXPECT_EQ(screen.ReadChar(3, 1), 'c');
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorCol(), 2);
}

// Every cell and the cursor alike.
void ExpectSameScreens(const Screen& a, const Screen& b, const std::string& where) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      // ASSERT_EQ leaves this helper at the first differing cell, so a mismatch gives one message
      // and not up to 2000.
      ASSERT_EQ(a.At(row, col), b.At(row, col)) << where << ": " << row << "," << col;
    }
  }
  EXPECT_EQ(a.CursorRow(), b.CursorRow()) << where;
  EXPECT_EQ(a.CursorCol(), b.CursorCol()) << where;
}

TEST(ScreenTest, ALongWriteGivesWhatItsBytesOneByOneGive) {
  // Text that runs over several rows and scrolls the window, from columns
  // that fill a row exactly and that do not; then one more glyph, which
  // takes a deferred wrap.
  std::string text;
  // Bytes 1 to 251, then from 1 again, never NUL. The cycle does not divide evenly into rows of
  // 80, so a row scrolled once too often shows up as different text. From column 1 the 400 bytes
  // fill exactly five rows, starting on row 5 of a window that ends at row 6.
  for (int i = 0; i < 400; ++i) text += static_cast<char>(i % 251 + 1);
  for (int col : {1, 2, 80}) {
    Screen whole, bytewise;
    for (Screen* screen : {&whole, &bytewise}) {
      screen->SetWindow(3, 6);
      screen->SetColor(14, 1);
      screen->Locate(5, col);
    }
    whole.Write(text);
    for (char c : text) bytewise.Write(std::string_view(&c, 1));
    ExpectSameScreens(whole, bytewise, "from column " + std::to_string(col));
    whole.Write("x");
    bytewise.Write("x");
    ExpectSameScreens(whole, bytewise, "then x, from column " + std::to_string(col));
  }
}

TEST(ScreenTest, LineEndOnTheWindowsLastRowScrollsTheWindowOnly) {
  Screen screen;
  // Column 1 reads A on row 1 down to Y on row 25, so each letter tells which row it came from.
  for (int row = 1; row <= kScreenRows; ++row) {
    screen.PutCell(row, 1, 'A' + row - 1, 7);
  }
  screen.SetWindow(1, 23);
  screen.SetColor(7, 1);
  screen.Locate(23, 1);
  screen.NewLine();
  EXPECT_EQ(screen.CursorRow(), 23);
  EXPECT_EQ(screen.ReadChar(1, 1), 'B');
  EXPECT_EQ(screen.ReadChar(22, 1), 'W');
  EXPECT_EQ(screen.ReadChar(23, 1), ' ');
  // The row that scrolls in takes the current colour, 7 on 1, and not the default attribute.
  EXPECT_EQ(screen.ReadAttr(23, 1), 0x17);
  EXPECT_EQ(screen.ReadChar(24, 1), 'X');
  EXPECT_EQ(screen.ReadChar(25, 1), 'Y');

  screen.Locate(23, 80);
  // 'y' fills the window's last cell; 'z' then forces the wrap, which scrolls 'y' up to row 22.
  screen.Write("yz");
  EXPECT_EQ(screen.ReadChar(22, 80), 'y');
  EXPECT_EQ(screen.ReadChar(23, 1), 'z');
  EXPECT_EQ(screen.ReadChar(24, 1), 'X');
}

TEST(ScreenTest, ClearWindowClearsItsRowsAndHomesTheCursor) {
  Screen screen;
  screen.PutCell(1, 1, 'a', 7);
  screen.PutCell(5, 9, 'b', 7);
  screen.PutCell(24, 1, 'c', 0x70);
  screen.SetWindow(3, 23);
  screen.SetColor(2, 4);
  screen.ClearWindow();
  EXPECT_EQ(screen.ReadChar(1, 1), 'a');
  EXPECT_EQ(screen.ReadChar(5, 9), ' ');
  EXPECT_EQ(screen.ReadAttr(5, 9), 0x42);
  EXPECT_EQ(screen.ReadChar(24, 1), 'c');
  // Home is the top row of the window, not of the screen.
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(ScreenTest, CursorMovesStayOnTheScreen) {
  Screen screen;
  screen.Locate(0, 99);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 80);
  screen.Locate(2, 1);
  // At column 1 the cursor stays put and does not go back to the row above.
  screen.CursorLeft();
  EXPECT_EQ(screen.CursorCol(), 1);
  screen.Locate(2, 3);
  screen.CursorLeft();
  EXPECT_EQ(screen.CursorCol(), 2);
}

TEST(ScreenTest, PutCellLeavesTheCursorAndOffScreenReadsBlank) {
  Screen screen;
  screen.Locate(4, 4);
  screen.PutCell(10, 10, 0xDB, 0x1F);
  // Row 26 does not exist; the write must leave the cursor and the cell at 10,10 alone. Reads
  // outside the screen give a blank with attribute 7.
  screen.PutCell(26, 1, 'x', 7);
  EXPECT_EQ(screen.ReadChar(10, 10), 0xDB);
  EXPECT_EQ(screen.ReadAttr(10, 10), 0x1F);
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorCol(), 4);
  EXPECT_EQ(screen.ReadChar(0, 1), ' ');
  EXPECT_EQ(screen.ReadAttr(1, 81), 7);
}

TEST(ScreenTest, NewLineBelowANarrowedWindowScrollsTheWindow) {
  Screen screen;
  screen.PutCell(2, 1, 'b', 7);
  screen.PutCell(25, 1, 's', 7);
  screen.Locate(25, 10);
  // Narrowing the window does not move the cursor, which is now below it. NewLine then scrolls
  // rows 1 to 23 and lands on row 23, leaving row 25 untouched.
  screen.SetWindow(1, 23);
  EXPECT_EQ(screen.CursorRow(), 25);
  screen.NewLine();
  EXPECT_EQ(screen.CursorRow(), 23);
  EXPECT_EQ(screen.CursorCol(), 1);
  EXPECT_EQ(screen.ReadChar(1, 1), 'b');
  EXPECT_EQ(screen.ReadChar(25, 1), 's');
}

}  // namespace
}  // namespace holtrane

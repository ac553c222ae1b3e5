/*
 * Paints a Screen through TerminalPainter into a terminal emulator and compares what the emulator
 * shows with the model. Each round changes the model, lets Paint produce bytes, feeds them to the
 * emulator and reads its cells. The painter remembers what it has sent, so every byte it produces
 * must reach the same emulator, in order, or the two drift apart. The tests cover colours, small
 * updates, resizing and the notice line.
 */
#include <gtest/gtest.h>

#include <string>

#include <holtrane/portable/cp437.h>
#include <holtrane/portable/terminal_painter.h>

#include "kit/emulator.h"

namespace holtrane {
namespace {

using kit::ColorIndex;
using kit::Emulator;

// Every cell the terminal shows is the model's glyph.
void ExpectGlyphs(const Emulator& emulator, const Screen& screen, int rows, int cols) {
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      char32_t shown = emulator.Char(row, col);
      char32_t wanted = Cp437ToUnicode(static_cast<unsigned char>(screen.ReadChar(row, col)));
      // The emulator gives 0 for a cell that holds no character, which looks the same as a blank.
      if (wanted == U' ' && shown == 0) continue;
      ASSERT_EQ(shown, wanted) << "row " << row << " col " << col;
    }
  }
}

TEST(TerminalPainter, DrawsTheWholeScreenThenOnlyWhatChanged) {
  struct Colour {
    int attr, fg16, fg8, bg;
    bool bold8, blink;
  };
  // Screen attributes and terminal colours number red and blue the other way round: blue is 1 in
  // the attribute and 4 on the terminal. So 0x1F has background 4, and 0x0E (yellow, 14) becomes
  // 11. With 8 colours the bright bit is sent as bold, giving 3 plus bold.
  const Colour colours[] = {
      {0x1F, 15, 7, 4, true, false},  // bright white on blue
      {0x0E, 11, 3, 0, true, false},  // yellow
      {0x84, 1, 1, 0, false, true},   // blinking red
      {0x63, 6, 6, 3, false, false},  // cyan on brown
  };
  for (int colors : {16, 8}) {
    SCOPED_TRACE(colors);
    Screen screen;
    screen.Locate(1, 1);
    // These bytes must arrive as Unicode glyphs; a raw 0x1B would start an escape sequence in the
    // terminal.
    screen.Write("\x01\x1b\xc9\xcd\xbb control codes are glyphs");
    for (int i = 0; i < 4; ++i) screen.PutCell(3, 1 + i, 'A' + i, colours[i].attr);
    // Drawing the bottom right cell can scroll a terminal, and the glyph comparison would then
    // find every row shifted.
    screen.PutCell(25, 80, 0xDB, 0x07);
    screen.Locate(10, 20);
    TerminalPainter painter(25, 80, colors);
    Emulator emulator(25, 80);
    std::string out;
    painter.Paint(screen, out);
    emulator.Feed(out);
    ExpectGlyphs(emulator, screen, 25, 80);
    for (int i = 0; i < 4; ++i) {
      VTermScreenCell cell = emulator.At(3, 1 + i);
      EXPECT_EQ(ColorIndex(cell.fg), colors == 16 ? colours[i].fg16 : colours[i].fg8) << i;
      EXPECT_EQ(ColorIndex(cell.bg), colours[i].bg) << i;
      EXPECT_EQ(cell.attrs.bold != 0, colors == 8 && colours[i].bold8) << i;
      EXPECT_EQ(cell.attrs.blink != 0, colours[i].blink) << i;
    }
    // The emulator's cursor counts from 0, its cells from 1, so Locate(10, 20) is row 9, column
    // 19.
    EXPECT_EQ(emulator.Cursor().row, 9);
    EXPECT_EQ(emulator.Cursor().col, 19);

    out.clear();
    painter.Paint(screen, out);
    EXPECT_EQ(out, "") << "nothing changed";

    screen.PutCell(12, 40, 'Z', 0x07);
    screen.Locate(5, 5);
    screen.Beep();
    painter.Paint(screen, out);
    // The small size shows that one changed cell does not cause a full redraw.
    EXPECT_LT(out.size(), 40u) << out;
    EXPECT_NE(out.find('\a'), std::string::npos);
    emulator.Feed(out);
    ExpectGlyphs(emulator, screen, 25, 80);
    EXPECT_EQ(emulator.Cursor().row, 4);
  }
}

TEST(TerminalPainter, ASmallerTerminalShowsTheTopLeftAndAResizeRedrawsAll) {
  Screen screen;
  // These digits stand in column 80, beyond the 60 columns of the first terminal, so they show
  // only after the resize.
  for (int row = 1; row <= 25; ++row) screen.PutCell(row, 80, '0' + row % 10, 7);
  screen.PutCell(24, 1, 'S', 0x70);
  TerminalPainter painter(24, 60, 16);
  Emulator small(24, 60);
  std::string out;
  painter.Paint(screen, out);
  small.Feed(out);
  ExpectGlyphs(small, screen, 24, 60);
  EXPECT_EQ(small.Char(24, 1), U'S');

  painter.Resize(30, 100);
  // A new emulator starts empty, so only a complete repaint can make it match; sending just the
  // differences would leave gaps.
  Emulator large(30, 100);
  out.clear();
  painter.Paint(screen, out);
  large.Feed(out);
  ExpectGlyphs(large, screen, 25, 80);
  // The last column did not wrap or scroll.
  EXPECT_EQ(large.Char(1, 80), U'1');
  EXPECT_EQ(large.Char(26, 1), 0u);
}

TEST(TerminalPainter, ANoticeStaysOverItsRowUntilCleared) {
  Screen screen;
  screen.PutCell(25, 1, 'X', 7);
  // With 25 rows the notice covers the model's last row; with 26 it has a spare row below the
  // screen. Clearing it must bring back the 'X' in the first case and empty row 26 in the second.
  for (int rows : {25, 26}) {
    SCOPED_TRACE(rows);
    TerminalPainter painter(rows, 80, 16);
    Emulator emulator(rows, 80);
    painter.ShowNotice("Ctrl-] then d detaches");
    std::string out;
    painter.Paint(screen, out);
    emulator.Feed(out);
    EXPECT_EQ(emulator.Char(rows, 1), U'C');
    screen.PutCell(1, 1, 'Q', 7);
    out.clear();
    painter.Paint(screen, out);
    emulator.Feed(out);
    EXPECT_EQ(emulator.Char(rows, 1), U'C') << "a later frame leaves the notice";
    painter.ClearNotice();
    out.clear();
    painter.Paint(screen, out);
    emulator.Feed(out);
    EXPECT_EQ(emulator.Char(25, 1), U'X');
    if (rows == 26) {
      EXPECT_EQ(emulator.Char(26, 1), 0u);
    }
  }
}

}  // namespace
}  // namespace holtrane

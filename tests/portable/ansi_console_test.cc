/*
 * Feeds byte strings holding text, control codes and ANSI sequences to an AnsiConsole and checks
 * what they leave on the Screen behind it. One table of inputs and expected results serves both
 * tests. The first writes an input whole and compares chosen cells, the cursor and the beep count.
 * The second takes the whole write as its reference and demands an identical screen when the same
 * bytes come in pieces, so parser state must survive between Write calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/portable/ansi_console.h>

namespace holtrane {
namespace {

// Rows and columns count from 1. The attribute holds the foreground in the low four bits, with 8
// for bright, the background from bit 4 and blink in 0x80: 1;31;44 gives 8 + 4 + 0x10 = 0x1C.
struct CellCheck {
  int row, col;
  char code;
  int attr;
};

struct Case {
  std::string input;
  std::vector<CellCheck> cells;
  // Where the cursor must stand after the input. It is normally one past the last glyph, but a
  // glyph in column 80 leaves it at 80, so 80 dashes and CR LF reach row 2, not row 3.
  int row, col;
  // Cases that leave this out demand silence.
  int beeps = 0;
};

// Built on the first call and shared by reference. Inputs containing a zero byte need an explicit
// length, because a std::string made from a plain literal ends at the first zero; the 22 in the
// long glyph run counts its bytes through the final X. The reset case splits its literal after
// \x1b because the c that follows is a hex digit and would join the escape.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"AB", {{1, 1, 'A', 7}, {1, 2, 'B', 7}}, 1, 3},
      {"\x1b[5;10HX", {{5, 10, 'X', 7}}, 5, 11},
      {"\x1b[5;10fX", {{5, 10, 'X', 7}}, 5, 11},
      {"\x1b[9;9H\x1b[HX", {{1, 1, 'X', 7}}, 1, 2},
      {"\x1b[0;0HX", {{1, 1, 'X', 7}}, 1, 2},
      {"\x1b[99;99HX", {{25, 80, 'X', 7}}, 25, 80},
      {"\x1b[10;10H\x1b[2AX", {{8, 10, 'X', 7}}, 8, 11},
      {"\x1b[10;10H\x1b[3BX", {{13, 10, 'X', 7}}, 13, 11},
      {"\x1b[10;10H\x1b[4DX", {{10, 6, 'X', 7}}, 10, 7},
      {"\x1b[5CX", {{1, 6, 'X', 7}}, 1, 7},
      {"\x1b[0CX\x1b[AY", {{1, 2, 'X', 7}, {1, 3, 'Y', 7}}, 1, 4},
      {"\x1b[99A\x1b[99DX", {{1, 1, 'X', 7}}, 1, 2},
      {"\x1b[99CX", {{1, 80, 'X', 7}}, 1, 80},
      {"\x1b[3;4H\x1b[s\x1b[20;20H\x1b[uX", {{3, 4, 'X', 7}}, 3, 5},
      {"\x1b[1;31;44mX", {{1, 1, 'X', 0x1C}}, 1, 2},
      {"\x1b[5;32mX\x1b[0mY", {{1, 1, 'X', 0x82}, {1, 2, 'Y', 7}}, 1, 3},
      {"\x1b[1m\x1b[5m\x1b[33mX\x1b[46mY", {{1, 1, 'X', 0x8E}, {1, 2, 'Y', 0xBE}}, 1, 3},
      {"\x1b[31m\x1b[mX", {{1, 1, 'X', 7}}, 1, 2},
      {"\x1b[47;30mX\x1b[1;37;40mY", {{1, 1, 'X', 0x70}, {1, 2, 'Y', 0x0F}}, 1, 3},
      {"\x1b[7;99;34mX", {{1, 1, 'X', 0x01}}, 1, 2},
      {"abc\x1b[44m\x1b[2JX", {{1, 1, 'X', 0x17}, {1, 2, ' ', 0x17}, {25, 80, ' ', 0x17}}, 1, 2},
      {"abcdef\x1b[1;3H\x1b[41m\x1b[K",
       {{1, 2, 'b', 7}, {1, 3, ' ', 0x47}, {1, 80, ' ', 0x47}},
       1,
       3},
      {"abcdef\x1b[1;3H\x1b[0K", {{1, 2, 'b', 7}, {1, 3, ' ', 7}}, 1, 3},
      {"ab\r\ncd", {{1, 1, 'a', 7}, {2, 1, 'c', 7}, {2, 2, 'd', 7}}, 2, 3},
      {"abc\ndef", {{2, 4, 'd', 7}, {2, 1, ' ', 7}}, 2, 7},
      {"\x1b[25;1Ha\nb", {{24, 1, 'a', 7}, {25, 2, 'b', 7}, {25, 1, ' ', 7}}, 25, 3},
      {"ab\bX\b\b\b\bY", {{1, 1, 'Y', 7}, {1, 2, 'X', 7}}, 1, 2},
      {"\a\a", {{1, 1, ' ', 7}}, 1, 1, 2},
      {"a\tb", {{1, 9, 'b', 7}}, 1, 10},
      {"\x1b[1;9H\tX", {{1, 17, 'X', 7}}, 1, 18},
      {"\x1b[1;79H\tX", {{1, 80, 'X', 7}}, 1, 80},
      {std::string(80, '-') + "\r\nX", {{1, 80, '-', 7}, {2, 1, 'X', 7}}, 2, 2},
      {"\x1b[?7hX", {{1, 1, 'X', 7}}, 1, 2},
      {"\x1b"
       "cX",
       {{1, 1, 'X', 7}},
       1,
       2},
      {"ab\x1b[3JX", {{1, 1, 'a', 7}, {1, 3, 'X', 7}}, 1, 4},
      {"\x1b[1;2;3zX", {{1, 1, 'X', 7}}, 1, 2},
      {"\x1b[ HX", {{1, 1, 'X', 7}}, 1, 2},
      {"\x1b[" + std::string(100, '9') + "HX", {{1, 1, 'X', 7}}, 1, 2},
      {"\x1b\x1b[2;2HX", {{2, 2, 'X', 7}}, 2, 3},
      {"ab\x1b[2\rX", {{1, 1, 'X', 7}, {1, 2, 'b', 7}}, 1, 2},
      {std::string("\x01\x7f\xdb\0", 4),
       {{1, 1, '\x01', 7}, {1, 2, '\x7f', 7}, {1, 3, '\xdb', 7}, {1, 4, '\0', 7}},
       1,
       5},
      // Long runs of glyphs, control codes among them that do not act.
      {std::string("\xb0\xff\x80\x7f \xdb\x01\0\xb1\x1f\xb2\xb2\xb2\xb2\xb2\xb2\x1b[31mX", 22),
       {{1, 1, '\xb0', 7},
        {1, 7, '\x01', 7},
        {1, 8, '\0', 7},
        {1, 10, '\x1f', 7},
        {1, 16, '\xb2', 7},
        {1, 17, 'X', 0x04}},
       1,
       18},
      {std::string(30, '\xdb') + "\r\n" + std::string(12, '\xb1') + "\tX",
       {{1, 30, '\xdb', 7}, {2, 12, '\xb1', 7}, {2, 17, 'X', 7}},
       2,
       18},
      // Colours: an empty number resets, unknown numbers and ones past 9999
      // change nothing, any other parameter byte drops the sequence.
      {"\x1b[1;31m\x1b[;5mX", {{1, 1, 'X', 0x87}}, 1, 2},
      {"\x1b[1;48;99;99999;32mX", {{1, 1, 'X', 0x0A}}, 1, 2},
      {"\x1b[1;3?mX\x1b[1;3 mY", {{1, 1, 'X', 7}, {1, 2, 'Y', 7}}, 1, 3},
      // 32 parameter bytes are a sequence; 33 are dropped.
      {"\x1b[" + std::string(28, '0') + "1;31mX\x1b[" + std::string(29, '0') + "1;32mY",
       {{1, 1, 'X', 0x0C}, {1, 2, 'Y', 0x0C}},
       1,
       3},
  };
  return cases;
}

// All that two ways of writing the same input are compared on. The defaulted equality covers the
// members declared here, so a new field joins the comparison by itself but must also be filled in
// Take.
struct Snapshot {
  std::vector<Cell> cells;
  int row, col, attr, beeps;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const Screen& screen) {
  Snapshot shot{{}, screen.CursorRow(), screen.CursorCol(), screen.Attribute(), screen.Beeps()};
  // Screen positions start at 1, so both bounds are inclusive. The fixed order puts a cell at
  // index (row - 1) * kScreenCols + col - 1 in each snapshot, which lets the vectors be compared
  // directly.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) shot.cells.push_back(screen.At(row, col));
  }
  return shot;
}

// Makes failure messages readable: an escape byte shows as <27>. The unsigned loop variable keeps
// codes from 128 positive, so 0xDB shows as <219>, not <-37>.
std::string Printable(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    text += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                  : "<" + std::to_string(c) + ">";
  }
  return text;
}

TEST(AnsiConsoleTest, BytesToCells) {
  for (const auto& c : Cases()) {
    // A new screen for each case, so colours, cursor and beeps left by one input cannot reach the
    // next.
    Screen screen;
    AnsiConsole ansi(screen);
    ansi.Write(c.input);
    const auto name = Printable(c.input);
    for (const auto& cell : c.cells) {
      // Where char is signed, '\xdb' holds -37; the cast turns it into the code 219 before the
      // comparison.
      EXPECT_EQ(screen.ReadChar(cell.row, cell.col), static_cast<unsigned char>(cell.code))
          << name << " at " << cell.row << "," << cell.col;
      EXPECT_EQ(screen.ReadAttr(cell.row, cell.col), cell.attr)
          << name << " at " << cell.row << "," << cell.col;
    }
    EXPECT_EQ(screen.CursorRow(), c.row) << name;
    EXPECT_EQ(screen.CursorCol(), c.col) << name;
    EXPECT_EQ(screen.Beeps(), c.beeps) << name;
  }
}

TEST(AnsiConsoleTest, SplitAtEveryByteGivesTheSameScreen) {
  for (const auto& c : Cases()) {
    Screen whole_screen;
    AnsiConsole(whole_screen).Write(c.input);
    const Snapshot whole = Take(whole_screen);
    // Starts at 1 and stops before the size, so both pieces hold at least one byte. Cuts fall
    // inside sequences too, such as between the escape byte and its bracket.
    for (std::size_t split = 1; split < c.input.size(); ++split) {
      Screen screen;
      AnsiConsole ansi(screen);
      ansi.Write(std::string_view(c.input).substr(0, split));
      ansi.Write(std::string_view(c.input).substr(split));
      EXPECT_TRUE(Take(screen) == whole) << Printable(c.input) << " split at " << split;
    }
    Screen screen;
    AnsiConsole ansi(screen);
    // The view covers a loop variable that changes with each byte, so the console has to take in
    // the byte during the call. Here a sequence is spread over as many writes as it has bytes,
    // which a single split never does.
    for (char byte : c.input) ansi.Write(std::string_view(&byte, 1));
    EXPECT_TRUE(Take(screen) == whole) << Printable(c.input) << " byte by byte";
  }
}

}  // namespace
}  // namespace holtrane

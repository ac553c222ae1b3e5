/*
 * Checks the 8-byte glyph bitmaps that Glyph returns. Codes from '!' to '~' must be visible and
 * all different, the sampled codes outside that range must be blank, and two characters are
 * compared bit for bit.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include <holtrane/portable/glyph_font.h>

namespace holtrane {
namespace {

bool IsBlank(const std::array<unsigned char, 8>& glyph) {
  for (unsigned char row : glyph) {
    if (row != 0) return false;
  }
  return true;
}

TEST(GlyphFontTest, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<std::array<unsigned char, 8>> seen;
  for (int code = '!'; code <= '~'; ++code) {
    EXPECT_FALSE(IsBlank(Glyph(code))) << static_cast<char>(code);
    EXPECT_TRUE(seen.insert(Glyph(code)).second) << static_cast<char>(code) << " repeats a glyph";
  }
}

TEST(GlyphFontTest, BlankCodes) {
  // -1 and 1000 do not fit a byte, so the lookup has to cope with values outside 0 to 255.
  for (int code : {0, 32, 10, 128, 219, 255, -1, 1000}) {
    EXPECT_TRUE(IsBlank(Glyph(code))) << code;
  }
}

// The big letters of the error screen read "ERROR!".
TEST(GlyphFontTest, LettersHaveTheirShape) {
  // One byte per row from the top, with the left pixel in the higher bit: 0x7C is 01111100, a bar
  // of five pixels, and 0x40 is the stem alone.
  const std::array<unsigned char, 8> e{0x7C, 0x40, 0x40, 0x78, 0x40, 0x40, 0x7C, 0};
  const std::array<unsigned char, 8> exclamation{0x10, 0x10, 0x10, 0x10, 0x10, 0, 0x10, 0};
  EXPECT_EQ(Glyph('E'), e);
  EXPECT_EQ(Glyph('!'), exclamation);
  EXPECT_NE(Glyph('R'), Glyph('O'));
  EXPECT_NE(Glyph('O'), Glyph('0'));
}

}  // namespace
}  // namespace holtrane

/*
 * Checks single codes of code page 437 against their Unicode glyphs, the way back from glyph to
 * code, and the UTF-8 string made from a run of codes.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace holtrane {
namespace {

TEST(Cp437, GlyphsOfControlLineAndBlockCodes) {
  struct Case {
    unsigned char code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0D, U'♪'},      {0x18, U'↑'},
      {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},      {0x7E, U'~'},
      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xB3, U'│'}, {0xC4, U'─'},      {0xC9, U'╔'},
      {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << "code " << int{c.code};
  }
}

TEST(Cp437, EveryCodeHasItsOwnGlyphBackToTheSameCode) {
  // Code 0 is left out: it shows a space like code 32, and a space goes back to 32.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<unsigned char>(code))), code);
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
}

TEST(Cp437, Utf8OfEachWidth) {
  // The length is given because the last byte is a NUL. The glyphs take 1, 3, 3, 2, 2 and 1 bytes.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("A\x01\xC9\xE1\xFF\x00", 6)),
            "A\u263A\u2554\u00DF\u00A0 ");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

}  // namespace
}  // namespace holtrane

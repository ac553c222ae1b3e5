/*
 * Checks the conversions between code page 437 and Unicode in both directions. Single codes are
 * tested against a table and by a round trip, then whole strings in two forms: one draws control
 * codes as glyphs, the other passes them through for a terminal to obey. The last test runs the
 * stateful decoder for typed UTF-8, whose input may be cut anywhere between calls.
 */
#include <gtest/gtest.h>

#include <holtrane/portable/cp437.h>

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
  // Starts at 1 because codes 0 and 32 both show as a space, and a space goes back to 32, as
  // checked below.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<unsigned char>(code))), code);
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
}

TEST(Cp437, Utf8OfEachWidth) {
  // The length 6 brings in the final zero byte, which comes out as a space. The other outputs take
  // one, two or three bytes in UTF-8.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("A\x01\xC9\xE1\xFF\x00", 6)),
            "A\u263A\u2554\u00DF\u00A0 ");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

// Screens for a UTF-8 terminal: what a terminal obeys (text, controls,
// ANSI sequences) goes as it is, the codes from 128 as their glyphs.
TEST(Cp437, TextToUtf8KeepsControlsAndSequences) {
  EXPECT_EQ(Cp437TextToUtf8("\x1b[1;33m\xc9\xcd\xbb\r\n\x07\x08\x7f\xb3x\xff"),
            "\x1b[1;33m╔═╗\r\n\x07\x08\x7f│x\u00A0");
  EXPECT_EQ(Cp437TextToUtf8(std::string_view("\0\x01\x1a", 3)), std::string_view("\0\x01\x1a", 3));
}

// A UTF-8 terminal's typing, split at every position: characters of code
// page 437 come back as their codes, nothing else passes raw.
TEST(Utf8ToCp437, ReadsTypingBackAsCodePage437) {
  // Expected bytes are code page 437 codes. Some literals are split before a b because that letter
  // is a hex digit and would be read as part of the escape.
  const struct {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"ASCII and controls", "Ab1 \r\x08\x1b[A\x7f", "Ab1 \r\x08\x1b[A\x7f"},
      {"accented letters", "José Müller ñ", "Jos\x82 M\x81ller \xa4"},
      {"box drawing and blocks", "╔═╗█▒", "\xc9\xcd\xbb\xdb\xb1"},
      {"no code page 437 form", "a€b😀c\u0101d", "abcd"},
      {"a control code's glyph is no key", "a☺b♪c", "abc"},
      {"C1 controls", "a\u0085b\u009bc", "abc"},
      {"stray continuation bytes",
       "a\x80\xbf"
       "b",
       "ab"},
      {"a character cut short",
       "a\xc3"
       "b\xe2\x95\r",
       "ab\r"},
      {"overlong forms",
       "a\xc1\x81\xe0\x80\xaf"
       "b\xc0\x8d",
       "ab"},
      {"surrogates and beyond",
       "a\xed\xa0\x80\xf4\x90\x80\x80\xf8\x88"
       "b",
       "ab"},
      {"bytes that are never UTF-8",
       "a\xfe\xff"
       "b",
       "ab"},
      {"a no-break space", "\u00A0", "\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string_view in = c.in;
    // Runs from 0 through the size, so an empty first or second piece is tried as well and must
    // change nothing.
    for (std::size_t split = 0; split <= in.size(); ++split) {
      Utf8ToCp437 decoder;
      // Text already in the output must survive: Decode appends rather than replaces.
      std::string out = "kept";
      decoder.Decode(in.substr(0, split), out);
      decoder.Decode(in.substr(split), out);
      EXPECT_EQ(out, "kept" + c.out) << "split at " << split;
    }
  }
  Utf8ToCp437 decoder;
  std::string out;
  decoder.Decode("\xc3", out);
  // Without the reset, the held C3 would join the A9 below to form é, code 0x82. After it, A9 is a
  // stray continuation byte and is dropped.
  decoder.Reset();
  decoder.Decode("\xa9x", out);
  EXPECT_EQ(out, "x");
}

}  // namespace
}  // namespace holtrane

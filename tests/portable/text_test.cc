#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <holtrane/portable/text.h>

namespace holtrane {
namespace {

// Each rule against the same texts: the log's passes every byte from 128 up,
// the UTF-8 ones pass printable UTF-8 only and mark a character with '?' or
// each byte with \xHH.
TEST(CleanText, MarksWhatTheRuleDoesNotPass) {
  struct Case {
    std::string text;
    std::string log;
    std::string utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain ASCII", "plain ASCII", "plain ASCII", "plain ASCII"},
      {"bell\a esc\x1b[2J del\x7f", "bell? esc?[2J del?", "bell? esc?[2J del?",
       "bell\\x07 esc\\x1b[2J del\\x7f"},
      {"tab\tnl\n", "tab?nl?", "tab?nl?", "tab\\x09nl\\x0a"},
      {"\xe2\x98\xba smile", "\xe2\x98\xba smile", "\xe2\x98\xba smile", "\xe2\x98\xba smile"},
      {"\xc2\xa0nbsp \xf0\x9f\x98\x80", "\xc2\xa0nbsp \xf0\x9f\x98\x80",
       "\xc2\xa0nbsp \xf0\x9f\x98\x80", "\xc2\xa0nbsp \xf0\x9f\x98\x80"},
      {"\xc2\x9b csi", "\xc2\x9b csi", "? csi", "\\xc2\\x9b csi"},  // C1 control
      {"\xc0\xaf overlong", "\xc0\xaf overlong", "?? overlong", "\\xc0\\xaf overlong"},
      {"\xe0\x80\xaf overlong", "\xe0\x80\xaf overlong", "? overlong", "\\xe0\\x80\\xaf overlong"},
      {"\xe2\x98 cut", "\xe2\x98 cut", "?? cut", "\\xe2\\x98 cut"},
      {"\xed\xa0\x80 surrogate", "\xed\xa0\x80 surrogate", "? surrogate",
       "\\xed\\xa0\\x80 surrogate"},
      {"\xf4\x90\x80\x80 past", "\xf4\x90\x80\x80 past", "? past", "\\xf4\\x90\\x80\\x80 past"},
      {"\xff", "\xff", "?", "\\xff"},
      {"\x8e\x84 cp437", "\x8e\x84 cp437", "?? cp437", "\\x8e\\x84 cp437"},
      {"", "", "", ""},
  };
  // How many '?' a bad sequence gets depends on its shape: e0 80 af has a lead byte and enough
  // continuation bytes and counts as one character, so it gets one, while c0 af and the cut e2 98
  // get one for each byte.
  for (const auto& c : cases) {
    EXPECT_EQ(CleanText(c.text, kLogText), c.log) << c.log;
    EXPECT_EQ(CleanText(c.text, kUtf8Text), c.utf8) << c.utf8;
    EXPECT_EQ(CleanText(c.text, kUtf8Bytes), c.bytes) << c.bytes;
  }
}

TEST(ValueOf, ReadsTheNumberAtTheStartAsVal) {
  // Blanks are dropped even between digits, so "1 2" is 12. A d exponent works like an e one, an
  // exponent without digits is ignored, and a text without a number or with one too large for a
  // double gives 0.
  const std::pair<std::string, double> cases[] = {
      {"42", 42},    {" 7", 7},      {"1 2", 12},  {"-3.5x", -3.5}, {"+.25", 0.25},
      {"1E3", 1000}, {"2d-2", 0.02}, {"5e", 5},    {"07:", 7},      {"", 0},
      {".", 0},      {"abc", 0},     {"1e999", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(ValueOf(text), value) << text;
}

// A count takes digits alone: what VAL would read past (a blank, a sign, a
// point, a trailing letter) refuses it, and so does a number past 64 bits
// rather than wrapping round to a small one.
TEST(DecimalNumber, TakesDigitsAloneThatFit64Bits) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"0042", 42},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"+7", std::nullopt},
      {"-7", std::nullopt},
      {"7.0", std::nullopt},
      {"7x", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(DecimalNumber(text), value) << text;
}

}  // namespace
}  // namespace holtrane

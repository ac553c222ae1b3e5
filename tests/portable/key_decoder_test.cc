/*
 * Feeds terminal byte sequences to a KeyDecoder and compares the keys that come out. Bytes go in
 * through Feed with a time, and Next hands out keys for a given time, so the tests need no real
 * clock. One table of cases is run twice, with all bytes at once and byte by byte, and must give
 * the same keys. The last tests cover the ESC delay, where time alone decides between a lone ESC,
 * an Alt key and an unfinished sequence.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include <holtrane/portable/key_decoder.h>

namespace holtrane {

// gtest finds PrintTo by argument-dependent lookup, so it has to stand in Key's own namespace and
// not in the unnamed one below.
static void PrintTo(const Key& key, std::ostream* out) {
  *out << "{code " << key.code << ", scan " << key.scan << ", shift " << key.shift << "}";
}

namespace {

constexpr double kLater = KeyDecoder::kEscDelay * 2;

// Stops at the first empty answer, which means either that no bytes are left or that an ESC is
// still waiting at this time.
std::vector<Key> DecodeAll(KeyDecoder& decoder, double now) {
  std::vector<Key> keys;
  while (auto key = decoder.Next(now)) keys.push_back(*key);
  return keys;
}

Key Char(int code) { return Key{code, 0, 0}; }
// Code 0 marks a key without a character; the scan code tells which one it is.
Key Ext(int scan, int shift = 0) { return Key{0, scan, shift}; }

struct Case {
  const char* bytes;
  std::vector<Key> keys;
};

// What terminals send (xterm, tmux, VT100, the Linux console) and the keys
// the door gets.
const std::vector<Case>& Cases() {
  // The second parameter is the modifier: 2 is Shift, 3 is Alt, 5 is Ctrl. Arrows keep their scan
  // code, but F1 to F10 change theirs: F8 is 66 and Shift+F8 is 91 (+25), F10 is 68 and Ctrl+F10
  // is 103 (+35), F1 is 59 and Alt+F1 is 104 (+45). Literals are split where a following hex digit
  // would otherwise join the \x escape.
  static const std::vector<Case> cases = {
      {"a", {Char('a')}},
      {"\r", {Char(13)}},
      {"\x7f", {Char(8)}},
      {"\b", {Char(8)}},
      {"\x03\x13", {Char(3), Char(19)}},
      {"\xc3\xa9", {Char(0x82)}},      // é
      {"\xe2\x95\x94", {Char(0xC9)}},  // ╔
      {"\xe2\x82\xac", {}},            // € is not in the code page
      {"\xff"
       "b",
       {Char('b')}},  // not UTF-8
      {"\xc3"
       "b",
       {Char('b')}},
      {"\x1bOP", {Ext(59)}},
      {"\x1bOQ", {Ext(60)}},
      {"\x1bOR", {Ext(61)}},
      {"\x1bOS", {Ext(62)}},
      {"\x1b[15~", {Ext(63)}},
      {"\x1b[17~", {Ext(64)}},
      {"\x1b[18~", {Ext(65)}},
      {"\x1b[19~", {Ext(66)}},
      {"\x1b[20~", {Ext(67)}},
      {"\x1b[21~", {Ext(68)}},
      {"\x1b[11~\x1b[14~", {Ext(59), Ext(62)}},
      {"\x1b[[A\x1b[[E", {Ext(59), Ext(63)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"\x1b[1~\x1b[H\x1bOH\x1b[7~", {Ext(71), Ext(71), Ext(71), Ext(71)}},
      {"\x1b[4~\x1b[F\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
       {Ext(79), Ext(79), Ext(73), Ext(81), Ext(82), Ext(83)}},
      {"\x1b[1;2A", {Ext(72, kShiftLeft)}},
      {"\x1b[1;5D", {Ext(75, kCtrl)}},
      {"\x1b[19;2~", {Ext(91, kShiftLeft)}},  // Shift+F8 is not F8
      {"\x1b[21;5~", {Ext(103, kCtrl)}},
      {"\x1b[1;3P", {Ext(104, kAlt)}},
      {"\x1bO2S", {Ext(87, kShiftLeft)}},
      {"\x1bx", {Ext(45, kAlt)}},
      {"\x1bn", {Ext(49, kAlt)}},
      {"\x1bq\x1bp\x1b"
       "a\x1bl\x1bz\x1bm",
       {Ext(16, kAlt), Ext(25, kAlt), Ext(30, kAlt), Ext(38, kAlt), Ext(44, kAlt), Ext(50, kAlt)}},
      {"\x1bX", {Ext(45, kAlt | kShiftLeft)}},
      {"\x1b\x1bx", {Char(27), Ext(45, kAlt)}},
      {"\x1b"
       "1",
       {Char(27), Char('1')}},
      {"\x1b[I\x1b[<0;3;4M", {}},  // focus and mouse reports
      {"\x1b[99~x", {Char('x')}},
      {"\x1b[\x1b[A", {Ext(72)}},
  };
  return cases;
}

TEST(KeyDecoder, SequencesGiveTheirKeys) {
  for (const Case& c : Cases()) {
    KeyDecoder decoder;
    decoder.Feed(c.bytes, 0);
    // Everything but a trailing lone ESC is decided at once.
    EXPECT_EQ(DecodeAll(decoder, 0), c.keys) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(decoder.Deadline(), std::nullopt);
  }
}

TEST(KeyDecoder, SameKeysWhenBytesArriveOneByOne) {
  for (const Case& c : Cases()) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const char* byte = c.bytes; *byte != '\0'; ++byte) {
      decoder.Feed(std::string_view(byte, 1), 0);
      for (Key key : DecodeAll(decoder, 0)) keys.push_back(key);
    }
    // No bytes should be pending by now; a sequence wrongly held back would come out here as extra
    // keys.
    for (Key key : DecodeAll(decoder, kLater)) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, LoneEscIsEscOnceTheDelayHasPassed) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 10.0);
  EXPECT_EQ(decoder.Next(10.0), std::nullopt);
  ASSERT_TRUE(decoder.Deadline());
  EXPECT_DOUBLE_EQ(*decoder.Deadline(), 10.0 + KeyDecoder::kEscDelay);
  EXPECT_EQ(decoder.Next(10.0 + KeyDecoder::kEscDelay / 2), std::nullopt);
  // The delay is inclusive: ESC comes out exactly at its deadline, while half the delay was too
  // early.
  EXPECT_EQ(decoder.Next(10.0 + KeyDecoder::kEscDelay), Char(27));
  EXPECT_EQ(decoder.Next(20.0), std::nullopt);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
}

TEST(KeyDecoder, LetterWithinTheDelayMakesAltAndLaterLetterIsTyped) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0);
  decoder.Feed("x", KeyDecoder::kEscDelay / 2);
  EXPECT_EQ(DecodeAll(decoder, KeyDecoder::kEscDelay / 2), std::vector<Key>{Ext(45, kAlt)});

  decoder.Feed("\x1b", 1.0);
  // ESC is taken out before the 'x' is fed, so the two can no longer combine into Alt+X.
  EXPECT_EQ(DecodeAll(decoder, 1.0 + kLater), std::vector<Key>{Char(27)});
  decoder.Feed("x", 1.0 + kLater);
  EXPECT_EQ(DecodeAll(decoder, 1.0 + kLater), std::vector<Key>{Char('x')});
}

TEST(KeyDecoder, UnfinishedSequenceTimesOutAsEscAndTypedBytes) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[1", 0);
  EXPECT_EQ(DecodeAll(decoder, 0), std::vector<Key>{});
  // Once the delay is over, the bytes held back are not lost: they come out as ESC, '[' and '1'.
  EXPECT_EQ(DecodeAll(decoder, kLater), (std::vector<Key>{Char(27), Char('['), Char('1')}));
}

}  // namespace
}  // namespace holtrane

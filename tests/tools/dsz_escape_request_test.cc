#include "dsz_escape_request.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// rz's own ZRINIT headers, as it sends them plain and with -e.
const std::string kPlain =
    "**\x18"
    "B0100000023be50\r\x8a\x11"s;
const std::string kAsking =
    "**\x18"
    "B0100000063f694\r\x8a\x11"s;

std::string Passed(const std::string& bytes, std::size_t piece) {
  dsz::EscapeRequest escaping;
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    escaping.Feed(std::string_view(bytes).substr(at, piece), out);
  }
  return out;
}

TEST(EscapeRequest, EveryZrinitAsksForEscapesWhateverPiecesItComesIn) {
  for (const std::size_t piece : {1, 2, 5, 64}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Passed(kPlain + kPlain, piece), kAsking + kAsking);
    EXPECT_EQ(Passed(kAsking, piece), kAsking);
  }
}

TEST(EscapeRequest, EverythingElsePassesAsItCame) {
  const std::string cases[] = {
      // Another frame type (ZRPOS), a ZRINIT with a wrong CRC, one cut off by
      // another header, file data and stray stars.
      "**\x18"
      "B0900000000a87c\r\x8a\x11"s,
      "**\x18"
      "B0100000023be51\r\x8a"s,
      "**\x18"
      "B01000**\x18"
      "B0900000000a87c"s,
      "\x00\xff*\x18\x18*B01 ***\r\n"s,
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(Passed(bytes, 1), bytes);
    EXPECT_EQ(Passed(bytes, 64), bytes);
  }
}

TEST(EscapeRequest, AHeaderCutOffAtTheEndIsHeldUntilTheRestComes) {
  dsz::EscapeRequest escaping;
  std::string out;
  escaping.Feed(kPlain.substr(0, 9), out);
  EXPECT_EQ(out, "*");
  escaping.Feed(kPlain.substr(9), out);
  EXPECT_EQ(out, kAsking);
}

}  // namespace

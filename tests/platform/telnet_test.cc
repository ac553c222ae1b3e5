/*
 * Plays a telnet client's bytes to TelnetServer and compares the caller's data that is left and
 * the answers to send back. Each case of the table is fed in two pieces, split at every position,
 * and then byte by byte, so a command or line end cut between two Receive calls must read as if it
 * came whole. The remaining tests check the opening that Start returns and that TelnetEscape is
 * undone by Receive.
 */
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace holtrane {
namespace {

// Commands and options by their bytes, so that a case reads as the wire.
#define IAC "\xff"
#define DONT "\xfe"
#define DO "\xfd"
#define WONT "\xfc"
#define WILL "\xfb"
#define SB "\xfa"
#define SE "\xf0"
// This is a NUL byte, so a case that uses it goes through Bytes; a plain conversion to std::string
// would end there.
#define OPT_BINARY "\x00"
#define OPT_ECHO "\x01"
#define OPT_SGA "\x03"
#define OPT_TTYPE "\x18"
#define OPT_NAWS "\x1f"

// A literal with its NUL bytes kept.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the literal's closing NUL as well, so Bytes("\0\0") is two bytes long.
  return std::string(text, N - 1);
}

// One conversation. `answers` leaves out the opening, because Feed drops what Start returns.
struct Case {
  const char* what;
  bool started;  // the door's line (Start sent) or the transfer's (none)
  std::string in;
  std::string data;
  std::string answers;
};

const std::vector<Case>& Cases() {
  // An answer goes out only when a request changes an option, so two sides can't answer each other
  // for ever. In "switched off and on again" the first DO ECHO confirms the opening, the first
  // DONT is answered WONT, the second changes nothing, and the last DO is answered WILL. Literals
  // are broken after some hex escapes, as in "\x18" "B01", because the escape would otherwise take
  // the B as another digit.
  static const std::vector<Case> cases = {
      {"CR LF is CR", true, "yes\r\n", "yes\r", ""},
      {"CR NUL is CR", true, Bytes("a\r\0b"), "a\rb", ""},
      {"CR CR LF is two CRs", true, "\r\r\n", "\r\r", ""},
      {"LF alone stays", true, "\nx\n", "\nx\n", ""},
      {"NUL alone stays", true, Bytes("\0\0"), Bytes("\0\0"), ""},
      {"IAC IAC is 0xFF", true, "x" IAC IAC "y" IAC IAC, "x\xffy\xff", ""},
      {"CR then IAC IAC", true, "\r" IAC IAC "\n", "\r\xff\n", ""},
      {"a Zmodem header passes", true,
       "**\x18"
       "B0100000023be50\r\x8a\x11",
       "**\x18"
       "B0100000023be50\r\x8a\x11",
       ""},
      {"the answers to the opening get none", true,
       Bytes(IAC DO OPT_ECHO IAC DO OPT_SGA IAC DO OPT_BINARY IAC WILL OPT_BINARY), "", ""},
      {"refusals of the opening get none", true,
       Bytes(IAC DONT OPT_ECHO IAC DONT OPT_SGA IAC DONT OPT_BINARY IAC WONT OPT_BINARY), "", ""},
      {"other options are refused", true, Bytes("a" IAC DO OPT_TTYPE "b" IAC WILL OPT_NAWS "c"),
       "abc", Bytes(IAC WONT OPT_TTYPE IAC DONT OPT_NAWS)},
      {"a refusal of what is off gets none", true, Bytes(IAC DONT OPT_TTYPE IAC WONT OPT_NAWS), "",
       ""},
      {"the client may suppress go-ahead, once", true, IAC WILL OPT_SGA IAC WILL OPT_SGA, "",
       IAC DO OPT_SGA},
      {"the client may not echo", true, IAC WILL OPT_ECHO, "", IAC DONT OPT_ECHO},
      {"switched off and on again", true,
       Bytes(IAC DO OPT_ECHO IAC DONT OPT_ECHO IAC DONT OPT_ECHO IAC DO OPT_ECHO IAC WILL OPT_BINARY
                 IAC WONT OPT_BINARY IAC WILL OPT_BINARY),
       "", Bytes(IAC WONT OPT_ECHO IAC WILL OPT_ECHO IAC DONT OPT_BINARY IAC DO OPT_BINARY)},
      {"without the opening, requests are answered", false,
       Bytes(
           IAC DO OPT_ECHO IAC DO OPT_BINARY IAC WILL OPT_BINARY IAC DO OPT_TTYPE IAC DO OPT_ECHO),
       "", Bytes(IAC WILL OPT_ECHO IAC WILL OPT_BINARY IAC DO OPT_BINARY IAC WONT OPT_TTYPE)},
      {"subnegotiation with IAC IAC inside", true,
       Bytes("a" IAC SB OPT_TTYPE "\x00xterm" IAC IAC "\r\n" IAC SE "b"), "ab", ""},
      {"a subnegotiation without its SE ends at the next command", true,
       Bytes(IAC SB OPT_NAWS "\x00\x50\x00\x19" IAC WILL OPT_TTYPE "k"), "k",
       Bytes(IAC DONT OPT_TTYPE)},
      {"other commands are removed", true,
       "a" IAC "\xf1"
       "b" IAC "\xf9"
       "c" IAC "\xf6"
       "d" IAC "\xf2"
       "e" IAC SE "f",
       "abcdef", ""},
  };
  return cases;
}

struct Result {
  std::string data;
  std::string answers;
};

Result Feed(const Case& c, const std::vector<std::string_view>& pieces) {
  TelnetServer server;
  // Called for the state it leaves: the options then count as offered, and a client's DO is taken
  // as the reply to an offer, not as a new request.
  if (c.started) server.Start();
  Result result;
  // Receive appends to both strings, so the result is the sum over the pieces.
  for (std::string_view piece : pieces) server.Receive(piece, result.data, result.answers);
  return result;
}

void ExpectResult(const Case& c, const Result& got) {
  EXPECT_EQ(got.data, c.data);
  EXPECT_EQ(got.answers, c.answers);
}

TEST(TelnetServer, InputIsTheSameSplitAtEveryPosition) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string_view in = c.in;
    // Both ends are included, so an empty first or second piece is tried too. With "yes\r\n" split
    // at 4 the CR ends one piece and the LF that begins the next must still go.
    for (std::size_t split = 0; split <= in.size(); ++split) {
      SCOPED_TRACE("split at " + std::to_string(split));
      ExpectResult(c, Feed(c, {in.substr(0, split), in.substr(split)}));
    }
    std::vector<std::string_view> single;
    for (std::size_t i = 0; i < in.size(); ++i) single.push_back(in.substr(i, 1));
    SCOPED_TRACE("a byte at a time");
    ExpectResult(c, Feed(c, single));
  }
}

TEST(TelnetServer, OpensWithEchoGoAheadAndBinary) {
  TelnetServer server;
  // Binary appears twice, as WILL and as DO, because telnet settles each direction of an option by
  // itself.
  EXPECT_EQ(server.Start(),
            Bytes(IAC WILL OPT_ECHO IAC WILL OPT_SGA IAC WILL OPT_BINARY IAC DO OPT_BINARY));
}

TEST(TelnetEscape, DoublesEvery0xFF) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain\r\n", "plain\r\n"},
      {"\xff", "\xff\xff"},
      {"a\xff\xff"
       "b",
       "a\xff\xff\xff\xff"
       "b"},
      {Bytes("\0\xfe\xff\x01"), Bytes("\0\xfe\xff\xff\x01")},
  };
  for (const auto& c : cases) {
    // The text already there must survive: TelnetEscape appends.
    std::string out = "kept";
    TelnetEscape(c.in, out);
    EXPECT_EQ(out, "kept" + c.out);
  }
}

// Escaped on one side and filtered on the other, every byte value comes
// through as it was (in counting order no CR is followed by NUL or LF).
TEST(TelnetEscape, EveryByteValueRoundTrips) {
  std::string all;
  // The second round puts a 0xFF right before a 0x00, besides the 0xFF at the very end.
  for (int round = 0; round < 2; ++round) {
    for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  }
  std::string wire;
  TelnetEscape(all, wire);
  TelnetServer server;
  std::string data, answers;
  server.Receive(wire, data, answers);
  EXPECT_EQ(data, all);
  // A 0xFF left single on the wire would start a command and could draw an answer.
  EXPECT_EQ(answers, "");
}

}  // namespace
}  // namespace holtrane

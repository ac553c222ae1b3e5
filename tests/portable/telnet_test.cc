#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/portable/telnet.h>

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
#define OPT_BINARY "\x00"
#define OPT_ECHO "\x01"
#define OPT_SGA "\x03"
#define OPT_TTYPE "\x18"
#define OPT_NAWS "\x1f"

// A literal with its NUL bytes kept.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

constexpr TelnetBinary kNeither{};
constexpr TelnetBinary kBoth{.server_sends = true, .client_sends = true};
constexpr TelnetBinary kRefused{.client_refused = true};
constexpr TelnetBinary kFromClient{.client_sends = true};

struct Case {
  const char* what;
  bool started;  // the door's line (Start sent) or the transfer's (none)
  std::string in;
  std::string data;
  std::string answers;
  TelnetBinary binary = kNeither;  // agreed after `in`
};

// A subnegotiation that never ends, and the caller's typing after it.
std::string Unterminated() {
  return Bytes(IAC SB OPT_TTYPE) + std::string(kSubnegotiationLimit - 1, 'x') + "typed";
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"CR LF is CR", true, "yes\r\n", "yes\r", ""},
      {"a client that sends binary keeps CR LF and CR NUL", true,
       Bytes(IAC WILL OPT_BINARY "a\r\nb\r\0c\r"), Bytes("a\r\nb\r\0c\r"), "", kFromClient},
      {"CR LF is CR again once the client stops sending binary", true,
       Bytes(IAC WILL OPT_BINARY "\r\n" IAC WONT OPT_BINARY "\r\n"), "\r\n\r",
       Bytes(IAC DONT OPT_BINARY), kRefused},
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
       Bytes(IAC DO OPT_ECHO IAC DO OPT_SGA IAC DO OPT_BINARY IAC WILL OPT_BINARY), "", "", kBoth},
      {"refusals of the opening get none", true,
       Bytes(IAC DONT OPT_ECHO IAC DONT OPT_SGA IAC DONT OPT_BINARY IAC WONT OPT_BINARY), "", "",
       kRefused},
      {"binary agreed one way only",
       true,
       Bytes(IAC DO OPT_BINARY IAC WONT OPT_BINARY),
       "",
       "",
       {.server_sends = true, .client_sends = false, .client_refused = true}},
      {"binary agreed, then refused",
       true,
       Bytes(IAC DO OPT_BINARY IAC WILL OPT_BINARY IAC DONT OPT_BINARY),
       "",
       Bytes(IAC WONT OPT_BINARY),
       {.server_sends = false, .client_sends = true, .client_refused = true}},
      {"other options are refused", true, Bytes("a" IAC DO OPT_TTYPE "b" IAC WILL OPT_NAWS "c"),
       "abc", Bytes(IAC WONT OPT_TTYPE IAC DONT OPT_NAWS)},
      {"a refusal of what is off gets none", true, Bytes(IAC DONT OPT_TTYPE IAC WONT OPT_NAWS), "",
       ""},
      {"the client may suppress go-ahead, once", true, IAC WILL OPT_SGA IAC WILL OPT_SGA, "",
       IAC DO OPT_SGA},
      {"the client may not echo", true, IAC WILL OPT_ECHO, "", IAC DONT OPT_ECHO},
      {"switched off and on again",
       true,
       Bytes(IAC DO OPT_ECHO IAC DONT OPT_ECHO IAC DONT OPT_ECHO IAC DO OPT_ECHO IAC WILL OPT_BINARY
                 IAC WONT OPT_BINARY IAC WILL OPT_BINARY),
       "",
       Bytes(IAC WONT OPT_ECHO IAC WILL OPT_ECHO IAC DONT OPT_BINARY IAC DO OPT_BINARY),
       {.server_sends = false, .client_sends = true, .client_refused = true}},
      {"without the opening, requests are answered", false,
       Bytes(
           IAC DO OPT_ECHO IAC DO OPT_BINARY IAC WILL OPT_BINARY IAC DO OPT_TTYPE IAC DO OPT_ECHO),
       "", Bytes(IAC WILL OPT_ECHO IAC WILL OPT_BINARY IAC DO OPT_BINARY IAC WONT OPT_TTYPE),
       kBoth},
      {"subnegotiation with IAC IAC inside", true,
       Bytes("a" IAC SB OPT_TTYPE "\x00xterm" IAC IAC "\r\n" IAC SE "b"), "ab", ""},
      {"a subnegotiation without its SE ends at the next command", true,
       Bytes(IAC SB OPT_NAWS "\x00\x50\x00\x19" IAC WILL OPT_TTYPE "k"), "k",
       Bytes(IAC DONT OPT_TTYPE)},
      {"a subnegotiation without its end swallows a bounded length", true, Unterminated(), "typed",
       ""},
      {"a subnegotiation at its longest still ends with IAC SE", true,
       Bytes(IAC SB OPT_TTYPE) + std::string(kSubnegotiationLimit - 3, 'x') + IAC SE "k", "k", ""},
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
  TelnetBinary binary;
};

Result Feed(const Case& c, const std::vector<std::string_view>& pieces) {
  TelnetServer server;
  if (c.started) server.Start();
  Result result;
  for (std::string_view piece : pieces) server.Receive(piece, result.data, result.answers);
  result.binary = server.Binary();
  return result;
}

void ExpectResult(const Case& c, const Result& got) {
  EXPECT_EQ(got.data, c.data);
  EXPECT_EQ(got.answers, c.answers);
  EXPECT_EQ(got.binary.server_sends, c.binary.server_sends);
  EXPECT_EQ(got.binary.client_sends, c.binary.client_sends);
  EXPECT_EQ(got.binary.client_refused, c.binary.client_refused);
}

TEST(TelnetServer, InputIsTheSameSplitAtEveryPosition) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string_view in = c.in;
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
  EXPECT_EQ(server.Start(),
            Bytes(IAC WILL OPT_ECHO IAC WILL OPT_SGA IAC WILL OPT_BINARY IAC DO OPT_BINARY));
}

// What the server sends, by what the client has agreed to take: a client
// that refused binary keeps the rules of the network virtual terminal and
// drops the byte after a CR that is not LF; one that never answered may be
// binary already (a BBS agreed it at login) and gets every byte as it is.
TEST(TelnetServer, SendsCrNulOnlyToAClientThatRefusedBinary) {
  const struct {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"empty", "", ""},
      {"plain", "plain\r\n", "plain\r\n"},
      {"0xFF doubled",
       "a\xff\xff"
       "b",
       "a\xff\xff\xff\xff"
       "b"},
      {"a bare CR", "a\rb", Bytes("a\r\0b")},
      {"CR CR LF", "\r\r\n", Bytes("\r\0\r\n")},
      {"CR NUL", Bytes("\r\0"), Bytes("\r\0\0")},
      {"CR before 0xFF", "\r\xff", Bytes("\r\0\xff\xff")},
      {"a CR at the end", "a\r", Bytes("a\r\0")},
  };
  const struct {
    const char* what;
    std::string answers;  // the client's, after the opening
    bool binary;
  } clients[] = {
      {"never answers", "", true},
      {"only agrees to send binary", Bytes(IAC WILL OPT_BINARY), true},
      {"refuses binary", Bytes(IAC DONT OPT_BINARY IAC WONT OPT_BINARY IAC DO OPT_ECHO), false},
      {"refuses to send binary only", Bytes(IAC WONT OPT_BINARY), false},
      {"sends binary, takes none", Bytes(IAC WILL OPT_BINARY IAC DONT OPT_BINARY), false},
      {"takes binary", Bytes(IAC DO OPT_BINARY IAC WONT OPT_BINARY), true},
  };
  for (const auto& client : clients) {
    SCOPED_TRACE(client.what);
    TelnetServer server;
    server.Start();
    std::string data, answers;
    server.Receive(client.answers, data, answers);
    EXPECT_EQ(answers, "");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      std::string out = "kept";
      server.Send(c.in, out);
      std::string plain;
      for (char ch : c.in) plain.append(ch == '\xff' ? 2 : 1, ch);
      EXPECT_EQ(out, "kept" + (client.binary ? plain : c.out));
    }
  }
}

// A client that refused binary and agrees to it late, in the middle of the
// greeting: what was sent before its DO goes as for a client in the
// terminal's mode, what is sent after it as it is.
TEST(TelnetServer, AgreesToBinaryInTheMiddleOfTheGreeting) {
  TelnetServer server;
  server.Start();
  std::string wire, data, answers;
  server.Receive(Bytes(IAC DONT OPT_BINARY), data, answers);
  server.Send("\xda\xc4\xbf\r\n\x1b[1;1H\r", wire);
  server.Receive(Bytes(IAC DO OPT_BINARY), data, answers);
  server.Send("\xb3\r\x1b[K\r\n", wire);
  EXPECT_EQ(wire, Bytes("\xda\xc4\xbf\r\n\x1b[1;1H\r\0\xb3\r\x1b[K\r\n"));
  EXPECT_EQ(answers, Bytes(IAC WILL OPT_BINARY));
  EXPECT_TRUE(server.Binary().server_sends);
  EXPECT_FALSE(server.Binary().client_sends);
}

// A subnegotiation the client leaves open and then goes quiet: once the
// line has said so, what comes next is the caller's typing again, and an
// IAC the client sent last begins a command.
TEST(TelnetServer, ASubnegotiationLeftOpenEndsWhenTheClientPauses) {
  const struct {
    const char* what;
    std::string open;
    std::string after;
    std::string data;
    std::string answers;
  } cases[] = {
      {"terminal type without its end", Bytes(IAC SB OPT_TTYPE "\0xterm\r\n"), "\r\n", "\r", ""},
      {"an IAC last", Bytes(IAC SB OPT_NAWS "\0\x50\0\x19" IAC), Bytes(WILL OPT_TTYPE "k"), "k",
       Bytes(IAC DONT OPT_TTYPE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetServer server;
    server.Start();
    std::string data, answers;
    server.Receive(c.open, data, answers);
    EXPECT_TRUE(server.InSubnegotiation());
    EXPECT_EQ(data, "");
    server.EndOpenSubnegotiation();
    EXPECT_FALSE(server.InSubnegotiation());
    server.Receive(c.after, data, answers);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(answers, c.answers);
  }
  // Outside a subnegotiation it changes nothing.
  TelnetServer server;
  std::string data, answers;
  server.Receive("a" IAC, data, answers);
  server.EndOpenSubnegotiation();
  server.Receive(IAC "b", data, answers);
  EXPECT_EQ(data,
            "a\xff"
            "b");
}

// A transfer program goes on with what the door agreed: it sends as the
// door did, and a request for what is already so gets no answer.
TEST(TelnetServer, ResumesWhatWasAgreed) {
  for (const TelnetBinary agreed :
       {kNeither, kRefused, kBoth, TelnetBinary{.server_sends = true}, kFromClient,
        TelnetBinary{.client_sends = true, .client_refused = true}}) {
    const std::string text = TelnetBinaryText(agreed);
    SCOPED_TRACE(text);
    const auto parsed = ParseTelnetBinary(text);
    ASSERT_TRUE(parsed.has_value());
    TelnetServer server;
    server.Resume(*parsed);
    EXPECT_TRUE(server.Binary() == agreed);
    std::string wire, data, answers;
    server.Send("\r", wire);
    EXPECT_EQ(wire, agreed.server_sends || !agreed.client_refused ? "\r" : Bytes("\r\0"));
    server.Receive(agreed.server_sends ? Bytes(IAC DO OPT_BINARY) : Bytes(IAC DONT OPT_BINARY),
                   data, answers);
    server.Receive(agreed.client_sends ? Bytes(IAC WILL OPT_BINARY) : Bytes(IAC WONT OPT_BINARY),
                   data, answers);
    EXPECT_EQ(answers, "");
  }
  // Once the server sends binary, a refusal counts no more.
  EXPECT_EQ(TelnetBinaryText({.server_sends = true, .client_refused = true}), "binary-to-caller");
  for (const char* text : {"", "0", "2", "BINARY", "binary ", "1,binary"}) {
    EXPECT_FALSE(ParseTelnetBinary(text).has_value()) << text;
  }
}

// Sent on one side and filtered on the other, every byte value comes
// through as it was, whether or not the client takes binary: a client in
// the terminal's mode (it refused binary) drops the NUL after each CR.
TEST(TelnetServer, EveryByteValueRoundTrips) {
  std::string all;
  for (int round = 0; round < 2; ++round) {
    for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  }
  all += Bytes("\r\0\r\0\0\r\r\n\r");
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "not binary");
    TelnetServer sender;
    sender.Resume({.server_sends = binary, .client_refused = !binary});
    std::string wire;
    sender.Send(all, wire);
    std::string received;
    for (std::size_t i = 0; i < wire.size(); ++i) {
      received += wire[i];
      if (wire[i] == '\xff') ++i;
      if (!binary && wire[i] == '\r' && i + 1 < wire.size() && wire[i + 1] == '\0') ++i;
    }
    EXPECT_EQ(received, all);
  }
}

}  // namespace
}  // namespace holtrane

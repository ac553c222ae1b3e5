// TelnetServer, the door's side of a telnet connection as a pure core, and
// the text by which the BINARY agreement is handed to a transfer program.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <holtrane/portable/line_terms.h>

namespace holtrane {

// The longest subnegotiation taken as one. The server agrees to no option
// that has a subnegotiation, so a client sends one only on its own, at
// most a terminal type (40 characters by its RFC) or a window size (9
// bytes): 128 is plenty for those, and bounds what a client that lost the
// IAC SE takes of the caller's typing to under two lines.
inline constexpr std::size_t kSubnegotiationLimit = 128;

// The server side of a telnet connection with the caller, as a pure core:
// the client's bytes go in, the caller's own bytes and the server's answers
// come out. Nothing here reads or writes a descriptor.
//
// Input: every command (IAC and a code), option negotiation (IAC WILL, WONT,
// DO, DONT and the option) and subnegotiation (IAC SB up to IAC SE) is
// taken out; IAC IAC is one 0xFF byte; while the client does not send
// binary, CR NUL and CR LF are one CR; once it does, they are data (RFC
// 856). State carries over from one call to the next, so a sequence may
// arrive split anywhere. Nothing is held back: a CR comes out at once and
// the NUL or LF after it is dropped when it arrives. A subnegotiation
// longer than kSubnegotiationLimit bytes has lost its end: what follows is
// data again; so is what comes after the client left one open
// (EndOpenSubnegotiation).
//
// Output (Send): every 0xFF doubled, and once the client has refused
// binary (DONT or WONT) while the server's side is not binary, every CR not
// followed by LF goes as CR NUL, as a client in the network virtual
// terminal's mode drops the byte after a CR that is not LF. A client that
// has not answered gets every byte as it is: it may be binary already.
//
// Negotiation: the server offers to echo, to suppress go-ahead and to send
// binary, and asks the client to send binary (Start). It agrees to those
// options and to a client that suppresses go-ahead; it refuses every other
// option either side asks for. A request for what is already so, or the
// answer to the server's own request, gets no reply, so two sides never
// negotiate in a loop. A client that negotiates nothing is served all the
// same: its bytes pass as data.
class TelnetServer {
 public:
  // The negotiation the server opens with: WILL ECHO, WILL SUPPRESS-GO-AHEAD,
  // WILL BINARY, DO BINARY. Sent as it is (it must not be escaped).
  std::string Start();

  // Goes on with a connection another server opened, BINARY as it agreed
  // (a transfer program taking over the door's line); nothing is sent.
  void Resume(TelnetBinary agreed);
  // What the two sides have agreed on BINARY so far.
  TelnetBinary Binary() const;

  // The server's bytes as they go over the connection, appended to `out`.
  // A CR at the end of `bytes` goes as CR NUL outside binary mode: the CR LF
  // of a line end must come in one piece to stay CR LF.
  void Send(std::string_view bytes, std::string& out) const;

  // Takes bytes the client sent. The caller's bytes are appended to `data`,
  // the commands the server answers with to `answers` (to be sent as they
  // are, ahead of anything escaped after them).
  void Receive(std::string_view bytes, std::string& data, std::string& answers);

  // True while a subnegotiation has begun and not ended.
  bool InSubnegotiation() const;
  // The client has left a subnegotiation open (it sent nothing more for a
  // while): it is over, and what comes next is the caller's again.
  void EndOpenSubnegotiation();

 private:
  enum class State { kData, kAfterCr, kCommand, kOption, kSubnegotiation, kSubnegotiationIac };

  void Negotiate(unsigned char verb, unsigned char option, std::string& answers);

  // One side of an option: whether it is on, and whether the server has
  // asked for it and waits for the answer.
  struct Side {
    bool on = false;
    bool asked = false;
  };
  // Per option: the server's side ("us") and the client's ("them").
  struct Option {
    Side us;
    Side them;
  };
  // What the server answers about one side: WILL and WONT about its own,
  // DO and DONT about the client's.
  struct Answers {
    unsigned char yes;
    unsigned char no;
  };

  // The client turns one side of an option on or off (DO or DONT about the
  // server's, WILL or WONT about its own). The answer to a request of the
  // server's is not answered again; a change the client asks for is
  // answered, with `no` where the server does not allow it.
  static void Answer(Side& side, bool on, bool allowed, Answers answer, unsigned char option,
                     std::string& answers);

  State state_ = State::kData;
  unsigned char verb_ = 0;
  std::size_t subnegotiation_bytes_ = 0;
  // The client has said DONT or WONT BINARY.
  bool binary_refused_ = false;
  std::array<Option, 256> options_{};
};

// DSZ_TELNET's value, by which the door tells the transfer program it runs
// on a telnet line what was agreed: "1" (neither side binary, the client
// refused), "unanswered" (neither agreed nor refused), "binary" (both),
// "binary-to-caller" (only the server's side), "binary-from-caller" (only
// the client's, which refused the server's), "binary-from-caller-unanswered"
// (only the client's, the server's left unanswered). Whether the client
// refused counts only while the server's side is not binary.
std::string TelnetBinaryText(TelnetBinary agreed);
// What TelnetBinaryText gave; nothing for any other text.
std::optional<TelnetBinary> ParseTelnetBinary(std::string_view text);

}  // namespace holtrane

#pragma once

#include <array>
#include <string>
#include <string_view>

namespace holtrane {

// The server side of a telnet connection with the caller, as a pure core:
// the client's bytes go in, the caller's own bytes and the server's answers
// come out. Nothing here reads or writes a descriptor.
//
// Input: every command (IAC and a code), option negotiation (IAC WILL, WONT,
// DO, DONT and the option) and subnegotiation (IAC SB up to IAC SE) is
// taken out; IAC IAC is one 0xFF byte; CR NUL and CR LF are one CR. State
// carries over from one call to the next, so a sequence may arrive split
// anywhere. Nothing is held back: a CR comes out at once and the NUL or LF
// after it is dropped when it arrives.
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

  // Takes bytes the client sent. The caller's bytes are appended to `data`,
  // the commands the server answers with to `answers` (to be sent as they
  // are, ahead of anything escaped after them).
  void Receive(std::string_view bytes, std::string& data, std::string& answers);

 private:
  enum class State { kData, kAfterCr, kCommand, kOption, kSubnegotiation, kSubnegotiationIac };

  void Negotiate(unsigned char verb, unsigned char option, std::string& answers);

  // Per option: whether it is on for the server's side ("us") and for the
  // client's ("them"), and whether the server has asked and waits for the
  // answer.
  struct Option {
    bool us = false;
    bool us_asked = false;
    bool them = false;
    bool them_asked = false;
  };

  State state_ = State::kData;
  unsigned char verb_ = 0;
  std::array<Option, 256> options_{};
};

// The bytes as they go over a telnet connection: every 0xFF doubled (IAC
// IAC), everything else as it is. Appended to `out`.
void TelnetEscape(std::string_view bytes, std::string& out);

}  // namespace holtrane

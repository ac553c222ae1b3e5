/*
 * Filters a telnet connection's bytes at the server's end: Receive splits what the client sent
 * into data and commands, and Send escapes what goes out. Nothing here writes to the line, so the
 * caller must send Start's opening and the collected answers, and not through Send, which would
 * double their IAC. The parser's state lasts between calls, so a command may arrive in pieces. The
 * agreement on BINARY also decides how both directions treat CR.
 */
#include <holtrane/portable/telnet.h>

namespace holtrane {

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

constexpr unsigned char kBinary = 0;
constexpr unsigned char kEcho = 1;
constexpr unsigned char kSuppressGoAhead = 3;

constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';
constexpr unsigned char kNul = 0;

// What the server does on its side: it echoes (the door echoes the caller's
// keys itself), never sends go-ahead, and sends 8-bit bytes.
bool ServerDoes(unsigned char option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}

// What the server lets the client do: send 8-bit bytes, leave out go-ahead.
bool ClientMay(unsigned char option) { return option == kBinary || option == kSuppressGoAhead; }

void AddCommand(std::string& out, unsigned char verb, unsigned char option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

// Marks each request as asked, so that Answer takes the client's reply as the end of the exchange
// and sends nothing back.
std::string TelnetServer::Start() {
  std::string opening;
  for (unsigned char option : {kEcho, kSuppressGoAhead, kBinary}) {
    options_[option].us.asked = true;
    AddCommand(opening, kWill, option);
  }
  options_[kBinary].them.asked = true;
  AddCommand(opening, kDo, kBinary);
  return opening;
}

// Sends and asks nothing; a side set on here also stays silent when the client repeats its DO or
// WILL.
void TelnetServer::Resume(TelnetBinary agreed) {
  options_[kBinary].us.on = agreed.server_sends;
  options_[kBinary].them.on = agreed.client_sends;
  binary_refused_ = agreed.client_refused;
}

TelnetBinary TelnetServer::Binary() const {
  return {.server_sends = options_[kBinary].us.on,
          .client_sends = options_[kBinary].them.on,
          .client_refused = binary_refused_};
}

bool TelnetServer::InSubnegotiation() const {
  return state_ == State::kSubnegotiation || state_ == State::kSubnegotiationIac;
}

void TelnetServer::EndOpenSubnegotiation() {
  if (state_ == State::kSubnegotiation) state_ = State::kData;
  // An IAC sent last begins a command.
  if (state_ == State::kSubnegotiationIac) state_ = State::kCommand;
}

// Replies only to a change the client starts, not to its reply or a state already held, or the two
// ends could answer each other forever. After Start, DO ECHO (255 253 1) just turns the side on;
// an unasked DO 24 is refused with 255 252 24.
void TelnetServer::Answer(Side& side, bool on, bool allowed, Answers answer, unsigned char option,
                          std::string& answers) {
  if (on) {
    if (side.asked) {
      side.on = true;
      side.asked = false;
    } else if (!side.on) {
      side.on = allowed;
      AddCommand(answers, side.on ? answer.yes : answer.no, option);
    }
    return;
  }
  if (side.asked) {
    side.asked = false;
  } else if (side.on) {
    AddCommand(answers, answer.no, option);
  }
  side.on = false;
}

void TelnetServer::Negotiate(unsigned char verb, unsigned char option, std::string& answers) {
  Option& o = options_[option];
  // A later DO or WILL does not clear this, so Send looks at the server's side as well.
  if (option == kBinary && (verb == kDont || verb == kWont)) binary_refused_ = true;
  switch (verb) {
    case kDo:
    case kDont:
      Answer(o.us, verb == kDo, ServerDoes(option), {kWill, kWont}, option, answers);
      return;
    case kWill:
    case kWont:
      Answer(o.them, verb == kWill, ClientMay(option), {kDo, kDont}, option, answers);
      return;
    default:
      return;
  }
}

void TelnetServer::Receive(std::string_view bytes, std::string& data, std::string& answers) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // In this first switch `continue` uses the byte up, while `break` hands the same byte to the
    // second switch under the new state.
    switch (state_) {
      case State::kSubnegotiation:
      case State::kSubnegotiationIac:
        // Past the limit the subnegotiation is given up and this byte is read as data, or as a
        // command when an IAC came before it.
        if (++subnegotiation_bytes_ > kSubnegotiationLimit) {
          state_ = state_ == State::kSubnegotiationIac ? State::kCommand : State::kData;
          break;
        }
        if (state_ == State::kSubnegotiation) {
          if (b == kIac) state_ = State::kSubnegotiationIac;
          continue;
        }
        // IAC IAC is an escaped 255 and the subnegotiation goes on; IAC SE ends it. Its content is
        // dropped.
        if (b == kIac || b == kSe) {
          state_ = b == kIac ? State::kSubnegotiation : State::kData;
          continue;
        }
        // Any other command after IAC ends the subnegotiation too and
        // counts, so that a lost SE cannot swallow the rest of the call.
        state_ = State::kCommand;
        break;
      case State::kAfterCr:
        state_ = State::kData;
        // CR NUL and CR LF both reach the door as one CR: 13 10 gives 13.
        if (b == kNul || b == kLf) continue;
        break;
      default:
        break;
    }
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kCommand;
        } else {
          data += c;
          if (b == kCr && !options_[kBinary].them.on) state_ = State::kAfterCr;
        }
        break;
      case State::kCommand:
        if (b == kIac) {
          data += c;
          state_ = State::kData;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          state_ = State::kSubnegotiation;
          subnegotiation_bytes_ = 0;
        } else {
          // NOP, go-ahead, break, interrupt, are-you-there and the rest
          // mean nothing to a door.
          state_ = State::kData;
        }
        break;
      case State::kOption:
        Negotiate(verb_, b, answers);
        state_ = State::kData;
        break;
      default:
        break;
    }
  }
}

// For a client that refused BINARY, while the server does not send it, a CR without LF is followed
// by NUL: 65 13 66 goes out as 65 13 0 66. A CR that ends `bytes` counts as bare, so CR LF must
// come in one call to go out unchanged.
void TelnetServer::Send(std::string_view bytes, std::string& out) const {
  const bool terminal = binary_refused_ && !options_[kBinary].us.on;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += bytes[i];
    if (b == kIac) {
      out += bytes[i];
    } else if (b == kCr && terminal &&
               (i + 1 == bytes.size() || static_cast<unsigned char>(bytes[i + 1]) != kLf)) {
      out += static_cast<char>(kNul);
    }
  }
}

namespace {

struct BinaryName {
  TelnetBinary agreed;
  std::string_view text;
};

// Entries with server_sends on leave client_refused false, because TelnetBinaryText clears it
// before comparing.
constexpr BinaryName kBinaryNames[] = {
    {{.server_sends = false, .client_sends = false, .client_refused = true}, "1"},
    {{.server_sends = false, .client_sends = false, .client_refused = false}, "unanswered"},
    {{.server_sends = true, .client_sends = true}, "binary"},
    {{.server_sends = true, .client_sends = false}, "binary-to-caller"},
    {{.server_sends = false, .client_sends = true, .client_refused = true}, "binary-from-caller"},
    {{.server_sends = false, .client_sends = true, .client_refused = false},
     "binary-from-caller-unanswered"},
};

}  // namespace

std::string TelnetBinaryText(TelnetBinary agreed) {
  // A refusal matters only while the server does not send binary.
  if (agreed.server_sends) agreed.client_refused = false;
  for (const BinaryName& name : kBinaryNames) {
    if (name.agreed == agreed) return std::string(name.text);
  }
  return "1";
}

// Needs an exact match; an unknown word gives nothing, which differs from "unanswered", an
// agreement with every flag false.
std::optional<TelnetBinary> ParseTelnetBinary(std::string_view text) {
  for (const BinaryName& name : kBinaryNames) {
    if (name.text == text) return name.agreed;
  }
  return std::nullopt;
}

}  // namespace holtrane

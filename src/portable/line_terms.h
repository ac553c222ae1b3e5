// What a caller's line carries besides its bytes, as SerialLine reports
// and takes it: the caller's character set, and on a telnet line what the
// two sides agreed on BINARY.
#pragma once

#include <holtrane/portable/cxx20.h>

namespace holtrane {

// The character set of the caller's terminal: code page 437 (the door's
// bytes as they are), UTF-8, or to be asked of the terminal at the start of
// the call (code page 437 until it has answered).
enum class Charset { kCp437, kUtf8, kAuto };

// What the two sides agreed on BINARY: whether the server sends binary (the
// client said DO to its WILL) and whether the client does (it said WILL),
// and whether the client has refused it either way (DONT or WONT). A
// client that has neither agreed nor refused may be binary already (a BBS
// agreed it at login, and a client does not answer a request for the mode
// it is in): only a refusal says that it reads the network virtual
// terminal's way.
struct TelnetBinary {
  bool server_sends = false;
  bool client_sends = false;
  bool client_refused = false;
  bool operator==(const TelnetBinary&) const = default;
};

}  // namespace holtrane

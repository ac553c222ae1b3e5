#pragma once

// What comes back from the receiver, with every ZRINIT made to ask for
// every control byte escaped.
//
// sz -e escapes every control byte, but first tells the receiver so in a
// ZSINIT and waits for its ZACK. A receiver that sends its ZRINIT twice as
// it starts (rz does: once unasked, once for sz's ZRQINIT) gets two ZSINITs,
// answers both, and the second ZACK makes sz offer the file again: sz then
// sends the file a second time and takes the receiver's ZRINIT after the
// first as a refusal ("skipped"), though the file is in. When the ZRINIT
// itself asks for escaping (its ZF0 carries ESCCTL), sz escapes without a
// ZSINIT and the session goes as it would on a clean line.

#include <string>
#include <string_view>

namespace dsz {

class EscapeRequest {
 public:
  // Appends to `out` what to pass on of `bytes`: every byte as it came, but
  // a ZRINIT hex header with ESCCTL set in its ZF0 and its CRC made again.
  // A header's beginning at the end of `bytes` is held until the rest
  // comes; a header whose CRC is wrong passes as it came.
  void Feed(std::string_view bytes, std::string& out);

 private:
  std::string held_;
};

// Appends `bytes` to `out` with every 0xFF as ZDLE 'm' (ZRUB1), the
// escape by which a Zmodem receiver reads 0xFF: for a relay that hands 0xFF
// to a telnet caller undoubled, where it would be taken as IAC. sz never
// sends 0xFF right after a ZDLE of its own (what it escapes is a control
// byte with 0x40 flipped), so every 0xFF of its output is data, a header's
// or a CRC's byte, and may go so.
void EscapeFf(std::string_view bytes, std::string& out);

}  // namespace dsz

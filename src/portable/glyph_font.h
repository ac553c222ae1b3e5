#pragma once

#include <array>

namespace holtrane {

// The door's own 8 by 8 font for codes 0 to 127: byte g is glyph row g
// (top first), the most significant bit the leftmost pixel. Codes outside
// 0 to 127 have no glyph: every row is 0.
const std::array<unsigned char, 8>& Glyph(int code);

}  // namespace holtrane

/*
 * Maps code page 437 to Unicode through two tables, with ASCII passed straight between them, and
 * builds the UTF-8 conversions on that mapping. The reverse lookup searches through the forward
 * one, so a change to a table changes both directions. Both text converters to UTF-8 share one
 * encoding helper. The decoder keeps a half-read character in its fields between calls, so input
 * may be cut at any byte.
 */
#include <array>

#include <holtrane/portable/cp437.h>

namespace holtrane {
namespace {

// Codes 0 to 31, then 127 to 255; 32 to 126 are ASCII.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Entry 0 is code 127, so code 128 is entry 1, U+00C7.
constexpr std::array<char32_t, 129> kHigh = {
    0x2302,                                                          //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Writes one to three bytes; no four-byte form is needed because every table entry is below
// U+10000. U+2302 becomes E2 8C 82.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

char32_t Cp437ToUnicode(unsigned char code) {
  if (code < 32) return kLow[code];
  if (code < 127) return code;
  return kHigh[code - 127];
}

int UnicodeToCp437(char32_t character) {
  if (character >= 32 && character < 127) return static_cast<int>(character);
  // Starts at 1 because code 0 shows as a blank, which the ASCII test has already answered as 32.
  // A control code's glyph does give a result below 32: U+263A returns 1.
  for (int code = 1; code < 256; ++code) {
    if (Cp437ToUnicode(static_cast<unsigned char>(code)) == character) return code;
  }
  return -1;
}

std::string Cp437TextToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      out += byte;
    } else {
      AppendUtf8(Cp437ToUnicode(code), out);
    }
  }
  return out;
}

void Utf8ToCp437::Decode(std::string_view bytes, std::string& out) {
  for (char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    if ((b & 0xC0) == 0x80) {
      if (left_ == 0) continue;
      // Each continuation byte adds six bits: E2 96 88 goes from 2 to 0x96 to 0x2588, which is
      // then sent as code 219.
      character_ = (character_ << 6) | (b & 0x3F);
      if (--left_ > 0) continue;
      // The lower bound rejects overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte
      // form must reach.
      const bool wellformed = character_ >= least_ && character_ <= 0x10FFFF &&
                              !(character_ >= 0xD800 && character_ <= 0xDFFF);
      const int code = wellformed ? UnicodeToCp437(character_) : -1;
      // Drops -1 and also the glyphs of codes below 128, since U+263A would otherwise arrive as
      // byte 1, a control key.
      if (code >= 0x80) out += static_cast<char>(code);
      continue;
    }
    // Anything but a continuation ends a character begun.
    left_ = 0;
    if (b < 0x80) {
      out += byte;
    } else if (b >= 0xC0 && b < 0xE0) {
      character_ = b & 0x1F;
      least_ = 0x80;
      left_ = 1;
    } else if (b >= 0xE0 && b < 0xF0) {
      character_ = b & 0x0F;
      least_ = 0x800;
      left_ = 2;
    } else if (b >= 0xF0 && b < 0xF8) {
      character_ = b & 0x07;
      least_ = 0x10000;
      left_ = 3;
    }
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // Three bytes is the longest form AppendUtf8 writes, so the string never has to grow.
  out.reserve(bytes.size() * 3);
  for (char byte : bytes) AppendUtf8(Cp437ToUnicode(static_cast<unsigned char>(byte)), out);
  return out;
}

}  // namespace holtrane

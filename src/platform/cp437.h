#pragma once

#include <string>
#include <string_view>

namespace holtrane {

// The Unicode character a PC shows for each code of code page 437. The
// control codes 1 to 31 and 127 are their screen glyphs (1 is U+263A, 127
// U+2302), 0 is a blank and 255 the no-break space.
char32_t Cp437ToUnicode(unsigned char code);

// The code page 437 code shown as `character`, or -1 when there is none.
int UnicodeToCp437(char32_t character);

// Every byte of `bytes` as its code page 437 glyph, in UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace holtrane

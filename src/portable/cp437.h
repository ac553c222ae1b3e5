// Code page 437, the door's character set, to and from Unicode and UTF-8.
#pragma once

#include <string>
#include <string_view>

#include <holtrane/portable/line_terms.h>

namespace holtrane {

// The Unicode character a PC shows for each code of code page 437. The
// control codes 1 to 31 and 127 are their screen glyphs (1 is U+263A, 127
// U+2302), 0 is a blank and 255 the no-break space.
char32_t Cp437ToUnicode(unsigned char code);

// The code page 437 code shown as `character`, or -1 when there is none.
int UnicodeToCp437(char32_t character);

// Every byte of `bytes` as its code page 437 glyph, in UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

// What the door sends, as a UTF-8 terminal takes it: the codes 128 to 255
// as their glyphs; every byte below 128 (text, control bytes, ANSI
// sequences) as it is, so that the terminal still obeys them.
std::string Cp437TextToUtf8(std::string_view bytes);

// A UTF-8 terminal's typing as the code page 437 bytes the door works with,
// a piece at a time: a character may arrive split anywhere. Bytes below
// 128 pass as they are (Enter, Esc, the keys' sequences). A character
// becomes its code from 128 to 255; one with no such code (no code page
// 437 form, or only a control code's glyph that would read as a control
// key) is dropped, and so is every byte of malformed UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate).
class Utf8ToCp437 {
 public:
  // Appends the code page 437 bytes of `bytes` to `out`.
  void Decode(std::string_view bytes, std::string& out);
  // Forgets a character begun and not finished.
  void Reset() { left_ = 0; }

 private:
  char32_t character_ = 0;
  char32_t least_ = 0;  // the smallest character of the length begun
  int left_ = 0;        // continuation bytes still to come
};

}  // namespace holtrane

// The caller's sixteen colours by name, and a foreground and background
// pair.
#pragma once

#include <holtrane/portable/cxx20.h>

namespace holtrane {

// The sixteen colours of the caller's palette, numbered as the PC's text
// attributes number them (0 to 7 foregrounds and backgrounds, 8 to 15
// bright foregrounds). A number read from a file or from markup becomes a
// colour as `Color{number}`; a colour off the table is shown as the routine
// that takes it says.
enum class Color : int {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGray,
  kDarkGray,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// A colour's attribute number.
constexpr int ColorNumber(Color color) { return static_cast<int>(color); }

// A foreground on a background.
struct ColorPair {
  Color foreground = Color::kWhite;
  Color background = Color::kBlack;

  bool operator==(const ColorPair&) const = default;
};

}  // namespace holtrane

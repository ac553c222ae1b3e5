/*
 * Writes to door.screen alone and sends the caller nothing: the form with a place sets the cursor,
 * the form with colours sets them, and both end in the plain write.
 */
#include <holtrane/terminal/local_print.h>

namespace holtrane {

void LocalPrint(Door& door, std::string_view text, bool line_end) {
  door.screen.Write(text);
  if (line_end) door.screen.NewLine();
}

void LocalPrint(Door& door, std::string_view text, ColorPair colors, bool line_end) {
  door.screen.SetColor(ColorNumber(colors.foreground), ColorNumber(colors.background));
  LocalPrint(door, text, line_end);
}

void LocalPrintAt(Door& door, int row, int col, std::string_view text, ColorPair colors,
                  bool line_end) {
  door.screen.Locate(row, col);
  LocalPrint(door, text, colors, line_end);
}

}  // namespace holtrane

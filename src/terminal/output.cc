#include "terminal/output.h"

#include <string>


namespace holtrane {

void SendToCaller(Door& door, std::string_view bytes) {
  if (door.state.LocalMode == 0) door.os.line.ComSendString(bytes);
}

void NewLines(Door& door, int count) {
  auto& s = door.state;
  for (int i = 0; i < count; ++i) {
    SendToCaller(door, s.CrLf);
    if (s.LocalDisplay == -1) door.screen.NewLine();
    ++s.CursorRow;
    if (s.CursorRow > kLastTextRow) {
      SendToCaller(door, s.CrLf);
      s.CursorRow = kLastTextRow;
    }
    s.CursorCol = 1;
  }
}

void ClearScreen(Door& door) {
  auto& s = door.state;
  s.CursorRow = 1;
  s.CursorCol = 1;
  // A form feed clears a plain terminal.
  SendToCaller(door, s.AnsiOn == -1 ? std::string_view(s.ClearSequence) : "\f");
  if (s.LocalDisplay != -1) return;
  auto& screen = door.screen;
  screen.SetWindow(1, kScreenRows);
  screen.SetColor(7, 0);
  screen.ClearWindow();
  // The status rows: black on light grey.
  for (int row = kLastTextRow + 1; row <= kScreenRows; ++row) {
    screen.ClearRow(row, 1, kScreenCols, MakeAttr(0, 7));
  }
  screen.SetWindow(1, kLastTextRow);
  screen.Locate(1, 1);
  screen.SetCursorVisible(true);
  if (door.hooks.status_rows) door.hooks.status_rows(door);
}

void DetectAnsi(Door& door) {
  auto& s = door.state;
  if (s.LocalMode == 1) {
    s.AnsiOn = -1;
    return;
  }
  auto& line = door.os.line;
  line.ComPurge();
  // Device status report: an ANSI terminal answers ESC "[" row ";" col "R".
  SendToCaller(door, "\x1b[6n");
  door.events.Delay(2);
  while (line.ComCharsWaiting()) {
    if (line.ComReadChar() == '[') {
      s.AnsiOn = -1;
      line.ComPurge();
      return;
    }
  }
}

void SendMusic(Door& door, std::string_view tune) {
  std::string music = "\x1b[M";
  music.append(tune);
  music += '\x0e';
  door.os.line.ComSendString(music);
}

}  // namespace holtrane

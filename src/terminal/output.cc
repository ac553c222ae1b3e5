#include "terminal/output.h"

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace holtrane {

void SendToCaller(Door& door, std::string_view bytes) {
  if (door.state.LocalMode == 0) door.os.line.ComSendString(bytes);
}

void NewLines(Door& door, int count) {
  auto& s = door.state;
  for (int i = 0; i < count; ++i) {
    SendToCaller(door, kCrLf);
    if (s.LocalDisplay == -1) door.screen.NewLine();
    ++s.CursorRow;
    if (s.CursorRow > kLastTextRow) {
      SendToCaller(door, kCrLf);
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
  SendToCaller(door, s.AnsiOn == -1 ? kClearSequence : "\f");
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

namespace {

// The answer to the probe is waited for as long as Delay(2) waits.
constexpr double kProbeSeconds = 2 * 18 * kBiosTickSeconds;
// Enough of the answer's end to hold a whole cursor-position report.
constexpr std::size_t kReportTail = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when `text` holds ESC "[" digits ";" digits "R".
bool HoldsCursorReport(std::string_view text) {
  for (auto at = text.find("\x1b["); at != std::string_view::npos;
       at = text.find("\x1b[", at + 1)) {
    std::size_t i = at + 2;
    const auto digits = [&] {
      const std::size_t from = i;
      while (i < text.size() && IsDigit(text[i])) ++i;
      return i > from;
    };
    if (digits() && i < text.size() && text[i++] == ';' && digits() && i < text.size() &&
        text[i] == 'R') {
      return true;
    }
  }
  return false;
}

}  // namespace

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
  // The wait ends early once a whole report has come; what decides is
  // still a '[' anywhere in what came.
  const double deadline = door.os.clock.Monotonic() + kProbeSeconds;
  bool answered = false;
  std::string tail;
  for (;;) {
    while (line.ComCharsWaiting()) {
      const char c = static_cast<char>(line.ComReadChar());
      answered = answered || c == '[';
      tail += c;
      if (tail.size() > kReportTail) tail.erase(0, tail.size() - kReportTail);
    }
    if (HoldsCursorReport(tail)) break;
    const double now = door.os.clock.Monotonic();
    if (now >= deadline) break;
    door.events.Wait(deadline - now, /*wake_on_line=*/true);
  }
  if (!answered) return;
  s.AnsiOn = -1;
  line.ComPurge();
}

void SendMusic(Door& door, std::string_view tune) {
  std::string music = "\x1b[M";
  music.append(tune);
  music += '\x0e';
  door.os.line.ComSendString(music);
}

}  // namespace holtrane

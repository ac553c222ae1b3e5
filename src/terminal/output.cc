#include <string>
#include <string_view>
#include <vector>

#include <holtrane/portable/clock.h>
#include <holtrane/terminal/output.h>
#include <holtrane/terminal/own/state.h>

namespace holtrane {

void SendToCaller(Door& door, std::string_view bytes) {
  if (!door.state().LocalMode) door.os.line.ComSendString(bytes);
}

void NewLines(Door& door, int count) {
  const DoorState& s = door.state();
  TerminalState& t = StateWriter<own::terminal>::Terminal(door);
  for (int i = 0; i < count; ++i) {
    SendToCaller(door, kCrLf);
    if (s.LocalDisplay) door.screen.NewLine();
    ++t.CursorRow;
    if (t.CursorRow > kLastTextRow) {
      SendToCaller(door, kCrLf);
      t.CursorRow = kLastTextRow;
    }
    t.CursorCol = 1;
  }
}

void ClearScreen(Door& door) {
  const DoorState& s = door.state();
  TerminalState& t = StateWriter<own::terminal>::Terminal(door);
  t.CursorRow = 1;
  t.CursorCol = 1;
  // A form feed clears a plain terminal.
  SendToCaller(door, s.AnsiOn ? kClearSequence : "\f");
  if (!s.LocalDisplay) return;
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
// Enough of the answer to hold the cursor reports with what the caller may
// have typed meanwhile.
constexpr std::size_t kAnswerBytes = 256;
// The device status report: an ANSI terminal answers ESC "[" row ";" col
// "R".
constexpr std::string_view kCursorProbe = "\x1b[6n";
// "é" in UTF-8: one column on a UTF-8 terminal, two printable characters on
// one that takes bytes (├⌐ in code page 437); neither byte is a C1 control.
constexpr std::string_view kCharsetProbe = "\xc3\xa9";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct CursorReport {
  int row;
  int col;
};

// Every ESC "[" digits ";" digits "R" in `text`, in order.
std::vector<CursorReport> CursorReports(std::string_view text) {
  std::vector<CursorReport> reports;
  for (auto at = text.find("\x1b["); at != std::string_view::npos;
       at = text.find("\x1b[", at + 1)) {
    std::size_t i = at + 2;
    const auto number = [&](int& value) {
      const std::size_t from = i;
      value = 0;
      while (i < text.size() && IsDigit(text[i]) && i - from < 4)
        value = value * 10 + (text[i++] - '0');
      return i > from;
    };
    CursorReport report{};
    if (number(report.row) && i < text.size() && text[i++] == ';' && number(report.col) &&
        i < text.size() && text[i] == 'R') {
      reports.push_back(report);
    }
  }
  return reports;
}

// Takes the character set from how far the charset probe moved the cursor
// (one column: UTF-8) and blanks what it wrote.
void TakeCharset(Door& door, const std::vector<CursorReport>& reports) {
  const bool both = reports.size() >= 2 && reports[0].row == reports[1].row;
  const int moved = both ? reports[1].col - reports[0].col : 0;
  door.os.line.SetCharset(moved == 1 ? Charset::kUtf8 : Charset::kCp437);
  if (reports.empty()) {
    SendToCaller(door, "\b\b  \b\b");
    return;
  }
  const std::string back =
      "\x1b[" + std::to_string(reports[0].row) + ";" + std::to_string(reports[0].col) + "H";
  SendToCaller(door, back + std::string(moved == 1 ? 1 : 2, ' ') + back);
}

}  // namespace

void DetectAnsi(Door& door) {
  const DoorState& s = door.state();
  if (s.LocalMode) {
    StateWriter<own::terminal>::AnsiOn(door) = true;
    return;
  }
  auto& line = door.os.line;
  line.ComPurge();
  // With the character set to be asked too, a second report after the
  // charset probe tells how far it moved the cursor.
  const bool ask_charset = line.CallerCharset() == Charset::kAuto;
  SendToCaller(door, kCursorProbe);
  if (ask_charset) SendToCaller(door, std::string(kCharsetProbe) + std::string(kCursorProbe));
  const std::size_t reports_wanted = ask_charset ? 2 : 1;
  // The wait ends early once the reports have come; what decides is still
  // a '[' anywhere in what came.
  const double deadline = door.os.clock.Monotonic() + kProbeSeconds;
  bool answered = false;
  std::string answer;
  for (;;) {
    while (line.ComCharsWaiting()) {
      const char c = static_cast<char>(line.ComReadChar());
      answered = answered || c == '[';
      if (answer.size() < kAnswerBytes) answer += c;
    }
    if (CursorReports(answer).size() >= reports_wanted) break;
    const double now = door.os.clock.Monotonic();
    if (now >= deadline) break;
    door.events.Wait(deadline - now, /*wake_on_line=*/true);
  }
  if (ask_charset) TakeCharset(door, CursorReports(answer));
  if (!answered) return;
  StateWriter<own::terminal>::AnsiOn(door) = true;
  line.ComPurge();
}

void SendMusic(Door& door, std::string_view tune) {
  std::string music = "\x1b[M";
  music.append(tune);
  music += '\x0e';
  door.os.line.ComSendString(music);
}

void PlaceCursor(Door& door, int row, int col) {
  TerminalState& t = StateWriter<own::terminal>::Terminal(door);
  t.CursorRow = row;
  t.CursorCol = col;
}

}  // namespace holtrane

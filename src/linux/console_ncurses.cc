#include "linux/console_ncurses.h"

#include <fcntl.h>
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux/clock_system.h"
#include "portable/cp437.h"
#include "portable/key_decoder.h"
#include "portable/text.h"

namespace holtrane {
namespace {

class NullConsole final : public Console {
 public:
  void Draw(const Screen&) override {}
  std::optional<Key> PollKey() override { return std::nullopt; }
  int PollDescriptor() const override { return -1; }
  void Suspend() override {}
  void Resume() override {}
  int TerminalDescriptor() const override { return -1; }
};

// The curses colour for each PC colour 0 to 7 (PC order puts blue first,
// curses red).
constexpr std::array<short, 8> kCursesColor = {
    COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

void SayNoConsole(const std::string& program, const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "%s: no sysop screen on %s (%s); running without one\n",
               CleanText(program, kLogText).c_str(), CleanText(path, kLogText).c_str(),
               CleanText(reason, kLogText).c_str());
}

bool CtypeIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// ncursesw writes wide characters in the encoding of LC_CTYPE; the glyphs
// need UTF-8 whatever locale the door was started in.
void UseUtf8Ctype() {
  if (CtypeIsUtf8()) return;
  std::setlocale(LC_CTYPE, "");
  if (!CtypeIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Whether terminfo knows `term` and gives it cursor addressing, without
// which curses draws nothing usable. Asked before newterm, which leaks its
// half-built screen when the type is unknown.
bool CanDrive(const char* term, int fd, std::string& reason) {
  int error = 0;
  if (setupterm(term, fd, &error) != OK) {
    reason = std::string("unknown terminal type ") + term;
    return false;
  }
  const char* address = tigetstr("cup");
  bool places_cursor = address != nullptr && address != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!places_cursor) reason = std::string("terminal type ") + term + " cannot place the cursor";
  return places_cursor;
}

class NcursesConsole final : public Console {
 public:
  // Takes `fd`, an open terminal. Null (with `reason` set) when curses
  // cannot drive it.
  static std::unique_ptr<NcursesConsole> Open(int fd, std::string& reason);
  ~NcursesConsole() override;

  void Draw(const Screen& screen) override;
  std::optional<Key> PollKey() override;
  int PollDescriptor() const override { return gone_ || suspended_ ? -1 : fd_; }
  void Suspend() override;
  void Resume() override;
  int TerminalDescriptor() const override { return fd_; }
  bool NeedsRegularDraws() const override;

 private:
  NcursesConsole(int fd, FILE* out, FILE* in, SCREEN* screen);

  void SetUpColors();
  attr_t CellAttributes(int attr, short& pair);
  // Redraws everything when the terminal changed size since the last frame.
  bool FollowSize();
  void Render();
  // Reads what the terminal sent, waiting up to `timeout_ms`.
  void ReadInput(int timeout_ms);

  int fd_;
  FILE* out_;
  FILE* in_;
  SCREEN* screen_;
  KeyDecoder keys_;
  Screen shown_;
  bool drawn_ = false;
  bool gone_ = false;
  bool suspended_ = false;
  int beeps_seen_ = 0;
  int cursor_shown_ = -1;
  int drawn_rows_ = 0;
  int drawn_cols_ = 0;
  bool bright_colors_ = false;
  // The colour pair of each curses foreground (0 to 15) and background,
  // -1 until first used.
  std::array<short, 16 * 8> pairs_{};
  short next_pair_ = 1;
};

std::unique_ptr<NcursesConsole> NcursesConsole::Open(int fd, std::string& reason) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    reason = "TERM is not set";
    close(fd);
    return nullptr;
  }
  FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    reason = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  int in_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* in = in_fd < 0 ? nullptr : fdopen(in_fd, "r");
  if (in == nullptr) {
    reason = std::strerror(errno);
    if (in_fd >= 0) close(in_fd);
    std::fclose(out);
    return nullptr;
  }
  if (!CanDrive(term, fd, reason)) {
    std::fclose(out);
    std::fclose(in);
    return nullptr;
  }
  UseUtf8Ctype();
  // The size comes from the terminal itself: LINES and COLUMNS in the
  // environment describe the door's own terminal, which this may not be.
  use_tioctl(TRUE);
  SCREEN* screen = newterm(term, out, in);
  if (screen == nullptr) {
    reason = std::string("curses cannot start on terminal type ") + term;
    std::fclose(out);
    std::fclose(in);
    return nullptr;
  }
  return std::unique_ptr<NcursesConsole>(new NcursesConsole(fd, out, in, screen));
}

NcursesConsole::NcursesConsole(int fd, FILE* out, FILE* in, SCREEN* screen)
    : fd_(fd), out_(out), in_(in), screen_(screen) {
  // Every byte is a key (Ctrl+C and Ctrl+S included), Enter stays CR, and
  // keys are read by KeyDecoder straight from the descriptor.
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // A refresh is never cut short because a key is waiting.
  typeahead(-1);
  pairs_.fill(-1);
  SetUpColors();
}

NcursesConsole::~NcursesConsole() {
  set_term(screen_);
  if (!suspended_) endwin();
  delscreen(screen_);
  std::fclose(out_);
  std::fclose(in_);
}

void NcursesConsole::SetUpColors() {
  if (!has_colors() || start_color() == ERR || COLORS < 8) return;
  bright_colors_ = COLORS >= 16;
  // Pair 0 is light grey on black after start_color.
  pairs_[COLOR_WHITE * 8 + COLOR_BLACK] = 0;
}

// Attributes for a PC attribute byte: low nibble foreground, bits 4 to 6
// background, bit 7 blink. Without 16 colours the bright foregrounds are
// their dark colours in bold; without colours, bold and reverse video stand
// in.
attr_t NcursesConsole::CellAttributes(int attr, short& pair) {
  int foreground = attr & 15;
  int background = (attr >> 4) & 7;
  attr_t attributes = (attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
  pair = 0;
  if (COLORS < 8 || !has_colors()) {
    if (foreground & 8) attributes |= A_BOLD;
    if (background != 0) attributes |= A_REVERSE;
    return attributes;
  }
  int curses_foreground = kCursesColor[foreground & 7];
  if (foreground & 8) {
    if (bright_colors_) {
      curses_foreground += 8;
    } else {
      attributes |= A_BOLD;
    }
  }
  short& slot = pairs_[curses_foreground * 8 + kCursesColor[background]];
  if (slot < 0 && next_pair_ < COLOR_PAIRS) {
    init_pair(next_pair_, static_cast<short>(curses_foreground), kCursesColor[background]);
    slot = next_pair_++;
  }
  // When the terminal has too few pairs the rest are light grey on black.
  pair = slot < 0 ? 0 : slot;
  return attributes;
}

bool NcursesConsole::FollowSize() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  if (size.ws_row == drawn_rows_ && size.ws_col == drawn_cols_) return false;
  if (size.ws_row != LINES || size.ws_col != COLS) resizeterm(size.ws_row, size.ws_col);
  drawn_rows_ = size.ws_row;
  drawn_cols_ = size.ws_col;
  clearok(curscr, TRUE);
  return true;
}

void NcursesConsole::Render() {
  int rows = std::min(LINES, kScreenRows);
  int cols = std::min(COLS, kScreenCols);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const Cell& cell = shown_.At(row + 1, col + 1);
      short pair = 0;
      attr_t attributes = CellAttributes(cell.attr, pair);
      std::array<wchar_t, 2> text = {static_cast<wchar_t>(Cp437ToUnicode(cell.code)), L'\0'};
      cchar_t glyph{};
      setcchar(&glyph, text.data(), attributes, pair, nullptr);
      mvwadd_wch(stdscr, row, col, &glyph);
    }
  }
  int row = shown_.CursorRow() - 1;
  int col = shown_.CursorCol() - 1;
  int visible = shown_.CursorVisible() && row < LINES && col < COLS ? 1 : 0;
  if (visible != cursor_shown_) {
    curs_set(visible);
    cursor_shown_ = visible;
  }
  if (visible) wmove(stdscr, row, col);
  wnoutrefresh(stdscr);
  doupdate();
}

void NcursesConsole::Draw(const Screen& screen) {
  shown_ = screen;
  drawn_ = true;
  if (gone_ || suspended_) return;
  set_term(screen_);
  FollowSize();
  Render();
  if (screen.Beeps() < beeps_seen_) beeps_seen_ = 0;
  for (; beeps_seen_ < screen.Beeps(); ++beeps_seen_) beep();
}

// A new size is followed when the terminal is next drawn. The kernel
// signals it (SIGWINCH) to the terminal's foreground process group only,
// and the signal ends a wait only when it is caught, as curses catches it
// unless it was ignored.
bool NcursesConsole::NeedsRegularDraws() const {
  if (gone_) return false;
  struct sigaction action {};
  if (sigaction(SIGWINCH, nullptr, &action) != 0) return true;
  const bool caught = (action.sa_flags & SA_SIGINFO) != 0 ||
                      (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
  return !caught || tcgetpgrp(fd_) != getpgrp();
}

void NcursesConsole::ReadInput(int timeout_ms) {
  pollfd terminal{fd_, POLLIN, 0};
  int ready = poll(&terminal, 1, timeout_ms);
  if (ready <= 0) return;
  if ((terminal.revents & POLLIN) == 0) {
    gone_ = true;
    return;
  }
  std::array<char, 256> bytes{};
  ssize_t got = read(fd_, bytes.data(), bytes.size());
  if (got > 0) {
    keys_.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)), MonotonicSeconds());
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    gone_ = true;
  }
}

std::optional<Key> NcursesConsole::PollKey() {
  if (gone_ || suspended_) return std::nullopt;
  set_term(screen_);
  if (drawn_ && FollowSize()) Render();
  ReadInput(0);
  // After a lone ESC, wait out the short delay here so that the door's
  // next wait on the descriptor does not hold the Esc key back.
  for (;;) {
    double now = MonotonicSeconds();
    if (auto key = keys_.Next(now)) return key;
    std::optional<double> deadline = keys_.Deadline();
    if (!deadline || gone_) return std::nullopt;
    if (now >= *deadline) continue;
    ReadInput(static_cast<int>(std::ceil((*deadline - now) * 1000)));
  }
}

void NcursesConsole::Suspend() {
  if (suspended_) return;
  set_term(screen_);
  def_prog_mode();
  endwin();
  keys_.Reset();
  suspended_ = true;
}

void NcursesConsole::Resume() {
  if (!suspended_) return;
  set_term(screen_);
  reset_prog_mode();
  clearok(curscr, TRUE);
  cursor_shown_ = -1;
  suspended_ = false;
}

}  // namespace

std::unique_ptr<Console> MakeNullConsole() { return std::make_unique<NullConsole>(); }

std::unique_ptr<Console> MakeConsole(const std::string& console_option, bool stdio_is_line,
                                     const std::string& program) {
  if (console_option == "none") return MakeNullConsole();
  std::string path = console_option;
  if (path.empty()) {
    if (stdio_is_line || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return MakeNullConsole();
    path = "/dev/tty";
  }
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && console_option.empty()) {
    // Standard input is a terminal the process does not control.
    if (const char* name = ttyname(STDIN_FILENO)) {
      path = name;
      fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
  }
  if (fd < 0) {
    SayNoConsole(program, path, std::strerror(errno));
    return MakeNullConsole();
  }
  if (!isatty(fd)) {
    close(fd);
    SayNoConsole(program, path, "not a terminal");
    return MakeNullConsole();
  }
  std::string reason;
  std::unique_ptr<NcursesConsole> console = NcursesConsole::Open(fd, reason);
  if (!console) {
    SayNoConsole(program, path, reason);
    return MakeNullConsole();
  }
  return console;
}

}  // namespace holtrane

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <holtrane/linux/clock_system.h>
#include <holtrane/linux/console_ncurses.h>
#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/standard_error.h>
#include <holtrane/linux/terminfo.h>
#include <holtrane/portable/cp437.h>
#include <holtrane/portable/key_decoder.h>

namespace holtrane {
namespace {

class NullConsole final : public PosixConsole {
 public:
  void Draw(const Screen&) override {}
  std::optional<Key> PollKey() override { return std::nullopt; }
  int PollDescriptor() const override { return -1; }
  void Suspend() override {}
  void Resume() override {}
  int TerminalDescriptor() const override { return -1; }
};

// The terminfo colour (ANSI order: red before blue) of each PC colour 0 to
// 7; setf and setb take the PC's own numbers.
constexpr std::array<int, 8> kAnsiColor = {0, 4, 2, 6, 1, 5, 3, 7};

void SayNoConsole(const std::string& program, const std::string& path, const std::string& reason) {
  PrintErrorLine(program + ": no sysop screen on " + path + " (" + reason +
                 "); running without one");
}

// What the console sends, from the terminal's entry in the terminal
// database; "" where the terminal has none.
struct Codes {
  std::string place;   // cup
  std::string clear;   // clear, which leaves the cursor at the top left
  std::string normal;  // sgr0
  std::string bold, blink, reverse;
  std::string foreground, background;    // setaf and setab, else setf and setb
  bool pc_order = false;                 // they are setf and setb
  int colors = 0;                        // 0 when the terminal sets none
  std::string hide_cursor, show_cursor;  // civis, cnorm
  std::string enter, leave;              // smcup, rmcup: the full-screen mode
  std::string wrap_off, wrap_on;         // rmam, smam
  // Writing the last cell scrolls the screen (am without xenl) and
  // autowrap cannot be turned off.
  bool last_cell_scrolls = false;
  std::string bell;  // bel, else flash
};

Codes CodesOf(const Terminfo& entry) {
  Codes codes;
  codes.place = entry.String("cup");
  codes.clear = entry.String("clear");
  codes.normal = entry.String("sgr0");
  codes.bold = entry.String("bold");
  codes.blink = entry.String("blink");
  codes.reverse = entry.String("rev");
  codes.foreground = entry.String("setaf");
  codes.background = entry.String("setab");
  if (codes.foreground.empty() || codes.background.empty()) {
    codes.foreground = entry.String("setf");
    codes.background = entry.String("setb");
    codes.pc_order = true;
  }
  if (!codes.foreground.empty() && !codes.background.empty()) {
    codes.colors = std::max(entry.Number("colors"), 0);
  }
  codes.hide_cursor = entry.String("civis");
  codes.show_cursor = entry.String("cnorm");
  codes.enter = entry.String("smcup");
  codes.leave = entry.String("rmcup");
  codes.wrap_off = entry.String("rmam");
  codes.wrap_on = entry.String("smam");
  codes.last_cell_scrolls = entry.Flag("am") && !entry.Flag("xenl") && codes.wrap_off.empty();
  codes.bell = entry.String("bel");
  if (codes.bell.empty()) codes.bell = entry.String("flash");
  return codes;
}

// Caught only so that a new size ends the door's wait and is drawn at once.
void NoteNewSize(int) {}

// The sysop's terminal driven through its entry in the terminal database:
// the whole screen first, then only the cells that changed.
class TerminalConsole final : public PosixConsole {
 public:
  // Takes `fd`, an open terminal. Null (with `reason` set) when the
  // terminal database gives no way to drive it.
  static std::unique_ptr<TerminalConsole> Open(Descriptor fd, std::string& reason);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void Draw(const Screen& screen) override;
  std::optional<Key> PollKey() override;
  int PollDescriptor() const override { return gone_ || suspended_ ? -1 : fd_.get(); }
  void Suspend() override;
  void Resume() override;
  int TerminalDescriptor() const override { return fd_.get(); }

 private:
  TerminalConsole(Descriptor fd, std::unique_ptr<Terminfo> entry, const termios& found);

  // Has everything drawn anew when the terminal changed size since it was
  // last drawn.
  bool FollowSize();
  // Brings the terminal up to the screen last given to Draw.
  void Render();
  void PutPen(int attr, std::string& out) const;
  void MoveTo(int row, int col, std::string& out);
  void Send(const std::string& bytes);
  // Reads what the terminal sent, waiting up to `timeout_ms`.
  void ReadInput(int timeout_ms);

  Descriptor fd_;
  std::unique_ptr<Terminfo> entry_;
  Codes codes_;
  termios found_;  // the terminal's mode when the console took it
  termios raw_;    // the console's
  struct sigaction size_action_before_ {};
  bool size_caught_ = false;
  KeyDecoder keys_;
  Screen shown_;
  bool drawn_ = false;
  bool gone_ = false;
  bool suspended_ = false;
  int rows_ = 0;
  int cols_ = 0;
  bool entered_ = false;  // the full-screen mode is on
  bool full_ = true;      // everything is to be drawn
  // What the terminal shows, valid when full_ is false.
  std::array<std::array<Cell, kScreenCols>, kScreenRows> painted_{};
  int pen_ = -1;  // the attribute the terminal writes with, -1 unknown
  int at_row_ = 0;
  int at_col_ = 0;  // where the terminal's cursor is, 0 unknown
  int cursor_shown_ = -1;
  int beeps_seen_ = 0;
};

std::unique_ptr<TerminalConsole> TerminalConsole::Open(Descriptor fd, std::string& reason) {
  const char* term = std::getenv("TERM");
  termios found{};
  std::unique_ptr<Terminfo> entry;
  if (term == nullptr || *term == '\0') {
    reason = "TERM is not set";
  } else if (tcgetattr(fd.get(), &found) != 0) {
    reason = std::strerror(errno);
  } else if ((entry = Terminfo::Load(term, fd.get(), reason)) && entry->String("cup").empty()) {
    // Without cursor addressing nothing usable can be drawn.
    reason = std::string("terminal type ") + term + " cannot place the cursor";
    entry.reset();
  }
  if (!entry) return nullptr;
  return std::unique_ptr<TerminalConsole>(
      new TerminalConsole(std::move(fd), std::move(entry), found));
}

TerminalConsole::TerminalConsole(Descriptor fd, std::unique_ptr<Terminfo> entry,
                                 const termios& found)
    : fd_(std::move(fd)),
      entry_(std::move(entry)),
      codes_(CodesOf(*entry_)),
      found_(found),
      raw_(found) {
  // Every byte is a key (Ctrl+C and Ctrl+S included), Enter stays CR and
  // nothing is echoed; output is processed as it was.
  raw_.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  tcsetattr(fd_.get(), TCSADRAIN, &raw_);
  // A new size is signalled to the terminal's foreground process group;
  // the signal is caught unless it is ignored or caught already.
  if (sigaction(SIGWINCH, nullptr, &size_action_before_) == 0 &&
      (size_action_before_.sa_flags & SA_SIGINFO) == 0 &&
      size_action_before_.sa_handler == SIG_DFL) {
    struct sigaction size_action {};
    size_action.sa_handler = NoteNewSize;
    size_action.sa_flags = SA_RESTART;
    sigemptyset(&size_action.sa_mask);
    size_caught_ = sigaction(SIGWINCH, &size_action, nullptr) == 0;
  }
}

TerminalConsole::~TerminalConsole() {
  Suspend();
  if (size_caught_) sigaction(SIGWINCH, &size_action_before_, nullptr);
}

void TerminalConsole::Send(const std::string& bytes) { WriteAll(fd_.get(), bytes); }

// The pen for a PC attribute byte: low nibble foreground, bits 4 to 6
// background, bit 7 blink. Without 16 colours the bright foregrounds are
// their dark colours in bold; without colours, bold and reverse video
// stand in.
void TerminalConsole::PutPen(int attr, std::string& out) const {
  const int foreground = attr & 15;
  const int background = (attr >> 4) & 7;
  const bool colors = codes_.colors >= 8;
  const bool own_bright = codes_.colors >= 16 && (foreground & 8) != 0;
  entry_->Put(codes_.normal, out);
  if ((foreground & 8) != 0 && !own_bright) entry_->Put(codes_.bold, out);
  if (!colors && background != 0) entry_->Put(codes_.reverse, out);
  if ((attr & 0x80) != 0) entry_->Put(codes_.blink, out);
  if (!colors) return;
  const auto number = [this](int pc) { return codes_.pc_order ? pc : kAnsiColor[pc]; };
  entry_->PutFormatted(codes_.foreground, out, number(foreground & 7) + (own_bright ? 8 : 0));
  entry_->PutFormatted(codes_.background, out, number(background));
}

void TerminalConsole::MoveTo(int row, int col, std::string& out) {
  if (row == at_row_ && col == at_col_) return;
  entry_->PutFormatted(codes_.place, out, row - 1, col - 1);
  at_row_ = row;
  at_col_ = col;
}

bool TerminalConsole::FollowSize() {
  winsize size{};
  if (ioctl(fd_.get(), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return false;
  if (size.ws_row == rows_ && size.ws_col == cols_) return false;
  rows_ = size.ws_row;
  cols_ = size.ws_col;
  full_ = true;
  return true;
}

void TerminalConsole::Render() {
  std::string out;
  if (!entered_) {
    entry_->Put(codes_.enter, out);
    entered_ = true;
  }
  if (full_) {
    entry_->Put(codes_.wrap_off, out);
    entry_->Put(codes_.normal, out);
    entry_->Put(codes_.clear, out);
    at_row_ = at_col_ = codes_.clear.empty() ? 0 : 1;
    pen_ = -1;
    cursor_shown_ = -1;
  }
  const int rows = std::min(rows_, kScreenRows);
  const int cols = std::min(cols_, kScreenCols);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Cell& cell = shown_.At(row, col);
      Cell& painted = painted_[row - 1][col - 1];
      if (!full_ && painted == cell) continue;
      painted = cell;
      if (codes_.last_cell_scrolls && row == rows_ && col == cols_) continue;
      MoveTo(row, col, out);
      if (pen_ != cell.attr) {
        PutPen(cell.attr, out);
        pen_ = cell.attr;
      }
      out += Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&cell.code), 1));
      // At the last column the cursor stays or wraps, as the terminal does.
      at_col_ = col < cols_ ? col + 1 : 0;
    }
  }
  full_ = false;
  const int row = shown_.CursorRow();
  const int col = shown_.CursorCol();
  const int visible = shown_.CursorVisible() && row <= rows && col <= cols ? 1 : 0;
  if (visible != cursor_shown_) {
    entry_->Put(visible ? codes_.show_cursor : codes_.hide_cursor, out);
    cursor_shown_ = visible;
  }
  if (visible) MoveTo(row, col, out);
  if (shown_.Beeps() < beeps_seen_) beeps_seen_ = 0;
  for (; beeps_seen_ < shown_.Beeps(); ++beeps_seen_) entry_->Put(codes_.bell, out);
  Send(out);
}

void TerminalConsole::Draw(const Screen& screen) {
  shown_ = screen;
  drawn_ = true;
  if (gone_ || suspended_) return;
  FollowSize();
  Render();
}

void TerminalConsole::ReadInput(int timeout_ms) {
  pollfd terminal{fd_.get(), POLLIN, 0};
  int ready = poll(&terminal, 1, timeout_ms);
  if (ready <= 0) return;
  if ((terminal.revents & POLLIN) == 0) {
    gone_ = true;
    return;
  }
  std::array<char, 256> bytes{};
  ssize_t got = read(fd_.get(), bytes.data(), bytes.size());
  if (got > 0) {
    keys_.Feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)), MonotonicSeconds());
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    gone_ = true;
  }
}

std::optional<Key> TerminalConsole::PollKey() {
  if (gone_ || suspended_) return std::nullopt;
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

// The terminal goes back as it was found: plain attributes, autowrap, the
// cursor shown on the last row, out of the full-screen mode, its own mode.
void TerminalConsole::Suspend() {
  if (suspended_) return;
  if (entered_ && !gone_) {
    std::string out;
    entry_->Put(codes_.normal, out);
    entry_->Put(codes_.wrap_on, out);
    if (rows_ > 0) entry_->PutFormatted(codes_.place, out, rows_ - 1, 0);
    entry_->Put(codes_.show_cursor, out);
    entry_->Put(codes_.leave, out);
    Send(out);
  }
  tcsetattr(fd_.get(), TCSADRAIN, &found_);
  keys_.Reset();
  entered_ = false;
  suspended_ = true;
}

void TerminalConsole::Resume() {
  if (!suspended_) return;
  tcsetattr(fd_.get(), TCSADRAIN, &raw_);
  full_ = true;
  at_row_ = at_col_ = 0;
  suspended_ = false;
}

}  // namespace

std::unique_ptr<PosixConsole> MakeNullConsole() { return std::make_unique<NullConsole>(); }

std::unique_ptr<PosixConsole> MakeConsole(const std::string& console_option, bool stdio_is_line,
                                          const std::string& program) {
  if (console_option == "none") return MakeNullConsole();
  std::string path = console_option;
  if (path.empty()) {
    if (stdio_is_line || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return MakeNullConsole();
    path = "/dev/tty";
  }
  Descriptor fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0 && console_option.empty()) {
    // Standard input is a terminal the process does not control.
    if (const char* name = ttyname(STDIN_FILENO)) {
      path = name;
      fd = Descriptor(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    }
  }
  if (fd.get() < 0) {
    SayNoConsole(program, path, std::strerror(errno));
    return MakeNullConsole();
  }
  if (!isatty(fd.get())) {
    fd.Close();
    SayNoConsole(program, path, "not a terminal");
    return MakeNullConsole();
  }
  std::string reason;
  std::unique_ptr<TerminalConsole> console = TerminalConsole::Open(std::move(fd), reason);
  if (!console) {
    SayNoConsole(program, path, reason);
    return MakeNullConsole();
  }
  return console;
}

}  // namespace holtrane

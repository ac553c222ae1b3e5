/*
 * Runs the ncurses console on the slave side of a pty while the test plays the terminal on the
 * master side. For drawing, a Screen goes through Draw, the bytes are collected up to a marker,
 * and an emulator turns them back into cells and a cursor to compare. For input, raw bytes are
 * typed on the master and keys are polled once the console's descriptor is ready. TERM is set
 * before each console is made, since ncurses picks its terminal description by it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <holtrane/linux/console_ncurses.h>
#include <holtrane/portable/cp437.h>

#include "kit/emulator.h"

namespace holtrane {

// GoogleTest finds this through Key's namespace, so it stands outside the unnamed one; it makes a
// failed comparison of keys readable.
static void PrintTo(const Key& key, std::ostream* out) {
  *out << "{code " << key.code << ", scan " << key.scan << ", shift " << key.shift << "}";
}

namespace {

using kit::ColorIndex;
using kit::Emulator;

using std::chrono::steady_clock;
// How long a read of the terminal waits for what must come; a sanitizer
// build on a busy machine may take seconds.
constexpr auto kPatience = std::chrono::seconds(30);

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old text is copied, because setenv and unsetenv may invalidate what getenv points to.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // No old value means the variable was unset, which is not the same as set to an empty text, so
    // it is removed again.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept: the name must outlive this object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

// A pty pair: the console runs on the slave, the test is the terminal on
// the master side.
class Pty {
 public:
  Pty(int rows, int cols) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    std::array<char, 128> name{};
    // A constructor cannot use ASSERT, so a failure of openpty shows as an empty Path().
    if (openpty(&master_, &slave_, name.data(), nullptr, &size) == 0) path_ = name.data();
  }
  ~Pty() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }
  const std::string& Path() const { return path_; }
  int Slave() const { return slave_; }
  void Type(std::string_view bytes) {
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Resize(int rows, int cols) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    // The destructor calls this again, and -1 keeps it from closing a number that may by then
    // belong to something else.
    master_ = -1;
  }
  // Everything the console wrote up to now: a marker written behind it on
  // the slave shows where it ends.
  std::string TakeOutput() {
    // A window title sequence: it changes no cell, so the output can be fed to the emulator with
    // the marker still in it.
    const std::string marker = "\x1b]0;end of frame\x1b\\";
    EXPECT_EQ(write(slave_, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
    std::string out;
    auto give_up = steady_clock::now() + kPatience;
    // The search covers all of `out`, since the marker may arrive split between two reads.
    while (out.find(marker) == std::string::npos && steady_clock::now() < give_up) {
      pollfd ready{master_, POLLIN, 0};
      // Waiting in slices of 100 ms lets the loop look at its deadline even when nothing comes.
      if (poll(&ready, 1, 100) <= 0) continue;
      std::array<char, 4096> bytes{};
      ssize_t got = read(master_, bytes.data(), bytes.size());
      if (got <= 0) break;
      out.append(bytes.data(), static_cast<std::size_t>(got));
    }
    EXPECT_NE(out.find(marker), std::string::npos) << "no end of frame";
    return out;
  }

 private:
  int master_ = -1;
  // Kept open beside the console's own descriptor: on Linux a read of the master fails once no
  // slave is open, and the marker and the mode checks need it.
  int slave_ = -1;
  std::string path_;
};

struct TerminalCase {
  const char* term;
  // True when bright foregrounds should come as colours 8 to 15; false when they should come as
  // bold on colours 0 to 7.
  bool sixteen_colors;
};

class NcursesConsoleDrawing : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(NcursesConsoleDrawing, CellsColoursBlinkCursorAndBeepReachTheTerminal) {
  ScopedEnv term("TERM", GetParam().term);
  Pty pty(25, 80);
  ASSERT_FALSE(pty.Path().empty());
  std::unique_ptr<PosixConsole> console = MakeConsole(pty.Path(), false, "door");
  ASSERT_GE(console->PollDescriptor(), 0);

  // `attr` is a PC attribute: bits 0 to 3 foreground, 4 to 6 background, 7 blink. PC colours have
  // blue as 1 and red as 4, terminals the other way round, so those two bits swap: 0x2C is 12 on
  // 2, which becomes 9 on 2.
  struct Expected {
    int row, col, code, attr;
    int fg, bg;  // the terminal's colour indexes when it has 16 colours
    bool blink;
  };
  // The last cell, row 25 column 80, is included because writing there can make a terminal scroll.
  const Expected cells[] = {
      {1, 1, 0xC9, 0x1F, 15, 4, false},  // bright white on blue
      {1, 2, 0xCD, 0x0E, 11, 0, false},  // yellow
      {1, 3, 0xBB, 0x09, 12, 0, false},  // light blue
      {2, 1, 0x01, 0x84, 1, 0, true},    // blinking red
      {2, 2, 0x1B, 0x2C, 9, 2, false},   // light red on green
      {3, 5, 'A', 0x63, 6, 3, false},    // cyan on brown
      {4, 1, 0x7F, 0x78, 8, 7, false},   // dark grey on light grey
      {25, 80, 0xDB, 0x07, 7, 0, false},
  };
  Screen screen;
  for (const Expected& e : cells) screen.PutCell(e.row, e.col, e.code, e.attr);
  screen.Locate(10, 20);
  screen.Beep();
  console->Draw(screen);
  std::string out = pty.TakeOutput();
  EXPECT_NE(out.find('\a'), std::string::npos) << "no beep";

  Emulator emulator(25, 80);
  emulator.Feed(out);
  for (const Expected& e : cells) {
    SCOPED_TRACE(testing::Message() << "row " << e.row << " col " << e.col);
    VTermScreenCell cell = emulator.At(e.row, e.col);
    // Codes such as 0x01, 0x1B and 0x7F are pictures in code page 437 but control bytes to a
    // terminal, so they must arrive as their Unicode characters.
    EXPECT_EQ(static_cast<char32_t>(cell.chars[0]),
              Cp437ToUnicode(static_cast<unsigned char>(e.code)));
    bool bright = (e.attr & 8) != 0;
    if (GetParam().sixteen_colors) {
      EXPECT_EQ(ColorIndex(cell.fg), e.fg);
      EXPECT_FALSE(cell.attrs.bold);
    } else {
      // With eight colours, yellow (0x0E, index 11) becomes 11 & 7 = 3 with bold.
      EXPECT_EQ(ColorIndex(cell.fg), e.fg & 7);
      EXPECT_EQ(cell.attrs.bold != 0, bright);
    }
    EXPECT_EQ(ColorIndex(cell.bg), e.bg);
    EXPECT_EQ(cell.attrs.blink != 0, e.blink);
  }
  // Locate counts from 1 and the emulator's cursor from 0, so (10, 20) is seen as (9, 19).
  EXPECT_EQ(emulator.Cursor().row, 9);
  EXPECT_EQ(emulator.Cursor().col, 19);

  // A second frame sends only what changed, and no beep again.
  screen.PutCell(1, 1, 'Z', 0x07);
  screen.SetCursorVisible(false);
  console->Draw(screen);
  out = pty.TakeOutput();
  EXPECT_EQ(out.find('\a'), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos) << "cursor not hidden";
  // Room for one cell with its cursor and colour sequences. The same emulator gets both frames, so
  // cell (1, 2) must still show what the first one drew.
  EXPECT_LT(out.size(), 100u);
  emulator.Feed(out);
  EXPECT_EQ(emulator.At(1, 1).chars[0], static_cast<uint32_t>('Z'));
  EXPECT_EQ(emulator.At(1, 2).chars[0], static_cast<uint32_t>(U'═'));
}

INSTANTIATE_TEST_SUITE_P(Terminals, NcursesConsoleDrawing,
                         ::testing::Values(TerminalCase{"xterm-256color", true},
                                           TerminalCase{"tmux-256color", true},
                                           TerminalCase{"xterm", false}),
                         [](const ::testing::TestParamInfo<TerminalCase>& test) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names: "xterm-256color" becomes "xterm_256color".
                           std::string name = test.param.term;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST(NcursesConsole, SmallTerminalShowsWhatFitsAndAResizedOneIsDrawnAnew) {
  ScopedEnv term("TERM", "xterm-256color");
  Pty pty(10, 40);
  std::unique_ptr<PosixConsole> console = MakeConsole(pty.Path(), false, "door");
  Screen screen;
  screen.PutCell(10, 40, 'x', 7);
  // This cell and the cursor lie outside the 10 by 40 terminal; drawing must cope with both and
  // still show the corner that fits.
  screen.PutCell(25, 80, 'y', 7);
  screen.Locate(20, 70);
  console->Draw(screen);
  Emulator small(10, 40);
  small.Feed(pty.TakeOutput());
  EXPECT_EQ(small.At(10, 40).chars[0], static_cast<uint32_t>('x'));

  pty.Resize(25, 80);
  // Nothing else is called after the resize, so this Draw has to notice the new size itself.
  console->Draw(screen);
  // A blank emulator shows 'x' only if the whole screen is sent again, not just the changes since
  // the first frame.
  Emulator full(25, 80);
  full.Feed(pty.TakeOutput());
  EXPECT_EQ(full.At(10, 40).chars[0], static_cast<uint32_t>('x'));
  EXPECT_EQ(full.At(25, 80).chars[0], static_cast<uint32_t>('y'));
  EXPECT_EQ(full.Cursor().row, 19);
}

// The console on a pty, ready for keys typed on the master side.
class NcursesConsoleKeys : public ::testing::Test {
 protected:
  NcursesConsoleKeys() : term_("TERM", "xterm-256color"), pty_(25, 80) {
    console_ = MakeConsole(pty_.Path(), false, "door");
  }

  // The keys PollKey gives until `count` have come or time is up.
  std::vector<Key> KeysAfter(std::string_view bytes, std::size_t count) {
    pty_.Type(bytes);
    std::vector<Key> keys;
    auto give_up = steady_clock::now() + kPatience;
    while (keys.size() < count && steady_clock::now() < give_up) {
      pollfd ready{console_->PollDescriptor(), POLLIN, 0};
      // A negative descriptor means there is nothing left to wait on, so the keys so far are
      // returned.
      if (ready.fd < 0) break;
      // The result is not needed, because PollKey is drained either way. That can give more than
      // `count` keys, which the callers' comparisons then catch.
      poll(&ready, 1, 100);
      while (auto key = console_->PollKey()) keys.push_back(*key);
    }
    return keys;
  }

  // The order matters: members are destroyed in reverse, so the console goes while its pty is
  // open, and TERM is put back last.
  ScopedEnv term_;
  Pty pty_;
  std::unique_ptr<PosixConsole> console_;
};

TEST_F(NcursesConsoleKeys, TerminalSequencesBecomePcKeys) {
  ASSERT_GE(console_->PollDescriptor(), 0);
  struct Case {
    std::string bytes;
    Key key;
  };
  // Keys without a character have code 0 and a PC scan code: F1 is 59, Up 72. Arrows are tried
  // with both "[" and "O" sequences, DEL becomes backspace (8), and the UTF-8 bytes of é become
  // 0x82 of code page 437.
  const Case cases[] = {
      {"\x1bOP", {0, 59, 0}},   {"\x1bOS", {0, 62, 0}},     {"\x1b[15~", {0, 63, 0}},
      {"\x1b[21~", {0, 68, 0}}, {"\x1b[A", {0, 72, 0}},     {"\x1bOB", {0, 80, 0}},
      {"\x1b[D", {0, 75, 0}},   {"\x1b[C", {0, 77, 0}},     {"\x1b[1~", {0, 71, 0}},
      {"\x1b[H", {0, 71, 0}},   {"\x1bx", {0, 45, kAlt}},   {"\x1bn", {0, 49, kAlt}},
      {"\r", {13, 0, 0}},       {"\x7f", {8, 0, 0}},        {"\x03", {3, 0, 0}},
      {"q", {'q', 0, 0}},       {"\xc3\xa9", {0x82, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeysAfter(c.bytes, 1), std::vector<Key>{c.key}) << testing::PrintToString(c.bytes);
  }
}

TEST_F(NcursesConsoleKeys, LoneEscComesWithoutAnotherWait) {
  pty_.Type("\x1b");
  pollfd ready{console_->PollDescriptor(), POLLIN, 0};
  // One wake-up must be enough: the keys are then polled without waiting again, though Esc could
  // also begin a longer sequence.
  ASSERT_EQ(poll(&ready, 1, 5000), 1);
  std::vector<Key> keys;
  while (auto key = console_->PollKey()) keys.push_back(*key);
  EXPECT_EQ(keys, (std::vector<Key>{Key{27, 0, 0}}));
  // A descriptor still ready after its keys were taken would make a waiting loop spin.
  EXPECT_EQ(poll(&ready, 1, 0), 0) << "the descriptor stays ready";
}

TEST_F(NcursesConsoleKeys, HangUpStopsTheDescriptorAndTheKeys) {
  ASSERT_GE(console_->PollDescriptor(), 0);
  pty_.CloseMaster();
  // The console may need several polls to notice the hang-up, but until its descriptor is -1 each
  // wait must wake and give no key.
  for (int polls = 0; polls < 50 && console_->PollDescriptor() >= 0; ++polls) {
    pollfd ready{console_->PollDescriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 1000), 1) << "the hang-up does not wake a wait";
    EXPECT_EQ(console_->PollKey(), std::nullopt);
  }
  EXPECT_EQ(console_->PollDescriptor(), -1);
  EXPECT_EQ(console_->PollKey(), std::nullopt);
  // Nothing is compared here: drawing on a lost terminal only has to return.
  console_->Draw(Screen());
}

TEST_F(NcursesConsoleKeys, SuspendGivesTheTerminalBackAsFoundAndResumeTakesItAgain) {
  Screen screen;
  screen.PutCell(5, 5, 0xB0, 0x1E);
  screen.SetCursorVisible(false);
  console_->Draw(screen);
  // Throws the first frame away, so that the search after Suspend sees only what Suspend wrote.
  pty_.TakeOutput();
  termios mode{};
  // Modes belong to the terminal, not to a descriptor, so the test's own slave shows what the
  // console set.
  tcgetattr(pty_.Slave(), &mode);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_GE(console_->TerminalDescriptor(), 0);

  console_->Suspend();
  EXPECT_NE(pty_.TakeOutput().find("\x1b[?25h"), std::string::npos) << "cursor left hidden";
  tcgetattr(pty_.Slave(), &mode);
  // A new pty is in canonical mode with echo, as a shell wants it.
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  // While suspended there are no keys to wait for, but the terminal itself is still known.
  EXPECT_EQ(console_->PollDescriptor(), -1);
  EXPECT_GE(console_->TerminalDescriptor(), 0);

  console_->Resume();
  tcgetattr(pty_.Slave(), &mode);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(KeysAfter("\x1bOR", 1), (std::vector<Key>{Key{0, 61, 0}}));
  console_->Draw(screen);
  // The Screen has not changed since the first Draw, so a blank emulator shows the cell only if
  // Resume forces a full redraw.
  Emulator emulator(25, 80);
  emulator.Feed(pty_.TakeOutput());
  EXPECT_EQ(emulator.At(5, 5).chars[0], static_cast<uint32_t>(U'░')) << "not drawn anew";
}

TEST(NcursesConsole, WithoutAUsableTerminalThereIsNone) {
  Pty pty(25, 80);
  struct Case {
    std::string option;
    const char* term;
  };
  // The option may name no terminal, or a path that is missing or no terminal; or the pty is good
  // but TERM is unset, unknown or too poor. In each case MakeConsole still gives an object to
  // call.
  const Case cases[] = {
      {"none", "xterm"},     {"/nonexistent/tty", "xterm"},    {"/dev/null", "xterm"},
      {pty.Path(), nullptr}, {pty.Path(), "no-such-terminal"}, {pty.Path(), "dumb"},
  };
  for (const Case& c : cases) {
    ScopedEnv term("TERM", c.term);
    std::unique_ptr<PosixConsole> console = MakeConsole(c.option, false, "door");
    EXPECT_EQ(console->PollDescriptor(), -1) << c.option;
    EXPECT_EQ(console->TerminalDescriptor(), -1) << c.option;
    EXPECT_EQ(console->PollKey(), std::nullopt);
    console->Draw(Screen());
  }
  ScopedEnv term("TERM", "xterm");
  // The second argument alone rules the terminal out here, as TERM is usable.
  EXPECT_EQ(MakeConsole("", true, "door")->TerminalDescriptor(), -1);
}

}  // namespace
}  // namespace holtrane

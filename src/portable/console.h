// Console, the sysop's terminal (the local screen drawn, the local keys),
// and the keys, shift states and visit summary it deals in.
#pragma once

#include <optional>
#include <string>

#include <holtrane/portable/cxx20.h>
#include <holtrane/portable/screen.h>

namespace holtrane {

// Keyboard shift state bits, as the PC keyboard flags byte has them.
enum ShiftState : int {
  kShiftRight = 1,
  kShiftLeft = 2,
  kCtrl = 4,
  kAlt = 8,
  kNumLock = 32,
  kCapsLock = 64,
};

// Scan codes of the extended keys the door knows.
enum ScanCode : int {
  kScanF1 = 59,  // F1 to F10 are 59 to 68
  kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanAltX = 45,
  kScanAltN = 49,
};

// One key from the local keyboard: a character (code 1 to 255, scan 0), or
// an extended key (code 0 and its scan code). Alt with a letter is code 0,
// the letter's scan code and kAlt in `shift`.
struct Key {
  int code = 0;   // the character, 1 to 255; 0 for an extended key
  int scan = 0;   // an extended key's ScanCode; 0 for a character
  int shift = 0;  // the ShiftState bits held with it
  bool operator==(const Key&) const = default;
  bool IsExtended() const { return code == 0; }
};

// What the door is doing, for the list of running doors a sysop can attach
// to.
struct VisitSummary {
  int node = 0;          // NodeNumber
  std::string caller;    // as the drop file gave it, code page 437
  int minutes_left = 0;  // MinutesLeft
};

// The sysop's terminal: shows the local screen and gives the local keys.
class Console {
 public:
  virtual ~Console() = default;

  // Brings the terminal up to date with the screen model (cells, colours,
  // blink, cursor, beeps). Cheap when nothing changed.
  virtual void Draw(const Screen& screen) = 0;
  // One key if one is ready, without waiting.
  virtual std::optional<Key> PollKey() = 0;
  // Hands the terminal to another program (the DOS shell, the transfer
  // program's messages) and takes it back, redrawing everything.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // True when the console has a terminal another program can be given (the
  // DOS shell, the transfer program's messages).
  virtual bool HasTerminal() const = 0;
  // Tells the console who is on line; the bookkeeping calls it whenever it
  // runs. Only a console that others can attach to uses it.
  virtual void Describe(const VisitSummary&) {}
  // The sysop asked for the shell and this console has no terminal of its
  // own to run it on; a console that can tell the sysop why does.
  virtual void ShellRefused() {}
};

}  // namespace holtrane

#pragma once

// The end-to-end harness: a temporary BBS directory, the real vendle-mail
// on a pty as a remote call, libvterm as the caller's terminal, and a real
// rz that receives the files when the door's transfer starts. Every wait
// has a deadline; the door and rz are killed when a session ends early.

#include <poll.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/lines.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

using kit::JoinLines;
using kit::kCallerCity;
using kit::kCallerName;
using kit::ReadFile;
using kit::RemoteDoorSys;
using kit::SplitCrLf;
using kit::TempDir;

// The written file is `expected` with CR LF, except that a line of
// `clocked` (1-based) may hold any of its texts: the minutes move on while
// the visit runs.
void ExpectWrittenBack(const std::string& written, std::vector<std::string> expected,
                       const std::map<int, std::set<std::string>>& clocked);

// A BBS directory: MAIL.CFG (drop file DOOR.SYS, the BBS name, line 5 the
// mail-box numbering option) and a DOOR.SYS for a remote call.
class TempBbs {
 public:
  TempBbs(int user_number, std::string_view add_one_flag = "N");

  std::filesystem::path Path(std::string_view name) const { return dir_.path() / name; }
  void Write(std::string_view name, std::string_view contents) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  std::filesystem::path ConfigPath() const { return Path("MAIL.CFG"); }
  const std::vector<std::string>& DoorSysLines() const { return door_sys_; }

 private:
  TempDir dir_;
  std::vector<std::string> door_sys_;
};

// Runs the door (or `program`) with `args` and no line or terminal, in
// `run_dir` (a fresh directory when empty), standard output and error
// caught; killed after `seconds`.
struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};
ProgramResult RunDoorProgram(const std::vector<std::string>& args, double seconds = 10,
                             const std::string& program = DOOR_BINARY,
                             const std::filesystem::path& run_dir = {});

// What the pty is to the door: the caller's line (a remote call, the
// sysop's terminal none; what the door sends is code page 437, a transfer
// goes to rz) given as its path, as the door's standard input and output
// (--line stdio) or, in place of the pty, a socket handed over as a
// descriptor (--line fd:N); or the sysop's terminal (a local call at the
// keyboard, drawn by the door's console in UTF-8). The telnet callers are
// on a socket handed over as descriptor kSocketLine without a --line (the
// drop file names it): one speaks telnet as clients do, offering its
// terminal type and size and agreeing to binary, echo and go-ahead
// suppression, its Enter CR LF; one does the same but refuses binary both
// ways, its Enter a bare LF; the last negotiates nothing and is binary
// from the start (its BBS agreed it at login, and a client does not answer
// a request for the mode it is in), its Enter CR NUL. All read the door's
// commands out of what it sends, drop the NUL after a CR while they are not
// binary, as the network virtual terminal does, and double 0xFF in what
// they send. Behind a BBS
// port, the harness plays a BBS that offers its door a port on the
// loopback (--line connect:PORT): it takes the door's connection there and
// relays plain bytes between it and the caller, every LF on the way to the
// caller as CR LF, as ENiGMA's relay does. Behind a stdio relay, the door
// is on the pty as a stdio door (--line stdio) and the harness plays a BBS
// that relays its bytes to a telnet caller without ever offering BINARY,
// 0xFF doubled and CR NUL passed as it came (Synchronet's stdio door), and
// the caller keeps RFC 854 to the letter: it drops the NUL after a CR.
// A caller's terminal is the program's standard input and output, with no
// host option added, for a program that runs the door on a pty of its own
// (holtrane-run); the program's locale (LC_ALL) is C, as for a terminal
// that takes code page 437.
enum class PtyRole {
  kCallerLine,
  kCallerOnStdio,
  kCallerTerminal,
  kCallerOnSocket,
  kTelnetCaller,
  kRefusingTelnetCaller,
  kSilentTelnetCaller,
  kCallerBehindBbsPort,
  kStrictCallerBehindStdioRelay,
  kSysopConsole
};

// The descriptor a socket is handed over as.
inline constexpr int kSocketLine = 10;

// The caller's side of a telnet connection: takes the server's commands
// out of what it sends and, when it negotiates, answers them (agreeing to
// echo, go-ahead suppression and, unless it refuses it, binary; refusing
// the rest, each once). Until it takes binary (it has agreed to, or
// `binary_from_login`), a NUL after a CR is dropped.
class TelnetClient {
 public:
  TelnetClient(bool negotiates, bool takes_binary, bool binary_from_login = false)
      : negotiates_(negotiates), takes_binary_(takes_binary), binary_(binary_from_login) {}
  // The data bytes of `bytes`; answers are appended to `answers`, every
  // command seen to `commands`.
  std::string Decode(std::string_view bytes, std::string& answers, std::string& commands);

 private:
  bool negotiates_;
  bool takes_binary_;
  bool binary_;            // takes binary
  bool after_cr_ = false;  // the last data byte was a CR
  int state_ = 0;          // 0 data, 1 after IAC, 2 option of a verb, 3 in SB, 4 IAC in SB
  unsigned char verb_ = 0;
  std::string answered_;  // verb and option pairs answered
};

// The sysop's terminal: a tmux window of 80 by 25 on a tmux server of its
// own, which a door started there takes as its console.
class SysopTmux {
 public:
  SysopTmux();
  // The server goes, and the window with it.
  ~SysopTmux();
  SysopTmux(const SysopTmux&) = delete;
  SysopTmux& operator=(const SysopTmux&) = delete;

  // Runs the shell script at `script` in the window.
  void Run(const std::filesystem::path& script);
  // Presses keys by tmux's names ("F9", "Home", "Escape", "Enter").
  void Keys(const std::vector<std::string>& names) const;
  // Types text as it is, as a paste does.
  void Type(std::string_view text) const;
  // What the window shows, row by row, trailing blanks cut; empty once the
  // window has gone.
  std::vector<std::string> Rows() const;
  std::string Text() const;
  void Resize(int cols, int rows) const;
  // The terminal goes away, as when the sysop's connection ends.
  void Close();

 private:
  std::string Tmux(const std::vector<std::string>& args) const;

  TempDir dir_;
  std::string socket_;
  bool running_ = false;
};

// The door running on a pty, seen through a terminal emulator.
class DoorSession {
 public:
  explicit DoorSession(const TempBbs& bbs);
  // A remote call with the door started in the sysop's tmux window, its
  // console on the window's terminal; SHELL is /bin/sh for it. The window
  // is the door's controlling terminal unless `own_session`. The window's
  // terminal modes before the door starts are saved as `stty -g` gives
  // them, in SysopModesFile().
  DoorSession(const TempBbs& bbs, SysopTmux& sysop, bool own_session = false);
  // The door run in `dir` with the configuration file `config`, and host
  // options of the test's own after the harness's.
  DoorSession(const std::filesystem::path& dir, const std::string& config, PtyRole role,
              const std::vector<std::string>& host_options = {});
  // The door program `program` (another door than vendle-mail) run so.
  DoorSession(const std::string& program, const std::filesystem::path& dir,
              const std::string& config, PtyRole role,
              const std::vector<std::string>& host_options = {});
  ~DoorSession();
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  // The caller's terminal takes UTF-8 as it comes, as a desktop terminal
  // does, instead of code page 437. Called before the first wait.
  void CallerTakesUtf8() { caller_utf8_ = true; }
  // Sends the caller's keys.
  void Type(std::string_view keys);
  // Sends the door a signal, as the BBS or the system does.
  void Signal(int signal_number);
  // True when the pty's terminal modes are those it had before the door
  // started (the door restores what it changed).
  bool TerminalModesAsFound() const;
  // Bytes the caller's side sends as soon as each rz has ended, as a
  // receiver that still talks after its session does.
  void SendAfterTransfers(std::string_view bytes) { after_transfer_ = bytes; }
  // The caller's receiver refuses the files of these names (a directory of
  // the name stands where it would write them, so rz skips them); the rest
  // it takes.
  void ReceiverRefuses(std::vector<std::string> names) { refused_ = std::move(names); }
  // Wait until the caller's screen shows `text` somewhere.
  bool WaitForScreen(std::string_view text, double seconds = 30);
  // The telnet commands the door sent (telnet callers).
  const std::string& TelnetCommands() const { return telnet_commands_; }
  // Wait until the bytes the door sent since the last Type (transfers left
  // out) hold `text`.
  bool WaitForOutput(std::string_view text, double seconds = 30);
  // Wait until the door has ended and its output is read; true when it
  // exited with status 0.
  bool WaitForExit(double seconds = 60);
  // True once the door has ended, whatever its status (for WaitUntil), and
  // then its wait status as waitpid gives it.
  bool Ended() const { return door_done_; }
  int WaitStatus() const { return door_status_; }
  // Wait until `done` holds, the line pumped meanwhile.
  bool WaitUntil(const std::function<bool()>& done, double seconds);
  // The caller hangs up: the pty's master side closes, and a receiver that
  // is still running goes with the caller's end.
  void HangUp();
  // The caller's receiver stops answering, the line staying up: rz goes
  // and what the door sends from now on is read and dropped.
  void StallReceiver();
  // True once no process of the door's session is left (its transfer
  // program and sz included).
  bool SessionGone() const;
  // The caller's side stops taking what the door sends, the line staying up
  // (a connection that stalls without closing); with `byte_every_ms` it
  // takes one byte each time that long has passed. ReadEverything goes back
  // to taking all that comes.
  void StopReading(int byte_every_ms = 0);
  void ReadEverything() { byte_every_ms_ = -1; }
  // Bytes the door sent that the caller's side has not taken yet.
  std::size_t Untaken() const;
  // True when the door is blocked in its wait (ppoll), as when it waits for
  // the caller or for room on the line; false while it runs or blocks in
  // anything else.
  bool DoorBlockedInWait() const;

  // A row (1 to 25) of the caller's screen as UTF-8, trailing blanks cut.
  std::string Row(int row) const;
  std::string ScreenText() const;
  // Every byte the door sent to the caller outside the transfers.
  const std::string& Output() const { return output_; }
  // Transfers received so far, and the directory where transfer n (from 1)
  // left its files.
  int Transfers() const { return transfers_; }
  // Bytes of the door's transfers that reached the receivers so far.
  std::size_t ToReceiver() const { return to_receiver_; }
  std::filesystem::path ReceiveDir(int transfer) const;
  std::filesystem::path SysopModesFile() const { return scratch_.path() / "modes.before"; }
  // What the door wrote to its standard error so far.
  std::string StandardError() const;
  // What the door and rz wrote to their standard error, for failure notes.
  std::string Diagnostics() const;
  // The door's XDG_RUNTIME_DIR, where it offers its console socket.
  std::filesystem::path RuntimeDir() const { return scratch_.path() / "run"; }

 private:
  bool PumpUntil(const std::function<bool()>& done, double seconds);
  void PumpOnce(int timeout_ms);
  void FromDoor(std::string_view bytes);
  // The BBS's relay: what `fds` (the listening socket, the door's
  // connection, the caller's end) have ready.
  void RelayAsTheBbs(const pollfd* fds);
  // Bytes to the door, doubled 0xFF on a telnet line.
  void ToDoor(std::string_view bytes);
  bool Telnet() const {
    return role_ == PtyRole::kTelnetCaller || role_ == PtyRole::kRefusingTelnetCaller ||
           role_ == PtyRole::kSilentTelnetCaller;
  }
  void ToTerminal(std::string_view bytes);
  void StartReceiver();
  void FinishReceiver();
  void ReapDoor();

  // The caller's pty, raw, and libvterm on its master side.
  void OpenCallerPty(std::string& slave_path);
  void StartCallerTerminal();
  std::string DoorPath() const;

  TempDir scratch_;
  PtyRole role_;
  SysopTmux* tmux_ = nullptr;  // the door runs in this window
  int master_ = -1;
  int slave_ = -1;
  termios found_modes_{};
  pid_t door_ = -1;
  int door_exit_ = -1;  // readable once the door has ended (a pidfd)
  // Behind a BBS port: where the BBS listens, and the door's connection.
  int bbs_listen_ = -1;
  int bbs_door_ = -1;
  int door_status_ = -1;
  bool door_done_ = false;
  pid_t rz_ = -1;
  int rz_in_ = -1;
  int rz_out_ = -1;
  int transfers_ = 0;
  std::size_t to_receiver_ = 0;
  std::string after_transfer_;
  std::vector<std::string> refused_;
  bool stalled_ = false;
  int byte_every_ms_ = -1;  // -1: the caller takes everything
  std::chrono::steady_clock::time_point next_byte_{};
  std::string carry_;   // a possible start of the Zmodem marker
  std::string output_;  // every byte that reached the terminal
  std::size_t mark_ = 0;
  TelnetClient telnet_{false, false};
  std::string telnet_commands_;
  bool caller_utf8_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace e2e

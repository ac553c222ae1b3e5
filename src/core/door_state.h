// DoorState, the one record of a run, in parts, each written by the folders
// that own it (the door's settings, start-up, the caller and the line as the
// drop file gives them, the sysop's toggles, the time keeping, the terminal,
// the score files). What a drop-file reader keeps only for its writer is not
// here: drop_files/ keeps it in the door. A door reads it as door.state() and the caller as
// door.caller(), and writes none of it: the mutable way into a part is
// StateWriter<own::folder>, declared in core/door.h and defined only in the
// owning folder's own header, src/<folder>/own/state.h, which the build
// refuses to every other folder.
#pragma once

#include <cstdint>
#include <string>

#include <holtrane/core/drop_format.h>
#include <holtrane/portable/cxx20.h>

namespace holtrane {

// The door's settings: from the door's description (the door runner) and
// the command line; IdleLimit is also held in range by the input.
struct DoorSettings {
  std::string DoorTitle;     // the door's title, shown and logged
  std::string DoorVersion;   // appended to the title on the status line
  int IdleLimit = 0;         // keyboard inactivity limit, seconds
  std::string CommandWords;  // the command tail as typed, case kept (door runner), for messages
  bool RemoteCall = false;   // --remote: remote on the host's line, whatever the drop file says

  bool operator==(const DoorSettings&) const = default;
};

// The configuration file and the command line, as start-up read them; the
// fresh drop file of holtrane-run names its DropPath too.
struct StartUpState {
  std::string ConfigPath;         // the configuration file the command tail names
  std::string DropPath;           // configuration line 1, trimmed, upper-cased
  std::string DropPathAsWritten;  // the same line with its case kept, for messages
  std::string BbsName;            // configuration line 2, trimmed
  int ComIrq = 0;                 // digit of the command line's IRQ switch; 0: standard

  bool operator==(const StartUpState&) const = default;
};

// The caller's record number in the BBS's user file, and where it came from.
struct UserNumberRead {
  int Number = 0;        // the record number; 0 when the drop file carries none
  bool Carried = false;  // the drop file carries one (DORINFOx.DEF does not)
  bool Plain = true;     // its field was a plain whole number (not "12abc", "1e3")
  std::string Field;     // that field and its text for a log: DOOR.SYS line 26 "1e3"

  // A number that names the caller's own things (a mail box): carried, plain.
  bool Usable() const { return Carried && Plain; }
  bool operator==(const UserNumberRead&) const = default;
};

// The caller as the drop-file reader gives them. A door reads it as
// door.caller() and writes none of it; the sysop's arrow keys change the
// security level (console/), the ANSI check AnsiOn (terminal/).
struct Caller {
  std::string CallerName;          // full name
  std::string FirstName;           // first name
  std::string LastName;            // last name (DORINFOx.DEF)
  std::string AliasName;           // alias (DOOR.SYS, CHAIN.TXT, DOOR32.SYS)
  std::string CallerCity;          // city
  std::string HomePhone;           // voice phone
  std::string DataPhone;           // data phone
  std::string Password;            // the BBS password as the drop file gives it
  std::string BirthDate;           // birth date text
  std::string UserComment;         // comment from the user record
  UserNumberRead UserNumber;       // record number in the BBS's user file, and its field
  std::int32_t SecurityLevel = 0;  // changed by the sysop's arrow keys
  int TimesOn = 0;                 // number of calls
  int Uploads = 0;                 // files uploaded
  int Downloads = 0;               // files downloaded
  std::string ExpertMode;          // "Y" or "N"
  std::string Protocol;            // default transfer protocol letter
  int PageLength = 0;              // lines per page
  std::string LastCallDate;        // mm-dd-yy of the last call
  bool ColorOn = false;            // the caller takes colour
  std::string GraphicsText;        // the drop file's graphics entry, kept
  bool AnsiOn = false;             // the caller's terminal takes ANSI (also the ANSI check)

  bool operator==(const Caller&) const = default;
};

// The line and node: the drop-file reader, start-up's local or remote
// decision, the input when it reopens the line, the error handler when an
// error of the line makes the run local.
struct LineState {
  std::string ConnectSpeed;     // connect speed text; "LOCAL" for a local run
  std::string PortSpeed;        // port (DTE) speed text
  int ComPort = 0;              // serial port 1 to 4; 0 none
  std::string ComPortText;      // the drop file's own COM-port entry
  bool LocalMode = false;       // a local run: nothing goes to the line
  bool ErrorCorrected = false;  // an error-correcting connection
  int NodeNumber = 0;           // BBS node number

  bool operator==(const LineState&) const = default;
};

// The sysop's console: the drop-file reader's first values, then the sysop's
// keys and the status rows; the error handler shows its error locally.
struct ConsoleToggles {
  bool LocalDisplay = false;   // the local screen mirrors the caller's (F9)
  bool PrinterOn = false;      // F3
  bool PageBellOn = false;     // F4
  bool AlarmOn = false;        // F7
  std::string SysopNext;       // PCBoard: " ", "N" sysop next, "X" exit to DOS
  bool HelpLineShown = false;  // the help overlay is on rows 24 and 25

  bool operator==(const ConsoleToggles&) const = default;
};

// Time keeping, whole minutes; minute of day = h * 60 + m. The drop-file
// reader gives the log-on and the minutes allowed, console/'s time keeping
// the rest (TimeKeepingStarts, UpdateTimeKeeping, AdjustTime); the input
// notes the last key (NoteKeyTime).
struct VisitTime {
  int MinutesAllowed = 0;         // minutes left at door start (drop file)
  int MinutesLeft = 0;            // minutes left now (bookkeeping)
  int MinutesUsed = 0;            // minutes since BBS log-on (bookkeeping)
  int MinutesInDoor = 0;          // minutes since the door started (bookkeeping)
  int LogonMinute = 0;            // minute of day of the BBS log-on
  std::string LogonTime;          // log-on time text, normally hh:mm
  std::int32_t LogonSeconds = 0;  // second of day of the log-on
  int DoorStartMinute = 0;        // minute of day the door started (start-up)
  int TimeAdjust = 0;             // minutes taken off; negative gives time
  float LastKeyTime = 0;          // clock seconds of the last key (input)
  int TimeLimit = 0;              // time allowed per the drop file, kept

  bool operator==(const VisitTime&) const = default;
};

// What a drop-file reader fills: the caller, the line, the console's first
// toggles, the log-on and minutes allowed, the format read and what others
// read of the drop file.
struct DropFileState : Caller, LineState, ConsoleToggles, VisitTime {
  DropFormat ReadFormat = DropFormat::kNone;  // the format read; the write-back writes it
  std::string LogoffScreen;                   // PCBoard: shown when the caller logs off
  // What the format read gives beyond the common fields, as its reader says.
  bool GivesSysopNext = false;  // a sysop-next flag (Alt-N, Alt-X; the status row): PCBoard
  bool TakesLogOff = false;     // the way out "G" logs the caller off (the caller log): PCBoard

  bool operator==(const DropFileState&) const = default;
};

// What the caller's screen and the input hold: terminal/ (output, prompts,
// colour printing, input); the chat places the cursor and gives the input
// back through terminal/'s calls.
struct TerminalState {
  int CursorRow = 0;          // tracked row (1 to 23) of the next text
  int CursorCol = 0;          // tracked column (1 to 80)
  std::string InputText;      // result of the last GetInput
  bool EscEndsInput = false;  // Esc on the local keyboard ends input (chat)

  bool operator==(const TerminalState&) const = default;
};

// The top-ten's files: the door names the base (UseScoreFile) and may title
// the bulletins (SetTopTenHeading), the update the bulletin it read.
struct ScoreFiles {
  std::string ScoreFileBase;  // top-ten score file base name; empty: none
  std::string BulletinName;   // file name of the plain top-ten bulletin
  std::string TopTenHeading;  // the bulletins' title the door set; empty: the title's

  bool operator==(const ScoreFiles&) const = default;
};

// The one record of a run: created with every number 0 and every text
// empty. Flags are bool; the drop files' own spellings of them (-1/0,
// "Y"/"N", "TRUE"/"FALSE", a flag text in a record) are converted only by
// their readers and writers.
struct DoorState : DoorSettings, StartUpState, DropFileState, TerminalState, ScoreFiles {
  bool LogOffCaller = false;  // a PCBoard caller chose to log off (the way back to the BBS)

  // Field by field, for the tests and fuzz targets that read a file twice.
  bool operator==(const DoorState&) const = default;
};

}  // namespace holtrane

// DoorState, the one record of a run, in parts, each written by the folders
// that own it (the door's settings, start-up, the caller and the line as the
// drop file gives them, the sysop's toggles, the time keeping, the terminal,
// the score files); and the per-format records of the drop-file lines kept
// only to write back. A door reads it as door.state() and the caller as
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

// DOOR.SYS lines that only the DOOR.SYS reader keeps and its writer writes
// back.
struct DoorSysLines {
  std::string SpeedText;          // line 2, as read
  int DataBits = 0;               // line 3
  std::string SecondsLeftText;    // line 18, written back unchanged
  std::string MainDirectory;      // line 33
  std::string GenDirectory;       // line 34
  std::string BbsSysopName;       // line 35
  std::string EventTime;          // line 37
  std::string AnsiNgText;         // line 39
  std::string RecordLockingText;  // line 40
  int DefaultColor = 0;           // line 41
  int TimeCredits = 0;            // line 42
  std::string LastCallTime;       // line 45
  int MaxDailyFiles = 0;          // line 46
  int DoorsOpened = 0;            // line 51
  int MessagesLeft = 0;           // line 52

  bool operator==(const DoorSysLines&) const = default;
};

// CALLINFO.BBS lines that only its reader keeps and its writer writes back,
// texts exactly as read.
struct CallinfoLines {
  std::string Line10, Line11, Line18, Line24, Line27, Line28;  // as read
  std::string Line32, Line33, Line34, Line36;                  // empty when the file stops at 30
  double Line16 = 0;  // the numeric line 16, written back as a number

  bool operator==(const CallinfoLines&) const = default;
};

// DORINFOx.DEF lines only its reader keeps, texts exactly as read.
struct DorinfoLines {
  std::string SysopGiven;    // line 2
  std::string SysopSurname;  // line 3
  std::string Line6;         // line 6, as read
  std::string Line13;        // empty when the file has 12 lines

  bool operator==(const DorinfoLines&) const = default;
};

// SFDOORS.DAT lines only its reader keeps.
struct SfdoorsLines {
  std::string Line9, Line10, Line17, Line18, Line19, Line20, Line22, Line23;  // as read
  std::int32_t Line8 = 0;                                                     // line 8, as a number
  std::int32_t Line16 = 0;  // line 16, as a number
  int Line25 = 0;           // line 25, as a number
  int Line26 = 0;           // line 26, as a number
  double Line27 = 0;        // line 27, as a number

  bool operator==(const SfdoorsLines&) const = default;
};

// CHAIN.TXT lines only its reader keeps, texts exactly as read.
struct ChainTxtLines {
  std::string Line4, Line5, Line6, Line7, Line9, Line17, Line18, Line19;  // as read
  std::string Line20;          // the speed line, written back as the BBS wrote it
  std::string Line23, Line30;  // empty when the file stops at 21

  bool operator==(const ChainTxtLines&) const = default;
};

// DOOR32.SYS lines the caller's line is chosen by.
struct Door32SysLines {
  int CommType = 0;    // line 1: 0 local, 1 serial, 2 telnet
  int CommHandle = 0;  // line 2: the handle of the line the BBS handed over

  bool operator==(const Door32SysLines&) const = default;
};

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
  int UserNumber = 0;              // record number in the BBS's user file
  bool UserNumberPlain = true;     // its field was a plain whole number: only then a mail box
  std::string UserNumberField;     // that field and its text for a log: DOOR.SYS line 26 "1e3"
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
// toggles, the log-on and minutes allowed, and the drop file's own.
struct DropFileState : Caller, LineState, ConsoleToggles, VisitTime {
  DropFormat ReadFormat = DropFormat::kNone;  // the format read; the write-back writes it
  std::string LogoffScreen;                   // PCBoard: shown when the caller logs off

  // --- PCBoard extras (PCBOARD.SYS / USERS.SYS) ---
  std::string PcboardRecord;            // the 128-byte PCBOARD.SYS record as read
  std::string UsersSysRecord;           // the first 258 bytes of USERS.SYS as read
  std::string NodeChat;                 // one character
  double DownloadBytesAllowed = 0;      // bytes the caller may download (PCBOARD.SYS)
  std::string CallerLogPath;            // the BBS's caller log (PCBOARD.DAT line 30)
  std::string UsersFilePath;            // the BBS's users file (PCBOARD.DAT line 29)
  std::int32_t DailyDownloadBytes = 0;  // bytes downloaded today (users file)
  std::int32_t TotalDownloadBytes = 0;  // bytes downloaded in all (users file)
  std::int32_t TotalUploadBytes = 0;    // bytes uploaded in all (users file)
  int LastConference = 0;               // the conference the caller was last in (users file)
  int DeleteFlag = 0;                   // the users file's delete flag, written back
  int ElapsedTime = 0;                  // minutes used today before the door (users file)
  std::string ExpirationDate;           // the caller's subscription expiry date
  std::string LastScanDate;             // also DOOR.SYS and CALLINFO.BBS

  // --- Kept for the write-back (several formats) ---
  std::string ConferenceList;  // the conferences the caller has joined
  int EntryConference = 0;     // the conference the door was entered from
  int FilesToday = 0;          // files downloaded today
  double DownloadLimitK = 0;   // daily download limit, KB
  double DownloadTodayK = 0;   // downloaded today, KB
  double UploadTotalK = 0;     // uploaded in all, KB
  double DownloadTotalK = 0;   // downloaded in all, KB
  std::string SpeedLine;       // DORINFOx.DEF's speed line, as read
  std::string DropBbsName;     // the BBS's name as the drop file gives it
  int SysopAccess = 0;         // CHAIN.TXT line 14: the caller's sysop flag
  int CoSysopAccess = 0;       // CHAIN.TXT line 13: the caller's co-sysop flag

  // --- Per-format kept lines ---
  DoorSysLines DoorSys;      // the DOOR.SYS reader
  CallinfoLines Callinfo;    // the CALLINFO.BBS reader
  DorinfoLines Dorinfo;      // the DORINFOx.DEF reader
  SfdoorsLines Sfdoors;      // the SFDOORS.DAT reader
  ChainTxtLines ChainTxt;    // the CHAIN.TXT reader
  Door32SysLines Door32Sys;  // the DOOR32.SYS reader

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

// The top-ten's files: the door names the base (UseScoreFile), the update
// the bulletin it read.
struct ScoreFiles {
  std::string ScoreFileBase;  // top-ten score file base name; empty: none
  std::string BulletinName;   // file name of the plain top-ten bulletin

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

// DoorState, the one record of a run: the door's settings, the caller as
// the drop file gives them, the line, the sysop's toggles and the time
// keeping, each field commented with what it means and who writes it; and
// the per-format records of the drop-file lines kept only to write back.
// A door reads it as door.state.
#pragma once

#include <cstdint>
#include <string>

#include <holtrane/core/drop_format.h>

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

// The one record of a run: created with every number 0 and every text
// empty, filled by the main program, start-up and the drop-file reader,
// changed by the sysop's keys and the time bookkeeping, read by the
// write-back. Flags are bool; the drop files' own spellings of them (-1/0,
// "Y"/"N", "TRUE"/"FALSE", a flag text in a record) are converted only by
// their readers and writers. Every routine reads and writes the fields
// directly.
struct DoorState {
  // --- Door settings (main program) ---
  std::string DoorTitle;      // the door's title, shown and logged
  std::string DoorVersion;    // appended to the title on the status line
  int IdleLimit = 0;          // keyboard inactivity limit, seconds
  std::string ScoreFileBase;  // top-ten score file base name; empty: none

  // --- Configuration and command line (start-up) ---
  std::string ConfigPath;    // the configuration file the command tail names
  std::string CommandWords;  // the command tail as typed, case kept (door runner), for messages
  std::string DropPath;      // configuration line 1, trimmed, upper-cased
  std::string DropPathAsWritten;  // the same line with its case kept, for messages
  std::string BbsName;            // configuration line 2, trimmed
  int ComIrq = 0;                 // digit of the command line's IRQ switch; 0: standard
  bool RemoteCall = false;  // --remote: remote on the host's line, whatever the drop file says

  // --- Drop file (the reader that ran) ---
  DropFormat ReadFormat = DropFormat::kNone;  // the format read; the write-back writes it

  // --- Caller (the reader) ---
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

  // --- Line and node ---
  std::string ConnectSpeed;     // connect speed text; "LOCAL" for a local run
  std::string PortSpeed;        // port (DTE) speed text
  int ComPort = 0;              // serial port 1 to 4; 0 none
  std::string ComPortText;      // the drop file's own COM-port entry
  bool LocalMode = false;       // a local run: nothing goes to the line
  bool ErrorCorrected = false;  // an error-correcting connection
  int NodeNumber = 0;           // BBS node number

  // --- Console toggles (sysop keys) ---
  bool LocalDisplay = false;  // the local screen mirrors the caller's (F9)
  bool PrinterOn = false;     // F3
  bool PageBellOn = false;    // F4
  bool AlarmOn = false;       // F7
  bool ColorOn = false;       // the caller takes colour
  std::string GraphicsText;   // the drop file's graphics entry, kept
  bool AnsiOn = false;        // the caller's terminal takes ANSI
  std::string SysopNext;      // PCBoard: " ", "N" sysop next, "X" exit to DOS

  // --- Time keeping (whole minutes; minute of day = h * 60 + m) ---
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

  // --- Exit ---
  bool LogOffCaller = false;  // a PCBoard caller chose to log off

  // --- PCBoard extras (PCBOARD.SYS / USERS.SYS) ---
  std::string PcboardRecord;            // the 128-byte PCBOARD.SYS record as read
  std::string UsersSysRecord;           // the first 258 bytes of USERS.SYS as read
  std::string NodeChat;                 // one character
  double DownloadBytesAllowed = 0;      // bytes the caller may download (PCBOARD.SYS)
  std::string CallerLogPath;            // the BBS's caller log (PCBOARD.DAT line 30)
  std::string UsersFilePath;            // the BBS's users file (PCBOARD.DAT line 29)
  std::string LogoffScreen;             // shown when the caller logs off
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

  // --- Score bulletins ---
  std::string BulletinName;  // file name of the plain top-ten bulletin

  // --- Terminal and console ---
  int CursorRow = 0;           // tracked row (1 to 23) of the next text
  int CursorCol = 0;           // tracked column (1 to 80)
  std::string InputText;       // result of the last GetInput
  bool EscEndsInput = false;   // Esc on the local keyboard ends input (chat)
  bool HelpLineShown = false;  // the help overlay is on rows 24 and 25

  // Field by field, for the tests and fuzz targets that read a file twice.
  bool operator==(const DoorState&) const = default;
};

}  // namespace holtrane

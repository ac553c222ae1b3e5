// What a drop-file reader keeps of its file for its writer alone: the lines
// of each format that nothing but the write-back uses, and the PCBoard
// records. The door holds it (Door knows it only as opaque) and reaches it
// through StateWriter<own::drop_files>::Kept; no other folder sees it.
#pragma once

#include <cstdint>
#include <string>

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

// Everything the readers keep for the writers.
struct DropFileKept {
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

  bool operator==(const DropFileKept&) const = default;
};

}  // namespace holtrane

#include <cstdint>
#include <string>
#include <string_view>

#include <holtrane/core/error_trap.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/own/state.h>
#include <holtrane/drop_files/pcboard_sys.h>
#include <holtrane/portable/run_time_error.h>

namespace holtrane {

namespace {

constexpr int kPcboardLength = 128;
constexpr int kUsersFileLength = 400;
constexpr int kUsersSysLength = 258;
constexpr int kPcboardDatLines = 90;
constexpr std::size_t kCallerLogText = 62;
constexpr std::int64_t kCallerLogRecord = 64;

// Where a run-time error of the readers is reported: from the opening of
// each of their files on (a PCBOARD.SYS run reads no USERS.SYS).
struct Locations {
  int pcboard_sys, pcboard_dat, users_file, users_sys;
};
constexpr Locations kPcboardRun{50, 60, 70, 0};
constexpr Locations kUsersSysRun{80, 90, 100, 110};

// --- Fields of a record image (little-endian integers, fixed-width texts) ---

// A text field; the NUL bytes one BBS pads with read as blanks.
std::string TextAt(const std::string& record, std::size_t offset, std::size_t width) {
  std::string text = record.substr(offset, width);
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}
int ByteAt(const std::string& record, std::size_t offset) {
  return static_cast<unsigned char>(record[offset]);
}
int Int16At(const std::string& record, std::size_t offset) {
  const auto bits =
      static_cast<std::uint16_t>(ByteAt(record, offset) | ByteAt(record, offset + 1) << 8);
  return static_cast<std::int16_t>(bits);
}
std::int32_t Int32At(const std::string& record, std::size_t offset) {
  std::uint32_t bits = 0;
  for (std::size_t i = 4; i-- > 0;)
    bits = bits << 8 | static_cast<std::uint32_t>(ByteAt(record, offset + i));
  return static_cast<std::int32_t>(bits);
}
// A flag text: "-1" is on, any other text off.
bool FlagAt(const std::string& record, std::size_t offset) {
  return TextAt(record, offset, 2) == "-1";
}

// `text` cut or padded with blanks to `width`.
std::string Fixed(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}
// A flag as the record spells it: "-1" on, " 0" off.
void PutFlag(std::string& record, std::size_t offset, bool on) {
  PutRecordText(record, offset, 2, on ? "-1" : " 0");
}

// Characters `start` (from 0) on, as many as there are up to `count`.
std::string Piece(const std::string& text, std::size_t start, std::size_t count) {
  return start < text.size() ? text.substr(start, count) : std::string();
}

// --- Paths ---

// The PCBOARD.SYS of the run: DropPath, or in a USERS.SYS run the file of
// that name beside it.
std::string PcboardSysPath(const Door& door) {
  const DoorState& s = door.state();
  if (s.ReadFormat != DropFormat::kUsersSys) return s.DropPath;
  return s.DropPath.substr(0, s.DropPath.size() - 9) + "PCBOARD.SYS";
}

// --- Readers ---

// Opens `path` for random access with records of `length`; a file that is
// not there is error 53 (opening would create it on DOS).
int OpenRecords(Door& door, const std::string& path, int length) {
  if (!door.os.files.Exists(path)) throw RunTimeError{kFileNotFound, path};
  const int file = door.files.FreeFile();
  door.files.Open(file, path, DosFiles::Mode::kRandom, length);
  return file;
}

// Record `number` of an open file, which must hold it whole.
std::string WholeRecord(Door& door, int file, int number, int length, const std::string& path) {
  std::string record = door.files.GetRecord(file, number);
  if (record.size() != static_cast<std::size_t>(length)) throw RunTimeError{kInputPastEnd, path};
  return record;
}

// PCBOARD.SYS: the record image and its fields. A record too short ends the
// run with its message; a blank connect speed ends it at once, silently.
void ReadPcboardRecord(Door& door) {
  DropFileState& s = StateWriter<own::drop_files>::Fill(door);
  DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
  const bool pcboard_run = s.ReadFormat != DropFormat::kUsersSys;
  const std::string path = PcboardSysPath(door);
  const int file = door.files.FreeFile();
  door.files.Open(file, path, DosFiles::Mode::kRandom, kPcboardLength);
  if (door.files.Lof(file) < kPcboardLength) {
    door.files.Close(file);
    if (pcboard_run) FailDropFileSize(door, "Error reading " + door.state().DropPath, 2, false);
    FailDropFileSize(door, "Error reading PCBOARD.SYS", 4, false);
  }
  const std::string r = door.files.GetRecord(file, 1);
  k.PcboardRecord = r;
  s.ConnectSpeed = UpperCase(Trim(TextAt(r, 18, 5)));
  s.PortSpeed = Trim(TextAt(r, 13, 5));
  if (s.ConnectSpeed.empty()) {
    door.files.CloseAll();
    throw ProgramEnd{};
  }
  s.LocalDisplay = FlagAt(r, 0);
  s.PrinterOn = FlagAt(r, 2);
  s.PageBellOn = FlagAt(r, 4);
  s.AlarmOn = FlagAt(r, 6);
  s.SysopNext = Trim(TextAt(r, 8, 1));
  s.ErrorCorrected = FlagAt(r, 9);
  const bool graphics = r[11] == 'Y';
  s.GraphicsText = graphics ? 'Y' : 'N';
  s.ColorOn = graphics;
  k.NodeChat = r.substr(12, 1);
  s.UserNumber.Number = Int16At(r, 23);
  s.UserNumber.Carried = true;
  s.FirstName = Trim(TextAt(r, 25, 15));
  if (pcboard_run) s.Password = Trim(TextAt(r, 40, 12));
  s.LogonMinute = Int16At(r, 52);
  if (pcboard_run) s.MinutesUsed = Int16At(r, 54);
  s.LogonTime = TextAt(r, 56, 5);
  s.TimeLimit = Int16At(r, 61);
  k.DownloadBytesAllowed = Int16At(r, 63) * 1024.0;
  if (pcboard_run) s.CallerName = Trim(TextAt(r, 84, 25));
  s.MinutesAllowed = Int16At(r, 109);
  s.NodeNumber = ByteAt(r, 111);
  s.ComPort = WholeNumber(TextAt(r, 125, 1));
  door.files.Close(file);
}

// PCBOARD.DAT beside the PCBOARD.SYS: where the users file and the caller
// log are, and the screen shown at log-off.
void ReadPcboardDat(Door& door) {
  DropFileState& s = StateWriter<own::drop_files>::Fill(door);
  DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
  const std::string sys = PcboardSysPath(door);
  const std::string path = sys.substr(0, sys.size() - 3) + "DAT";
  const int file = door.files.FreeFile();
  door.files.Open(file, path, DosFiles::Mode::kInput);
  for (int n = 1; n <= kPcboardDatLines; ++n) {
    std::string line = door.files.DropFileLine(file);
    if (n == 29) k.UsersFilePath = std::move(line);
    if (n == 30) k.CallerLogPath = std::move(line);
    if (n == 47) s.LogoffScreen = std::move(line);
  }
  door.files.Close(file);
}

// The users file's YYMMDD as mm-dd-yy.
std::string DateFromYymmdd(const std::string& field) {
  const std::string date = Trim(field);
  return Piece(date, 2, 2) + "-" + Piece(date, 4, 2) + "-" + Piece(date, 0, 2);
}

// The caller's 400-byte record in the BBS users file; a USERS.SYS run takes
// only the dates from it.
void ReadUsersFile(Door& door) {
  DropFileState& s = StateWriter<own::drop_files>::Fill(door);
  DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
  const int file = OpenRecords(door, k.UsersFilePath, kUsersFileLength);
  const std::string r =
      WholeRecord(door, file, s.UserNumber.Number, kUsersFileLength, k.UsersFilePath);
  door.files.Close(file);
  s.LastCallDate = DateFromYymmdd(TextAt(r, 87, 6));
  k.LastScanDate = TextAt(r, 101, 6);
  k.ExpirationDate = TextAt(r, 185, 6);
  if (s.ReadFormat == DropFormat::kUsersSys) return;
  s.CallerCity = Trim(TextAt(r, 25, 24));
  s.DataPhone = Trim(TextAt(r, 61, 13));
  s.HomePhone = Trim(TextAt(r, 74, 13));
  s.ExpertMode = TextAt(r, 98, 1);
  s.Protocol = TextAt(r, 99, 1);
  s.SecurityLevel = ByteAt(r, 107);
  s.TimesOn = Int16At(r, 108);
  s.PageLength = ByteAt(r, 110);
  s.Uploads = Int16At(r, 111);
  s.Downloads = Int16At(r, 113);
  s.UserComment = TextAt(r, 123, 30);
  k.ElapsedTime = Int16At(r, 183);
}

// The USERS.SYS header and user record: the caller as the BBS has it now.
void ReadUsersSysRecord(Door& door) {
  DropFileState& s = StateWriter<own::drop_files>::Fill(door);
  DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
  const std::string& path = door.state().DropPath;
  const int file = OpenRecords(door, path, kUsersSysLength);
  const std::string r = WholeRecord(door, file, 1, kUsersSysLength, path);
  door.files.Close(file);
  k.UsersSysRecord = r;
  s.CallerName = Trim(TextAt(r, 40, 26));
  s.CallerCity = Trim(TextAt(r, 66, 25));
  s.Password = Trim(TextAt(r, 91, 13));
  s.DataPhone = Trim(TextAt(r, 104, 14));
  s.HomePhone = Trim(TextAt(r, 118, 14));
  s.ExpertMode = ByteAt(r, 140) == 1 ? 'Y' : 'N';
  s.Protocol = r.substr(141, 1);
  s.SecurityLevel = Int16At(r, 145);
  s.TimesOn = Int16At(r, 147);
  s.PageLength = ByteAt(r, 149);
  s.Uploads = Int16At(r, 150);
  s.Downloads = Int16At(r, 152);
  k.DailyDownloadBytes = Int32At(r, 154);
  s.UserComment = Trim(TextAt(r, 158, 31));
  k.ElapsedTime = Int16At(r, 220);
  k.LastConference = Int16At(r, 226);
  k.TotalDownloadBytes = Int32At(r, 228);
  k.TotalUploadBytes = Int32At(r, 232);
  k.DeleteFlag = ByteAt(r, 236);
}

void ReadPcboardFiles(Door& door, const Locations& at) {
  WithHandleError(door, at.pcboard_sys, [&] { ReadPcboardRecord(door); });
  WithHandleError(door, at.pcboard_dat, [&] { ReadPcboardDat(door); });
  WithHandleError(door, at.users_file, [&] { ReadUsersFile(door); });
}

// --- Writers ---

// The four flag texts and the sysop flag, the start of both records.
void PutToggles(const DropFileState& s, std::string& record) {
  PutFlag(record, 0, s.LocalDisplay);
  PutFlag(record, 2, s.PrinterOn);
  PutFlag(record, 4, s.PageBellOn);
  PutFlag(record, 6, s.AlarmOn);
  PutRecordText(record, 8, 1, s.SysopNext);
}

void PutRecord(Door& door, const std::string& path, int length, const std::string& record) {
  const int file = door.files.FreeFile();
  door.files.Open(file, path, DosFiles::Mode::kRandom, length);
  door.files.PutRecord(file, 1, record);
  door.files.Close(file);
}

void WritePcboardRecord(Door& door) {
  const auto& s = door.state();
  const DropFileKept& k = StateWriter<own::drop_files>::Kept(door);
  std::string record = k.PcboardRecord;
  PutToggles(s, record);
  PutRecordText(record, 11, 1, s.GraphicsText);
  PutRecordText(record, 12, 1, k.NodeChat);
  PutRecordNumber(record, 54, 2, s.MinutesUsed);
  PutRecordNumber(record, 63, 2, static_cast<long long>(k.DownloadBytesAllowed / 1024));
  PutRecordNumber(record, 109, 2, s.MinutesLeft);
  PutRecord(door, PcboardSysPath(door), kPcboardLength, record);
}

// The record a log-off leaves: the toggles and blanks.
void WriteLogoffRecord(Door& door) {
  std::string record(kPcboardLength, ' ');
  PutToggles(door.state(), record);
  PutRecord(door, PcboardSysPath(door), kPcboardLength, record);
}

void WriteUsersSysRecord(Door& door) {
  const auto& s = door.state();
  const DropFileKept& k = StateWriter<own::drop_files>::Kept(door);
  std::string record = k.UsersSysRecord;
  PutRecordNumber(record, 39, 1, 1);  // the header's updated flag
  PutRecordText(record, 141, 1, s.Protocol);
  PutRecordNumber(record, 145, 2, s.SecurityLevel);
  PutRecordNumber(record, 149, 1, s.PageLength);
  PutRecordNumber(record, 150, 2, s.Uploads);
  PutRecordNumber(record, 152, 2, s.Downloads);
  PutRecordNumber(record, 154, 4, k.DailyDownloadBytes);
  PutRecordNumber(record, 220, 2,
                  static_cast<long long>(k.ElapsedTime) + s.MinutesInDoor + s.TimeAdjust);
  PutRecordNumber(record, 226, 2, k.LastConference);
  PutRecordNumber(record, 228, 4, k.TotalDownloadBytes);
  PutRecordNumber(record, 232, 4, k.TotalUploadBytes);
  PutRecordNumber(record, 236, 1, k.DeleteFlag);
  PutRecord(door, s.DropPath, kUsersSysLength, record);
}

// A caller-log text cut or padded to 62 characters, control bytes shown as
// '?' so that no name can break the log's records.
std::string CallerLogRecord(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return Fixed(std::move(text), kCallerLogText) + "\r\n";
}

// Four 64-byte records after the last whole one of the node's caller log:
// appended as one write, or, after a torn record, written over it.
void AppendCallerLog(Door& door) {
  const auto& s = door.state();
  const DropFileKept& k = StateWriter<own::drop_files>::Kept(door);
  std::string path = k.CallerLogPath;
  if (s.NodeNumber > 0) path += std::to_string(s.NodeNumber);
  const std::string time = door.os.clock.TimeText().substr(0, 5);
  const std::string records =
      CallerLogRecord(std::string(6, ' ') + "Logged off from (" + s.DoorTitle + ")") +
      CallerLogRecord(std::string(6, ' ') + "Minutes Used:" + SignedNumberText(s.MinutesUsed)) +
      CallerLogRecord(ShortDate(door.os.clock.DateText()) + " (" + time + ") (" +
                      std::to_string(s.NodeNumber) + ") " + Trim(s.CallerName) + " Off Normally") +
      CallerLogRecord(std::string(kCallerLogText, '*'));
  auto& files = door.os.files;
  const std::int64_t length = files.Exists(path) ? files.Length(path) : 0;
  const std::int64_t whole = length / kCallerLogRecord * kCallerLogRecord;
  if (whole == length) {
    files.AppendFile(path, records);
  } else {
    files.WriteAt(path, whole, records);
  }
}

// A PCBoard run, PCBOARD.SYS alone or beside USERS.SYS: the sysop's Alt-N
// and Alt-X and the status row's sysop-next field, and the "G" way out
// logging the caller off, belong to it.
void MarkPcboardRun(Door& door, DropFormat format) {
  DropFileState& s = StateWriter<own::drop_files>::Fill(door);
  s.ReadFormat = format;
  s.GivesSysopNext = true;
  s.TakesLogOff = true;
}

}  // namespace

void ReadPcboardSys(Door& door) {
  MarkPcboardRun(door, DropFormat::kPcboardSys);
  ReadPcboardFiles(door, kPcboardRun);
}

void ReadUsersSys(Door& door) {
  MarkPcboardRun(door, DropFormat::kUsersSys);
  ReadPcboardFiles(door, kUsersSysRun);
  WithHandleError(door, kUsersSysRun.users_sys, [&] { ReadUsersSysRecord(door); });
}

void WritePcboardSys(Door& door) {
  if (!door.state().LogOffCaller) {
    WritePcboardRecord(door);
    return;
  }
  WriteLogoffRecord(door);
  AppendCallerLog(door);
}

void WriteUsersSys(Door& door) {
  const auto& s = door.state();
  if (!s.LogOffCaller) {
    WritePcboardRecord(door);
  } else {
    WriteLogoffRecord(door);
    if (!s.LocalMode) AppendCallerLog(door);
  }
  WriteUsersSysRecord(door);
}

}  // namespace holtrane

#include <cstdint>

#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/fresh_drop.h>
#include <holtrane/drop_files/own/state.h>
#include <holtrane/portable/text.h>

namespace holtrane {

namespace {

// What a BBS writes for a call on its first port; a local call has none.
constexpr std::string_view kSpeed = "38400";
constexpr int kSecurityLevel = 10;
constexpr int kPageLength = 24;
constexpr int kSecondsPerMinute = 60;

struct FormatFile {
  std::string_view name;  // the file's name; DORINFO's takes the node's digit
  DropFormat format;
};
constexpr FormatFile kFormatFiles[] = {
    {"DOOR.SYS", DropFormat::kDoorSys},       {"DOOR32.SYS", DropFormat::kDoor32Sys},
    {"DORINFO", DropFormat::kDorinfo},        {"CHAIN.TXT", DropFormat::kChainTxt},
    {"CALLINFO.BBS", DropFormat::kCallinfo},  {"SFDOORS.DAT", DropFormat::kSfdoors},
    {"PCBOARD.SYS", DropFormat::kPcboardSys}, {"USERS.SYS", DropFormat::kUsersSys},
};

std::string FileNameOf(DropFormat format, int node) {
  if (format == DropFormat::kDorinfo) {
    return "DORINFO" + std::to_string(node >= 1 && node <= 9 ? node : 1) + ".DEF";
  }
  for (const auto& file : kFormatFiles) {
    if (file.format == format) return std::string(file.name);
  }
  return {};
}

int SecondOfDay(const std::string& time) {
  return WholeNumber(time.substr(0, 2)) * 3600 + WholeNumber(time.substr(3, 2)) * 60 +
         WholeNumber(time.substr(6, 2));
}

// The fields every format shares, as the readers leave them.
void FillCaller(DropFileState& s, DropFileKept& k, const TryCaller& caller, const std::string& time,
                const std::string& date) {
  s.CallerName = caller.name;
  s.AliasName = caller.name;
  s.FirstName = FirstNameOf(caller.name);
  const auto blank = caller.name.find(' ');
  s.LastName = blank == std::string::npos ? "" : caller.name.substr(blank + 1);
  s.UserNumber.Number = caller.user_number;
  s.MinutesLeft = caller.minutes_left;
  s.TimeLimit = caller.minutes_left;
  s.SecurityLevel = kSecurityLevel;
  s.PageLength = kPageLength;
  s.TimesOn = 1;
  s.NodeNumber = caller.node;
  k.DropBbsName = caller.bbs_name;
  s.LocalMode = caller.local;
  s.ComPort = caller.local ? 0 : 1;
  s.ConnectSpeed = caller.local ? "LOCAL" : std::string(kSpeed);
  s.PortSpeed = std::string(kSpeed);
  s.ColorOn = caller.ansi;
  s.LocalDisplay = true;
  // GCC 12's Release build sees false -Wrestrict in these two assigned
  // from literals.
  s.ExpertMode = std::string(1, 'N');
  s.Protocol = std::string(1, 'Z');
  s.LogonTime = time.substr(0, 5);
  s.LogonSeconds = SecondOfDay(time);
  s.LastCallDate = ShortDate(date);
  k.LastScanDate = s.LastCallDate;
  k.ExpirationDate = "12-31-99";
  s.BirthDate = "01-01-70";
}

void FillDoorSys(DropFileState& s, DropFileKept& k, const TryCaller& caller) {
  s.ComPortText = caller.local ? "COM0:" : "COM1:";
  s.GraphicsText = caller.ansi ? "GR" : "NG";
  k.DoorSys.SpeedText = std::string(kSpeed);
  k.DoorSys.DataBits = 8;
  k.DoorSys.SecondsLeftText = NumberText(caller.minutes_left * kSecondsPerMinute);
  k.DoorSys.DefaultColor = 7;
  k.DoorSys.LastCallTime = s.LogonTime;
}

void FillCallinfo(DropFileState& s, DropFileKept& k, const TryCaller& caller,
                  const std::string& date) {
  // Line 2 is the speed's code: 5 a local call, 4 19200 and more.
  s.ConnectSpeed = caller.local ? "LOCAL" : "19200";
  s.ComPortText = caller.local ? "COM0" : "COM1";
  s.GraphicsText = caller.ansi ? "COLOR" : "MONO";
  k.Callinfo.Line11 = s.LogonTime + "  " + ShortDate(date);
  k.Callinfo.Line18 = s.LastCallDate + " " + s.LogonTime;
  k.Callinfo.Line28 = caller.local ? "LOCAL" : std::string(kSpeed);
}

void FillChainTxt(DropFileKept& k, const TryCaller& caller) {
  k.ChainTxt.Line9 = "80";
  // Line 20 holds "KB" for a local call, else the speed.
  k.ChainTxt.Line20 = caller.local ? "KB" : std::string(kSpeed);
  k.ChainTxt.Line30 = "8N1";
}

void FillDorinfo(DropFileState& s, DropFileKept& k, const TryCaller& caller) {
  k.Dorinfo.SysopGiven = "THE";
  k.Dorinfo.SysopSurname = "SYSOP";
  s.ComPortText = "COM1";
  k.SpeedLine = std::string(caller.local ? "0" : kSpeed) + " BAUD,N,8,1";
  k.Dorinfo.Line6 = " 0";
  s.GraphicsText = caller.ansi ? "1" : "0";
}

void FillSfdoors(DropFileState& s, DropFileKept& k, const TryCaller& caller) {
  s.ComPortText = caller.local ? "0" : "1";
  k.Sfdoors.Line10 = caller.ansi ? "TRUE" : "FALSE";
  for (std::string* line : {&k.Sfdoors.Line17, &k.Sfdoors.Line18, &k.Sfdoors.Line19,
                            &k.Sfdoors.Line20, &k.Sfdoors.Line22, &k.Sfdoors.Line23}) {
    *line = "FALSE";
  }
}

// DOOR32.SYS, which no write-back writes: comm type 1 on descriptor 0 for
// a remote call (the door is given its line as a host option anyway).
void WriteDoor32Sys(Door& door, const TryCaller& caller) {
  const DropFileState& s = door.state();
  WriteDropLines(door, {caller.local ? "0" : "1", "0", std::string(kSpeed), caller.bbs_name,
                        NumberText(s.UserNumber.Number), s.CallerName, s.AliasName,
                        NumberText(s.SecurityLevel), NumberText(s.MinutesLeft),
                        caller.ansi ? "1" : "0", NumberText(s.NodeNumber)});
}

// --- PCBOARD.SYS and USERS.SYS: fixed records, little-endian numbers ---

constexpr std::string_view kUsersFile = "USERS";
constexpr std::string_view kCallerLog = "CALLER";

// The PCBOARD.SYS record with what the writer does not set, PCBOARD.DAT
// naming the users file and the caller log, and the caller's record in the
// users file (its numbers zero, its dates today's).
void WritePcboardFiles(Door& door, const std::string& dir) {
  DropFileState& s = StateWriter<own::drop_files>::Fill(door);
  DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
  std::string& record = k.PcboardRecord;
  record.assign(128, ' ');
  PutRecordText(record, 13, 5, s.PortSpeed);
  PutRecordText(record, 18, 5, s.ConnectSpeed);
  PutRecordNumber(record, 23, 2, s.UserNumber.Number);
  PutRecordText(record, 25, 15, s.FirstName);
  PutRecordNumber(record, 52, 2, s.LogonSeconds / kSecondsPerMinute);
  PutRecordText(record, 56, 5, s.LogonTime);
  PutRecordNumber(record, 61, 2, s.TimeLimit);
  PutRecordText(record, 84, 25, s.CallerName);
  PutRecordNumber(record, 111, 1, s.NodeNumber);
  PutRecordText(record, 125, 1, std::to_string(s.ComPort));
  // Assigned from literals these three meet GCC 12's false -Wrestrict in a
  // Release build, as the two in FillCaller do.
  s.GraphicsText = std::string(1, s.ColorOn ? 'Y' : 'N');
  s.SysopNext = std::string(1, ' ');
  k.NodeChat = std::string(1, ' ');

  const std::string users = dir + "/" + std::string(kUsersFile);
  const std::string caller_log = dir + "/" + std::string(kCallerLog);
  std::vector<std::string> dat(90);
  dat[28] = users;
  dat[29] = caller_log;
  std::string dat_text;
  for (const auto& line : dat) dat_text += line + "\r\n";
  const std::string dat_path = dir + "/PCBOARD.DAT";
  door.os.files.ReplaceFile(dat_path, dat_text);

  // YYMMDD from mm-dd-yy.
  const std::string yymmdd =
      s.LastCallDate.substr(6, 2) + s.LastCallDate.substr(0, 2) + s.LastCallDate.substr(3, 2);
  std::string user(400, '\0');
  PutRecordText(user, 87, 6, yymmdd);
  PutRecordText(user, 101, 6, yymmdd);
  PutRecordText(user, 185, 6, "991231");
  PutRecordText(user, 98, 1, s.ExpertMode);
  PutRecordText(user, 99, 1, s.Protocol);
  PutRecordNumber(user, 107, 1, s.SecurityLevel);
  PutRecordNumber(user, 108, 2, s.TimesOn);
  PutRecordNumber(user, 110, 1, s.PageLength);
  const std::size_t before =
      static_cast<std::size_t>(s.UserNumber.Number > 0 ? s.UserNumber.Number - 1 : 0);
  door.os.files.ReplaceFile(users, std::string(before * user.size(), '\0') + user);
}

// The USERS.SYS record: the caller's name and numbers after the header.
void FillUsersSys(DropFileState& s, DropFileKept& k) {
  std::string& record = k.UsersSysRecord;
  record.assign(258, '\0');
  PutRecordText(record, 40, 26, s.CallerName);
  PutRecordText(record, 66, 25, s.CallerCity);
  PutRecordText(record, 91, 13, s.Password);
}

}  // namespace

std::optional<DropFormat> DropFormatNamed(std::string_view name) {
  const std::string upper = UpperCase(std::string(name));
  for (const auto& file : kFormatFiles) {
    const std::string own = FileNameOf(file.format, 1);
    if (upper == file.name || upper == own) return file.format;
    if (file.format == DropFormat::kDorinfo && SelectDropFormat(upper) == file.format) {
      return file.format;
    }
  }
  return std::nullopt;
}

std::string DropFormatNames() {
  std::string names;
  for (const auto& file : kFormatFiles) {
    if (!names.empty()) names += ", ";
    names += LowerCase(FileNameOf(file.format, 1));
  }
  return names;
}

std::vector<std::string> FreshDropFileNames(DropFormat format, int node) {
  std::vector<std::string> names = {FileNameOf(format, node)};
  if (format == DropFormat::kUsersSys) names.emplace_back("PCBOARD.SYS");
  if (format == DropFormat::kUsersSys || format == DropFormat::kPcboardSys) {
    names.insert(names.end(), {"PCBOARD.DAT", std::string(kUsersFile),
                               std::string(kCallerLog) + std::to_string(node)});
  }
  return names;
}

void WriteFreshDropFile(Door& door, DropFormat format, const TryCaller& caller,
                        const std::string& dir) {
  DropFileState& s = StateWriter<own::drop_files>::Fill(door);
  DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
  const std::string time = door.os.clock.TimeText();
  const std::string date = door.os.clock.DateText();
  FillCaller(s, k, caller, time, date);
  StateWriter<own::drop_files>::DropPath(door) = dir + "/" + FileNameOf(format, caller.node);
  s.ReadFormat = format;
  switch (format) {
    case DropFormat::kDoorSys:
      FillDoorSys(s, k, caller);
      break;
    case DropFormat::kCallinfo:
      FillCallinfo(s, k, caller, date);
      break;
    case DropFormat::kChainTxt:
      FillChainTxt(k, caller);
      break;
    case DropFormat::kDorinfo:
      FillDorinfo(s, k, caller);
      break;
    case DropFormat::kSfdoors:
      FillSfdoors(s, k, caller);
      break;
    case DropFormat::kUsersSys:
      FillUsersSys(s, k);
      [[fallthrough]];
    case DropFormat::kPcboardSys:
      WritePcboardFiles(door, dir);
      break;
    case DropFormat::kDoor32Sys:
      WriteDoor32Sys(door, caller);
      return;
    case DropFormat::kNone:
      return;
  }
  WriteDropFile(door, format);
}

}  // namespace holtrane

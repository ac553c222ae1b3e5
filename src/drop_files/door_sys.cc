/*
 * Carries a session between a 52-line text drop file and the door state. Reading trims the lines
 * into a 1-based array, closes the file and hands the array to one function that assigns the
 * fields. That function splits them between the state the door works with and a kept record of
 * what must go back to the BBS. Writing lists the same fields in the same order, taking current
 * values from the state and the rest from the record.
 */
#include <array>
#include <string>
#include <vector>

#include <holtrane/core/error_trap.h>
#include <holtrane/drop_files/door_sys.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/own/state.h>

namespace holtrane {

namespace {

// Sizes the array and bounds the read loop, but not the writer's list, which is spelled out by
// hand and has to be kept at the same length.
constexpr int kDoorSysLines = 52;
// Run-time errors of the reader go straight to the handler with this location.
constexpr int kReaderLocation = 30;
// A DOOR.SYS shorter than this cannot hold its lines.
constexpr std::int64_t kMinimumSize = 12;

using Lines = std::array<std::string, kDoorSysLines + 1>;  // 1-based; [0] unused

// Only a capital Y alone counts as on. "y", "YES" and an empty line are off, and YesNo then writes
// them back as "N".
bool FlagY(const std::string& line) { return line == "Y"; }
std::string YesNo(bool on) { return on ? "Y" : "N"; }

// Pieces of a text as the door's string functions cut them: what there is
// when the text is shorter.
std::string Left(const std::string& text, std::size_t count) { return text.substr(0, count); }
// The start counts from 0. The test is needed because substr throws when the start lies beyond the
// end of the text.
std::string Middle(const std::string& text, std::size_t start, std::size_t count) {
  return start < text.size() ? text.substr(start, count) : std::string();
}

// The BBS writes the date mm/dd/yy; the door keeps and writes it mm-dd-yy.
std::string ConvertDate(const std::string& date) {
  // "03/15/94" is cut into "03", "15" and "94" and becomes "03-15-94". The separators are skipped
  // by position and not checked, so a date already written with dashes comes through unchanged.
  return Left(date, 2) + "-" + Middle(date, 3, 2) + "-" + std::string(LastCharacters(date, 2));
}

// Works on the array alone and touches no file. A number that does not fit throws from the middle
// of it, leaving the fields after that line unassigned.
void Fill(DropFileState& s, DropFileKept& k, const Lines& line) {
  auto& kept = k.DoorSys;
  s.ComPortText = line[1];
  // Stored apart from ConnectSpeed, which a local run overwrites below; the writer returns this
  // text.
  kept.SpeedText = line[2];
  s.ConnectSpeed = line[2];
  // Line 1: COM1: to COM4:, the colon included; any other text (COM0:, COM1
  // without its colon) is a local run.
  s.ComPort = ComPortIn(line[1], "COM", ":");
  if (s.ComPort == 0) s.ConnectSpeed = "LOCAL";
  kept.DataBits = WholeNumber(line[3]);
  s.NodeNumber = WholeNumber(line[4]);
  s.PortSpeed = line[5];
  s.LocalDisplay = FlagY(line[6]);
  s.PrinterOn = FlagY(line[7]);
  s.PageBellOn = FlagY(line[8]);
  s.AlarmOn = FlagY(line[9]);
  s.CallerName = line[10];
  s.FirstName = FirstNameOf(s.CallerName);
  s.CallerCity = line[11];
  s.HomePhone = line[12];
  s.DataPhone = line[13];
  s.Password = line[14];
  s.SecurityLevel = WholeNumber(line[15]);
  s.TimesOn = WholeNumber(line[16]);
  s.LastCallDate = ConvertDate(line[17]);
  kept.SecondsLeftText = line[18];
  // The writer puts MinutesLeft on this line, so the BBS gets back what remains and not the
  // allowance read here.
  s.MinutesAllowed = WholeNumber(line[19]);
  s.GraphicsText = line[20];
  // Colour needs exactly "GR"; the line itself stays in GraphicsText for the writer.
  s.ColorOn = line[20] == "GR";
  s.PageLength = WholeNumber(line[21]);
  s.ExpertMode = line[22];
  k.ConferenceList = line[23];
  k.EntryConference = WholeNumber(line[24]);
  k.ExpirationDate = line[25];
  ReadUserNumber(s.UserNumber, "DOOR.SYS line 26", line[26]);
  s.Protocol = line[27];
  s.Uploads = WholeNumber(line[28]);
  s.Downloads = WholeNumber(line[29]);
  // Read as a real, so fractions and amounts beyond 32 bits survive the round trip.
  k.DownloadTodayK = RealNumber(line[30]);
  k.DownloadLimitK = RealNumber(line[31]);
  s.BirthDate = line[32];
  kept.MainDirectory = line[33];
  kept.GenDirectory = line[34];
  kept.BbsSysopName = line[35];
  s.AliasName = line[36];
  kept.EventTime = line[37];
  s.ErrorCorrected = line[38] == "Y";
  kept.AnsiNgText = line[39];
  kept.RecordLockingText = line[40];
  // Numbers are written back from their value, not their text: "007" returns as "7" and an empty
  // line as "0".
  kept.DefaultColor = WholeNumber(line[41]);
  kept.TimeCredits = WholeNumber(line[42]);
  k.LastScanDate = line[43];
  s.LogonTime = line[44];
  // "18:05" gives 18 * 60 + 5 = 1085. "7:05" works too, because the number in "7:" ends at the
  // colon.
  s.LogonMinute = LogonMinuteOf(line[44]);
  kept.LastCallTime = line[45];
  kept.MaxDailyFiles = WholeNumber(line[46]);
  k.FilesToday = WholeNumber(line[47]);
  k.UploadTotalK = RealNumber(line[48]);
  k.DownloadTotalK = RealNumber(line[49]);
  s.UserComment = line[50];
  kept.DoorsOpened = WholeNumber(line[51]);
  kept.MessagesLeft = WholeNumber(line[52]);
}

}  // namespace

void ReadDoorSys(Door& door) {
  WithHandleError(door, kReaderLocation, [&] {
    DropFileState& s = StateWriter<own::drop_files>::Fill(door);
    DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
    s.ReadFormat = DropFormat::kDoorSys;
    // A file under the minimum size ends the program here, before any line is assigned.
    const int file = OpenDropFile(door, kMinimumSize, false);
    Lines lines;
    // Every line is trimmed, which the exact comparisons with "Y", "GR" and the port names in Fill
    // depend on.
    for (int n = 1; n <= kDoorSysLines; ++n) lines[n] = Trim(door.files.DropFileLine(file));
    door.files.Close(file);
    Fill(s, k, lines);
  });
}

void WriteDoorSys(Door& door) {
  const auto& s = door.state();
  const DropFileKept& k = StateWriter<own::drop_files>::Kept(door);
  const auto& kept = k.DoorSys;
  // Entry n must be the field that Fill takes from line n. Adding or dropping an entry shifts
  // every later line the BBS reads.
  const std::vector<std::string> lines = {
      s.ComPortText,
      kept.SpeedText,
      NumberText(kept.DataBits),
      NumberText(s.NodeNumber),
      s.PortSpeed,
      YesNo(s.LocalDisplay),
      YesNo(s.PrinterOn),
      YesNo(s.PageBellOn),
      YesNo(s.AlarmOn),
      s.CallerName,
      s.CallerCity,
      s.HomePhone,
      s.DataPhone,
      s.Password,
      NumberText(s.SecurityLevel),
      NumberText(s.TimesOn),
      s.LastCallDate,
      kept.SecondsLeftText,
      NumberText(s.MinutesLeft),
      s.GraphicsText,
      NumberText(s.PageLength),
      s.ExpertMode,
      k.ConferenceList,
      NumberText(k.EntryConference),
      k.ExpirationDate,
      NumberText(s.UserNumber.Number),
      s.Protocol,
      NumberText(s.Uploads),
      NumberText(s.Downloads),
      RealText(k.DownloadTodayK),
      RealText(k.DownloadLimitK),
      s.BirthDate,
      kept.MainDirectory,
      kept.GenDirectory,
      kept.BbsSysopName,
      s.AliasName,
      kept.EventTime,
      YesNo(s.ErrorCorrected),
      kept.AnsiNgText,
      kept.RecordLockingText,
      NumberText(kept.DefaultColor),
      NumberText(kept.TimeCredits),
      k.LastScanDate,
      s.LogonTime,
      kept.LastCallTime,
      NumberText(kept.MaxDailyFiles),
      NumberText(k.FilesToday),
      RealText(k.UploadTotalK),
      RealText(k.DownloadTotalK),
      s.UserComment,
      NumberText(kept.DoorsOpened),
      NumberText(kept.MessagesLeft),
  };
  WriteDropLines(door, lines);
}

}  // namespace holtrane

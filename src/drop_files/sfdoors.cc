/*
 * Loads a caller's session from a text drop file of 32 lines and later writes the same 32 lines
 * back. The reader sets a few values from the clock, takes in the whole file, then converts it
 * line by line into the shared door state. Lines the door only passes through go into a kept
 * record beside that state. The writer draws on both, so it needs a read to have gone before it.
 */
#include <string>
#include <vector>

#include <holtrane/core/error_trap.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/own/state.h>
#include <holtrane/drop_files/sfdoors.h>
#include <holtrane/portable/clock.h>

namespace holtrane {

namespace {

// Sizes the read only. The writer's list has its own 32 entries, so a change here needs the same
// change there.
constexpr int kSfdoorsLines = 32;
// HandleError counts 120 among the drop-file readers, so running out of lines gets the hint that
// the BBS wrote the file short. It is not among the locations that turn the run local.
constexpr int kReaderLocation = 120;

// Line 15's second of the day as h:m, without leading zeros: 3900 is 1:5.
std::string HoursAndMinutes(std::int32_t seconds) {
  return std::to_string(seconds / 3600) + ":" + std::to_string(seconds % 3600 / 60);
}

}  // namespace

void ReadSfdoors(Door& door) {
  WithHandleError(door, kReaderLocation, [&] {
    DropFileState& s = StateWriter<own::drop_files>::Fill(door);
    DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
    auto& kept = k.Sfdoors;
    s.ReadFormat = DropFormat::kSfdoors;
    s.LocalDisplay = true;
    s.LastCallDate = ShortDate(door.os.clock.DateText());
    s.LogonTime = door.os.clock.TimeText().substr(0, 5);
    s.LogonMinute = MinuteOfDay(s.LogonTime);
    s.TimesOn = 1;

    const int file = OpenDropFile(door);
    std::vector<std::string> line(kSfdoorsLines + 1);  // 1-based
    for (int n = 1; n <= kSfdoorsLines; ++n) line[n] = door.files.DropFileLine(file);
    // Closed before the first conversion, so a value that cannot be converted does not leave the
    // file open.
    door.files.Close(file);

    ReadUserNumber(s.UserNumber, "SFDOORS.DAT line 1", line[1]);
    s.CallerName = Trim(line[2]);
    s.Password = Trim(line[3]);
    s.FirstName = Trim(line[4]);
    // A speed of 0 is a local call.
    s.ConnectSpeed = NumericValue(line[5]) != 0 ? line[5] : "LOCAL";
    s.ComPortText = line[6];
    s.ComPort = WholeNumber(line[6]);
    s.MinutesAllowed = WholeNumber(line[7]);
    kept.Line8 = WholeNumber(line[8]);
    kept.Line9 = line[9];
    kept.Line10 = line[10];
    // Other text leaves both flags as they were. The line itself goes back from Line10, whatever
    // the flags become later.
    if (UpperCase(Trim(line[10])) == "TRUE") {
      s.AnsiOn = true;
      s.ColorOn = true;
    }
    s.SecurityLevel = WholeNumber(line[11]);
    s.Uploads = WholeNumber(line[12]);
    s.Downloads = WholeNumber(line[13]);
    s.TimeLimit = WholeNumber(line[14]);
    s.LogonSeconds = WholeNumber(line[15]);
    s.LogonTime = HoursAndMinutes(s.LogonSeconds);
    kept.Line16 = WholeNumber(line[16]);
    kept.Line17 = line[17];
    kept.Line18 = line[18];
    kept.Line19 = line[19];
    kept.Line20 = line[20];
    s.ErrorCorrected = UpperCase(line[21]) == "TRUE";
    kept.Line22 = line[22];
    kept.Line23 = line[23];
    s.NodeNumber = WholeNumber(line[24]);
    kept.Line25 = WholeNumber(line[25]);
    kept.Line26 = WholeNumber(line[26]);
    kept.Line27 = RealNumber(line[27]);
    k.DownloadTodayK = RealNumber(line[28]);
    k.UploadTotalK = RealNumber(line[29]);
    k.DownloadTotalK = RealNumber(line[30]);
    s.HomePhone = line[31];
    s.CallerCity = line[32];
  });
}

void WriteSfdoors(Door& door) {
  const auto& s = door.state();
  const DropFileKept& k = StateWriter<own::drop_files>::Kept(door);
  const auto& kept = k.Sfdoors;
  WriteDropLines(door, {
                           NumberText(s.UserNumber.Number),
                           s.CallerName,
                           s.Password,
                           s.FirstName,
                           s.ConnectSpeed == "LOCAL" ? "0" : s.ConnectSpeed,
                           s.ComPortText,
                           NumberText(s.MinutesLeft),
                           NumberText(kept.Line8),
                           kept.Line9,
                           kept.Line10,
                           NumberText(s.SecurityLevel),
                           NumberText(s.Uploads),
                           NumberText(s.Downloads),
                           NumberText(s.TimeLimit),
                           NumberText(s.LogonSeconds),
                           NumberText(kept.Line16),
                           kept.Line17,
                           kept.Line18,
                           kept.Line19,
                           kept.Line20,
                           s.ErrorCorrected ? "TRUE" : "FALSE",
                           kept.Line22,
                           kept.Line23,
                           NumberText(s.NodeNumber),
                           NumberText(kept.Line25),
                           NumberText(kept.Line26),
                           RealText(kept.Line27),
                           RealText(k.DownloadTodayK),
                           RealText(k.UploadTotalK),
                           RealText(k.DownloadTotalK),
                           s.HomePhone,
                           s.CallerCity,
                       });
}

}  // namespace holtrane

/*
 * Carries one caller's session between a drop file of 30 to 36 text lines and the door's shared
 * drop-file state. Reading takes in all lines first, closes the file, and only then sets the
 * fields line by line. Values that the shared state has no place for, or holds only in part, are
 * kept beside it so that writing can put them back in their old positions. Writing therefore
 * relies on an earlier read, and both sides must agree on the line order.
 */
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/core/error_trap.h>
#include <holtrane/drop_files/callinfo.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/own/state.h>

namespace holtrane {

namespace {

constexpr int kCallinfoLines = 30;
constexpr int kCallinfoMoreLines = 6;
constexpr int kReaderLocation = 20;
constexpr std::int64_t kMinimumSize = 12;

// Line 2 carries the speed as a one-digit code.
struct SpeedCode {
  std::string_view code;
  std::string_view speed;
};
// The table serves both directions: "3" is read as "9600" and goes back as "3". Codes and speeds
// must each stay unique, since both searches take the first match.
constexpr SpeedCode kSpeedCodes[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

// The speed of a code; a line that is no code is the speed itself.
std::string SpeedOfCode(const std::string& line) {
  // The match is exact, so a code with a blank beside it counts as a speed and is kept as it
  // stands.
  for (const auto& entry : kSpeedCodes) {
    if (line == entry.code) return std::string(entry.speed);
  }
  return line;
}

// The code of a speed; a speed of no code goes back as it was read, so the
// lines after it keep their places.
std::string CodeOfSpeed(const std::string& speed) {
  for (const auto& entry : kSpeedCodes) {
    if (speed == entry.speed) return std::string(entry.code);
  }
  return speed;
}

}  // namespace

void ReadCallinfo(Door& door) {
  // When the hook returns, the error is thrown on to the caller. The format is set before the file
  // is opened, so it is already in the state if the open fails.
  WithHandleError(door, kReaderLocation, [&] {
    DropFileState& s = StateWriter<own::drop_files>::Fill(door);
    DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
    auto& kept = k.Callinfo;
    s.ReadFormat = DropFormat::kCallinfo;
    const int file = OpenDropFile(door, kMinimumSize, true);
    // Lines that the file lacks stay empty strings, so the code below may index up to 36 even
    // after a 30-line file.
    std::vector<std::string> line(kCallinfoLines + kCallinfoMoreLines + 1);  // 1-based
    // These lines are required: a shorter file throws 62 here, before any caller field is set.
    for (int n = 1; n <= kCallinfoLines; ++n) line[n] = door.files.DropFileLine(file);
    // Lines 31 to 36 only while the file has more; line 33 names an
    // error-correcting connection only when a line follows it.
    int last = kCallinfoLines;
    bool corrected = false;
    while (last < kCallinfoLines + kCallinfoMoreLines && !door.files.Eof(file)) {
      line[++last] = door.files.DropFileLine(file);
      if (last == 33 && !door.files.Eof(file)) {
        // The search is case-sensitive and finds the text anywhere in the line.
        corrected = line[33].find("MNP") != std::string::npos;
      }
    }
    door.files.Close(file);

    s.CallerName = line[1];
    s.FirstName = FirstNameOf(Trim(line[1]));
    s.ConnectSpeed = SpeedOfCode(line[2]);
    s.CallerCity = line[3];
    s.SecurityLevel = WholeNumber(line[4]);
    s.MinutesAllowed = WholeNumber(line[5]);
    s.GraphicsText = line[6];
    s.ColorOn = Trim(line[6]) == "COLOR";
    s.Password = line[7];
    ReadUserNumber(s.UserNumber, "CALLINFO.BBS line 8", line[8]);
    s.MinutesUsed = WholeNumber(line[9]);
    kept.Line10 = line[10];
    // The whole line is kept for writing back, as the log-on time takes only its first five
    // characters. A shorter or empty line gives what it has, without an error.
    kept.Line11 = line[11];
    // Line 11 begins with the log-on time, hh:mm.
    s.LogonTime = Trim(line[11].substr(0, 5));
    s.LogonMinute = LogonMinuteOf(s.LogonTime);
    k.ConferenceList = line[12];
    k.FilesToday = WholeNumber(line[13]);
    k.DownloadLimitK = RealNumber(line[14]);
    k.DownloadTodayK = RealNumber(line[15]);
    kept.Line16 = RealNumber(line[16]);
    s.HomePhone = line[17];
    // Kept unchanged because the date below is cut and altered: 03/15/94 becomes 03-15-94 in the
    // state.
    kept.Line18 = line[18];
    // Line 18 begins with the last call's date, mm/dd/yy.
    s.LastCallDate = line[18].substr(0, 8);
    for (char& c : s.LastCallDate) {
      if (c == '/') c = '-';
    }
    s.ExpertMode = line[19];
    s.Protocol = line[20];
    k.LastScanDate = line[21];
    s.TimesOn = WholeNumber(line[22]);
    s.PageLength = WholeNumber(line[23]);
    kept.Line24 = line[24];
    s.Uploads = WholeNumber(line[25]);
    s.Downloads = WholeNumber(line[26]);
    kept.Line27 = line[27];
    kept.Line28 = line[28];
    if (UpperCase(Trim(line[28])) == "LOCAL") s.ConnectSpeed = "LOCAL";
    s.ComPortText = line[29];
    // Line 29: COMn or COMn: for ports 1 to 4, or the bare port digit some
    // BBS packages write; anything else is a local run (port 0).
    s.ComPort = ComPortIn(line[29], "COM", "");
    // Each form is tried only while the port is still 0: COM2, then COM2:, then 2.
    if (s.ComPort == 0) s.ComPort = ComPortIn(line[29], "COM", ":");
    if (s.ComPort == 0) s.ComPort = ComPortIn(line[29], "", "");
    if (s.ComPort == 0) s.ConnectSpeed = "LOCAL";
    s.BirthDate = line[30];
    s.NodeNumber = 1;
    s.PortSpeed = line[31];
    kept.Line32 = line[32];
    kept.Line33 = line[33];
    if (corrected) s.ErrorCorrected = true;
    kept.Line34 = line[34];
    // Without this test a file of 34 lines or fewer would lose the default node 1 to the value of
    // an empty line.
    if (last >= 35) s.NodeNumber = WholeNumber(line[35]);
    kept.Line36 = line[36];
    s.LocalDisplay = true;
  });
}

void WriteCallinfo(Door& door) {
  const auto& s = door.state();
  const DropFileKept& k = StateWriter<own::drop_files>::Kept(door);
  const auto& kept = k.Callinfo;
  WriteDropLines(door, {
                           s.CallerName,
                           CodeOfSpeed(s.ConnectSpeed),
                           s.CallerCity,
                           NumberText(s.SecurityLevel),
                           NumberText(s.MinutesLeft),
                           s.GraphicsText,
                           s.Password,
                           NumberText(s.UserNumber.Number),
                           NumberText(s.MinutesUsed),
                           kept.Line10,
                           kept.Line11,
                           k.ConferenceList,
                           NumberText(k.FilesToday),
                           RealText(k.DownloadLimitK),
                           RealText(k.DownloadTodayK),
                           RealText(kept.Line16),
                           s.HomePhone,
                           kept.Line18,
                           s.ExpertMode,
                           s.Protocol,
                           k.LastScanDate,
                           NumberText(s.TimesOn),
                           NumberText(s.PageLength),
                           kept.Line24,
                           NumberText(s.Uploads),
                           NumberText(s.Downloads),
                           kept.Line27,
                           kept.Line28,
                           s.ComPortText,
                           s.BirthDate,
                           s.PortSpeed,
                           kept.Line32,
                           kept.Line33,
                           kept.Line34,
                           NumberText(s.NodeNumber),
                           kept.Line36,
                       });
}

}  // namespace holtrane

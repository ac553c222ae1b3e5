#include <string>
#include <vector>

#include <holtrane/core/error_trap.h>
#include <holtrane/drop_files/dorinfo.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/own/state.h>
#include <holtrane/portable/clock.h>

namespace holtrane {

namespace {

constexpr int kDorinfoLines = 12;
constexpr int kReaderLocation = 40;
constexpr std::int64_t kMinimumSize = 12;

// The x of DORINFOx.DEF: the 8th of the path's last 12 characters; 0 or no
// digit is node 1.
int NodeNumberFrom(const std::string& drop_path) {
  const std::string_view last = LastCharacters(drop_path, 12);
  const int node = last.size() >= 8 ? WholeNumber(last.substr(7, 1)) : 0;
  return node == 0 ? 1 : node;
}

}  // namespace

void ReadDorinfo(Door& door) {
  WithHandleError(door, kReaderLocation, [&] {
    DropFileState& s = StateWriter<own::drop_files>::Fill(door);
    DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
    auto& kept = k.Dorinfo;
    s.ReadFormat = DropFormat::kDorinfo;
    const int file = OpenDropFile(door, kMinimumSize, true);
    std::vector<std::string> line(kDorinfoLines + 2);  // 1-based
    for (int n = 1; n <= kDorinfoLines; ++n) line[n] = door.files.DropFileLine(file);
    if (!door.files.Eof(file)) line[13] = door.files.DropFileLine(file);
    door.files.Close(file);

    k.DropBbsName = line[1];
    kept.SysopGiven = line[2];
    kept.SysopSurname = line[3];
    s.ComPortText = line[4];
    k.SpeedLine = line[5];
    // "2400 BAUD,N,8,1": the speed is the text before the first blank.
    const auto blank = line[5].find(' ');
    if (blank != std::string::npos) s.ConnectSpeed = line[5].substr(0, blank);
    // Line 4 names the port: COM1 to COM4 their port, any other text port 1;
    // COM0 is a local run.
    const int port = ComPortIn(line[4], "COM", "");
    s.ComPort = port != 0 ? port : 1;
    if (line[4] == "COM0") s.ConnectSpeed = "LOCAL";
    kept.Line6 = line[6];
    s.FirstName = line[7];
    s.LastName = line[8];
    s.CallerName = s.FirstName + " " + s.LastName;
    s.CallerCity = line[9];
    s.GraphicsText = line[10];
    const auto digit = line[10].find_first_not_of(' ');
    s.ColorOn = digit == std::string::npos || line[10].substr(digit) != "0";
    s.SecurityLevel = WholeNumber(line[11]);
    s.MinutesAllowed = WholeNumber(line[12]);
    kept.Line13 = line[13];
    s.NodeNumber = NodeNumberFrom(door.state().DropPath);

    // What the file does not carry comes from the clock and fixed values.
    s.LocalDisplay = true;
    s.PortSpeed = s.ConnectSpeed;
    s.LogonTime = door.os.clock.TimeText().substr(0, 5);
    s.LogonMinute = MinuteOfDay(s.LogonTime);
    s.TimesOn = 1;
    s.LastCallDate = "01-01-80";
  });
}

void WriteDorinfo(Door& door) {
  const auto& s = door.state();
  const DropFileKept& k = StateWriter<own::drop_files>::Kept(door);
  const auto& kept = k.Dorinfo;
  std::vector<std::string> lines = {
      Trim(k.DropBbsName),
      kept.SysopGiven,
      kept.SysopSurname,
      s.LocalMode ? "COM0" : s.ComPortText,
      k.SpeedLine,
      kept.Line6,
      s.FirstName,
      s.LastName,
      s.CallerCity,
      s.GraphicsText,
      SignedNumberText(s.SecurityLevel),
      SignedNumberText(s.MinutesLeft),
  };
  if (!kept.Line13.empty()) lines.push_back(kept.Line13);
  WriteDropLines(door, lines);
}

}  // namespace holtrane

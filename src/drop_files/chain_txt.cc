/*
 * Takes a caller's session from a line-numbered text drop file into the door state, and later puts
 * that state back in the same line order. Reading gathers the lines and closes the file before it
 * parses a field. Values the door works with go to the shared state, while text it merely has to
 * return goes to a separate kept record. The writer draws on both, so it needs a finished read
 * before it to give the BBS back its own lines.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <holtrane/core/error_trap.h>
#include <holtrane/drop_files/chain_txt.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/own/state.h>
#include <holtrane/portable/clock.h>

namespace holtrane {

namespace {

constexpr int kChainLines = 21;
constexpr int kChainExtraLines = 9;
constexpr int kReaderLocation = 130;
constexpr int kSecondsPerMinute = 60;

// True wherever the piece stands in the text, so blanks or other characters around it do not
// matter.
bool Contains(const std::string& text, std::string_view piece) {
  return text.find(piece) != std::string::npos;
}

// CHAIN.TXT counts time in seconds; the door keeps whole minutes.
int MinutesOf(const std::string& seconds_line) {
  // The division drops a part minute: 3599 seconds become 59 minutes, which SecondsText turns into
  // 3540.
  return WholeNumber(seconds_line) / kSecondsPerMinute;
}

// The products are taken in 64 bits, so no minute count wraps.
std::string SecondsText(int minutes) {
  // 90 minutes become " 5400", with the leading blank. In 32 bits the product would overflow from
  // 35791395 minutes on.
  return SignedNumberText(static_cast<long long>(minutes) * kSecondsPerMinute);
}

}  // namespace

void ReadChainTxt(Door& door) {
  WithHandleError(door, kReaderLocation, [&] {
    DropFileState& s = StateWriter<own::drop_files>::Fill(door);
    DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
    auto& kept = k.ChainTxt;
    s.ReadFormat = DropFormat::kChainTxt;
    const int file = OpenDropFile(door);
    std::vector<std::string> line(kChainLines + kChainExtraLines + 1);  // 1-based
    for (int n = 1; n <= kChainLines; ++n) line[n] = door.files.DropFileLine(file);
    // Asked once, after the last required line: if anything follows, all nine further lines are
    // read.
    const bool extra = !door.files.Eof(file);
    if (extra) {
      for (int n = kChainLines + 1; n <= kChainLines + kChainExtraLines; ++n) {
        line[n] = door.files.DropFileLine(file);
      }
    }
    // Closed before any field is parsed, so a number that throws below does not leave this file
    // open.
    door.files.Close(file);

    ReadUserNumber(s.UserNumber, "CHAIN.TXT line 1", line[1]);
    s.AliasName = line[2];
    // Trimmed before the first name is taken: FirstNameOf cuts at the first blank, so a leading
    // blank would give an empty first name.
    s.CallerName = Trim(line[3]);
    s.FirstName = FirstNameOf(s.CallerName);
    kept.Line4 = line[4];
    kept.Line5 = line[5];
    kept.Line6 = line[6];
    kept.Line7 = line[7];
    s.LastCallDate = Trim(line[8]);
    kept.Line9 = line[9];
    s.PageLength = WholeNumber(line[10]);
    s.SecurityLevel = WholeNumber(line[11]);
    k.CoSysopAccess = WholeNumber(line[12]);
    k.SysopAccess = WholeNumber(line[13]);
    if (Contains(line[14], "1")) s.ColorOn = true;
    // Line 15 says whether the call is local; the speed line decides it.
    s.MinutesAllowed = MinutesOf(line[16]);
    kept.Line17 = line[17];
    kept.Line18 = line[18];
    kept.Line19 = line[19];
    // Kept as read, because ConnectSpeed below may become "LOCAL" and the writer must return the
    // original line.
    kept.Line20 = line[20];
    s.ConnectSpeed = Contains(line[20], "KB") ? "LOCAL" : Trim(line[20]);
    s.ComPortText = line[21];
    s.ComPort = WholeNumber(line[21]);
    if (extra) {
      k.DropBbsName = line[22];
      kept.Line23 = line[23];
      // Seconds since midnight: 45000 gives a LogonMinute of 750, which is 12:30.
      s.LogonSeconds = WholeNumber(line[24]);
      s.MinutesUsed = MinutesOf(line[25]);
      k.UploadTotalK = RealNumber(line[26]);
      s.Uploads = WholeNumber(line[27]);
      k.DownloadTotalK = RealNumber(line[28]);
      s.Downloads = WholeNumber(line[29]);
      kept.Line30 = line[30];
    }
    // The log-on minute the time bookkeeping counts from: line 24's second
    // of the day when the BBS wrote it, else now.
    s.LogonMinute = extra ? static_cast<int>(s.LogonSeconds / kSecondsPerMinute)
                          : MinuteOfDay(door.os.clock.TimeText());
    // None of the lines supplies these two, so they get fixed values.
    s.LocalDisplay = true;
    s.NodeNumber = 1;
  });
}

void WriteChainTxt(Door& door) {
  const auto& s = door.state();
  const DropFileKept& k = StateWriter<own::drop_files>::Kept(door);
  const auto& kept = k.ChainTxt;
  WriteDropLines(door, {
                           SignedNumberText(s.UserNumber.Number),
                           s.AliasName,
                           s.CallerName,
                           kept.Line4,
                           kept.Line5,
                           kept.Line6,
                           kept.Line7,
                           s.LastCallDate,
                           kept.Line9,
                           SignedNumberText(s.PageLength),
                           SignedNumberText(s.SecurityLevel),
                           SignedNumberText(k.CoSysopAccess),
                           SignedNumberText(k.SysopAccess),
                           s.ColorOn ? "1" : "0",
                           s.LocalMode ? "0" : "1",
                           SecondsText(s.MinutesLeft),
                           kept.Line17,
                           kept.Line18,
                           kept.Line19,
                           kept.Line20,
                           SignedNumberText(s.ComPort),
                           k.DropBbsName,
                           kept.Line23,
                           SignedNumberText(s.LogonSeconds),
                           SecondsText(s.MinutesUsed),
                           SignedRealText(k.UploadTotalK),
                           SignedNumberText(s.Uploads),
                           SignedRealText(k.DownloadTotalK),
                           SignedNumberText(s.Downloads),
                           kept.Line30,
                       });
}

}  // namespace holtrane

#include <string>

#include <holtrane/core/error_trap.h>
#include <holtrane/drop_files/door32_sys.h>
#include <holtrane/drop_files/drop_fields.h>
#include <holtrane/drop_files/own/state.h>
#include <holtrane/portable/clock.h>

namespace holtrane {

namespace {

constexpr int kDoor32SysLines = 11;
constexpr int kReaderLocation = 140;

}  // namespace

void ReadDoor32Sys(Door& door) {
  WithHandleError(door, kReaderLocation, [&] {
    DropFileState& s = StateWriter<own::drop_files>::Fill(door);
    DropFileKept& k = StateWriter<own::drop_files>::Keep(door);
    auto& kept = k.Door32Sys;
    s.ReadFormat = DropFormat::kDoor32Sys;
    const int file = OpenDropFile(door);
    std::string line[kDoor32SysLines + 1];  // 1-based
    for (int n = 1; n <= kDoor32SysLines; ++n) line[n] = Trim(door.files.DropFileLine(file));
    door.files.Close(file);

    kept.CommType = WholeNumber(line[1]);
    kept.CommHandle = WholeNumber(line[2]);
    s.ConnectSpeed = kept.CommType == 0 ? "LOCAL" : line[3];
    s.PortSpeed = line[3];
    // The transfer program is told port 0 for a local call only; a remote
    // call's line is the handle, whatever port number it is given.
    s.ComPort = kept.CommType == 0 ? 0 : 1;
    s.ComPortText = line[2];
    k.DropBbsName = line[4];
    ReadUserNumber(s.UserNumber, "DOOR32.SYS line 5", line[5]);
    s.CallerName = line[6];
    s.FirstName = FirstNameOf(s.CallerName);
    s.AliasName = line[7];
    s.SecurityLevel = WholeNumber(line[8]);
    s.MinutesAllowed = WholeNumber(line[9]);
    s.GraphicsText = line[10];
    // 0 ASCII; 1 ANSI, 2 Avatar, 3 RIP and 4 the most a terminal takes all
    // carry ANSI colour.
    s.ColorOn = WholeNumber(line[10]) != 0;
    s.NodeNumber = WholeNumber(line[11]);
    // A serial or telnet call comes on the line the BBS handed over.
    if (kept.CommType == 1 || kept.CommType == 2) {
      door.os.line.UseDropFileLine(kept.CommHandle, kept.CommType == 2);
    }

    // What the file does not carry comes from the clock and fixed values.
    s.LocalDisplay = true;
    s.LogonTime = door.os.clock.TimeText().substr(0, 5);
    s.LogonMinute = MinuteOfDay(s.LogonTime);
    s.TimesOn = 1;
    s.LastCallDate = "01-01-80";
  });
}

void WriteDoor32Sys(Door&) {}

}  // namespace holtrane

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/core/door.h>
#include <holtrane/frame/run_door.h>

namespace holtrane {

// The mail-box door's own host option: --mail-root DIR, the directory the
// mail boxes the door may clear live in (not given: the door's directory).
inline constexpr DoorHostOption kMailboxOptions[] = {
    {.name = "--mail-root",
     .value = "DIR",
     .help = "the mail boxes the door may clear live inside DIR\n"
             "(default: the directory the door runs in)"},
};

// The mail-box door as the framework runs it.
inline constexpr DoorDescription kMailboxDoor{
    .program = "vendle-mail",
    .title = "The Vendle-Mail Door",
    .version = VENDLE_VERSION,
    .usage =
        "CONFIG-PATH [/D]\n"
        "The Vendle-Mail Door: a personal mail box for files, run by the BBS.\n"
        "\n"
        "Arguments:\n"
        "  CONFIG-PATH       the door's configuration file (a DOS or Unix path)\n"
        "  /D                the serial interrupt line, one character\n",
    .options = kMailboxOptions,
    .sends_files = true,
    .idle_limit = 240,
};

// The mail-box door's visit: greets the caller, looks up the caller's mail
// box (the number from the configuration's fifth line), shows the sysop's
// message, sends the mail directory through DSZ.COM and, when the transfer
// program reports files the receiver took whole (on a local call: always),
// asks whether the files arrived; on a yes it deletes those files, the rest
// of the mail box once all of it was delivered, and logs the visit in
// "1.NUM".
// Returns "Y"; the empty mail box and mail box 1 end the visit with "Y"
// too (EndVisit), a failure goes to the error handler.
std::string MailboxVisit(Door& door);

// The caller's mail-box number: the user number, plus one when the
// configuration's fifth line (upper-cased) contains "Y". Only a number of 1
// or more has a mail box; 1 is the sysop's, which reads the usage log.
long long MailBoxNumber(int user_number, std::string_view add_one_flag);

// The transfer command's words: DSZ.COM Port <port> sz -r <directory>\*.*,
// the directory and the wildcard one word whatever blanks it holds.
std::vector<std::string> TransferCommand(std::string_view port_text,
                                         std::string_view mail_directory);

// True when an index file's directory field names the root directory of
// its drive or nothing at all: "", "\", "/", "C:\", "C:".
bool NamesRootDirectory(std::string_view mail_directory);

// Opens the directory an index file's directory field names, as the door
// does before it sends and clears what it holds: refused (76, path not
// found, its detail saying why) when it is no directory of its own, the
// root, or a directory that is or holds one of `own_directories` (the real
// paths of the directories of the door's own files: its working directory,
// those of the configuration and the drop file).
std::unique_ptr<DirectoryHandle> OpenMailDirectory(FileSystem& files, const std::string& directory,
                                                   const std::vector<std::string>& own_directories);

// True when `real_path`, a real host path, is no directory for mail: the
// root, a directory of the system's own ("/etc", "/usr", "/home", ...) or
// one inside the system's programs and settings ("/etc/bbs", "/usr/lib/x").
bool IsSystemDirectory(std::string_view real_path);

// The usage log's line, without its line end:
// "<name> Used Vendle-DOOR,  on mm-dd-yyyy hh:mm:ss", the name's control
// bytes as '?' (mail box 1 is shown the log with ANSI on).
std::string UsageLogLine(std::string_view caller_name, std::string_view date,
                         std::string_view time);

}  // namespace holtrane

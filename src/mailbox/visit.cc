#include "mailbox/visit.h"

#include <algorithm>
#include <set>

#include <holtrane/core/dos_files.h>
#include <holtrane/core/error_trap.h>
#include <holtrane/errors/activity_log.h>
#include <holtrane/errors/error_handler.h>
#include <holtrane/portable/file_system.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/boxes.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/local_print.h>
#include <holtrane/terminal/output.h>
#include <holtrane/terminal/prompts.h>

namespace holtrane {

namespace {

// Location numbers the error log names for the main program's own steps.
constexpr int kBeforeFirstScreen = 0;
constexpr int kVisit = 1001;
constexpr int kFromQuestion = 2001;

constexpr std::string_view kUsageLog = "1.NUM";
constexpr std::string_view kTitleLine = "|Vendle-Mail Door, The Vendle Mail Box| ";
constexpr std::string_view kAuthorCredit = "by the Vendle-Mail team";

// What the caller's Zmodem receiver still sends once the transfer program
// has ended (its closing frames, an "OO") would answer the question: it is
// discarded until the line has been quiet this long, but never for longer
// than the limit, so that a line that keeps chattering cannot hold the door.
constexpr double kQuietSeconds = 0.5;
constexpr double kDiscardLimitSeconds = 10.0;

// How long the visit waits for a mail directory that a post is filling, and
// how often it looks again meanwhile.
constexpr double kLockWaitSeconds = 30.0;
constexpr double kLockRetrySeconds = 0.25;

// A file of the mail directory as it was listed for the transfer.
struct Listed {
  std::string name;
  FileId id;
};

struct MailBox {
  std::string port_text;
  std::string number;
  std::string index_file;  // none for a number below 1
  std::string message_file;
  std::string directory;
  // The real path of the mail root and its mount: only what lies inside it,
  // on that mount, is deleted.
  std::string root;
  MountId root_mount;
  // The mail directory, held open and locked from its check to the
  // clearing, the files of it listed just before the transfer and those of
  // them the receiver took whole: these, and only these, are deleted on a
  // yes.
  std::unique_ptr<DirectoryHandle> mail;
  std::unique_ptr<FileLock> lock;
  std::vector<Listed> listed;
  std::set<FileId> delivered;
  // What the mail directory holds that is not sent as a file of its own,
  // already named to the sysop in this visit.
  std::set<std::string> told;
};

// Text in the given colour on black at a row and column, with a line end.
void Say(Door& door, std::string_view text, Color colour, int row, int col) {
  ColorPrint(door, text, colour, Color::kBlack,
             PrintOptions{.row = row, .col = col, .line_end = true});
}

// The directory a DOS or host path's file lies in, as a path: what comes
// before its last separator, the current directory when there is none.
std::string DirectoryOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return ".";
  if (cut == 0) return "/";
  return std::string(path.substr(0, cut));
}

// The real path of `path`, or "" when it names nothing.
std::string RealPathOrNothing(const FileSystem& files, std::string_view path) {
  if (path.empty()) return {};
  try {
    return files.RealPath(path);
  } catch (const RunTimeError&) {
    return {};
  }
}

// True when directory `outer` is `inner` or holds it, however deep.
bool IsOrHolds(const std::string& outer, const std::string& inner) {
  if (outer.empty() || inner.empty()) return false;
  if (outer == "/" || outer == inner) return true;
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '/';
}

// The directories of the door's own files: its working directory (the usage
// log, the index files, the error log) and those of the configuration and
// the drop file.
std::vector<std::string> DoorDirectories(const Door& door) {
  const FileSystem& files = door.os.files;
  return {RealPathOrNothing(files, "."),
          RealPathOrNothing(files, DirectoryOf(door.state().ConfigPath)),
          RealPathOrNothing(files, DirectoryOf(door.state().DropPath))};
}

// True when `path` lies inside directory `root`, not being it.
bool IsInside(const std::string& root, const std::string& path) {
  return path != root && IsOrHolds(root, path);
}

// Why nothing at `path` may be deleted: not inside the mail root, or
// reached through another mount than the root's; "" when it may.
std::string WhyKept(const MailBox& box, const std::string& path, std::optional<MountId> mount) {
  if (!IsInside(box.root, path)) return "not inside the mail root " + box.root;
  if (mount != box.root_mount) return "on another mount than the mail root " + box.root;
  return {};
}

// The door's own files, which a message field must not name, by identity
// so that another name or a hard link is known too: the configuration, the
// drop file, and in the working directory the error log and the usage log
// and index files ("N.NUM").
std::set<FileId> DoorsOwnFiles(const Door& door) {
  const FileSystem& files = door.os.files;
  std::set<FileId> own;
  const auto add = [&](std::string_view path) {
    if (const auto id = files.Identity(path)) own.insert(*id);
  };
  add(door.state().ConfigPath);
  add(door.state().DropPath);
  add(kErrorLogName);
  for (const std::string& path : files.Match("*.NUM")) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 4 && name.find_first_not_of("0123456789") == name.size() - 4) add(path);
  }
  return own;
}

bool IsDoorsOwnFile(const Door& door, const std::string& path) {
  const auto id = door.os.files.Identity(path);
  return id && DoorsOwnFiles(door).count(*id) > 0;
}

// The mail root's real path: the --mail-root directory, else the door's.
// The root and the system's own directories are refused.
std::string MailRootPath(const Door& door) {
  const std::string root = door.os.host.DoorOption("--mail-root");
  const std::string real = door.os.files.RealPath(root.empty() ? "." : root);
  if (!door.os.files.IsDirectory(real)) {
    throw RunTimeError{kPathNotFound, "mail root \"" + root + "\" is not a directory"};
  }
  if (IsSystemDirectory(real)) {
    throw RunTimeError{kPathFileAccessError,
                       "mail root " + real +
                           " is the system's own directory: give mail a directory of its own "
                           "(--mail-root DIR, or run the door there)"};
  }
  return real;
}

void FindMailRoot(const Door& door, MailBox& box) {
  box.root = MailRootPath(door);
  box.root_mount = door.os.files.MountOf(box.root).value_or(MountId{});
}

// Takes the mail directory's lock, which a post holds while it adds to the
// box: a post under way is waited for, a while.
std::unique_ptr<FileLock> LockMailDirectory(Door& door, DirectoryHandle& mail) {
  const Clock& clock = door.os.clock;
  const double give_up = clock.Monotonic() + kLockWaitSeconds;
  for (;;) {
    if (auto lock = mail.TryLock()) return lock;
    if (clock.Monotonic() >= give_up) {
      throw RunTimeError{kPathFileAccessError,
                         "mail directory " + mail.RealPath() + " stays locked by another program"};
    }
    door.events.Wait(kLockRetrySeconds, false);
  }
}

// A path for the sysop: as found on disk, else as the door names it.
std::string AsFound(const Door& door, const std::string& path) {
  try {
    return door.os.files.Resolve(path);
  } catch (const RunTimeError&) {
    return path;
  }
}

// A configuration of four lines: which file, and what its line 5 holds.
std::string NoNumberingOption(const Door& door) {
  return AsFound(door, door.state().ConfigPath) +
         " ends after line 4: line 5 holds the mail-box numbering option; add it (Y: the mail "
         "box is the user number plus 1, N: the user number)";
}

// The index file's two fields. One cut short says what it must hold.
std::pair<std::string, std::string> ReadIndexFile(Door& door, const std::string& index_file) {
  const int index = door.files.FreeFile();
  door.files.Open(index, index_file, DosFiles::Mode::kInput);
  try {
    std::string message = door.files.InputField(index);
    std::string directory = door.files.InputField(index);
    door.files.Close(index);
    return {std::move(message), std::move(directory)};
  } catch (RunTimeError& error) {
    if (error.number == kInputPastEnd) {
      const std::string shown = AsFound(door, index_file);
      error.detail = shown + error.detail.substr(std::min(index_file.size(), error.detail.size())) +
                     ": an index file holds the message file and the mail directory, separated "
                     "by a comma (MSG.TXT,MAIL16); post the mail box again with "
                     "vendle-mail-post";
    }
    throw;
  }
}

// For the sysop alone: the local screen, standard error and the error log.
void TellSysop(Door& door, const std::string& text) {
  LocalPrintAt(door, 22, 1, text.substr(0, 79), {Color::kYellow, Color::kBlack}, false);
  LogNote(door, text);
}

void DiscardTransferTail(Door& door) {
  if (door.state().LocalMode) return;
  SerialLine& line = door.os.line;
  const Clock& clock = door.os.clock;
  line.ComPurge();
  const double give_up = clock.Monotonic() + kDiscardLimitSeconds;
  double quiet_until = clock.Monotonic() + kQuietSeconds;
  for (double now = clock.Monotonic(); now < quiet_until && now < give_up;
       now = clock.Monotonic()) {
    door.events.Wait(std::min(quiet_until, give_up) - now, true);
    if (line.ComCharsWaiting()) {
      line.ComPurge();
      quiet_until = clock.Monotonic() + kQuietSeconds;
    }
  }
}

// The closing box's farewell when no question is asked: what happened,
// and the thanks.
void SayWithoutQuestion(Door& door, std::string_view what, std::string_view next) {
  Say(door, what, Color::kLightGray, 8, 20);
  Say(door, next, Color::kYellow, 10, 20);
  Say(door, "@Thanks@ For Using The Vendle-Mail Box !! ", Color::kLightGray, 14, 20);
  Say(door, "Now Hold On While I Try To Find My Way Out !! ", Color::kLightGray, 18, 18);
  door.events.Delay(5);
}

// A transfer that delivered nothing (the receiver refused or cancelled, the
// transfer program failed) leaves the mail box as it was, for the next
// call, and asks nothing.
[[noreturn]] void NothingDelivered(Door& door) {
  SayWithoutQuestion(door, "Your }File<s>} Did Not Reach You",
                     "They Wait For You: Maybe }Next} Time!!");
  door.screen.ClearWindow();
  throw EndVisit{"Y"};
}

// A failure of the clearing, for the sysop: the error log's line as the
// error handler writes it, and what it was. The visit goes on to its usage
// line and the drop file's write-back.
void LogClearingFailure(Door& door, const MailBox& box, const RunTimeError& error) {
  try {
    door.os.files.AppendFile(kErrorLogName,
                             ErrorLogLine({kFromQuestion, error.number, error.detail},
                                          door.os.clock.DateText(), door.os.clock.TimeText()) +
                                 "\r\n");
  } catch (const RunTimeError&) {
    // The door carries on whether or not the line is kept.
  }
  TellSysop(door, "mail box " + box.number + ": " + std::string(ErrorText(error.number)) +
                      " (error " + std::to_string(error.number) + "): " + error.detail +
                      "; what was not deleted stays with its index file");
}

// Deletes the message once its mail box has gone, where the door may.
void DeleteMessage(Door& door, const MailBox& box) {
  FileSystem& files = door.os.files;
  if (FileMissing(files, box.message_file) || IsDoorsOwnFile(door, box.message_file)) return;
  if (WhyKept(box, files.RealPath(box.message_file), files.MountOf(box.message_file)).empty()) {
    files.Delete(box.message_file);
  }
}

// A mail directory that holds nothing: the caller is told that nothing
// waits, and the box goes as a wholly delivered one goes (its directory,
// its index file, its message) where the door may delete it; kept, the
// sysop is told.
[[noreturn]] void ClearEmptyMailBox(Door& door, const MailBox& box) {
  const std::string why = WhyKept(box, box.mail->RealPath(), box.mail->Mount());
  if (why.empty()) {
    try {
      door.os.files.RemoveDirectory(box.mail->RealPath());
      door.os.files.Delete(box.index_file);
      DeleteMessage(door, box);
    } catch (const RunTimeError& error) {
      LogClearingFailure(door, box, error);
    }
  } else {
    TellSysop(door, "mail box " + box.number + ": kept " + box.mail->RealPath() +
                        ", which holds nothing and is " + why);
  }
  SayWithoutQuestion(door, "No }File<s>} Wait In Your Mail Box", "Maybe }Next} Time!!");
  door.screen.ClearWindow();
  throw EndVisit{"Y"};
}

[[noreturn]] void ShowEmptyMailBox(Door& door) {
  Say(door, "Sorry You have No }File<s>} Mail", Color::kGreen, 16, 7);
  Say(door, "Maybe }Next} Time!!", Color::kYellow, 18, 7);
  Say(door, "~Good-bye~ " + door.caller().FirstName, Color::kLightCyan, 20, 12);
  door.events.Delay(5);
  ClearScreen(door);
  throw EndVisit{"Y"};
}

// Mail box 1 reads the usage log, which then starts afresh.
[[noreturn]] void ShowUsageLog(Door& door) {
  std::string name(kUsageLog);
  ShowFile(door, name, true);
  door.os.files.Delete(kUsageLog);
  throw EndVisit{"Y"};
}

// What a mail directory holds beside its files is not sent as a file of its
// own and keeps the box from ever being whole: each is named to the sysop
// once in a visit.
void TellWhatIsNotSent(Door& door, MailBox& box,
                       const std::vector<DirectoryHandle::Entry>& entries) {
  for (const DirectoryHandle::Entry& entry : entries) {
    if (entry.kind == DirectoryHandle::Entry::Kind::kFile || !box.told.insert(entry.name).second) {
      continue;
    }
    const std::string what =
        entry.kind == DirectoryHandle::Entry::Kind::kDirectory ? "a directory, which is not sent"
        : entry.kind == DirectoryHandle::Entry::Kind::kLink
            ? "a symbolic link, which is sent as what it names on every call and never deleted"
            : "neither a file nor a directory (a FIFO, a device or a socket), which is not sent";
    TellSysop(door, "mail box " + box.number + ": " + box.mail->RealPath() + " holds " +
                        entry.name + ", " + what + ": the box keeps its index file");
  }
}

// Lists the mail directory's files and runs the transfer. The transfer
// program tells which files the receiver took whole; only listed files
// count. On a local call nothing is sent: the sysop at the machine has the
// files already.
void SendMailBox(Door& door, MailBox& box) {
  box.listed.clear();
  std::set<FileId> sent;
  for (std::string& name : box.mail->Match("*.*")) {
    if (const auto id = box.mail->FileIdentity(name)) {
      sent.insert(*id);
      box.listed.push_back({std::move(name), *id});
    }
  }
  box.delivered.clear();
  std::set<FileId> skipped;
  const std::vector<std::string> command = TransferCommand(box.port_text, box.directory);
  const ProgramRun run =
      door.os.processes.RunOnLine(command, [&](const FileId& id, Delivery delivery) {
        if (!sent.count(id)) return;
        (delivery == Delivery::kWhole ? box.delivered : skipped).insert(id);
      });
  // A receiver does not say why it skips a file: one that holds that very
  // file skips it as one that cannot write it does. A box whose every file
  // the receiver skipped is asked about as a delivered one, and a yes
  // clears it: the caller who holds the files can clear the box.
  if (box.delivered.empty() && !sent.empty() && skipped == sent) box.delivered = skipped;
  // The sysop's log says why nothing reached the caller.
  if (!run.not_started.empty()) {
    LogNote(door, "mail box " + box.number +
                      ": the transfer program could not be started: " + run.not_started);
  } else if (box.delivered.empty() && door.state().ComPort != 0) {
    LogNote(door,
            "mail box " + box.number + ": the transfer ended with nothing delivered: " +
                (run.last_message.empty() ? command.front() + " ended with status " +
                                                std::to_string(run.status) + " and said nothing"
                                          : Trim(run.last_message)));
  }
  if (door.state().ComPort == 0) box.delivered = std::move(sent);
  DiscardTransferTail(door);
}

// From the title screen to the closing box: greeting, look-up, message and
// transfer. The empty mail box and mail box 1 end the visit here; true when
// the mail directory holds nothing, for ClearEmptyMailBox, and nothing is
// sent.
bool VisitMailBox(Door& door, MailBox& box, const std::string& title) {
  const DoorState& s = door.state();
  ClearScreen(door);
  ColorPrint(door, title, Color::kLightGray, Color::kBlack,
             PrintOptions{.row = 2, .line_end = true, .centre = true});

  DrawBox(door, {.area = {4, 1, 12, 40},
                 .frame = Frame::kDouble,
                 .border = {Color::kLightGray, Color::kRed},
                 .shadow = true,
                 .title = "Hello " + s.FirstName});
  Say(door, "Welcome To The {Vendle-Mail Door{", Color::kRed, 6, 7);
  Say(door, "Lets Check Your File Mail Box !! ", Color::kLightGray, 8, 5);
  Say(door, "Umm Let Me See| While you press a key|", Color::kGreen, 10, 3);
  door.events.Delay(2);

  DrawBox(door, {.area = {4, 43, 12, 77},
                 .frame = Frame::kDouble,
                 .border = {Color::kLightGray, Color::kBlue},
                 .shadow = true,
                 .title = "O - Here We Go"});
  Say(door, "}Your} " + s.CallerName, Color::kRed, 6, 47);
  Say(door, "|From| " + s.CallerCity, Color::kYellow, 8, 47);
  Say(door, "@User Number@ " + box.number, Color::kLightBlue, 10, 47);
  // Black on black: the key that ends the wait does not show.
  GetInput(door, 1, 15, Color::kBlack, Color::kBlack);

  DrawBox(door, {.area = {14, 1, 22, 40},
                 .frame = Frame::kDouble,
                 .border = {Color::kLightGray, Color::kBlue},
                 .shadow = true,
                 .title = "Mail Box Number " + box.number});
  if (box.index_file.empty() || FileMissing(door.os.files, box.index_file)) {
    ShowEmptyMailBox(door);
  }

  ColorPrint(door, "OK You have File<s> Mail", Color::kRed, Color::kBlack,
             PrintOptions{.blink = true, .row = 16, .col = 7, .line_end = true});
  if (box.index_file == kUsageLog) {
    const int index = door.files.FreeFile();
    door.files.Open(index, box.index_file, DosFiles::Mode::kInput);
    door.files.Close(index);
    ShowUsageLog(door);
  }
  box.directory = ReadIndexFile(door, box.index_file).second;
  box.lock.reset();
  box.mail = OpenMailDirectory(door.os.files, box.directory, DoorDirectories(door));
  box.lock = LockMailDirectory(door, *box.mail);
  // A visit on another node that held the lock may have cleared the box.
  if (box.mail->Removed() || FileMissing(door.os.files, box.index_file)) ShowEmptyMailBox(door);
  // Read again under the lock: a post that held it may have given the box
  // its message.
  std::string directory;
  std::tie(box.message_file, directory) = ReadIndexFile(door, box.index_file);
  if (directory != box.directory) {
    throw RunTimeError{kPathFileAccessError,
                       "index file " + box.index_file + " changed while the mail box was opened"};
  }
  if (!FileMissing(door.os.files, box.message_file) && IsDoorsOwnFile(door, box.message_file)) {
    throw RunTimeError{kPathNotFound,
                       "message file \"" + box.message_file + "\" is the door's own"};
  }

  if (!FileMissing(door.os.files, box.message_file)) {
    Say(door, "The SysOp Has E-Mail For You", Color::kYellow, 18, 6);
    Say(door, "Prepare to read mail and", Color::kLightBlue, 19, 6);
    Say(door, "Receive your File<s> Via Zmodem", Color::kRed, 20, 6);
    PausePrompt(door);
    std::string name = box.message_file;
    ShowFile(door, name, false);
    PausePrompt(door);
  } else {
    Say(door, "The SysOp Doesn't Have E-Mail For You", Color::kYellow, 18, 3);
    Say(door, "Prepare for your File<s> Via Zmodem", Color::kYellow, 20, 3);
    PausePrompt(door);
  }

  const std::vector<DirectoryHandle::Entry> entries = box.mail->Entries();
  if (!entries.empty()) {
    TellWhatIsNotSent(door, box, entries);
    SendMailBox(door, box);
  }

  ClearScreen(door);
  DrawBox(door, {.area = {5, 8, 20, 68},
                 .frame = Frame::kDouble,
                 .border = {Color::kWhite, Color::kBlue},
                 .title = "Good-bye From Your Vendle-Mail Box"});
  if (entries.empty()) return true;
  if (box.delivered.empty() && s.ComPort != 0) NothingDelivered(door);
  return false;
}

// True for a yes; false for "N", which has the visit run again. No answer
// within 60 seconds, or Enter alone, asks again.
bool AskReceived(Door& door) {
  for (;;) {
    ColorPrint(door, "Did You Receive Your ~F-Mail~ Y/N?> ", Color::kLightGray, Color::kBlack,
               PrintOptions{.row = 8, .col = 20});
    const auto answer = GetLine(door, 1, 60, Color::kLightGray, Color::kBlack);
    door.events.Delay(2);
    if (!answer || answer->empty()) continue;
    return UpperCase(*answer) != "N";
  }
}

// Deletes what the caller received: the delivered files, and once the whole
// box was delivered (nothing else in it) its directory, then its index file
// and its message. What was not delivered stays with the index file for the
// next call. Nothing is deleted in a mail directory outside the mail root or
// on another mount. The deletion comes before the caller is told of it; a
// deletion that fails is logged, keeps the index file, and the visit goes on
// to the usage line and the way out.
void ClearMailBox(Door& door, const MailBox& box) {
  const DoorState& s = door.state();
  FileSystem& files = door.os.files;
  DirectoryHandle& mail = *box.mail;
  std::vector<std::string> received;
  for (const Listed& file : box.listed) {
    if (box.delivered.count(file.id) && mail.FileIdentity(file.name) == file.id) {
      received.push_back(file.name);
    }
  }
  std::sort(received.begin(), received.end());
  bool whole = true;
  for (const DirectoryHandle::Entry& entry : mail.Entries()) {
    whole = whole && std::binary_search(received.begin(), received.end(), entry.name);
  }

  const std::string why_kept = WhyKept(box, mail.RealPath(), mail.Mount());
  if (why_kept.empty()) {
    Say(door, "`Please Wait` While You F-Mail Is Deleted !!", Color::kLightGray, 10, 20);
    door.events.Delay(2);
    bool deleted = true;
    try {
      for (const std::string& name : received) mail.Delete(name);
      if (whole) {
        files.RemoveDirectory(mail.RealPath());
        files.Delete(box.index_file);
        DeleteMessage(door, box);
      }
    } catch (const RunTimeError& error) {
      deleted = false;
      LogClearingFailure(door, box, error);
    }
    if (!deleted) {
      Say(door, "Your Mail Could Not Be {Deleted{ " + s.FirstName, Color::kLightGray, 12, 20);
      Say(door, "The SysOp Will See To It: It Waits For You", Color::kYellow, 16, 20);
    } else if (whole) {
      Say(door, "Your Mail Has Been {Deleted !!{ " + s.FirstName, Color::kLightGray, 12, 20);
    } else {
      Say(door, "What You Received Has Been {Deleted !!{ " + s.FirstName, Color::kLightGray, 12,
          20);
      Say(door, "The Rest Waits For You }Next} Time!!", Color::kYellow, 16, 20);
    }
  } else {
    TellSysop(door,
              "mail box " + box.number + ": kept " + mail.RealPath() + ", which is " + why_kept);
  }
  Say(door, "@Thanks@ For Using The Vendle-Mail Box !! ", Color::kLightGray, 14, 20);
  Say(door, "Now Hold On While I Try To Find My Way Out !! ", Color::kLightGray, 18, 18);
  door.events.Delay(5);

  files.AppendFile(
      kUsageLog,
      UsageLogLine(s.CallerName, door.os.clock.DateText(), door.os.clock.TimeText()) + "\r\n");
  LogActivity(door,
              "received " + std::to_string(received.size()) + " files of mail box " + box.number);
  // The caller keeps the closing box; only the sysop's screen is cleared.
  door.screen.ClearWindow();
}

}  // namespace

// It is resolved as the file system resolves it ("." and "..", links) and
// then held open, so that the clearing reaches that directory and no other.
std::unique_ptr<DirectoryHandle> OpenMailDirectory(
    FileSystem& files, const std::string& directory,
    const std::vector<std::string>& own_directories) {
  const auto refuse = [&](const std::string& why) {
    throw RunTimeError{kPathNotFound, "mail directory \"" + directory + "\" " + why};
  };
  if (NamesRootDirectory(directory) || !files.IsDirectory(directory)) {
    refuse(!NamesRootDirectory(directory) && !files.Exists(directory)
               ? "does not exist"
               : "is not a directory of its own");
  }
  std::unique_ptr<DirectoryHandle> mail = files.OpenDirectory(directory);
  for (const std::string& own : own_directories) {
    if (IsOrHolds(mail->RealPath(), own)) refuse("is " + mail->RealPath() + ", which holds " + own);
  }
  if (mail->RealPath() == "/") refuse("is the root directory");
  return mail;
}

long long MailBoxNumber(int user_number, std::string_view add_one_flag) {
  const bool add_one = UpperCase(add_one_flag).find('Y') != std::string::npos;
  return static_cast<long long>(user_number) + (add_one ? 1 : 0);
}

std::vector<std::string> TransferCommand(std::string_view port_text,
                                         std::string_view mail_directory) {
  return {"DSZ.COM", "Port", std::string(port_text),
          "sz",      "-r",   std::string(mail_directory) + "\\*.*"};
}

bool IsSystemDirectory(std::string_view real_path) {
  // Directories that hold the system's programs, libraries and settings,
  // with everything under them.
  static constexpr std::string_view kSystemTrees[] = {
      "/bin",       "/boot",      "/dev",        "/etc",         "/lib",
      "/lib32",     "/lib64",     "/libx32",     "/proc",        "/run",
      "/sbin",      "/sys",       "/usr/bin",    "/usr/sbin",    "/usr/lib",
      "/usr/lib32", "/usr/lib64", "/usr/libx32", "/usr/include", "/usr/share"};
  // Directories that hold other directories of every kind: they themselves.
  static constexpr std::string_view kSharedParents[] = {
      "/",    "/home", "/media",     "/mnt", "/opt",     "/root",   "/srv",
      "/tmp", "/usr",  "/usr/local", "/var", "/var/lib", "/var/tmp"};
  for (const std::string_view parent : kSharedParents) {
    if (real_path == parent) return true;
  }
  for (const std::string_view tree : kSystemTrees) {
    if (real_path.substr(0, tree.size()) == tree &&
        (real_path.size() == tree.size() || real_path[tree.size()] == '/')) {
      return true;
    }
  }
  return false;
}

bool NamesRootDirectory(std::string_view mail_directory) {
  if (mail_directory.size() >= 2 && mail_directory[1] == ':') mail_directory.remove_prefix(2);
  return mail_directory.find_first_not_of("\\/") == std::string_view::npos;
}

std::string UsageLogLine(std::string_view caller_name, std::string_view date,
                         std::string_view time) {
  std::string line = CleanText(caller_name, kLogText);
  line += " Used Vendle-DOOR, ";
  line += " on ";
  line += date;
  line += ' ';
  line += time;
  return line;
}

std::string MailboxVisit(Door& door) {
  const DoorState& s = door.state();
  std::string add_one_flag;
  WithTrapError(door, kBeforeFirstScreen, [&] {
    if (door.configuration.empty()) {
      throw RunTimeError{kInputPastEnd, NoNumberingOption(door)};
    }
    add_one_flag = FirstInputField(door.configuration.front());
  });

  MailBox box;
  WithHandleError(door, kBeforeFirstScreen, [&] { FindMailRoot(door, box); });
  box.port_text = std::to_string(s.ComPort);
  // A drop file that carries no user number (DORINFOx.DEF) gives its
  // caller no mail box; with the add-one option its 0 would be the sysop's
  // box 1. Only a plain whole number picks a mail box: "1e3" is not user 1.
  const UserNumberRead& user = door.caller().UserNumber;
  if (user.Carried && !user.Plain) {
    LogNote(door, user.Field + " is no plain user number: no mail box");
  }
  const long long number = user.Usable() ? MailBoxNumber(user.Number, add_one_flag) : 0;
  box.number = std::to_string(number);
  if (number >= 1) box.index_file = box.number + ".NUM";
  const std::string title = std::string(kTitleLine) + std::string(kAuthorCredit);
  WithHandleError(door, kVisit, [&] { DetectAnsi(door); });

  for (bool received = false; !received;) {
    bool empty = false;
    WithHandleError(door, kVisit, [&] { empty = VisitMailBox(door, box, title); });
    if (empty) WithHandleError(door, kFromQuestion, [&] { ClearEmptyMailBox(door, box); });
    WithHandleError(door, kFromQuestion, [&] { received = AskReceived(door); });
  }
  WithHandleError(door, kFromQuestion, [&] { ClearMailBox(door, box); });
  return "Y";
}

}  // namespace holtrane

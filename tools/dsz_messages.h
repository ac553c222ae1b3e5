#pragma once

// dsz's side of sz's standard error: what sz tells of each file, shown to
// the sysop safely, and the files the receiver took whole, reported to the
// door.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dsz_progress.h"
#include "dsz_receiver.h"

namespace dsz {

// Adds `text` to what goes to standard error as it is; FlushErrors writes
// it, in one go.
void WriteError(std::string_view text);
void FlushErrors();

// A message of dsz's own, on a line of its own, written at once.
void Say(const std::string& text);

// A file handed to sz: the name sz announces it by (its last component) and
// the identity of the file dsz found under it.
struct OutgoingFile {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  long long size = 0;
};

// The door's record of what was delivered: "DEV INO\n" per file the
// receiver took whole and "DEV INO skipped\n" per file it skipped (sz
// cannot tell why: a receiver skips a file it holds already, and one it
// cannot write), written to the descriptor the door named in
// DSZ_REPORT_FD. Without that variable, or when it names no open
// descriptor above standard error, nothing is written.
class DeliveryReport {
 public:
  // Reads DSZ_REPORT_FD; the descriptor is kept from sz.
  static DeliveryReport FromEnvironment();
  // Adds the file's record; Flush writes what was added.
  void Delivered(const OutgoingFile& file);
  void Skipped(const OutgoingFile& file);
  void Flush();

 private:
  explicit DeliveryReport(int fd) : fd_(fd) {}
  void Add(const OutgoingFile& file, std::string_view end);
  int fd_;
  std::string records_;
};

// What sz writes on its standard error (it runs with -vv): "Sending: NAME"
// as it offers a file, "Bytes Sent: N/ TOTAL ..." as it goes, and "Bytes
// Sent: N   BPS:R" once the receiver has answered the file's end with its
// readiness for the next, which it does only when it has the file whole.
// A file skipped, cancelled or cut short never gets that last record; one
// the receiver refuses gets "sz: skipped: NAME". These become the file's
// progress line, whose figures are the receiver's (`acknowledgements`,
// its nth file the nth sz offers); anything else is a line of its own.
class SenderMessages {
 public:
  // `files` in the order sz was given them, with no name twice and none
  // holding a line break, so that a record names one of them only.
  SenderMessages(const std::vector<OutgoingFile>& files, DeliveryReport& report,
                 Acknowledgements& acknowledgements)
      : files_(files),
        report_(report),
        acknowledgements_(acknowledgements),
        current_(files.size()) {}

  void Feed(std::string_view bytes);

  // The receiver has acknowledged more: the progress line follows.
  void Acknowledged();

  // The rest of the messages, once sz has gone; ends the progress line.
  void Finish();

  // Whether sz is done with the last file, taken whole or skipped: all
  // that is left is the session's closing exchange.
  bool FilesIn() const { return files_in_; }

  // When sz last told of bytes of its file beyond the furthest it had sent
  // (on their way, not yet acknowledged); 0 before it has.
  double SentAt() const { return sent_at_; }

  // The name of the file sz is sending; empty when none.
  std::string_view Sending() const {
    return current_ < files_.size() ? std::string_view(files_[current_].name) : std::string_view();
  }

 private:
  void Take();
  void Offered(std::string_view name);
  void Ended();

  // What has been added to the screen and the report goes out.
  void Flush();

  const std::vector<OutgoingFile>& files_;
  DeliveryReport& report_;
  Acknowledgements& acknowledgements_;
  // The file sz is sending (files_.size() when none), and where the search
  // for the next one it offers starts: sz goes through its list in order,
  // passing over only the files it cannot open.
  std::size_t current_;
  std::size_t next_ = 0;
  // How many files sz has offered: the receiver's file of the one it
  // offers is the one of that number.
  std::size_t offered_ = 0;
  // The receiver's file of the one sz is sending.
  std::size_t taking_ = 0;
  long long furthest_sent_ = 0;
  double sent_at_ = 0;
  bool files_in_ = false;

  std::string record_;
  ProgressLine progress_;
};

}  // namespace dsz

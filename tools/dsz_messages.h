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

namespace dsz {

// Writes `text` to standard error as it is.
void WriteError(std::string_view text);

// A message of dsz's own, on a line of its own.
void Say(const std::string& text);

// A file handed to sz: the name sz announces it by (its last component) and
// the identity of the file dsz found under it.
struct OutgoingFile {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};

// The door's record of what was delivered: "DEV INO\n" per file the
// receiver took whole, written to the descriptor the door named in
// DSZ_REPORT_FD. Without that variable, or when it names no open
// descriptor above standard error, nothing is written.
class DeliveryReport {
 public:
  // Reads DSZ_REPORT_FD; the descriptor is kept from sz.
  static DeliveryReport FromEnvironment();
  void Delivered(const OutgoingFile& file) const;

 private:
  explicit DeliveryReport(int fd) : fd_(fd) {}
  int fd_;
};

// What sz writes on its standard error (it runs with -vv): "Sending: NAME"
// as it offers a file, "Bytes Sent: N/ TOTAL ..." as it goes, and "Bytes
// Sent: N   BPS:R" once the receiver has answered the file's end with its
// readiness for the next, which it does only when it has the file whole.
// A file skipped, cancelled or cut short never gets that last record; one
// the receiver refuses gets "sz: skipped: NAME". These become the file's
// progress line; anything else is a line of its own.
class SenderMessages {
 public:
  // `files` in the order sz was given them, with no name twice and none
  // holding a line break, so that a record names one of them only.
  SenderMessages(const std::vector<OutgoingFile>& files, const DeliveryReport& report)
      : files_(files), report_(report), current_(files.size()) {}

  void Feed(std::string_view bytes);

  // The rest of the messages, once sz has gone; ends the progress line.
  void Finish();

  // Before a message of dsz's own.
  void EndProgressLine() { progress_.End(); }

  // Whether sz is done with the last file, taken whole or skipped: all
  // that is left is the session's closing exchange.
  bool FilesIn() const { return files_in_; }

 private:
  void Take();
  void Offered(std::string_view name);
  void Ended();

  const std::vector<OutgoingFile>& files_;
  const DeliveryReport& report_;
  // The file sz is sending (files_.size() when none), and where the search
  // for the next one it offers starts: sz goes through its list in order,
  // passing over only the files it cannot open.
  std::size_t current_;
  std::size_t next_ = 0;
  bool files_in_ = false;

  std::string record_;
  ProgressLine progress_;
};

}  // namespace dsz

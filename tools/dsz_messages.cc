/*
 * Cuts the text sz prints into records at each CR or LF and turns a finished record into a
 * progress update, a delivery record or a line on standard error. Feed gathers characters and Take
 * sorts each record by its prefix. An offer selects the file that later records speak of, and its
 * end sets current_ back to files_.size(), which stands for no file. Report records and error text
 * wait in memory until a flush.
 */
#include "dsz_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <holtrane/linux/clock_system.h>
#include <holtrane/portable/text.h>

namespace dsz {

namespace {

// The longest message of sz kept; the rest of a longer one is dropped.
constexpr std::size_t kMessageCap = 1024;

// The digits at the front of `text`, after blanks, taken off it.
std::optional<long long> TakeCount(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::size_t digits = 0;
  long long count = 0;
  // Eighteen digits stay below 10^18, so count cannot overflow; a nineteenth is left in the text.
  // From " 1024/ 4096" this returns 1024 and leaves "/ 4096", ready for the caller's next prefix
  // test.
  while (digits < text.size() && digits < 18 && text[digits] >= '0' && text[digits] <= '9') {
    count = count * 10 + (text[digits++] - '0');
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return count;
}

// Writes all of `text` to `fd`, as far as it takes it.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// What waits for standard error.
std::string& PendingErrors() {
  static std::string pending;
  return pending;
}

}  // namespace

void WriteError(std::string_view text) { PendingErrors() += text; }

void FlushErrors() {
  WriteAll(STDERR_FILENO, PendingErrors());
  PendingErrors().clear();
}

void Say(const std::string& text) {
  WriteError(holtrane::CleanText(text, holtrane::kUtf8Bytes) + "\n");
  FlushErrors();
}

// Without a usable number the report gets descriptor -1 and drops its records. The six-character
// limit keeps a decimal number within an int. Setting close-on-exec also tests the descriptor,
// since fcntl fails on one that is not open.
DeliveryReport DeliveryReport::FromEnvironment() {
  const char* text = std::getenv("DSZ_REPORT_FD");
  const std::optional<std::uint64_t> number =
      text && std::strlen(text) <= 6 ? holtrane::DecimalNumber(text) : std::nullopt;
  if (!number) return DeliveryReport(-1);
  const int fd = static_cast<int>(*number);
  // Standard input, output and error are the line and the sysop's screen.
  if (fd <= STDERR_FILENO || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return DeliveryReport(-1);
  return DeliveryReport(fd);
}

void DeliveryReport::Delivered(const OutgoingFile& file) { Add(file, "\n"); }

void DeliveryReport::Skipped(const OutgoingFile& file) { Add(file, " skipped\n"); }

// Device 2049 and inode 77 give "2049 77" for a delivered file and "2049 77 skipped" for a skipped
// one, each ended by a newline.
void DeliveryReport::Add(const OutgoingFile& file, std::string_view end) {
  if (fd_ < 0) return;
  records_ += std::to_string(static_cast<unsigned long long>(file.device));
  records_ += ' ';
  records_ += std::to_string(static_cast<unsigned long long>(file.inode));
  records_ += end;
}

void DeliveryReport::Flush() {
  if (fd_ >= 0) WriteAll(fd_, records_);
  records_.clear();
}

// A record split between two calls waits in record_. The LF of a CR LF pair ends an empty record,
// which Take ignores.
void SenderMessages::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n' || c == '\r') {
      Take();
    } else if (record_.size() < kMessageCap) {
      record_ += c;
    }
  }
  Flush();
}

void SenderMessages::Acknowledged() {
  if (current_ == files_.size()) return;
  const Taking* taking = acknowledgements_.File(taking_);
  if (!taking || taking->end != Taking::End::kOpen) return;
  progress_.Update(taking->acked, files_[current_].size,
                   taking->Rate(taking->acked, taking->acked_at));
  Flush();
}

void SenderMessages::Finish() {
  // The last record may have come without a line end, so it is taken before the progress display
  // is closed.
  Take();
  progress_.End();
  Flush();
}

void SenderMessages::Flush() {
  report_.Flush();
  FlushErrors();
}

void SenderMessages::Take() {
  std::string record;
  // The swap empties record_ for the next message whichever way this method returns, while `text`
  // views the local copy.
  record.swap(record_);
  constexpr std::string_view kSending = "Sending: ";
  constexpr std::string_view kBytesSent = "Bytes Sent:";
  constexpr std::string_view kRate = "BPS:";
  constexpr std::string_view kSkipped = "sz: skipped: ";
  std::string_view text = record;
  const auto take = [&text](std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
  };
  if (take(kSending)) {
    Offered(text);
    progress_.Start(text);
    Acknowledged();
  } else if (take(kBytesSent)) {
    // sz's own figures as it goes count what it handed to the line; the
    // receiver's are shown instead. They tell of new bytes on their way.
    const std::optional<long long> bytes = TakeCount(text);
    if (!bytes) return;
    if (take("/")) {
      // A repeated or lower count leaves sent_at_ alone, so it holds the time the count last rose.
      if (*bytes > furthest_sent_) {
        furthest_sent_ = *bytes;
        sent_at_ = holtrane::MonotonicSeconds();
      }
      return;
    }
    if (!take(kRate)) return;
    if (current_ < files_.size()) report_.Delivered(files_[current_]);
    const Taking* taking = acknowledgements_.File(taking_);
    const bool open = taking && taking->end == Taking::End::kOpen;
    progress_.Done(*bytes,
                   taking ? taking->Rate(*bytes, open ? taking->acked_at : taking->ended_at) : 0);
    Ended();
  } else if (current_ < files_.size() && take(kSkipped)) {
    report_.Skipped(files_[current_]);
    progress_.Skipped();
    Ended();
  } else if (record.find_first_not_of(' ') != std::string::npos) {
    // A skip message with no current file also lands here and is shown whole.
    progress_.End();
    Say(record);
  }
}

void SenderMessages::Offered(std::string_view name) {
  taking_ = offered_++;
  furthest_sent_ = 0;
  acknowledgements_.LetGo(taking_);
  current_ = files_.size();
  // Searching from next_ pairs repeated names in order: with files a, b, a, the second offer of
  // "a" selects index 2. An unknown name leaves next_ as it was and no file current.
  for (std::size_t i = next_; i < files_.size(); ++i) {
    if (files_[i].name == name) {
      current_ = i;
      next_ = i + 1;
      return;
    }
  }
}

void SenderMessages::Ended() {
  // Once true this stays true. With three files, index 2 sets it; with no current file, 3 + 1
  // differs from 3 and changes nothing.
  files_in_ = files_in_ || current_ + 1 == files_.size();
  current_ = files_.size();
}

}  // namespace dsz

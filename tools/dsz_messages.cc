/*
 * Turns what sz writes on standard error into progress, delivery records and messages. Feed cuts
 * the bytes into records at line ends, and Take sorts each by its prefix and drives the progress
 * line. An offer selects an entry of the file list; that selection decides whose identity a final
 * count reports to the door, until Ended clears it. Finish belongs after the last Feed, since the
 * final record may have no line end.
 */
#include "dsz_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "portable/text.h"

namespace dsz {

namespace {

// The longest message of sz kept; the rest of a longer one is dropped.
constexpr std::size_t kMessageCap = 1024;

// The digits at the front of `text`, after blanks, taken off it.
std::optional<long long> TakeCount(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::size_t digits = 0;
  long long count = 0;
  // Eighteen digits always fit a long long, so the sum cannot overflow.
  while (digits < text.size() && digits < 18 && text[digits] >= '0' && text[digits] <= '9') {
    count = count * 10 + (text[digits++] - '0');
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return count;
}

}  // namespace

void WriteError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Say(const std::string& text) {
  WriteError(holtrane::CleanText(text, holtrane::kUtf8Bytes) + "\n");
}

DeliveryReport DeliveryReport::FromEnvironment() {
  const char* text = std::getenv("DSZ_REPORT_FD");
  // Six digits at most reach atoi, so its result is in range and not negative.
  if (!text || !*text || std::strlen(text) > 6 ||
      std::string_view(text).find_first_not_of("0123456789") != std::string_view::npos) {
    return DeliveryReport(-1);
  }
  const int fd = std::atoi(text);
  // Standard input, output and error are the line and the sysop's screen.
  if (fd <= STDERR_FILENO || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return DeliveryReport(-1);
  return DeliveryReport(fd);
}

void DeliveryReport::Delivered(const OutgoingFile& file) const {
  if (fd_ < 0) return;
  std::string record = std::to_string(static_cast<unsigned long long>(file.device)) + " " +
                       std::to_string(static_cast<unsigned long long>(file.inode)) + "\n";
  std::string_view left = record;
  while (!left.empty()) {
    const ssize_t n = write(fd_, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    left.remove_prefix(static_cast<std::size_t>(n));
  }
}

void SenderMessages::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    // A carriage return ends a record too, so figures rewritten in place arrive one by one; the
    // empty record inside "\r\n" falls through Take without effect.
    if (c == '\n' || c == '\r') {
      Take();
    } else if (record_.size() < kMessageCap) {
      record_ += c;
    }
  }
}

void SenderMessages::Finish() {
  Take();
  progress_.End();
}

void SenderMessages::Take() {
  std::string record;
  // Emptied before any return below, so the next record starts afresh.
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
  } else if (take(kBytesSent)) {
    const std::optional<long long> bytes = TakeCount(text);
    if (!bytes) return;
    // " 2048/ 10000 BPS:512" gives 2048, 10000 and 512; a total or rate that is missing becomes 0,
    // which the progress line leaves out.
    if (take("/")) {
      const long long total = TakeCount(text).value_or(0);
      const long long rate = take(kRate) ? TakeCount(text).value_or(0) : 0;
      progress_.Update(*bytes, total, rate);
    } else if (take(kRate)) {
      // Must come before Ended, which clears current_. An offer that matched no listed file
      // reports nothing.
      if (current_ < files_.size()) report_.Delivered(files_[current_]);
      progress_.Done(*bytes, TakeCount(text).value_or(0));
      Ended();
    }
  } else if (current_ < files_.size() && take(kSkipped)) {
    progress_.Skipped();
    Ended();
  } else if (record.find_first_not_of(' ') != std::string::npos) {
    progress_.End();
    Say(record);
  }
}

void SenderMessages::Offered(std::string_view name) {
  // Until a name matches, no file is current. With a, b, c listed and b passed over, an offer of c
  // after a sets current_ to 2 and next_ to 3.
  current_ = files_.size();
  for (std::size_t i = next_; i < files_.size(); ++i) {
    if (files_[i].name == name) {
      current_ = i;
      next_ = i + 1;
      return;
    }
  }
}

void SenderMessages::Ended() {
  // Tested before the reset: the last of three files gives 2 + 1 == 3. With no file current the
  // sum is 4, so nothing changes.
  files_in_ = files_in_ || current_ + 1 == files_.size();
  current_ = files_.size();
}

}  // namespace dsz

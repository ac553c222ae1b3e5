#include "dsz_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/clock_system.h"

namespace dsz {

namespace {

using holtrane::MonotonicSeconds;

// The longest message of sz kept; the rest of a longer one is dropped.
constexpr std::size_t kMessageCap = 1024;
// The progress line: at most this wide, rewritten at most this often.
constexpr std::size_t kProgressColumns = 79;
constexpr double kProgressSeconds = 0.25;

// The length of the well-formed UTF-8 sequence at the start of `text` that
// encodes a printable character (not a C1 control), or 0.
std::size_t PrintableUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code < 0xA0 ? 0 : length;
}

// Columns of printable text: one per character (UTF-8 continuation bytes
// take none).
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

std::string CutToColumns(const std::string& text, std::size_t columns) {
  std::size_t end = 0;
  for (std::size_t taken = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && taken++ == columns) break;
  }
  return text.substr(0, end);
}

// The digits at the front of `text`, after blanks, taken off it.
std::optional<long long> TakeCount(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::size_t digits = 0;
  long long count = 0;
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

std::string Printable(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.front());
    std::size_t length = c >= 0x20 && c < 0x7F ? 1 : c >= 0x80 ? PrintableUtf8(text) : 0;
    if (length == 0) {
      static const char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
      length = 1;
    } else {
      shown.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return shown;
}

void Say(const std::string& text) { WriteError(Printable(text) + "\n"); }

DeliveryReport DeliveryReport::FromEnvironment() {
  const char* text = std::getenv("DSZ_REPORT_FD");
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
    if (c == '\n' || c == '\r') {
      Take();
    } else if (record_.size() < kMessageCap) {
      record_ += c;
    }
  }
}

void SenderMessages::Finish() {
  Take();
  if (!shown_name_.empty()) ShowProgress(true);
  EndProgressLine();
}

void SenderMessages::EndProgressLine() {
  if (progress_shown_) WriteError("\n");
  progress_shown_ = false;
}

void SenderMessages::Take() {
  std::string record;
  record.swap(record_);
  constexpr std::string_view kSending = "Sending: ";
  constexpr std::string_view kBytesSent = "Bytes Sent:";
  std::string_view text = record;
  if (text.substr(0, kSending.size()) == kSending) {
    if (!shown_name_.empty()) ShowProgress(true);
    EndProgressLine();
    text.remove_prefix(kSending.size());
    Offered(text);
    shown_name_ = Printable(text);
    bytes_ = 0;
    started_ = MonotonicSeconds();
    shown_at_ = 0;
    ShowProgress(true);
  } else if (text.substr(0, kBytesSent.size()) == kBytesSent) {
    text.remove_prefix(kBytesSent.size());
    const std::optional<long long> bytes = TakeCount(text);
    if (!bytes) return;
    bytes_ = *bytes;
    if (text.substr(0, 4) == "BPS:" && current_ < files_.size()) {
      report_.Delivered(files_[current_]);
      Ended();
    }
    ShowProgress(false);
  } else if (record.find_first_not_of(' ') != std::string::npos) {
    constexpr std::string_view kSkipped = "sz: skipped: ";
    if (text.substr(0, kSkipped.size()) == kSkipped && current_ < files_.size()) Ended();
    EndProgressLine();
    Say(record);
  }
}

void SenderMessages::Ended() {
  files_in_ = files_in_ || current_ + 1 == files_.size();
  current_ = files_.size();
}

void SenderMessages::Offered(std::string_view name) {
  current_ = files_.size();
  for (std::size_t i = next_; i < files_.size(); ++i) {
    if (files_[i].name == name) {
      current_ = i;
      next_ = i + 1;
      return;
    }
  }
}

// "dsz: NAME  12345 bytes  6789 bytes/s", cut to the width of a line.
void SenderMessages::ShowProgress(bool now) {
  const double at = MonotonicSeconds();
  if (!now && at - shown_at_ < kProgressSeconds) return;
  shown_at_ = at;
  const double seconds = at - started_;
  const long long rate =
      seconds > 0 ? static_cast<long long>(static_cast<double>(bytes_) / seconds) : 0;
  const std::string figures =
      "  " + std::to_string(bytes_) + " bytes  " + std::to_string(rate) + " bytes/s";
  std::string name = shown_name_;
  const std::size_t room = kProgressColumns - std::min(kProgressColumns, 5 + figures.size());
  if (Columns(name) > room) name = CutToColumns(name, room);
  std::string line = "dsz: " + name + figures;
  line += std::string(kProgressColumns - std::min(kProgressColumns, Columns(line)), ' ');
  WriteError("\r" + line);
  progress_shown_ = true;
}

}  // namespace dsz

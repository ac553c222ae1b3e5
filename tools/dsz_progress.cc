/*
 * Draws one status line on standard error for the file being sent, overwriting it in place after a
 * carriage return. Start closes the line before it and takes the new name; Update stores figures
 * and redraws only if the last drawing is at least a quarter of a second old; Done, Skipped and
 * End draw what is still owed and add the line break. Text is only queued through WriteError, so
 * it appears once the caller runs FlushErrors.
 */
#include "dsz_progress.h"

#include <algorithm>

#include <holtrane/linux/clock_system.h>
#include <holtrane/portable/text.h>

#include "dsz_messages.h"

namespace dsz {

namespace {

// The line: at most this wide, rewritten at most this often.
constexpr std::size_t kColumns = 79;
constexpr double kRewriteSeconds = 0.25;

// Columns of printable text: one per character (UTF-8 continuation bytes
// take none).
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// Stops at the first byte of the character after the last that fits, so a multibyte character is
// never split: "aéb" cut to 2 columns keeps 3 bytes, "aé".
std::string CutToColumns(const std::string& text, std::size_t columns) {
  std::size_t end = 0;
  for (std::size_t taken = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && taken++ == columns) break;
  }
  return text.substr(0, end);
}

// "1:05", "1:02:03".
std::string Duration(long long seconds) {
  const auto two = [](long long n) { return n < 10 ? '0' + std::to_string(n) : std::to_string(n); };
  if (seconds >= 3600) {
    return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
  }
  return std::to_string(seconds / 60) + ":" + two(seconds % 60);
}

}  // namespace

void ProgressLine::Start(std::string_view name) {
  End();
  name_ = holtrane::CleanText(name, holtrane::kUtf8Bytes);
  sending_ = true;
  bytes_ = total_ = rate_ = 0;
  figures_shown_ = false;
  // When the last drawing is too recent, figures_shown_ stays false and End draws the line, so
  // even a very short file leaves one.
  if (holtrane::MonotonicSeconds() - shown_at_ >= kRewriteSeconds) Show(Figures());
}

void ProgressLine::Update(long long bytes, long long total, long long rate) {
  if (!sending_) return;
  bytes_ = bytes;
  total_ = total;
  rate_ = rate;
  figures_shown_ = false;
  if (holtrane::MonotonicSeconds() - shown_at_ >= kRewriteSeconds) Show(Figures());
}

void ProgressLine::Done(long long bytes, long long rate) {
  if (!sending_) return;
  std::string figures = "  " + std::to_string(bytes) + " bytes  ";
  if (rate > 0) figures += std::to_string(rate) + " bytes/s  ";
  Show(figures + "done");
  // Cleared before End, which would otherwise be free to draw plain figures over the final text.
  sending_ = false;
  End();
}

void ProgressLine::Skipped() {
  if (!sending_) return;
  Show("  skipped by the receiver");
  sending_ = false;
  End();
}

void ProgressLine::End() {
  if (sending_ && !figures_shown_) Show(Figures());
  sending_ = false;
  if (open_) WriteError("\n");
  open_ = false;
}

// "  123456/300000 bytes  41%  6789 bytes/s  0:27 left"
std::string ProgressLine::Figures() const {
  std::string figures(2, ' ');
  figures += std::to_string(bytes_);
  if (total_ > 0) figures += '/' + std::to_string(total_);
  figures += " bytes";
  if (total_ > 0) {
    figures += "  ";
    figures += std::to_string(std::min(bytes_, total_) * 100 / total_);
    figures += '%';
  }
  if (rate_ > 0) {
    figures += "  ";
    figures += std::to_string(rate_);
    figures += " bytes/s";
    if (total_ > bytes_) {
      figures += "  ";
      // Rounds up, so unfinished files never show 0:00: 176544 bytes left at 6789 a second is just
      // over 26 seconds, shown as 0:27.
      figures += Duration((total_ - bytes_ + rate_ - 1) / rate_);
      figures += " left";
    }
  }
  return figures;
}

// "dsz: NAME" and `figures`, the name cut so that the line fits.
void ProgressLine::Show(const std::string& figures) {
  shown_at_ = holtrane::MonotonicSeconds();
  figures_shown_ = true;
  std::string name = name_;
  // The 5 is the width of "dsz: ". With 51 columns of figures the name gets 23; the min keeps the
  // unsigned subtraction from wrapping when the figures alone fill the line.
  const std::size_t room = kColumns - std::min(kColumns, 5 + figures.size());
  if (Columns(name) > room) name = CutToColumns(name, room);
  std::string line = "dsz: " + name + figures;
  // Blanks out the tail of a longer line drawn before.
  line += std::string(kColumns - std::min(kColumns, Columns(line)), ' ');
  WriteError("\r" + line);
  open_ = true;
}

}  // namespace dsz

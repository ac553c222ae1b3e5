#pragma once

// What the receiver has taken, as its headers on their way back to sz tell
// it: the position it asks each file from (ZRPOS), the positions it
// acknowledges (ZACK, the answer to the acknowledgement sz asks for every
// quarter of its window), and its readiness for the next file (ZRINIT) once
// it has one whole. These are the caller's figures: what sz has handed to
// the line may still sit in a host's buffers.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace dsz {

// One header the receiver sent, its CRC checked: the frame type (ZRINIT 1,
// ZACK 3, ZSKIP 5, ZRPOS 9, ...) and its four bytes as a position (least
// significant first).
struct Header {
  unsigned type = 0;
  std::int64_t position = 0;
};

// Takes Zmodem headers out of a stream: hex headers (ZPAD ZPAD ZDLE 'B'),
// and binary ones with a 16- or 32-bit CRC (ZPAD ZDLE 'A' or 'C'). Anything
// else is passed over; a header cut by the end of a piece of the stream is
// finished by the next.
class HeaderReader {
 public:
  // The headers completed by `bytes`, appended to `headers`.
  void Feed(std::string_view bytes, std::vector<Header>& headers);

 private:
  enum class State { kIdle, kPad, kDle, kHex, kBinary };
  void Finish(std::vector<Header>& headers);

  State state_ = State::kIdle;
  bool crc32_ = false;
  bool escaped_ = false;  // the binary header's last byte was ZDLE
  std::string bytes_;     // the header's bytes so far (hex digits or decoded)
};

// A file as the receiver took it: from its first ZRPOS (where it starts)
// to its ZRINIT (whole), its ZSKIP (refused), or the end of the session.
struct Taking {
  enum class End { kOpen, kWhole, kSkipped, kStopped };
  double started_at = 0;
  std::int64_t from = 0;   // the position of the first ZRPOS
  std::int64_t acked = 0;  // the latest position the receiver has
  double acked_at = 0;
  std::int64_t most = 0;  // the furthest position it has ever had
  End end = End::kOpen;
  double ended_at = 0;

  // Bytes a second over the file's own time: from its start to the latest
  // acknowledgement, or to its end; 0 when there is none yet.
  std::int64_t Rate(std::int64_t position, double at) const;
};

// The receiver's headers, one file after another in the order sz offers
// them, and when the receiver last took anything new.
class Acknowledgements {
 public:
  explicit Acknowledgements(double now) : progress_at_(now) {}

  void Take(const Header& header, double now);

  // The `index`th file the receiver has taken up (from 0), while it has
  // not been let go; nullptr before the receiver has come to it.
  const Taking* File(std::size_t index) const;
  // The files before `index` are no longer looked at.
  void LetGo(std::size_t index);
  // The file the receiver has taken up last, while it is open.
  const Taking* Open() const {
    return !files_.empty() && files_.back().end == Taking::End::kOpen ? &files_.back() : nullptr;
  }

  // When the receiver last took a file, new data of one, or refused one.
  double ProgressAt() const { return progress_at_; }
  // Headers since then that took nothing new (a ZRPOS to a position it has
  // had before, a ZNAK, ...).
  long Repeats() const { return repeats_; }

 private:
  void Progress(double now);

  std::deque<Taking> files_;
  std::size_t let_go_ = 0;  // files before files_.front()
  double progress_at_;
  long repeats_ = 0;
};

}  // namespace dsz

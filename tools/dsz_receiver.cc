/*
 * Rebuilds the receiver's view of the transfer from the bytes it sends back. HeaderReader picks
 * Zmodem headers out of the stream one byte at a time and passes on those whose CRC matches.
 * Acknowledgements takes these in order and keeps a queue of files, of which only the last can be
 * open: a header either starts a file, moves the open one along or ends it. It also notes when
 * something new was last taken and how many headers since then brought nothing.
 */
#include "dsz_receiver.h"

namespace dsz {

namespace {

constexpr char kZpad = '*';
constexpr char kZdle = 0x18;
// A header's frame type, four bytes and CRC: 7 bytes with CRC-16, 9 with
// CRC-32.
constexpr std::size_t kHexDigits = 14;

constexpr unsigned kZrinit = 1;
constexpr unsigned kZack = 3;
constexpr unsigned kZskip = 5;
constexpr unsigned kZabort = 7;
constexpr unsigned kZfin = 8;
constexpr unsigned kZrpos = 9;
constexpr unsigned kZferr = 12;
constexpr unsigned kZcan = 16;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works from the high bit down, starting at zero. Appending the CRC is not needed here: Finish
// compares the result with the two bytes received, high byte first.
std::uint16_t Crc16(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<unsigned char>(c) << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// Works from the low bit up and inverts the result; the matching four bytes arrive lowest first.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

}  // namespace

void HeaderReader::Feed(std::string_view bytes, std::vector<Header>& headers) {
  for (const char c : bytes) {
    switch (state_) {
      case State::kIdle:
        if (c == kZpad) state_ = State::kPad;
        break;
      case State::kPad:
        if (c == kZdle) {
          state_ = State::kDle;
        } else if (c != kZpad) {
          state_ = State::kIdle;
        }
        break;
      case State::kDle:
        bytes_.clear();
        escaped_ = false;
        crc32_ = c == 'C';
        state_ = c == 'B' ? State::kHex : c == 'A' || c == 'C' ? State::kBinary : State::kIdle;
        break;
      case State::kHex:
        if (HexDigit(c) < 0) {
          // A pad character that breaks off a hex header may already begin the next one, so it is
          // not thrown away.
          state_ = c == kZpad ? State::kPad : State::kIdle;
          break;
        }
        bytes_ += c;
        if (bytes_.size() == kHexDigits) Finish(headers);
        break;
      case State::kBinary:
        // The escape byte itself is not stored or counted, so the length test below sees decoded
        // bytes only; 0x18 followed by 0x58 adds the single byte 0x18.
        if (c == kZdle && !escaped_) {
          escaped_ = true;
          break;
        }
        // An escaped byte is sent with bit 6 flipped.
        bytes_ += escaped_ ? static_cast<char>(c ^ 0x40) : c;
        escaped_ = false;
        if (bytes_.size() == (crc32_ ? 9u : 7u)) Finish(headers);
        break;
    }
  }
}

void HeaderReader::Finish(std::vector<Header>& headers) {
  state_ = State::kIdle;
  std::string frame = bytes_;
  // The length alone tells the forms apart: 14 is hex digits, packed here into 7 bytes, while
  // binary headers come with 7 or 9 already decoded.
  if (frame.size() == kHexDigits) {
    frame.clear();
    for (std::size_t i = 0; i < kHexDigits; i += 2) {
      frame += static_cast<char>(HexDigit(bytes_[i]) << 4 | HexDigit(bytes_[i + 1]));
    }
  }
  const std::string_view body = std::string_view(frame).substr(0, 5);
  bool sound = false;
  if (frame.size() == 9) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      crc |= static_cast<std::uint32_t>(static_cast<unsigned char>(frame[5 + i])) << (8 * i);
    }
    sound = crc == Crc32(body);
  } else {
    const unsigned crc =
        static_cast<unsigned char>(frame[5]) << 8 | static_cast<unsigned char>(frame[6]);
    sound = crc == Crc16(body);
  }
  if (!sound) return;
  Header header;
  header.type = static_cast<unsigned char>(frame[0]);
  for (std::size_t i = 0; i < 4; ++i) {
    // Goes through unsigned char and a 64-bit type so that high bytes don't turn the position
    // negative. Bytes 00 10 00 00 give 4096.
    header.position |= static_cast<std::int64_t>(static_cast<unsigned char>(frame[1 + i]))
                       << (8 * i);
  }
  headers.push_back(header);
}

std::int64_t Taking::Rate(std::int64_t position, double at) const {
  const double seconds = at - started_at;
  // Bytes before the starting position don't count as transferred: from 1000 to 5000 in 2 seconds
  // is 2000 a second. The test also avoids dividing by zero.
  if (position <= from || seconds <= 0) return 0;
  return static_cast<std::int64_t>(static_cast<double>(position - from) / seconds);
}

void Acknowledgements::Take(const Header& header, double now) {
  if (!Open()) {
    // Between files the receiver answers a file's offer: from where it
    // wants it, or that it will not take it. Its other headers there (its
    // readiness, sz's ZSINIT acknowledged) take nothing.
    if (header.type != kZrpos && header.type != kZskip) return;
    Taking file;
    file.started_at = file.acked_at = now;
    file.from = file.acked = file.most = header.position;
    if (header.type == kZskip) {
      file.end = Taking::End::kSkipped;
      file.ended_at = now;
    }
    files_.push_back(file);
    Progress(now);
    return;
  }
  Taking& file = files_.back();
  switch (header.type) {
    case kZrpos:
    case kZack:
      // acked may go back when the receiver asks for data again, but most never does. Only passing
      // most counts as progress, so going over the same stretch again adds to the repeats instead.
      file.acked = header.position;
      file.acked_at = now;
      if (header.position > file.most) {
        file.most = header.position;
        Progress(now);
      } else {
        ++repeats_;
      }
      return;
    case kZrinit:
    case kZskip:
      // Readiness for another file means whole only because one is open here; between files the
      // same header is ignored above.
      file.end = header.type == kZrinit ? Taking::End::kWhole : Taking::End::kSkipped;
      file.ended_at = now;
      Progress(now);
      return;
    case kZfin:
    case kZcan:
    case kZabort:
    case kZferr:
      // The session is ending, so the file is closed without counting as progress.
      file.end = Taking::End::kStopped;
      file.ended_at = now;
      return;
    default:
      ++repeats_;
      return;
  }
}

// The index counts from the session's first file, so it is shifted by those dropped: with 2 let
// go, index 3 is files_[1]. Adding files to the deque leaves the returned pointer valid; letting
// this one go does not.
const Taking* Acknowledgements::File(std::size_t index) const {
  if (index < let_go_ || index - let_go_ >= files_.size()) return nullptr;
  return &files_[index - let_go_];
}

void Acknowledgements::LetGo(std::size_t index) {
  // Stops at an open file, which Take still has to update, and counts only files really removed,
  // so later indexes stay right even if `index` lies beyond the queue.
  while (let_go_ < index && !files_.empty() && files_.front().end != Taking::End::kOpen) {
    files_.pop_front();
    ++let_go_;
  }
}

void Acknowledgements::Progress(double now) {
  progress_at_ = now;
  repeats_ = 0;
}

}  // namespace dsz

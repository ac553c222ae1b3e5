/*
 * Turns requests and answers into the bytes of the console socket and back. AppendFrames puts type
 * and length before a payload, and FrameReader::Next undoes it, one frame a call, once enough
 * bytes have been fed. Inside a frame a hello, size or info is a list of fields split by newlines,
 * written by the Encode functions and read by the Parse ones, which refuse the whole payload when
 * one field is wrong. Order and number of fields must therefore change on both sides together.
 */
#include <algorithm>
#include <vector>

#include <holtrane/attach/attach_protocol.h>
#include <holtrane/portable/text.h>

namespace holtrane {
namespace {

// A new FrameType must be listed here too, or Next declares the stream bad on meeting it.
bool KnownType(char type) {
  switch (static_cast<FrameType>(type)) {
    case FrameType::kHello:
    case FrameType::kKeys:
    case FrameType::kSize:
    case FrameType::kScreen:
    case FrameType::kNotice:
    case FrameType::kInfo:
    case FrameType::kTerminal:
    case FrameType::kTerminalEnd:
      return true;
  }
  return false;
}

// The fields of a payload, one a line.
std::vector<std::string_view> Fields(std::string_view payload) {
  // An empty payload gives one empty field, and a trailing newline adds one at the end; the exact
  // counts the parsers ask for refuse both.
  std::vector<std::string_view> fields;
  for (;;) {
    const auto end = payload.find('\n');
    fields.push_back(payload.substr(0, end));
    if (end == std::string_view::npos) return fields;
    payload.remove_prefix(end + 1);
  }
}

// A decimal number of up to 12 digits, optionally negative, in `low` to `high`.
std::optional<std::int64_t> Number(std::string_view text, std::int64_t low, std::int64_t high) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  // Twelve digits cannot overflow 64 bits, so the value needs no check while it grows. The sign is
  // gone by now, so "-" alone is refused.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<int> Dimension(std::string_view text) {
  auto value = Number(text, 1, 1000);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

// A field sent as text: one line, at most 256 bytes.
bool TextField(std::string_view text) { return text.size() <= 256; }

}  // namespace

void AppendFrames(std::string& out, FrameType type, std::string_view payload) {
  // The body runs before the test, so an empty payload still gives a frame of just the header.
  // 5000 bytes become frames of 4096 and 904, the second with length bytes 0x03 and 0x88.
  do {
    const std::size_t length = std::min(payload.size(), kMaxFramePayload);
    out += static_cast<char>(type);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    out.append(payload.substr(0, length));
    payload.remove_prefix(length);
  } while (!payload.empty());
}

std::optional<Frame> FrameReader::Next() {
  if (bad_ || pending_.size() < kFrameHeader) return std::nullopt;
  // Where char is signed, a length byte such as 0x88 would turn negative without these casts.
  const auto length = static_cast<std::size_t>(static_cast<unsigned char>(pending_[1]) << 8 |
                                               static_cast<unsigned char>(pending_[2]));
  // The header is judged before the payload is waited for, so a bad stream is known after three
  // bytes.
  if (!KnownType(pending_[0]) || length > kMaxFramePayload) {
    bad_ = true;
    pending_.clear();
    return std::nullopt;
  }
  // Nothing here means an incomplete frame, not an error; Bad() tells the two apart.
  if (pending_.size() < kFrameHeader + length) return std::nullopt;
  Frame frame{static_cast<FrameType>(pending_[0]), pending_.substr(kFrameHeader, length)};
  pending_.erase(0, kFrameHeader + length);
  return frame;
}

std::string EncodeHello(const AttachHello& hello) {
  return std::to_string(kProtocolVersion) + "\n" + static_cast<char>(hello.mode) + "\n" +
         std::to_string(hello.rows) + "\n" + std::to_string(hello.cols) + "\n" +
         std::to_string(hello.colors) + "\n" + CleanText(hello.term, kUtf8Text) + "\n" +
         CleanText(hello.tty, kUtf8Text);
}

std::optional<AttachHello> ParseHello(std::string_view payload) {
  const auto fields = Fields(payload);
  if (fields.size() != 7 || fields[0] != std::to_string(kProtocolVersion)) return std::nullopt;
  AttachHello hello;
  if (fields[1].size() != 1) return std::nullopt;
  // The cast takes any byte, so the result is compared with the three modes afterwards.
  hello.mode = static_cast<AttachHello::Mode>(fields[1][0]);
  if (hello.mode != AttachHello::Mode::kAttach && hello.mode != AttachHello::Mode::kForce &&
      hello.mode != AttachHello::Mode::kQuery) {
    return std::nullopt;
  }
  const auto rows = Dimension(fields[2]);
  const auto cols = Dimension(fields[3]);
  const auto colors = Number(fields[4], 0, 1 << 24);
  if (!rows || !cols || !colors || !TextField(fields[5]) || !TextField(fields[6])) {
    return std::nullopt;
  }
  hello.rows = *rows;
  hello.cols = *cols;
  hello.colors = static_cast<int>(*colors);
  hello.term = CleanText(fields[5], kUtf8Text);
  hello.tty = CleanText(fields[6], kUtf8Text);
  return hello;
}

std::string EncodeSize(int rows, int cols) {
  return std::to_string(rows) + "\n" + std::to_string(cols);
}

std::optional<std::pair<int, int>> ParseSize(std::string_view payload) {
  const auto fields = Fields(payload);
  if (fields.size() != 2) return std::nullopt;
  const auto rows = Dimension(fields[0]);
  const auto cols = Dimension(fields[1]);
  if (!rows || !cols) return std::nullopt;
  return std::pair{*rows, *cols};
}

std::string EncodeInfo(const DoorInfo& info) {
  return std::to_string(info.node) + "\n" + CleanText(info.caller, kUtf8Text) + "\n" +
         std::to_string(info.minutes_left) + "\n" + std::to_string(info.since) + "\n" +
         CleanText(info.holder, kUtf8Text);
}

std::optional<DoorInfo> ParseInfo(std::string_view payload) {
  const auto fields = Fields(payload);
  if (fields.size() != 5) return std::nullopt;
  // The ranges keep node and minutes within an int, so the casts below lose nothing.
  const auto node = Number(fields[0], -99999, 99999);
  const auto minutes = Number(fields[2], -99999999, 99999999);
  const auto since = Number(fields[3], 0, 999999999999);
  if (!node || !minutes || !since || !TextField(fields[1]) || !TextField(fields[4])) {
    return std::nullopt;
  }
  return DoorInfo{static_cast<int>(*node), CleanText(fields[1], kUtf8Text),
                  static_cast<int>(*minutes), *since, CleanText(fields[4], kUtf8Text)};
}

}  // namespace holtrane

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace holtrane {

// What the attach command and a running door say to each other on the
// door's console socket. Both ways the bytes are frames: one type byte, the
// payload's length in two bytes (high byte first), then the payload.
inline constexpr std::size_t kFrameHeader = 3;
inline constexpr std::size_t kMaxFramePayload = 4096;

enum class FrameType : char {
  kHello = 'H',   // attach command: the request (AttachHello), always first
  kKeys = 'K',    // attach command: bytes the sysop's terminal sent
  kSize = 'Z',    // attach command: the terminal's new size (EncodeSize)
  kScreen = 'S',  // door: bytes for the sysop's terminal
  kNotice = 'N',  // door: one line for the sysop; the door closes after it
  kInfo = 'I',    // door: the answer to a query (DoorInfo); closes after it
  // door: a pty's master comes with this frame (SCM_RIGHTS) while a shell
  // or a transfer program runs on its slave; the attach command relays its
  // terminal to the pty until kTerminalEnd
  kTerminal = 'T',
  kTerminalEnd = 'E',  // door: the program has ended; the door draws again
};

struct Frame {
  FrameType type{};
  std::string payload;
};

// Appends one frame, or as many as `payload` needs (every kind but
// kScreen and kKeys fits one).
void AppendFrames(std::string& out, FrameType type, std::string_view payload);

// Cuts frames out of a byte stream that arrives in pieces. A frame of an
// unknown type or a longer payload than kMaxFramePayload makes the stream
// bad for good: the peer does not speak this protocol.
class FrameReader {
 public:
  void Feed(std::string_view bytes) {
    if (!bad_) pending_.append(bytes);
  }
  std::optional<Frame> Next();
  bool Bad() const { return bad_; }

 private:
  std::string pending_;
  bool bad_ = false;
};

// The first frame of every connection.
struct AttachHello {
  enum class Mode : char {
    kAttach = 'A',  // attach; refused while another console is attached
    kForce = 'F',   // attach, detaching the console that is attached
    kQuery = 'Q',   // only ask what the door is doing (DoorInfo)
  };
  Mode mode = Mode::kAttach;
  int rows = 24;
  int cols = 80;
  // Colours the terminal shows: 16 or more for bright ones of its own, 8
  // for bold instead of bright, fewer for none.
  int colors = 8;
  std::string term;  // TERM of the sysop's terminal
  std::string tty;   // its device name, for the notice that says who holds it
  bool operator==(const AttachHello&) const = default;
};

inline constexpr int kProtocolVersion = 1;

std::string EncodeHello(const AttachHello& hello);
// Nothing when the payload is not a hello of this version or its numbers
// are out of range (rows and columns 1 to 1000).
std::optional<AttachHello> ParseHello(std::string_view payload);

std::string EncodeSize(int rows, int cols);
// Nothing unless both numbers are 1 to 1000.
std::optional<std::pair<int, int>> ParseSize(std::string_view payload);

// What a door tells the attach command's list.
struct DoorInfo {
  int node = 0;
  std::string caller;  // UTF-8, no control characters
  int minutes_left = 0;
  std::int64_t since = 0;  // when the door started, seconds since 1970
  std::string holder;      // who is attached ("" when nobody)
  bool operator==(const DoorInfo&) const = default;
};

std::string EncodeInfo(const DoorInfo& info);
std::optional<DoorInfo> ParseInfo(std::string_view payload);

}  // namespace holtrane

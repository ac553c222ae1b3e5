// What the sysop's terminal sends: any bytes, in records of a time byte
// (the wait before the record, 0 to 0.2 seconds, about the Esc delay), a
// length byte (0 to 7) and that many bytes. Fed with those waits, the
// decoder must give well-formed keys, after a Next that gives nothing must
// name a deadline still to come (a poll loop would otherwise spin), and must
// hold nothing once the delay has passed. Fed all at one moment, the same
// bytes must give the same keys whether they come whole or in the records'
// pieces.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/portable/key_decoder.h>

namespace {

struct Piece {
  double wait;
  std::string_view bytes;
};

std::vector<Piece> Pieces(const std::uint8_t* data, std::size_t size) {
  std::vector<Piece> pieces;
  std::size_t pos = 0;
  while (pos + 2 <= size) {
    const double wait = data[pos] / 255.0 * 2 * holtrane::KeyDecoder::kEscDelay;
    const std::size_t length = std::min<std::size_t>(data[pos + 1] % 8, size - pos - 2);
    pieces.push_back({wait, {reinterpret_cast<const char*>(data) + pos + 2, length}});
    pos += 2 + length;
  }
  return pieces;
}

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << what << "\n";
  std::abort();
}

void CheckKey(const holtrane::Key& key) {
  const bool character = key.code >= 1 && key.code <= 255 && key.scan == 0;
  const bool extended = key.code == 0 && key.scan >= 1 && key.scan <= 255;
  if (!character && !extended) Fail("a key that is neither a character nor an extended key");
}

// Every key ready by `now`; checks that an empty answer leaves a deadline
// after `now`.
void Drain(holtrane::KeyDecoder& decoder, double now, std::vector<holtrane::Key>& keys) {
  while (const auto key = decoder.Next(now)) {
    CheckKey(*key);
    keys.push_back(*key);
  }
  const auto deadline = decoder.Deadline();
  if (deadline && *deadline <= now) Fail("nothing decided, yet the deadline has passed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Piece> pieces = Pieces(data, size);

  holtrane::KeyDecoder timed;
  std::vector<holtrane::Key> ignored;
  double now = 0;
  for (const auto& piece : pieces) {
    now += piece.wait;
    Drain(timed, now, ignored);
    timed.Feed(piece.bytes, now);
    Drain(timed, now, ignored);
  }
  Drain(timed, now + holtrane::KeyDecoder::kEscDelay, ignored);
  if (timed.Deadline()) Fail("bytes still held after the delay");

  holtrane::KeyDecoder whole;
  holtrane::KeyDecoder pieced;
  std::vector<holtrane::Key> whole_keys;
  std::vector<holtrane::Key> pieced_keys;
  std::string all;
  for (const auto& piece : pieces) {
    all.append(piece.bytes);
    pieced.Feed(piece.bytes, 0);
    Drain(pieced, 0, pieced_keys);
  }
  whole.Feed(all, 0);
  Drain(whole, 0, whole_keys);
  Drain(whole, 1, whole_keys);
  Drain(pieced, 1, pieced_keys);
  if (whole_keys != pieced_keys) Fail("the keys depend on how the bytes were split");
  return 0;
}

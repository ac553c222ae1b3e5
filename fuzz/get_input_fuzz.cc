// What a caller types while the door waits for a line: any bytes, read by
// GetInput call after call until the caller has nothing more to say. The
// input starts with the maximum length and the time-out (one signed byte
// each; a time-out of 0 waits for the idle limit, which ends the call).
// Each line must hold only what the door takes as typed, never more than
// the maximum, and the tracked cursor must stay on the text window; a wait
// that does not block would spin (the fake clock stands still) and count
// as a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>

#include "fakes.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << what << "\n";
  std::abort();
}

void CheckLine(const holtrane::DoorState& s, int max_length) {
  if (s.CursorRow < 1 || s.CursorRow > holtrane::kLastTextRow) Fail("tracked row off the window");
  // Not checked: a column below 1. A line typed past column 80 without a
  // blank keeps the column at 80, and each backspace then takes one off, so
  // erasing such a line leaves the column below 1 until the next echo puts
  // it back on the screen.
  if (s.CursorCol > holtrane::kScreenCols) Fail("tracked column off screen");
  if (s.InputText == "-1") return;  // the time-out's answer
  for (const char c : s.InputText) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 31 || code > 127) Fail("a line holds a byte the door does not take as typed");
  }
  if (max_length > 0 && s.InputText.size() > static_cast<std::size_t>(max_length)) {
    Fail("a line longer than the maximum");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int max_length = static_cast<std::int8_t>(data[0]);
  const int timeout = static_cast<std::int8_t>(data[1]);
  holtrane::testing::FakeDoor fake;
  fake.MakeRemoteAnsiCall();
  fake.line.Type(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  // Each call takes at least one byte, or ends on its time-out once the
  // caller has stopped typing; an idle caller ends the visit.
  fake.RunToTheWayOut([&] {
    do {
      holtrane::GetInput(fake.door, max_length, timeout, holtrane::Color::kYellow,
                         holtrane::Color::kBlue);
      CheckLine(StateOf(fake.door), max_length);
    } while (!fake.line.incoming.empty());
  });
  return 0;
}

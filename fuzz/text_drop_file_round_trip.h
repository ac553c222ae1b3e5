#pragma once

// A text drop file as the BBS hands it over: any bytes. A file the reader
// cannot take ends the program (ProgramEnd); one it takes must survive the
// trip through the writer and back: what was written reads again to the
// same values, and writing those again gives the same file, so the BBS gets
// back what the door read.

#include <cstdlib>
#include <iostream>
#include <string>

#include "fakes.h"

namespace holtrane::fuzzing {

using Routine = void (*)(Door&);

// What a reader read: the state, and the lines it kept for its writer.
struct ReadBack {
  DoorState state;
  DropFileKept kept;
  bool operator==(const ReadBack&) const = default;
};

// What a format may change on the way by its own rules: `second`, read from
// what the writer wrote, gets from `first` the fields the format rewrites
// from the text rather than the value; `comparable` gives the part of a
// written file that must come back byte for byte.
struct RoundTripRules {
  void (*keep)(ReadBack& second, const ReadBack& first) = nullptr;
  std::string (*comparable)(const std::string& file) = nullptr;
};

// A visit that took no time: start-up's local decision, and the minutes
// left that the bookkeeping gives the writer.
inline void AsIfNoTimePassed(DoorState& s) {
  s.LocalMode = s.ConnectSpeed == "LOCAL";
  s.MinutesLeft = s.MinutesAllowed;
}

// Reads `contents` at `path`, keeps the values read in `read` and what the
// writer writes from them in `written`; false when the reader ended the
// program.
inline bool ReadAndWriteBack(const char* path, Routine read, Routine write,
                             const std::string& contents, ReadBack& read_back,
                             std::string& written) {
  testing::FakeDoor fake;
  StateOf(fake.door).DropPath = path;
  fake.files.Put(path, contents);
  try {
    read(fake.door);
  } catch (const ProgramEnd&) {
    return false;
  }
  AsIfNoTimePassed(StateOf(fake.door));
  read_back = {StateOf(fake.door), KeptOf(fake.door)};
  write(fake.door);
  written = fake.files.Contents(path);
  return true;
}

[[noreturn]] inline void Fail(const std::string& what, const std::string& first,
                              const std::string& second) {
  std::cerr << what << "\nwritten back:\n" << first << "\nread and written again:\n" << second;
  std::abort();
}

inline void CheckRoundTrip(const char* path, Routine read, Routine write, const std::string& input,
                           RoundTripRules rules = {}) {
  ReadBack first_state;
  std::string first;
  if (!ReadAndWriteBack(path, read, write, input, first_state, first)) return;
  ReadBack second_state;
  std::string second;
  if (!ReadAndWriteBack(path, read, write, first, second_state, second)) {
    Fail("the reader refused what the writer wrote", first, "");
  }
  const auto comparable = [&](const std::string& file) {
    return rules.comparable ? rules.comparable(file) : file;
  };
  if (comparable(first) != comparable(second))
    Fail("a second write changed the file", first, second);
  // A user number goes back as its number, so its text may be plainer the
  // second time ("12abc" comes back as "12").
  second_state.state.UserNumber.Plain = first_state.state.UserNumber.Plain;
  second_state.state.UserNumber.Field = first_state.state.UserNumber.Field;
  if (rules.keep) rules.keep(second_state, first_state);
  if (!(second_state == first_state)) Fail("what was written reads as other values", first, second);
}

}  // namespace holtrane::fuzzing

#pragma once

// A text drop file as the BBS hands it over: any bytes. A file the reader
// cannot take ends the program (ProgramEnd); one it takes must survive the
// trip through the writer and back: reading what was written and writing it
// again gives the same file, so the BBS gets back what the door read.

#include <cstdlib>
#include <iostream>
#include <string>

#include "fakes.h"

namespace holtrane::fuzzing {

using Routine = void (*)(Door&);

// Reads `contents` at `path` and returns what the writer writes from it;
// false when the reader ended the program.
inline bool ReadAndWriteBack(const char* path, Routine read, Routine write,
                             const std::string& contents, std::string& written) {
  testing::FakeDoor fake;
  fake.door.state.DropPath = path;
  fake.files.Put(path, contents);
  try {
    read(fake.door);
  } catch (const ProgramEnd&) {
    return false;
  }
  write(fake.door);
  written = fake.files.Contents(path);
  return true;
}

inline void CheckRoundTrip(const char* path, Routine read, Routine write,
                           const std::string& input) {
  std::string first;
  if (!ReadAndWriteBack(path, read, write, input, first)) return;
  std::string second;
  if (!ReadAndWriteBack(path, read, write, first, second)) {
    std::cerr << "the reader refused what the writer wrote:\n" << first;
    std::abort();
  }
  if (first != second) {
    std::cerr << "written back:\n" << first << "read and written again:\n" << second;
    std::abort();
  }
}

}  // namespace holtrane::fuzzing

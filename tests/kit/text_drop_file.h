#pragma once

// The unit tests of the text drop files: a door on the fakes with the drop
// file at a path of the format's, read and written back as start-up and
// the way out do, and the error log's line for a reader's failure.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "kit/lines.h"

namespace kit {

// The error log's line for error `number` at `location` on the fake clock,
// two seconds after it started (the handler's wait).
inline std::string ErrorLogged(int number, int location) {
  const std::string n = std::to_string(number);
  return "Holtrane: ERROR #  " + n + "  in Line " + std::to_string(location) +
         "  ON 12-21-1990 AT 16:01:04\r\n";
}

using DropFileRoutine = void (*)(holtrane::Door&);

class TextDropFileTest : public ::testing::Test {
 protected:
  TextDropFileTest(std::string path, DropFileRoutine read, DropFileRoutine write)
      : path_(std::move(path)), read_(read), write_(write) {
    s.DropPath = path_;
  }
  // Reads `file` from the drop file's path and sets the local mode from the
  // speed, as start-up does.
  holtrane::DoorState& Read(const std::string& file) {
    fake.files.Put(path_, file);
    read_(fake.door);
    s.LocalMode = s.ConnectSpeed == "LOCAL";
    return s;
  }
  // Writes the drop file back and gives its lines.
  std::vector<std::string> WrittenBack() {
    write_(fake.door);
    return SplitLines(fake.files.Contents(path_));
  }

  holtrane::testing::FakeDoor fake;
  holtrane::DoorState& s = StateOf(fake.door);

 private:
  std::string path_;
  DropFileRoutine read_;
  DropFileRoutine write_;
};

}  // namespace kit

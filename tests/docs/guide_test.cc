// docs/writing-a-door.md shows the framework through the doors of this
// repository: every line of its C++ and CMake pieces is a line of a door's
// sources, so that a change to a call the doors make shows where the guide
// is left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kit/files.h"

namespace {

namespace fs = std::filesystem;

// The sources of the example doors and of the two doors under src/.
std::string DoorSources() {
  std::string all;
  const fs::path root = SOURCE_DIR;
  for (const fs::path& folder :
       {root / "examples/hello", root / "examples/top-ten", root / "examples/wall",
        root / "src/guess", root / "src/mailbox"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      all += kit::ReadFile(entry.path()) + "\n";
    }
  }
  return all;
}

std::string Trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(' ');
  return first == std::string::npos ? ""
                                    : line.substr(first, line.find_last_not_of(' ') + 1 - first);
}

TEST(Guide, EveryLineOfItsCodeIsALineOfADoor) {
  const std::string sources = DoorSources();
  std::istringstream guide(kit::ReadFile(fs::path(SOURCE_DIR) / "docs/writing-a-door.md"));
  bool in_code = false;
  int pieces = 0;
  for (std::string line; std::getline(guide, line);) {
    if (line == "```cpp" || line == "```cmake") {
      in_code = true;
      ++pieces;
    } else if (line == "```") {
      in_code = false;
    } else if (in_code) {
      const std::string text = Trimmed(line);
      if (text.empty() || text == "...") continue;
      EXPECT_NE(sources.find(text), std::string::npos) << "the guide's " << text;
    }
  }
  EXPECT_GT(pieces, 0);
}

}  // namespace

#pragma once

// Helpers for the text drop-file tests: fixtures, files built from lines,
// and the lines of what a writer wrote.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace holtrane::testing {

inline std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `lines`, each followed by `end`.
inline std::string JoinLines(const std::vector<std::string>& lines,
                             const std::string& end = "\r\n") {
  std::string file;
  for (const auto& line : lines) file += line + end;
  return file;
}

// The lines of `text` split at `end`; a last line without an end counts.
inline std::vector<std::string> SplitLines(const std::string& text,
                                           const std::string& end = "\r\n") {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto pos = text.find(end); pos != std::string::npos; pos = text.find(end, start)) {
    lines.push_back(text.substr(start, pos - start));
    start = pos + end.size();
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The error log's line for error `number` at `location` on the fake clock,
// two seconds after it started (the handler's wait).
inline std::string ErrorLogged(int number, int location) {
  const std::string n = std::to_string(number);
  return "Holtrane: ERROR #  " + n + "  in Line " + std::to_string(location) +
         "  ON 12-21-1990 AT 16:01:04\r\n";
}

}  // namespace holtrane::testing

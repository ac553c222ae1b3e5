/*
 * Matches DOS names and wildcards without regard to case, and keeps text files as lists of lines
 * on top of the virtual FileSystem calls. An update takes the lock, reads the lines, lets the
 * caller edit them and writes the whole list back, so the stored line ends all become CR LF.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <holtrane/portable/file_system.h>
#include <holtrane/portable/text.h>

namespace holtrane {

namespace {

bool SameLetter(char a, char b) { return LowerLetter(a) == LowerLetter(b); }

// '*' matches any run of characters (none included), '?' exactly one.
bool MatchesPart(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  // The latest '*' and the text position where its run ends, for going back after a mismatch. For
  // "A*C" against "ABCC" the run grows over B, then over the first C, until the last C matches.
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Name and extension, split at the last '.'; without a '.' the extension
// is empty.
std::pair<std::string_view, std::string_view> SplitExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

// As on DOS, a pattern without '.' names only files without an extension;
// "*.*" names them all.
bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  const auto [pattern_base, pattern_ext] = SplitExtension(pattern);
  const auto [name_base, name_ext] = SplitExtension(name);
  return MatchesPart(pattern_base, name_base) && MatchesPart(pattern_ext, name_ext);
}

bool SameWithoutCase(std::string_view a, std::string_view b) {
  // The form of std::equal that takes both ends returns false when the lengths differ, so a prefix
  // is not a match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameLetter);
}

bool FileMissing(const FileSystem& files, std::string_view name) {
  return name.empty() || !files.Exists(name);
}

std::vector<std::string> FileSystem::ReadLines(std::string_view path,
                                               std::size_t most_bytes) const {
  std::string text = most_bytes == kWhole ? ReadAll(path) : ReadAt(path, 0, most_bytes);
  // Without a Ctrl-Z, find gives npos, on which erase would throw; min turns it into the text's
  // length and nothing is cut.
  text.erase(std::min(text.find('\x1a'), text.size()));
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
    // CR and LF are each skipped at most once, so CR LF ends one line while LF LF leaves an empty
    // line between. A line end at the very end of the text adds no empty line.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

void FileSystem::ReplaceLines(std::string_view path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  ReplaceFile(path, text);
}

void FileSystem::UpdateLines(std::string_view path,
                             const std::function<void(std::vector<std::string>&)>& change) {
  // Taken before the read and held until the function returns, so the replacement is finished
  // before another holder reads.
  const auto lock = LockFile(std::string(path) + ".LCK");
  std::vector<std::string> lines = Exists(path) ? ReadLines(path) : std::vector<std::string>{};
  change(lines);
  ReplaceLines(path, lines);
}

}  // namespace holtrane

#include <algorithm>

#include <holtrane/portable/file_system.h>
#include <holtrane/portable/text.h>

namespace holtrane {

namespace {

bool SameLetter(char a, char b) { return LowerLetter(a) == LowerLetter(b); }

// '*' matches any run of characters (none included), '?' exactly one.
bool MatchesPart(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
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
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameLetter);
}

bool FileMissing(const FileSystem& files, std::string_view name) {
  return name.empty() || !files.Exists(name);
}

}  // namespace holtrane

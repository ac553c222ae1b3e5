#pragma once

// Text files as lines: the drop files, configuration and index files the
// door reads and writes end their lines with CR LF.

#include <string>
#include <vector>

namespace kit {

// `lines`, each followed by `end`.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& end = "\r\n");

// The lines of `text` split at `end`; a last line without an end counts.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end = "\r\n");

// The lines of `text` when every one of them ends in CR LF and holds no
// other CR or LF; false (and `lines` what came before) when one does not.
bool SplitCrLf(const std::string& text, std::vector<std::string>& lines);

}  // namespace kit

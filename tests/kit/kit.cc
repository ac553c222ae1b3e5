/*
 * Builds the test data that the unit and end-to-end tests share, and handles real files for them.
 * The drop file builders return lists of lines, which JoinLines turns into file text, or byte
 * records put together from fields at fixed offsets. Both kinds start from a complete default and
 * lay the caller's changes over it last, so a test names only what matters to it. The samples kept
 * as files are read through Fixture and split into lines.
 */
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "kit/drop_files.h"
#include "kit/files.h"
#include "kit/lines.h"

namespace kit {

namespace fs = std::filesystem;

// An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, which is why the pattern is
// a writable string and becomes the path afterwards. If it fails the constructor throws, and the
// destructor does not run.
TempDir::TempDir(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/" +
                        std::string(prefix) + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

// Errors go into `ignored` because a destructor must not throw, least of all while a failed test
// unwinds.
TempDir::~TempDir() {
  std::error_code ignored;
  // The iterator hands out a directory before it goes into it, so the permissions added in the
  // body already count when increment opens that directory.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows symbolic links. Without the second check, a link to a directory
    // elsewhere would have the permissions of its target changed.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened gives the stream nothing to copy, hence the empty result; a test
// that must tell this from an empty file has to check that the file exists. Binary mode keeps line
// ends as they are.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, std::string_view contents) {
  // A bare file name has no parent, and create_directories must not be handed an empty path.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// FIXTURES_DIR has to be defined as a string by the build. A misspelt name gives an empty text, as
// ReadFile does.
std::string Fixture(std::string_view name) { return ReadFile(fs::path(FIXTURES_DIR) / name); }

// The count includes the descriptor that the listing itself holds open. Compare two counts with
// each other, as both are one too high, rather than with a fixed number.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// `end` follows the last line too, so the text of a list that is not empty ends in it.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// Undoes JoinLines. A last line without `end` is kept, and an `end` at the very end adds no empty
// line: "a\nb" and "a\nb\n" both give two lines. `end` must not be empty, or the search would
// never move on.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto pos = text.find(end); pos != std::string::npos; pos = text.find(end, start)) {
    lines.push_back(text.substr(start, pos - start));
    start = pos + end.size();
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The strict counterpart of SplitLines: it returns false when the last line lacks its CR LF or
// when a CR or LF stands alone, as in "a\nb\r\n". `lines` then holds only the lines before the bad
// one. An empty text is valid and has no lines.
bool SplitCrLf(const std::string& text, std::vector<std::string>& lines) {
  lines.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(start, end - start);
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    lines.push_back(line);
    start = end + 2;
  }
  return true;
}

std::vector<std::string> Changed(std::vector<std::string> lines, const LineChanges& changes) {
  // Changes are made in order, so the last one for a line number wins.
  for (const auto& [n, text] : changes) {
    if (n >= 1 && static_cast<std::size_t>(n) <= lines.size()) {
      lines[static_cast<std::size_t>(n - 1)] = text;
    }
  }
  return lines;
}

std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.push_back("L" + std::to_string(n));
  return lines;
}

std::vector<std::string> DoorSysLines(const LineChanges& changes) {
  return Changed(Changed(std::vector<std::string>(52, "0"), {{1, "COM1:"},
                                                             {2, "38400"},
                                                             {10, std::string(kCallerName)},
                                                             {19, "60"},
                                                             {20, "GR"},
                                                             {26, "16"},
                                                             {44, "15:00"}}),
                 changes);
}

std::vector<std::string> RemoteDoorSys(int user_number, int minutes_left) {
  return {"COM1:",
          "38400",
          "8",
          "1",
          "38400",
          "Y",
          "N",
          "N",
          "N",
          std::string(kCallerName),
          std::string(kCallerCity),
          "541-555-0100",
          "541-555-0101",
          "SECRET",
          "30",
          "12",
          "12-20-26",
          std::to_string(minutes_left * 60),
          std::to_string(minutes_left),
          "GR",
          "24",
          "N",
          "1",
          "1",
          "12-31-99",
          std::to_string(user_number),
          "Z",
          "3",
          "7",
          "0",
          "9999",
          "01-01-70",
          "C:\\BBS\\",
          "C:\\BBS\\GEN\\",
          "THE SYSOP",
          "MARY",
          "00:00",
          "Y",
          "Y",
          "N",
          "7",
          "0",
          "12-20-26",
          "10:00",
          "09:00",
          "999",
          "0",
          "0",
          "0",
          "A caller of the harness",
          "0",
          "0"};
}

std::vector<std::string> Door32SysLines(const char* type, const char* emulation) {
  return {type, "5", "115200", "BBS", "3", "Ann", "ann", "10", "20", emulation, "4"};
}

std::vector<std::string> ChainTxtLines() {
  return {"7", "ZIPPY", "Jane Doe", "",  "33",   "F",   "0",   "12/20/26", "80",   "24", "50",
          "0", "0",     "1",        "1", "3599", "G\\", "D\\", "LOG",      "2400", "1"};
}

std::vector<std::string> DorinfoLines() {
  // The blanks around the BBS name and before the 0 are part of the data; a reader has to cope
  // with them.
  return {"  THE OAK BBS ", "JOE", "SYSOP", "COM2", "9600 BAUD,N,8,1", " 0", "Ann", "Le Blanc",
          "Eugene, OR",     "1",   "20",    "35"};
}

// The samples in tests/fixtures end their lines in LF alone.
std::vector<std::string> CallinfoLines() { return SplitLines(Fixture("callinfo.bbs"), "\n"); }

std::vector<std::string> SfdoorsLines() { return SplitLines(Fixture("sfdoors.dat"), "\n"); }

// Low byte first: 900 is 0x0384 and gives 84 03. Only the lowest 16 bits are kept, so -1 gives FF
// FF.
std::string Le16(long long value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// The low half comes first, then the high half: 0x12345678 gives 78 56 34 12.
std::string Le32(long long value) { return Le16(value) + Le16(value >> 16); }

std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

// Also cuts a text longer than `width`, so the result is exactly that wide and cannot run into the
// next field.
std::string Padded(const std::string& text, std::size_t width, char pad) {
  std::string field = text;
  field.resize(width, pad);
  return field;
}

std::string Record(std::size_t length, const std::vector<Field>& fields) {
  std::string record;
  // The pattern runs from 0x80 to 0xE0 and then repeats, clear of ASCII, so digits and letters
  // stand out against it. Neighbouring bytes differ, which also shows up bytes that have moved.
  for (std::size_t i = 0; i < length; ++i) record += static_cast<char>(0x80 + i % 97);
  return With(record, fields);
}

std::string With(std::string record, const std::vector<Field>& fields) {
  // Replaces as many bytes as the field has, so the length stays the same as long as the field
  // ends within the record. One that runs over the end makes the record longer, and an offset
  // beyond the end throws std::out_of_range.
  for (const auto& field : fields) record.replace(field.offset, field.bytes.size(), field.bytes);
  return record;
}

std::string PcboardSys(const std::vector<Field>& changes) {
  // Offsets count from 0. Bytes that no field covers, such as 65 to 83, keep the pattern of
  // Record.
  const std::string record = Record(128, {
                                             {0, "-1"},
                                             {2, " 0"},
                                             {4, "-1"},
                                             {6, " 0"},
                                             {8, "N"},
                                             {9, "-1"},
                                             {11, "Y"},
                                             {12, "U"},
                                             {13, "38400"},
                                             {18, "9600 "},
                                             {23, Le16(2)},
                                             {25, Padded("MARY", 15)},
                                             {40, Padded("SECRET", 12)},
                                             {52, Le16(900)},
                                             {54, Le16(61)},
                                             {56, "15:00"},
                                             {61, Le16(90)},
                                             {63, Le16(300)},
                                             {84, Padded(std::string(kCallerName), 25)},
                                             {109, Le16(60)},
                                             {111, Byte(3)},
                                             {125, "2"},
                                         });
  // The changes are made before the 16 bytes are added, so they cannot reach the extension. The
  // result is 144 bytes long.
  return With(record, changes) + std::string(16, '\x7f');
}

}  // namespace kit

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <holtrane/bulletins/own/state.h>
#include <holtrane/bulletins/top_ten.h>
#include <holtrane/core/error_trap.h>
#include <holtrane/portable/run_time_error.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>
#include <holtrane/terminal/prompts.h>

namespace holtrane {

namespace {

// Run-time errors of the top-ten routines report this location.
constexpr int kTopTenLocation = 1000;

constexpr std::size_t kEntries = 10;
// A score file shorter than this starts anew.
constexpr std::int64_t kShortestScoreFile = 10;
// Score files and bulletins are read no further than this: ten entries and
// the titles take a small part of it.
constexpr std::size_t kMostBytesRead = 64 * 1024;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kNewName = "NO NAME";
constexpr std::string_view kQuestion =
    "                Would you like to see the Top Ten List? [Y/n] > ";
constexpr std::string_view kNoList = "Sorry, couldn't find the Top Ten List!";
// Code 205 of the PC character set: a double horizontal line.
constexpr char kDoubleLine = '\xcd';
constexpr std::size_t kRuleLength = 79;

using Entry = TopTenEntry;
using TopTen = std::array<Entry, kEntries>;

// The score file and its lock file, named from the base ScoreFileBase gives.
std::string ScoreFileName(std::string_view base) { return Trim(base) + ".BUL"; }
std::string LockFileName(std::string_view base) { return Trim(base) + ".LCK"; }

// A number with every digit and no exponent: the point only with a fraction.
std::string Digits(double value, int precision = -1) {
  // Room for the longest fixed form: the smallest subnormal's 323 zeros and
  // its digits.
  char text[400];
  const auto result =
      precision < 0
          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
          : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
  return std::string(text, result.ptr);
}

// A number as the door prints it to a file: a blank or a minus sign, the
// digits, one blank after.
std::string PrintedNumber(double value) {
  std::string text(1, value < 0 ? '-' : ' ');
  text += Digits(std::fabs(value));
  text += ' ';
  return text;
}

// The score as the format "##########" shows it: the nearest whole number
// (halves away from zero) right-aligned in 10 columns; a wider one takes
// the columns it needs.
std::string ScoreColumn(double score) {
  const double whole = std::round(score);
  const std::string text = Digits(whole == 0 ? 0.0 : whole, 0);
  constexpr std::size_t kWidth = 10;
  return std::string(kWidth - std::min(kWidth, text.size()), ' ') + text;
}

// The blanks that centre a text on the 80-column line.
int Pad(std::string_view text) { return std::max(0, (80 - static_cast<int>(text.size())) / 2); }

std::string CursorForward(int columns) {
  return std::string(kEsc) + "[" + std::to_string(columns) + "C";
}

// A caller's name as the list keeps and shows it: one caller's text that
// every other caller sees, so no control byte of it reaches their screens.
std::string CallerNameAsListed(std::string_view name) { return CleanText(name, kLogText); }

struct ScoreFile {
  std::string bulletin_name;
  TopTen entries;
};

// The score file, or a new list when it is missing or shorter than 10 bytes.
// A file of fewer than 11 lines reads past its end (62).
ScoreFile ReadScoreFile(const FileSystem& files, std::string_view base) {
  const std::string path = ScoreFileName(base);
  ScoreFile list;
  if (!files.Exists(path) || files.Length(path) < kShortestScoreFile) {
    list.bulletin_name = Trim(base) + ".BLT";
    for (Entry& entry : list.entries) entry.name = kNewName;
    return list;
  }
  const std::vector<std::string> lines = files.ReadLines(path, kMostBytesRead);
  if (lines.size() < 1 + kEntries) throw RunTimeError{kInputPastEnd, path};
  list.bulletin_name = lines[0];
  for (std::size_t r = 0; r < kEntries; ++r) {
    const std::string& line = lines[1 + r];
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    list.entries[r] = Entry{ValueOf(std::string_view(line).substr(0, comma)),
                            CallerNameAsListed(std::string_view(line).substr(comma + 1))};
  }
  return list;
}

std::size_t FindCaller(const TopTen& list, const std::string& name) {
  const std::string wanted = UpperCase(name);
  for (std::size_t i = 0; i < kEntries; ++i) {
    if (UpperCase(list[i].name) == wanted) return i;
  }
  return kEntries;
}

std::size_t FirstBelow(const TopTen& list, double score) {
  for (std::size_t i = 0; i < kEntries; ++i) {
    if (list[i].score < score) return i;
  }
  return kEntries;
}

// One caller, one entry: later entries of the caller's name (a file written
// by hand, or by an older door) go, the entries below move up and the list
// ends in new ones.
void KeepFirstEntryOf(TopTen& list, const std::string& name) {
  const std::string wanted = UpperCase(name);
  const std::size_t first = FindCaller(list, name);
  std::size_t kept = first + 1;
  for (std::size_t i = first + 1; i < kEntries; ++i) {
    if (UpperCase(list[i].name) == wanted) continue;
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  for (; kept < kEntries; ++kept) list[kept] = Entry{0, std::string(kNewName)};
}

void EnterBest(TopTen& list, double score, const std::string& name) {
  // The entry that is given up: the caller's own, else the tenth.
  std::size_t last = FindCaller(list, name);
  if (last < kEntries && !(score > list[last].score)) return;
  if (last == kEntries) last = kEntries - 1;
  const std::size_t first = FirstBelow(list, score);
  if (first == kEntries) return;
  for (std::size_t i = last; i > first; --i) list[i] = std::move(list[i - 1]);
  list[first] = Entry{score, name};
}

void EnterLatest(TopTen& list, double score, const std::string& name) {
  const std::size_t found = FindCaller(list, name);
  if (found < kEntries) {
    list[found].score = score;
  } else if (score > list[kEntries - 1].score) {
    list[kEntries - 1] = Entry{score, name};
  }
  // Swap the first pair out of order and scan again from the top, so equal
  // scores keep their order.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::size_t i = 0; i + 1 < kEntries && !swapped; ++i) {
      if (list[i].score < list[i + 1].score) {
        std::swap(list[i], list[i + 1]);
        swapped = true;
      }
    }
  }
}

struct Outputs {
  std::string score_file;
  std::string plain;
  std::string ansi;
};

// The score file and both bulletins for `list`, titled `title` and dated by
// the clock.
Outputs FormatTopTen(const std::string& title, const ScoreFile& list, const Clock& clock) {
  Outputs out;
  const std::string date =
      "Last updated on " + clock.DateText() + " at " + clock.TimeText().substr(0, 5);
  const std::string plain_rule(kRuleLength, '=');
  const std::string ansi_rule =
      std::string(kEsc) + "[1;33;40m" + std::string(kRuleLength, kDoubleLine);

  out.plain += std::string(Pad(title), ' ') + title + std::string(kCrLf);
  out.ansi +=
      std::string(kEsc) + "[1;37;40m" + CursorForward(Pad(title)) + title + std::string(kCrLf);
  out.plain += std::string(Pad(date), ' ') + date + std::string(kCrLf);
  out.ansi +=
      std::string(kEsc) + "[1;32;40m" + CursorForward(Pad(date)) + date + std::string(kCrLf);
  out.plain += plain_rule + std::string(kCrLf);
  out.ansi += ansi_rule + std::string(kCrLf);
  out.score_file += list.bulletin_name + std::string(kCrLf);

  for (std::size_t r = 1; r <= kEntries; ++r) {
    const Entry& entry = list.entries[r - 1];
    std::string rank(1, ' ');
    rank += std::to_string(r) + ". " + entry.name;
    const std::string score = ScoreColumn(entry.score);
    // Entry 10 starts a column earlier, so that the dots of the ranks line
    // up; the scores start at column 57 (61 in colour).
    const int indent = r == kEntries ? 9 : 10;
    out.score_file += PrintedNumber(entry.score) + "," + entry.name + std::string(kCrLf);

    std::string line = std::string(indent, ' ') + rank;
    if (line.size() >= 57) {
      line += std::string(kCrLf) + std::string(56, ' ');
    } else {
      line.resize(56, ' ');
    }
    out.plain += line + score + std::string(kCrLf);

    const std::string colour = std::string(kEsc) + (r == 1 ? "[1;31;40m" : "[1;36;40m");
    // A name too long for the column keeps one blank before its score.
    const int gap = std::max(1, 60 - (static_cast<int>(rank.size()) + indent + 1));
    out.ansi += colour + CursorForward(indent + 1) + rank + colour + CursorForward(gap) + score +
                std::string(kCrLf);
  }
  out.plain += plain_rule + std::string(kCrLf);
  out.ansi += ansi_rule + std::string(kCrLf);
  return out;
}

// Replaces the files in turn; when one cannot be, those replaced before it
// are put back as they were (a file that was not there goes again) and the
// error goes on, so that the score file and its bulletins always agree. The
// score file comes last: a bulletin that cannot be written leaves it alone.
void ReplaceTogether(FileSystem& files,
                     const std::vector<std::pair<std::string, std::string>>& replacements) {
  std::vector<std::pair<std::string, std::optional<std::string>>> before;
  for (const auto& [path, contents] : replacements) {
    try {
      std::optional<std::string> old;
      if (files.Exists(path)) old = files.ReadAll(path);
      files.ReplaceFile(path, contents);
      before.emplace_back(path, std::move(old));
    } catch (const RunTimeError&) {
      for (auto done = before.rbegin(); done != before.rend(); ++done) {
        try {
          if (done->second) {
            files.ReplaceFile(done->first, *done->second);
          } else {
            files.Delete(done->first);
          }
        } catch (const RunTimeError&) {
          // The error that stopped the update is the one reported.
        }
      }
      throw;
    }
  }
}

// Reads the score file, lets `change` change the list and rewrites the
// three files, all under the lock.
template <class Change>
void RewriteTopTen(Door& door, Change change) {
  WithTrapError(door, kTopTenLocation, [&] {
    const DoorState& s = door.state();
    FileSystem& files = door.os.files;
    const auto lock = files.LockFile(LockFileName(s.ScoreFileBase));
    ScoreFile list = ReadScoreFile(files, s.ScoreFileBase);
    StateWriter<own::bulletins>::Scores(door).BulletinName = list.bulletin_name;
    change(list.entries);
    const Outputs out = FormatTopTen(TopTenHeading(door), list, door.os.clock);
    ReplaceTogether(files, {{AnsiBulletinName(s.BulletinName), out.ansi},
                            {s.BulletinName, out.plain},
                            {ScoreFileName(s.ScoreFileBase), out.score_file}});
  });
}

template <class Enter>
void UpdateTopTen(Door& door, double score, Enter enter) {
  RewriteTopTen(door, [&](TopTen& entries) {
    const std::string name = CallerNameAsListed(door.state().CallerName);
    KeepFirstEntryOf(entries, name);
    enter(entries, score, name);
  });
}

bool ScoreFileTooShort(const FileSystem& files, const std::string& path) {
  return files.Exists(path) && files.Length(path) < kShortestScoreFile;
}

void SayNoList(Door& door) {
  NewLines(door, 2);
  ColorPrint(door, kNoList, Color::kLightRed, Color::kBlack,
             PrintOptions{.bell = true, .line_end = true, .centre = true});
  PausePrompt(door);
}

// The colour of line `index` (from 0) of `count` bulletin lines: the title,
// the date line, the rule, entry 1, the other entries, the closing rule.
Color BulletinColour(std::size_t index, std::size_t count) {
  constexpr Color kHead[] = {Color::kWhite, Color::kLightGreen, Color::kYellow, Color::kLightRed};
  if (index < std::size(kHead)) return kHead[index];
  return index + 1 == count ? Color::kYellow : Color::kLightCyan;
}

}  // namespace

void UpdateTopTenBest(Door& door, double score) { UpdateTopTen(door, score, EnterBest); }

void UpdateTopTenLatest(Door& door, double score) { UpdateTopTen(door, score, EnterLatest); }

void ShowTopTen(Door& door, std::string_view ask) {
  WithTrapError(door, kTopTenLocation, [&] {
    const DoorState& s = door.state();
    FileSystem& files = door.os.files;
    ClearScreen(door);
    if (UpperCase(ask) == "Y") {
      ColorPrint(door, kQuestion, Color::kYellow, Color::kBlack, PrintOptions{.row = 11, .col = 1});
      if (UpperCase(GetInput(door, 1, 0, Color::kLightGreen, Color::kBlack)) == "N") return;
    }
    const std::string path = ScoreFileName(s.ScoreFileBase);
    if (ScoreFileTooShort(files, path)) {
      // Under the lock: an update may have replaced it meanwhile.
      const auto lock = files.LockFile(LockFileName(s.ScoreFileBase));
      if (ScoreFileTooShort(files, path)) {
        files.Delete(path);
        SayNoList(door);
        return;
      }
    }
    if (files.Exists(path)) {
      const std::vector<std::string> lines = files.ReadLines(path, kMostBytesRead);
      if (lines.empty()) throw RunTimeError{kInputPastEnd, path};
      StateWriter<own::bulletins>::Scores(door).BulletinName = lines[0];
    }
    // No score file and no update in this visit: there is no bulletin to
    // open.
    if (s.BulletinName.empty()) {
      SayNoList(door);
      return;
    }
    const std::vector<std::string> bulletin = files.ReadLines(s.BulletinName, kMostBytesRead);
    ClearScreen(door);
    // The bulletin is a file others may have written: its lines are shown
    // without their control bytes.
    for (std::size_t i = 0; i < bulletin.size(); ++i) {
      ColorPrint(door, CleanText(bulletin[i], kLogText), BulletinColour(i, bulletin.size()),
                 Color::kBlack, PrintOptions{.line_end = true});
    }
    PausePrompt(door);
  });
}

std::string TopTenHeading(const Door& door) {
  const DoorState& s = door.state();
  return s.TopTenHeading.empty() ? s.DoorTitle + " Top Ten Scores" : s.TopTenHeading;
}

void SetTopTenHeading(Door& door, std::string heading) {
  StateWriter<own::bulletins>::Scores(door).TopTenHeading = std::move(heading);
}

std::vector<TopTenEntry> TopTenEntries(Door& door) {
  std::vector<TopTenEntry> entries;
  WithTrapError(door, kTopTenLocation, [&] {
    const TopTen list = ReadScoreFile(door.os.files, door.state().ScoreFileBase).entries;
    entries.assign(list.begin(), list.end());
  });
  return entries;
}

void SetTopTenEntries(Door& door, std::span<const TopTenEntry> entries) {
  RewriteTopTen(door, [&](TopTen& list) {
    for (std::size_t i = 0; i < kEntries; ++i) {
      list[i] = i < entries.size() ? Entry{entries[i].score, CallerNameAsListed(entries[i].name)}
                                   : Entry{0, std::string(kNewName)};
    }
  });
}

std::string AnsiBulletinName(std::string_view bulletin_name) {
  const auto slash = bulletin_name.find_last_of("/\\:");
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view directory = bulletin_name.substr(0, start);
  const std::string_view name = bulletin_name.substr(start);
  const auto dot = name.find('.');
  std::string_view stem = name.substr(0, std::min(dot, name.size()));
  // Eight characters before the dot (or in a name without one) lose the
  // eighth to the "G".
  if (stem.size() == 8 || (dot == std::string_view::npos && stem.size() > 8)) {
    stem = stem.substr(0, 7);
  }
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  return std::string(directory) + std::string(stem) + "G" + std::string(extension);
}

void UseScoreFile(Door& door, std::string base) {
  StateWriter<own::bulletins>::Scores(door).ScoreFileBase = std::move(base);
}

}  // namespace holtrane

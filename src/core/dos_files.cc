#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include <holtrane/core/dos_files.h>
#include <holtrane/portable/run_time_error.h>

namespace holtrane {

namespace {

constexpr int kMaxFileNumber = 255;
// DOS text files may end with Ctrl-Z; input stops there.
constexpr char kEndOfText = '\x1a';
// An input file is read in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Adds `c` to text being read, up to the cap; the rest is dropped.
void Keep(std::string& text, int c) {
  if (text.size() < DosFiles::kLineCap) text += static_cast<char>(c);
}

// Skips one line end: CR LF, a bare LF or a lone CR. `peek` gives the next
// byte (-1 at the end), `advance` takes it.
template <class Peek, class Advance>
void SkipLineEnd(Peek peek, Advance advance) {
  if (peek() == '\r') advance();
  if (peek() == '\n') advance();
}

// One INPUT # field, read with `peek` and `advance` as above, past the comma
// or line end after it.
template <class Peek, class Advance>
std::string ReadField(Peek peek, Advance advance) {
  int c = peek();
  for (; c == ' ' || c == '\t'; c = peek()) advance();
  std::string field;
  if (c == '"') {
    advance();
    for (c = peek(); c >= 0 && c != '"' && !IsLineEnd(c); c = peek()) {
      Keep(field, c);
      advance();
    }
    for (; c >= 0 && c != ',' && !IsLineEnd(c); c = peek()) advance();
  } else {
    for (; c >= 0 && c != ',' && !IsLineEnd(c); c = peek()) {
      Keep(field, c);
      advance();
    }
    const auto last = field.find_last_not_of(" \t");
    field.erase(last == std::string::npos ? 0 : last + 1);
  }
  if (c == ',') {
    advance();
  } else {
    SkipLineEnd(peek, advance);
  }
  return field;
}

}  // namespace

int DosFiles::FreeFile() const {
  int number = 1;
  while (open_.count(number) > 0) ++number;
  return number;
}

void DosFiles::Open(int number, std::string_view path, Mode mode, int record_length) {
  if (number < 1 || number > kMaxFileNumber) {
    throw RunTimeError{kBadFileNameOrNumber, "file number " + std::to_string(number)};
  }
  if (open_.count(number) > 0) {
    throw RunTimeError{kFileAlreadyOpen, "file number " + std::to_string(number)};
  }
  if (mode == Mode::kRandom && record_length < 1) {
    throw RunTimeError{kBadRecordLength, std::string(path)};
  }
  OpenFile file{mode, std::string(path), {}, {}, 0, record_length};
  if (IsInput(file)) {
    file.input = files_.OpenInput(path);
    file.length = file.input->Length();
    if (mode == Mode::kInput && file.length > kMaxInputLength) {
      throw RunTimeError{kPathFileAccessError, std::string(path) + ": longer than " +
                                                   std::to_string(kMaxInputLength) + " bytes"};
    }
  }
  open_.emplace(number, std::move(file));
}

// The file is closed even when writing it fails; the failure propagates.
void DosFiles::Close(int number) {
  const auto found = open_.find(number);
  if (found == open_.end()) return;
  const OpenFile file = std::move(found->second);
  open_.erase(found);
  if (file.mode == Mode::kOutput) files_.ReplaceFile(file.path, file.data);
}

// Every file is closed; the first failure propagates after that.
void DosFiles::CloseAll() {
  std::exception_ptr first_failure;
  while (!open_.empty()) {
    try {
      Close(open_.begin()->first);
    } catch (...) {
      if (!first_failure) first_failure = std::current_exception();
    }
  }
  if (first_failure) std::rethrow_exception(first_failure);
}

// The line is looked for a piece at a time; what there is of it in each
// piece is kept up to the cap.
std::string DosFiles::LineInput(int number) {
  OpenFile& file = Readable(number);
  std::string line;
  while (Peek(file) >= 0) {
    const std::string_view rest = std::string_view(file.data).substr(file.pos);
    std::size_t length = rest.size();
    for (const char line_end : {'\n', '\r'}) {
      const void* found = std::memchr(rest.data(), line_end, length);
      if (found) length = static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
    }
    line.append(rest.substr(0, std::min(length, kLineCap - line.size())));
    file.pos += length;
    if (length > 0) file.at_line_start = false;
    if (length < rest.size()) break;
  }
  SkipLineEnd([&] { return Peek(file); }, [&] { Advance(file); });
  return line;
}

std::string DosFiles::DropFileLine(int number) {
  OpenFile& file = Readable(number);
  std::string line;
  std::size_t length = 0;  // of the whole line, what the cap dropped too
  bool cr_last = false;    // the byte before the line end is a CR
  while (Peek(file) >= 0) {
    const std::string_view rest = std::string_view(file.data).substr(file.pos);
    const void* found = std::memchr(rest.data(), '\n', rest.size());
    const std::size_t piece =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - rest.data())
              : rest.size();
    if (piece > 0) cr_last = rest[piece - 1] == '\r';
    line.append(rest.substr(0, std::min(piece, kLineCap - line.size())));
    length += piece;
    file.pos += piece;
    if (piece > 0) file.at_line_start = false;
    if (found) {
      ++file.pos;
      ++file.line;
      file.at_line_start = true;
      break;
    }
  }
  // The CR of a CR LF, or one the file ends with.
  if (cr_last && line.size() == length) line.pop_back();
  return line;
}

std::string DosFiles::InputField(int number) {
  OpenFile& file = Readable(number);
  return ReadField([&] { return Peek(file); }, [&] { Advance(file); });
}

std::string FirstInputField(std::string_view line) {
  std::size_t pos = 0;
  return ReadField([&] { return pos < line.size() ? static_cast<unsigned char>(line[pos]) : -1; },
                   [&] { ++pos; });
}

bool DosFiles::Eof(int number) {
  OpenFile& file = Get(number);
  if (!IsInput(file)) return true;
  return Peek(file) < 0;
}

std::int64_t DosFiles::Lof(int number) const {
  const OpenFile& file = Get(number);
  switch (file.mode) {
    case Mode::kInput:
    case Mode::kInputAnyLength:
      return file.length;
    case Mode::kOutput:
      return static_cast<std::int64_t>(file.data.size());
    case Mode::kAppend:
    case Mode::kRandom:
      break;
  }
  return files_.Exists(file.path) ? files_.Length(file.path) : 0;
}

void DosFiles::PrintLine(int number, std::string_view text) {
  OpenFile& file = Get(number);
  std::string line(text);
  line += "\r\n";
  switch (file.mode) {
    case Mode::kOutput:
      file.data += line;
      return;
    case Mode::kAppend:
      files_.AppendFile(file.path, line);
      return;
    case Mode::kInput:
    case Mode::kInputAnyLength:
    case Mode::kRandom:
      break;
  }
  throw RunTimeError{kBadFileMode, file.path};
}

std::string DosFiles::GetRecord(int number, int record) {
  const OpenFile& file = RandomAccess(number, record);
  if (!files_.Exists(file.path)) return {};
  return files_.ReadAt(file.path, RecordOffset(file, record),
                       static_cast<std::size_t>(file.record_length));
}

void DosFiles::PutRecord(int number, int record, std::string_view bytes) {
  const OpenFile& file = RandomAccess(number, record);
  if (bytes.size() > static_cast<std::size_t>(file.record_length)) {
    throw RunTimeError{kBadRecordLength, file.path};
  }
  files_.WriteAt(file.path, RecordOffset(file, record), bytes);
}

DosFiles::OpenFile& DosFiles::Get(int number) {
  return const_cast<OpenFile&>(std::as_const(*this).Get(number));
}

const DosFiles::OpenFile& DosFiles::Get(int number) const {
  const auto found = open_.find(number);
  if (found == open_.end()) {
    throw RunTimeError{kBadFileNameOrNumber, "file number " + std::to_string(number)};
  }
  return found->second;
}

DosFiles::OpenFile& DosFiles::Readable(int number) {
  OpenFile& file = Get(number);
  if (!IsInput(file)) throw RunTimeError{kBadFileMode, file.path};
  if (Peek(file) < 0) {
    const int lines = file.at_line_start ? file.line - 1 : file.line;
    throw RunTimeError{
        kInputPastEnd,
        file.path + (lines == 0 ? " is empty" : " ends after line " + std::to_string(lines))};
  }
  return file;
}

bool DosFiles::IsInput(const OpenFile& file) {
  return file.mode == Mode::kInput || file.mode == Mode::kInputAnyLength;
}

int DosFiles::Peek(OpenFile& file) {
  if (file.pos >= file.data.size()) {
    if (file.at_end) return -1;
    // The piece read last goes first: one piece at a time is held.
    std::string().swap(file.data);
    file.data = file.input->ReadAt(file.next_offset, kPiece);
    file.pos = 0;
    file.next_offset += static_cast<std::int64_t>(file.data.size());
    const auto end = file.data.find(kEndOfText);
    if (end != std::string::npos) file.data.erase(end);
    if (end != std::string::npos || file.data.size() < kPiece) file.at_end = true;
    if (file.data.empty()) return -1;
  }
  return static_cast<unsigned char>(file.data[file.pos]);
}

// CR LF is one line end, as a bare CR or LF is.
void DosFiles::Advance(OpenFile& file) {
  const int c = Peek(file);
  ++file.pos;
  if (c == '\n' || (c == '\r' && Peek(file) != '\n')) {
    ++file.line;
    file.at_line_start = true;
  } else if (c != '\r') {
    file.at_line_start = false;
  }
}

const DosFiles::OpenFile& DosFiles::RandomAccess(int number, int record) {
  const OpenFile& file = Get(number);
  if (file.mode != Mode::kRandom) throw RunTimeError{kBadFileMode, file.path};
  if (record < 1) throw RunTimeError{kBadRecordNumber, file.path};
  return file;
}

std::int64_t DosFiles::RecordOffset(const OpenFile& file, int record) {
  return static_cast<std::int64_t>(record - 1) * file.record_length;
}

}  // namespace holtrane

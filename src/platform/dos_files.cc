/*
 * Keeps a table of numbered open files and gives them BASIC-style sequential and random access
 * over a file system object. An input file is read whole at Open and then consumed through a
 * position that LineInput and InputField share, so the two can be mixed on one file. Output
 * gathers in memory and reaches the disk only at Close, while appended lines and random records go
 * to the file system at each call. Misuse, such as a wrong mode or an unopened number, is thrown
 * as a RunTimeError.
 */
#include "platform/dos_files.h"

#include <cstring>
#include <exception>

#include "platform/run_time_error.h"

namespace holtrane {

namespace {

constexpr int kMaxFileNumber = 255;
// DOS text files may end with Ctrl-Z; input stops there.
constexpr char kEndOfText = '\x1a';

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Skips one line end at `pos`: CR LF, a bare LF or a lone CR.
void SkipLineEnd(std::string_view data, std::size_t& pos) {
  // Two separate tests let CR LF count as one line end, while LF CR counts as two: only the LF is
  // taken here.
  if (pos < data.size() && data[pos] == '\r') ++pos;
  if (pos < data.size() && data[pos] == '\n') ++pos;
}

}  // namespace

// The lowest unused number, which stays free until Open takes it: two calls without an Open
// between them give the same number. With 1 to 255 all open it returns 256, which Open refuses.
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
  OpenFile file{mode, std::string(path), {}, 0, record_length};
  // Only input touches the disk here. If ReadAll throws, nothing has been entered in the table and
  // the number stays free.
  if (mode == Mode::kInput) {
    file.data = files_.ReadAll(path);
    const auto end = file.data.find(kEndOfText);
    if (end != std::string::npos) file.data.erase(end);
  }
  open_.emplace(number, std::move(file));
}

// The file is closed even when writing it fails; the failure propagates.
void DosFiles::Close(int number) {
  const auto found = open_.find(number);
  if (found == open_.end()) return;
  const OpenFile file = std::move(found->second);
  // The entry goes before the write, so a failing ReplaceFile still frees the number. CloseAll
  // needs this too: its loop ends only because each Close shrinks the table.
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

std::string DosFiles::LineInput(int number) {
  OpenFile& file = Readable(number);
  const std::string& data = file.data;
  const std::string_view rest = std::string_view(data).substr(file.pos);
  std::size_t length = rest.size();
  // The CR search covers only what precedes the first LF, so the nearer of the two wins: in
  // "ab\rcd\n" the LF cuts the length to 5, then the CR to 2.
  for (const char line_end : {'\n', '\r'}) {
    const void* found = std::memchr(rest.data(), line_end, length);
    if (found) length = static_cast<std::size_t>(static_cast<const char*>(found) - rest.data());
  }
  const std::size_t end = file.pos + length;
  std::string line = data.substr(file.pos, length);
  file.pos = end;
  SkipLineEnd(data, file.pos);
  return line;
}

namespace {

// One INPUT # field of `data` from `pos`, which moves past it and past the
// comma or line end after it.
std::string ReadField(std::string_view data, std::size_t& pos) {
  while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\t')) ++pos;
  std::string field;
  if (pos < data.size() && data[pos] == '"') {
    // Between quotes, commas and blanks belong to the field; text after the closing quote is
    // dropped up to the comma. From "a,b"x,c the field is a,b and the next read starts at c. A
    // missing closing quote ends the field at the line end.
    const std::size_t start = ++pos;
    while (pos < data.size() && data[pos] != '"' && !IsLineEnd(data[pos])) ++pos;
    field = std::string(data.substr(start, pos - start));
    while (pos < data.size() && data[pos] != ',' && !IsLineEnd(data[pos])) ++pos;
  } else {
    const std::size_t start = pos;
    while (pos < data.size() && data[pos] != ',' && !IsLineEnd(data[pos])) ++pos;
    field = std::string(data.substr(start, pos - start));
    // Only unquoted fields lose their trailing blanks.
    const auto last = field.find_last_not_of(" \t");
    field.erase(last == std::string::npos ? 0 : last + 1);
  }
  if (pos < data.size() && data[pos] == ',') {
    ++pos;
  } else {
    SkipLineEnd(data, pos);
  }
  return field;
}

}  // namespace

std::string DosFiles::InputField(int number) {
  OpenFile& file = Readable(number);
  return ReadField(file.data, file.pos);
}

// Unlike InputField, an empty line gives an empty field here instead of an input-past-end error.
std::string FirstInputField(std::string_view line) {
  std::size_t pos = 0;
  return ReadField(line, pos);
}

bool DosFiles::Eof(int number) const {
  const OpenFile& file = Get(number);
  // Modes that cannot be read sequentially report the end at once.
  if (file.mode != Mode::kInput) return true;
  return file.pos >= file.data.size();
}

std::int64_t DosFiles::Lof(int number) const {
  const OpenFile& file = Get(number);
  switch (file.mode) {
    case Mode::kInput:
    case Mode::kOutput:
      // For input this is the length up to the first Ctrl-Z, for output what has been printed so
      // far.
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
    case Mode::kRandom:
      break;
  }
  throw RunTimeError{kBadFileMode, file.path};
}

std::string DosFiles::GetRecord(int number, int record) {
  const OpenFile& file = RandomAccess(number, record);
  // A file not yet created reads as an empty record, not as an error.
  if (!files_.Exists(file.path)) return {};
  return files_.ReadAt(file.path, RecordOffset(file, record),
                       static_cast<std::size_t>(file.record_length));
}

void DosFiles::PutRecord(int number, int record, std::string_view bytes) {
  const OpenFile& file = RandomAccess(number, record);
  // Longer data would run into the next record; shorter data is written as it is, without padding.
  if (bytes.size() > static_cast<std::size_t>(file.record_length)) {
    throw RunTimeError{kBadRecordLength, file.path};
  }
  files_.WriteAt(file.path, RecordOffset(file, record), bytes);
}

DosFiles::OpenFile& DosFiles::Get(int number) {
  const auto found = open_.find(number);
  if (found == open_.end()) {
    throw RunTimeError{kBadFileNameOrNumber, "file number " + std::to_string(number)};
  }
  return found->second;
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
  if (file.mode != Mode::kInput) throw RunTimeError{kBadFileMode, file.path};
  // Callers can therefore count on at least one unread byte.
  if (file.pos >= file.data.size()) throw RunTimeError{kInputPastEnd, file.path};
  return file;
}

const DosFiles::OpenFile& DosFiles::RandomAccess(int number, int record) {
  const OpenFile& file = Get(number);
  if (file.mode != Mode::kRandom) throw RunTimeError{kBadFileMode, file.path};
  if (record < 1) throw RunTimeError{kBadRecordNumber, file.path};
  return file;
}

std::int64_t DosFiles::RecordOffset(const OpenFile& file, int record) {
  // Records count from 1: with length 128, record 3 starts at byte 256. Widening before the
  // multiplication keeps large offsets from overflowing int.
  return static_cast<std::int64_t>(record - 1) * file.record_length;
}

}  // namespace holtrane

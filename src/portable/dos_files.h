#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "portable/file_system.h"

namespace holtrane {

// The door's open files, by file number, over a FileSystem. A file opened
// for input is held open from Open to Close, so that it is read whole from
// the file that was opened even when its path is given another file
// meanwhile. It is read as a stream, a piece at a time, so that memory stays
// bounded whatever it holds: a line or field longer than kLineCap keeps its
// first kLineCap bytes and the rest of it is dropped. One opened for output
// is written when it is closed, replacing the old file atomically; each line
// printed to a file opened for append is one append. Failures throw
// RunTimeError.
class DosFiles {
 public:
  // kInput: a file the door reads for its settings (configuration, drop
  // file, index file); one longer than kMaxInputLength is refused at open as
  // unreadable (75). kInputAnyLength: a text of any length to show.
  enum class Mode { kInput, kInputAnyLength, kOutput, kAppend, kRandom };

  static constexpr std::int64_t kMaxInputLength = 1 << 20;
  static constexpr std::size_t kLineCap = 64 * 1024;

  explicit DosFiles(FileSystem& files) : files_(files) {}

  // The lowest file number not in use.
  int FreeFile() const;
  // Opens `path` as file `number`; input of a missing file throws 53, a
  // number already open 55. `record_length` is for kRandom.
  void Open(int number, std::string_view path, Mode mode, int record_length = 128);
  void Close(int number);
  void CloseAll();

  // The next line: it ends at CR LF, at a bare LF or CR, or at the end of
  // the file (a Ctrl-Z ends an input file, as on DOS); the line end is not
  // part of it. Past the end throws 62.
  std::string LineInput(int number);
  // The next comma-separated field as the door's input statement reads it:
  // leading blanks skipped; a field starting with a double quote runs to the
  // closing quote; otherwise it ends at a comma or the line end, trailing
  // blanks dropped. Past the end throws 62.
  std::string InputField(int number);
  // True when nothing more can be read: every byte of an input file, line
  // ends included, has been consumed (always true for other modes).
  bool Eof(int number);
  // Length of the file in bytes.
  std::int64_t Lof(int number) const;

  // Writes `text` and CR LF to a file opened for output or append.
  void PrintLine(int number, std::string_view text);

  // Record `record` (1-based) of a random-access file: `record_length`
  // bytes, short at the end of the file.
  std::string GetRecord(int number, int record);
  // Writes `bytes` (at most one record) in place at record `record`.
  void PutRecord(int number, int record, std::string_view bytes);

 private:
  struct OpenFile {
    Mode mode;
    std::string path;
    std::unique_ptr<InputFile> input;  // input: the file held open
    std::string data;  // input: the piece read last; output: what was printed
    std::size_t pos = 0;
    int record_length = 128;
    std::int64_t length = 0;       // input: the file's length at open
    std::int64_t next_offset = 0;  // input: where the next piece starts
    bool at_end = false;           // input: the end of the file or a Ctrl-Z read
  };
  OpenFile& Get(int number);
  const OpenFile& Get(int number) const;
  // An input file with something left to read (else 54 or 62).
  OpenFile& Readable(int number);
  static bool IsInput(const OpenFile& file);
  // The next byte of an input file without taking it; -1 at its end.
  int Peek(OpenFile& file);
  // A random-access file and a valid record number (else 54 or 63).
  const OpenFile& RandomAccess(int number, int record);
  static std::int64_t RecordOffset(const OpenFile& file, int record);

  FileSystem& files_;
  std::map<int, OpenFile> open_;
};

// The first field of one line, as InputField reads it.
std::string FirstInputField(std::string_view line);

}  // namespace holtrane

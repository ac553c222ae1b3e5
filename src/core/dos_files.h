// DosFiles, the door's open files by number as its file statements have
// them (input, output, append, random access), and the input statement's
// field reader.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <holtrane/portable/cxx20.h>
#include <holtrane/portable/file_system.h>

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

  // Opens files on `files`, which must outlive it.
  explicit DosFiles(FileSystem& files) : files_(files) {}

  // The lowest file number not in use, from 1.
  int FreeFile() const;
  // Opens `path` as file `number` (1 to 255, else 52); a number already
  // open throws 55; input of a missing file 53, of anything but a regular
  // file 75. `record_length` (1 or more, else 59) is for kRandom. Output and
  // append write nothing yet.
  void Open(int number, std::string_view path, Mode mode, int record_length = 128);
  // Closes file `number` (a number not open is no error): a file opened
  // for output is written then. It is closed even when that write fails,
  // whose error then propagates.
  void Close(int number);
  // Closes every file; the first failure propagates once all are closed.
  void CloseAll();

  // The calls below throw 52 for a file number not open.

  // The next line: it ends at CR LF, at a bare LF or CR, or at the end of
  // the file (a Ctrl-Z ends an input file, as on DOS); the line end is not
  // part of it. Past the end throws 62, its detail the path and the lines
  // the file holds ("C:\BBS\DOOR.SYS ends after line 18", "... is empty").
  std::string LineInput(int number);
  // The next line of a file the BBS wrote for the door (a drop file): it
  // ends at CR LF, at a bare LF (as Linux BBSes write them) or at the end of
  // the file; a bare CR is part of the line, as it was written. Past the end
  // throws 62.
  std::string DropFileLine(int number);
  // The next comma-separated field as the door's input statement reads it:
  // leading blanks skipped; a field starting with a double quote runs to the
  // closing quote; otherwise it ends at a comma or the line end, trailing
  // blanks dropped. Past the end throws 62. Both throw 54 on a file not
  // opened for input.
  std::string InputField(int number);
  // True when nothing more can be read: every byte of an input file, line
  // ends included, has been consumed (always true for other modes).
  bool Eof(int number);
  // Length of the file in bytes: an input file's at open, an output file's
  // printed so far, an append or random file's now (0 while missing).
  std::int64_t Lof(int number) const;

  // Writes `text` and CR LF to a file opened for output (kept until Close)
  // or append (appended at once); another mode throws 54.
  void PrintLine(int number, std::string_view text);

  // Record `record` (1-based) of a random-access file: `record_length`
  // bytes, short at the end of the file, empty while the file is missing.
  // A file not opened kRandom throws 54, a record below 1 63.
  std::string GetRecord(int number, int record);
  // Writes `bytes` in place at record `record`, creating the file when it
  // is missing; more than one record throws 59, and the rest as GetRecord.
  void PutRecord(int number, int record, std::string_view bytes);

 private:
  struct OpenFile {
    Mode mode;
    std::string path;
    std::unique_ptr<InputFile> input;  // input: the file held open
    std::string data;                  // input: the piece read last; output: what was printed
    std::size_t pos = 0;
    int record_length = 128;
    std::int64_t length = 0;       // input: the file's length at open
    std::int64_t next_offset = 0;  // input: where the next piece starts
    bool at_end = false;           // input: the end of the file or a Ctrl-Z read
    int line = 1;                  // input: the line the next byte is in
    bool at_line_start = true;     // input: nothing of that line read yet
  };
  OpenFile& Get(int number);
  const OpenFile& Get(int number) const;
  // An input file with something left to read (else 54 or 62).
  OpenFile& Readable(int number);
  static bool IsInput(const OpenFile& file);
  // The next byte of an input file without taking it; -1 at its end.
  int Peek(OpenFile& file);
  // Takes the byte Peek gave, counting the lines passed.
  void Advance(OpenFile& file);
  // A random-access file and a valid record number (else 54 or 63).
  const OpenFile& RandomAccess(int number, int record);
  static std::int64_t RecordOffset(const OpenFile& file, int record);

  FileSystem& files_;
  std::map<int, OpenFile> open_;
};

// The first field of one line, as InputField reads it (capped at kLineCap
// likewise).
std::string FirstInputField(std::string_view line);

}  // namespace holtrane

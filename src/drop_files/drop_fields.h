// The field library of the drop-file formats: how a format's reader takes
// numbers, ports and times from its lines, and how its writer puts them
// back. The formats use it; the registry of formats (drop_file.h) does not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/core/door.h>
#include <holtrane/portable/text.h>

namespace holtrane {

// The numeric value of the number at the start of `text` after leading
// blanks (digits with an optional sign and decimal point); 0 without one.
// Digits too many for a double read as infinity.
double NumericValue(std::string_view text);
// The nearest whole number, a half going to the even neighbour, as the
// door's integer conversion takes it (a drop file's whole numbers, the
// farewell's indent).
double RoundHalfEven(double value);
// A whole-number field of a text drop file: NumericValue taken to the
// nearest whole number (RoundHalfEven) and held in 32 bits.
// A number that does not fit throws RunTimeError 6 (Overflow): every reader
// takes its whole-number fields through this inside its error stretch, so the
// error is logged with the reader's location and the door ends without
// writing the drop file back. Nothing is ever silently read as another value.
std::int32_t WholeNumber(std::string_view text);
// A real field of a text drop file: NumericValue; a number too large for a
// double throws RunTimeError 6 (Overflow), as WholeNumber does, so that no
// field is ever written back as "inf".
double RealNumber(std::string_view text);
// The user number of a text drop file into `read`, from `text`, the field
// that `field` names ("DOOR.SYS line 26"): Number is WholeNumber's value,
// which the writer writes back, and Carried is set. It picks a mail box only
// when the text is a plain whole number (blanks, an optional sign, digits):
// "12abc", "1e3", "0x10" or an empty field are no one's number (Plain);
// Field keeps what the reader saw.
void ReadUserNumber(UserNumberRead& read, std::string_view field, std::string_view text);
// A number as a writer writes it: decimal text without a leading blank.
std::string NumberText(long long value);
// A number as the door prints it: a blank before a non-negative value, the
// minus sign before a negative one (" 5", "-5").
std::string SignedNumberText(long long value);
// A real as the shortest decimal text, without an exponent, that reads back
// to the same value through NumericValue.
std::string RealText(double value);
// RealText with a blank before a non-negative value.
std::string SignedRealText(double value);

// The minute of the day a drop file's log-on time hh:mm names: the whole
// numbers of its first two and its last two characters.
int LogonMinuteOf(std::string_view time);
// The serial port 1 to 4 that a drop file's port entry names, spelled
// exactly `before`, the port's digit, `after` ("COM", "2", ":"); 0 when it
// is spelled otherwise. Each format says which spellings it takes.
int ComPortIn(std::string_view entry, std::string_view before, std::string_view after);
// The clock's date mm-dd-yyyy as mm-dd-yy.
std::string ShortDate(std::string_view date);

// The first name the door greets: the full name up to its first blank, or
// the whole name when it has none.
std::string FirstNameOf(const std::string& name);

// Fields of a fixed record (PCBOARD.SYS, USERS.SYS, the BBS's users file)
// as their writers put them at `offset`: `text` cut or padded with blanks
// to `width`; the low `bytes` bytes of `value`, least significant first.
void PutRecordText(std::string& record, std::size_t offset, std::size_t width,
                   const std::string& text);
void PutRecordNumber(std::string& record, std::size_t offset, std::size_t bytes, long long value);

// Rewrites DropPath as `lines`, each ended by CR LF: a new file beside it
// renamed over it, so a failure leaves the BBS's file as it was.
void WriteDropLines(Door& door, const std::vector<std::string>& lines);

// The size-check failure of a reader: beeps, shows `message` on the local
// screen (light red on black when `red`), waits `seconds` or a local key,
// then ends the program without a write-back.
[[noreturn]] void FailDropFileSize(Door& door, const std::string& message, int seconds, bool red);

// Opens DropPath for input on a free file number and returns the number. A
// file shorter than `minimum_size` bytes is closed again and fails as
// FailDropFileSize does: "Error reading " and DropPath, for 3 seconds.
int OpenDropFile(Door& door, std::int64_t minimum_size = 0, bool red = false);

}  // namespace holtrane

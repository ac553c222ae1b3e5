// RunTimeError, the door's run-time error numbers and the failure that
// carries one.
#pragma once

#include <string>

#include <holtrane/portable/cxx20.h>

namespace holtrane {

// The door's run-time error numbers. A failure of the platform travels as a
// RunTimeError to the error trap that owns the step it happened in.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kBadRecordLength = 59,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// A run-time failure with the door's error number. `detail` is for the
// developer (never shown to the caller); it may name the host path.
struct RunTimeError {
  int number;  // an ErrorNumber
  std::string detail;
};

}  // namespace holtrane

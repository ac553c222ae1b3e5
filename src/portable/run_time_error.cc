/*
 * Folds errno values into the door's error numbers through one stateless switch, several causes
 * sharing a number.
 */
#include "portable/run_time_error.h"

#include <cerrno>

namespace holtrane {

int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
      return kPathFileAccessError;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kOutOfMemory;
    // An err of 0 also lands here and gives 57, so call this only after an operation has failed.
    default:
      return kDeviceIoError;
  }
}

}  // namespace holtrane

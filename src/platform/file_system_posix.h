#pragma once

#include <memory>

#include "platform/file_system.h"

namespace holtrane {

// The host's real files, relative paths taken from the current directory.
std::unique_ptr<FileSystem> MakePosixFileSystem();

}  // namespace holtrane

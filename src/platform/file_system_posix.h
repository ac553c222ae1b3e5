#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace holtrane {

// The host's real files, relative paths taken from the current directory.
std::unique_ptr<FileSystem> MakePosixFileSystem();

// Fills the empty `names` with the names in host directory `dir` other than
// "." and "..", in byte order. Returns false with errno set when the
// directory cannot be read.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names);

}  // namespace holtrane

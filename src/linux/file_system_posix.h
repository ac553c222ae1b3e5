#pragma once

#include <memory>
#include <string>
#include <vector>

#include <holtrane/portable/file_system.h>

namespace holtrane {

// How a file system reads the paths it is given: as the door names them
// (see FileSystem), or as host paths taken as they are, every byte of a
// name its own, as a sysop's command line gives them.
enum class PathRules { kDoor, kHost };

// The host's real files, relative paths taken from the current directory.
std::unique_ptr<FileSystem> MakePosixFileSystem(PathRules rules = PathRules::kDoor);

// Fills the empty `names` with the names in host directory `dir` other than
// "." and "..", in byte order. Returns false with errno set when the
// directory cannot be read.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names);

}  // namespace holtrane

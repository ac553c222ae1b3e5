#pragma once

// Files for tests that touch the real file system: a temporary directory
// that takes everything in it along when it goes, and whole-file reads.

#include <filesystem>
#include <string>
#include <string_view>

namespace kit {

// A fresh directory under $TMPDIR (or /tmp), named `prefix`-XXXXXX, removed
// with everything in it at the end, directories a test made unwritable too.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole of the file at `path`, byte for byte; empty when there is none.
std::string ReadFile(const std::filesystem::path& path);

// Writes `contents` to `path`, making the directories on the way.
void WriteFile(const std::filesystem::path& path, std::string_view contents);

// The sample file `name` of tests/fixtures.
std::string Fixture(std::string_view name);

// How many descriptors this process has open now (/proc/self/fd).
std::size_t OpenDescriptors();

}  // namespace kit

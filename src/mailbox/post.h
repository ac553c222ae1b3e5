#pragma once

#include <stdexcept>
#include <string>

#include <holtrane/portable/file_system.h>

#include "mailbox/post_arguments.h"

namespace holtrane {

// A post refused or failed: the one-line reason, without the program name.
struct PostRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The files a post works on: `host` takes the sysop's paths as they are
// (its copies, its staging, its locks), `door` reads the door's own files as
// the door reads them (index files, the paths they hold). Relative paths of
// both are taken from the current directory, which a post makes the door's.
struct PostFiles {
  FileSystem& host;
  FileSystem& door;
};

// Fills mail box `request.box`: a box without an index file gets a new
// mail directory under the mail root holding copies of the files, the
// message beside it, then its index file; a box that exists, inside the
// mail root, gets the files added to its directory under the lock a visit
// holds on it. The index file is written last, beside its final name
// and renamed over it, so that a door opening the box at any moment sees
// either no mail box or the whole one; a post that fails or is killed part
// way leaves no index file and no file in a mail directory. Returns the
// line that reports what was posted; throws PostRefused.
std::string PostMailBox(const PostRequest& request, PostFiles files);

// The mail boxes that wait in the door's directory, one line each: number,
// files, bytes, age of the index file, mail directory. Throws PostRefused.
std::string ListMailBoxes(const PostRequest& request, PostFiles files);

}  // namespace holtrane

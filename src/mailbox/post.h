#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace holtrane {

// What vendle-mail-post is asked to do.
struct PostRequest {
  // The directory the door runs in: where the index files N.NUM lie.
  std::string door_dir = ".";
  // Where new mail directories are made; empty: the door's directory.
  std::string mail_root;
  // A text file shown to the caller before the transfer; empty: none. It is
  // kept beside the mail directory, or with `send_message` in it, so that
  // it is sent as a file too.
  std::string message;
  bool send_message = false;
  // How long to wait for the lock of a box a caller is visiting.
  double wait_seconds = 60;
  // --list: show the mail boxes that wait instead of posting.
  bool list = false;
  std::string box;
  std::vector<std::string> files;
  bool help = false;
  bool version = false;
};

// A post refused or failed: the one-line reason, without the program name.
struct PostRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the command line of vendle-mail-post. Returns a one-line error
// (no program name, no line end) for an unknown option, a missing value or
// missing arguments.
std::optional<std::string> ParsePostArguments(int argc, char** argv, PostRequest& request);

// The usage text of --help and of a usage error.
std::string PostUsageText();

// Fills mail box `request.box`: a box without an index file gets a new
// mail directory under the mail root holding copies of the files, the
// message beside it, then its index file; a box that exists, inside the
// mail root, gets the files added to its directory under the lock a visit
// holds on it. The index file is written last, beside its final name
// and renamed over it, so that a door opening the box at any moment sees
// either no mail box or the whole one; a post that fails or is killed part
// way leaves no index file and no file in a mail directory. Returns the
// line that reports what was posted; throws PostRefused.
std::string PostMailBox(const PostRequest& request);

// The mail boxes that wait in the door's directory, one line each: number,
// files, bytes, age of the index file, mail directory. Throws PostRefused.
std::string ListMailBoxes(const PostRequest& request);

}  // namespace holtrane

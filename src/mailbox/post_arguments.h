#pragma once

#include <optional>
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

// Parses the command line of vendle-mail-post. Returns a one-line error
// (no program name, no line end) for an unknown option, a missing value or
// missing arguments.
std::optional<std::string> ParsePostArguments(int argc, char** argv, PostRequest& request);

// The usage text of --help.
std::string PostUsageText();

}  // namespace holtrane

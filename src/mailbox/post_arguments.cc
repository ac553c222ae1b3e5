/*
 * Turns the command line into a PostRequest and holds the usage text. The parser goes through the
 * arguments once, storing option values in the request and gathering the other words, which it
 * splits into box and files only at the end. An empty result means success; a string is the reason
 * for a usage error, and the request may then be partly filled.
 */
#include "mailbox/post_arguments.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include <holtrane/portable/text.h>

namespace holtrane {

std::optional<std::string> ParsePostArguments(int argc, char** argv, PostRequest& request) {
  // Options may come anywhere before a lone "--", as getopt_long permutes
  // them; everything else is the box and the files, in order.
  std::vector<std::string> words;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A single dash makes no option: "-x" is kept as a word.
    if (options_ended || arg.substr(0, 2) != "--") {
      words.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const auto equals = arg.find('=');
    // Without "=", `equals` is npos and the whole argument is the name; "--wait=5" gives "--wait".
    const std::string name(arg.substr(0, equals));
    if (name == "--list" || name == "--help" || name == "--version" || name == "--send-message") {
      if (equals != std::string_view::npos) return "option '" + name + "' takes no value";
      (name == "--list"           ? request.list
       : name == "--help"         ? request.help
       : name == "--send-message" ? request.send_message
                                  : request.version) = true;
      continue;
    }
    std::string wait;
    std::string* target = name == "--door-dir"    ? &request.door_dir
                          : name == "--mail-root" ? &request.mail_root
                          : name == "--message"   ? &request.message
                          : name == "--wait"      ? &wait
                                                  : nullptr;
    if (target == nullptr) return "unknown option '" + name + "'";
    std::string value;
    if (equals != std::string_view::npos) {
      value = std::string(arg.substr(equals + 1));
    } else if (i + 1 < argc) {
      // The next argument is taken whatever it looks like: "--message --list" names a file
      // "--list".
      value = argv[++i];
    }
    // Catches an option that ends the command line as well as an empty value such as "--wait=".
    if (value.empty()) return "option '" + name + "' needs a value";
    *target = value;
    if (target == &wait) {
      // Four characters at most, so 9999 can pass and 10000 is refused.
      const std::optional<std::uint64_t> seconds =
          wait.size() <= 4 ? DecimalNumber(wait) : std::nullopt;
      if (!seconds) {
        return "option '--wait' takes a whole number of seconds, not '" + wait + "'";
      }
      request.wait_seconds = static_cast<double>(*seconds);
    }
  }
  // Help and version need no box or file, but an option error met in the loop has already
  // returned.
  if (request.help || request.version) return std::nullopt;
  if (request.list) {
    if (!words.empty()) return "--list takes no mail box or file";
    return std::nullopt;
  }
  if (words.size() < 2) return "a mail-box number and at least one file are needed";
  // The box stays text here; BoxNumber checks it when the post is prepared.
  request.box = words.front();
  request.files.assign(words.begin() + 1, words.end());
  return std::nullopt;
}

std::string PostUsageText() {
  return "Usage: vendle-mail-post [OPTIONS] BOX FILE...\n"
         "       vendle-mail-post [--door-dir DIR] --list\n"
         "Fills mail box BOX of The Vendle-Mail Door with copies of the files.\n"
         "\n"
         "  --door-dir DIR    the directory the door runs in, where BOX.NUM goes\n"
         "                    (default: the current directory)\n"
         "  --mail-root DIR   the door's mail root, where the mail directory MAILBOX\n"
         "                    is made (default: the door's directory)\n"
         "  --message FILE    a text the caller reads before the transfer, kept\n"
         "                    beside the mail directory as MAILBOX.MSG\n"
         "  --send-message    put the message into the mail directory too, so that\n"
         "                    the caller also receives it as a file\n"
         "  --wait SECONDS    how long to wait for a visit to the box to end\n"
         "                    (default: 60)\n"
         "  --list            show the mail boxes that wait\n"
         "  --help            show this help and exit\n"
         "  --version         show the version and exit\n";
}

}  // namespace holtrane

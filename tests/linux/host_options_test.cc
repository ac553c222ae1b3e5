/*
 * Checks how a door's command line turns into its HostOptions, and how the usage text describes
 * those options. Tables of argument lists go through Parse, which lays them out as the argv a main
 * function gets, calls ParseHostOptions and returns the words, the options and the error together.
 * A row that expects an error checks the message and skips the options; the other rows check the
 * option values and where the command tail starts. A door's own options go one step further, into
 * a HostInfo that reads them back as text or as a number. LineConnectAddress and UsageText are
 * called directly. The tests share only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <holtrane/linux/host_options.h>

namespace holtrane {
namespace {

// ParseHostOptions over "vendle-mail" and `args`, for a door that takes
// `door` beside the framework's options: the words it read, the options it
// filled, its error.
struct Parsed {
  // Owns the characters argv pointed at during the parse. Index 0 is the program name, so an index
  // into argv is also an index into this vector.
  std::vector<std::string> words;
  HostOptions options;
  // Empty after a successful parse, so it must be tested before it is dereferenced.
  std::optional<std::string> error;

  // The word the command tail starts at.
  const std::string& FirstArgument() const {
    // Needs a command tail. Without one, first_argument equals words.size() and this would read
    // past the end: Parse({}) has one word and a first_argument of 1.
    return words[static_cast<std::size_t>(options.first_argument)];
  }
};

// The default door neither sends files nor declares options of its own, so a test that is about
// either must pass one.
Parsed Parse(const std::vector<std::string>& args, const DoorCommandLine& door = {}) {
  Parsed parsed;
  parsed.words = {"vendle-mail"};
  parsed.words.insert(parsed.words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only once `words` is complete. Adding a word later could reallocate the
  // vector and leave them dangling.
  for (auto& word : parsed.words) argv.push_back(word.data());
  // Closes argv with a null pointer as main's has; the count passed below comes from `words` and
  // leaves it out.
  argv.push_back(nullptr);
  parsed.error = ParseHostOptions("vendle-mail", static_cast<int>(parsed.words.size()), argv.data(),
                                  parsed.options, door);
  // The argv array ends here, but the strings stay valid: returning `parsed` at most moves the
  // vector, which hands over its elements where they are.
  return parsed;
}

struct OptionCase {
  std::string args;   // after the program name, split at blanks
  std::string error;  // a part of the message; "" when none
  std::string line;
  std::string console;
  bool help;
  bool version;
  // Index into argv with the program name as 0: in "--line /dev/ttyS1 --console=none MAIL.CFG" the
  // tail is word 4, since the value after a blank counts as a word of its own. Rows with an error
  // put 0 here, which is never compared.
  int first_argument;
};

// Options end at the first word that is not one, so "mail.cfg --line stdio" leaves the line empty
// and "-h" counts as tail. A "--" ends them too and is itself skipped: in "--line=stdio --
// --odd.cfg" the tail is word 3. When an option is repeated, the last one counts, as fd:17 does
// over fd:0.
TEST(ParseHostOptions, TakesOptionsUpToTheCommandTail) {
  const std::vector<OptionCase> cases = {
      {"C:\\BBS\\MAIL.CFG /3", "", "", "", false, false, 1},
      {"--line /dev/ttyS1 --console=none MAIL.CFG", "", "/dev/ttyS1", "none", false, false, 4},
      {"--line=stdio --console /dev/tty2 m.cfg", "", "stdio", "/dev/tty2", false, false, 4},
      {"--line=fd:0 --line fd:17 mail.cfg", "", "fd:17", "", false, false, 4},
      {"--line telnet:5 mail.cfg", "", "telnet:5", "", false, false, 3},
      {"--line connect:2323 mail.cfg", "", "connect:2323", "", false, false, 3},
      {"--line=stdio -- --odd.cfg", "", "stdio", "", false, false, 3},
      {"mail.cfg --line stdio", "", "", "", false, false, 1},
      {"-h", "", "", "", false, false, 1},
      {"--help", "", "", "", true, false, 2},
      {"--version mail.cfg", "", "", "", false, true, 2},
      {"", "", "", "", false, false, 1},
      {"--bogus mail.cfg", "unknown option '--bogus'", "", "", false, false, 0},
      {"--line", "option '--line' needs a value", "", "", false, false, 0},
      {"--console=", "option '--console' needs a value", "", "", false, false, 0},
      {"--line=fd:x mail.cfg", "'fd:x' is not fd:N", "", "", false, false, 0},
      {"--line fd: mail.cfg", "'fd:' is not fd:N", "", "", false, false, 0},
      {"--line=fd:-1", "'fd:-1' is not fd:N", "", "", false, false, 0},
      {"--line=fd:12345678901", "'fd:12345678901' is not fd:N", "", "", false, false, 0},
      {"--line=telnet:", "'telnet:' is not telnet:N", "", "", false, false, 0},
      {"--line=telnet:fd:3", "'telnet:fd:3' is not telnet:N", "", "", false, false, 0},
      {"--help=yes", "option '--help' takes no value", "", "", false, false, 0},
      {"--line=connect:bbs.example:23", "'connect:bbs.example:23' is not connect:PORT", "", "",
       false, false, 0},
      // The form is refused here; whether a device is there, only when it is opened.
      {"--line tcp:5 mail.cfg", "'tcp:5' is no line", "", "", false, false, 0},
      {"--line COM1: mail.cfg", "'COM1:' is no line", "", "", false, false, 0},
      {"--line /dev/ttyUSB9 mail.cfg", "", "/dev/ttyUSB9", "", false, false, 3},
      {"--line ./odd:name mail.cfg", "", "./odd:name", "", false, false, 3},
  };

  for (const auto& c : cases) {
    std::vector<std::string> args;
    // Splitting at white space means a row here can't hold an empty argument or one with a blank
    // in it. The empty row yields no arguments at all, and its tail index of 1 is then the
    // argument count.
    std::istringstream split(c.args);
    for (std::string word; split >> word;) args.push_back(word);
    const auto [words, options, error] = Parse(args);
    if (!c.error.empty()) {
      ASSERT_TRUE(error.has_value()) << c.args;
      // Searching backwards from position 0 can match only at 0, so this tests that the message
      // starts with the program's name.
      EXPECT_EQ(error->rfind("vendle-mail: ", 0), 0u) << c.args << ": " << *error;
      EXPECT_NE(error->find(c.error), std::string::npos) << c.args << ": " << *error;
      // The message has to be a single line without a newline at its end.
      EXPECT_EQ(error->find('\n'), std::string::npos) << c.args;
      continue;
    }
    // Dereferencing `error` in the message is sound: gtest evaluates the streamed part only when
    // the assertion fails, which here means there is an error.
    ASSERT_FALSE(error.has_value()) << c.args << ": " << *error;
    EXPECT_EQ(options.line, c.line) << c.args;
    EXPECT_EQ(options.console, c.console) << c.args;
    EXPECT_EQ(options.help, c.help) << c.args;
    EXPECT_EQ(options.version, c.version) << c.args;
    EXPECT_EQ(options.first_argument, c.first_argument) << c.args;
  }
}

// The first two rows give --remote before and after --line, so whether a line is missing can be
// decided only after all the options are read, not when --remote is met.
TEST(ParseHostOptions, RemoteNeedsTheLineTheCallIsOn) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--remote", "--line", "stdio", "mail.cfg"}, ""},
      {{"--line=fd:3", "--remote", "mail.cfg"}, ""},
      {{"--remote", "mail.cfg"}, "'--remote' needs a --line"},
      {{"--remote=yes", "--line", "stdio"}, "'--remote' takes no value"},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.args);
    // Binds by reference, so `parsed` stays whole and FirstArgument can still be called on it.
    const auto& [words, options, error] = parsed;
    if (*c.error == '\0') {
      EXPECT_FALSE(error.has_value()) << *error;
      EXPECT_TRUE(options.remote);
      EXPECT_EQ(parsed.FirstArgument(), "mail.cfg");
    } else {
      ASSERT_TRUE(error.has_value()) << c.args[0];
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
  }
}

// The socket's value comes through as written, "none" included; turning that word into "no socket"
// is not the parser's part. The two flags take no value and stay false unless given.
TEST(ParseHostOptions, TakesTheConsoleSocketOptions) {
  struct SocketCase {
    std::vector<std::string> args;
    std::string error;
    std::string socket;
    bool shared;
  };
  const std::vector<SocketCase> cases = {
      {{"mail.cfg"}, "", "", false},
      {{"--console-socket", "/run/door/n1.sock", "mail.cfg"}, "", "/run/door/n1.sock", false},
      {{"--console-socket=none", "--console-shared", "mail.cfg"}, "", "none", true},
      {{"--console-shell", "mail.cfg"}, "", "", false},
      {{"--console-socket"}, "option '--console-socket' needs a value", "", false},
      {{"--console-shared=1"}, "option '--console-shared' takes no value", "", false},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.args);
    const auto& [words, options, error] = parsed;
    if (!c.error.empty()) {
      ASSERT_TRUE(error.has_value()) << c.error;
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
      continue;
    }
    ASSERT_FALSE(error.has_value()) << *error;
    EXPECT_EQ(options.console_socket, c.socket);
    EXPECT_EQ(options.console_shared, c.shared);
    // The expected flag is derived from the row's first argument, so a row that gives
    // --console-shell must put it first or this comparison goes wrong.
    EXPECT_EQ(options.console_shell, c.args[0] == "--console-shell");
    EXPECT_EQ(parsed.FirstArgument(), "mail.cfg");
  }
}

TEST(ParseHostOptions, TakesTheActivityLogsPath) {
  const Parsed parsed = Parse({"--activity-log=/var/log/wall.log", "mail.cfg"});
  ASSERT_FALSE(parsed.error.has_value()) << *parsed.error;
  EXPECT_EQ(parsed.options.activity_log, "/var/log/wall.log");
  EXPECT_EQ(Parse({"mail.cfg"}).options.activity_log, "");
  // Compares the optional itself with the whole message, so a parse that succeeded would fail here
  // too instead of being dereferenced.
  EXPECT_EQ(Parse({"--activity-log"}).error, "vendle-mail: option '--activity-log' needs a value");
}

// A door that sends files takes the transfer's escape; any other refuses it.
TEST(ParseHostOptions, TakesTheTransferEscapeOnlyForADoorThatSendsFiles) {
  const struct {
    std::vector<std::string> args;
    std::string error;  // empty: parses
    std::optional<TransferEscape> escape;
    // Defaults to true, so only the rows for a door that sends no files spell it out.
    bool sends_files = true;
  } cases[] = {
      {{"--transfer-escape", "none", "mail.cfg"},
       "unknown option '--transfer-escape'",
       std::nullopt,
       false},
      {{"--transfer-escape=controls", "mail.cfg"},
       "unknown option '--transfer-escape'",
       std::nullopt,
       false},
      {{"mail.cfg"}, "", std::nullopt},
      {{"--transfer-escape", "controls", "mail.cfg"}, "", TransferEscape::kControls},
      {{"--transfer-escape=controls", "--transfer-escape=none", "mail.cfg"},
       "",
       TransferEscape::kNone},
      {{"--transfer-escape=controls-and-ff", "mail.cfg"}, "", TransferEscape::kControlsAndFf},
      {{"--transfer-escape=all", "mail.cfg"},
       "'all' is not none, controls or controls-and-ff",
       std::nullopt},
      {{"--transfer-escape"}, "option '--transfer-escape' needs a value", std::nullopt},
  };
  for (const auto& c : cases) {
    // For a door that sends no files the option is unknown, whether its value is valid or not; the
    // two refused rows use values that the other door accepts.
    const Parsed parsed = Parse(c.args, {.sends_files = c.sends_files});
    const auto& [words, options, error] = parsed;
    if (!c.error.empty()) {
      ASSERT_TRUE(error.has_value()) << c.error;
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
      continue;
    }
    ASSERT_FALSE(error.has_value()) << *error;
    // An option left out is nullopt, which differs from an explicit "none" (kNone), so code that
    // reads the options can tell the two apart.
    EXPECT_EQ(options.transfer_escape, c.escape) << c.args[0];
    EXPECT_EQ(parsed.FirstArgument(), "mail.cfg");
  }
}

// A port alone is the loopback; a host is an address, never a name to look
// up (the loopback's own name aside).
TEST(LineConnectAddress, TakesAPortAndANumericHost) {
  // Ports run from 1 to 65535. An IPv6 address needs brackets, which are dropped from the host:
  // "[::1]:8023" gives "::1", while ":::1:23" is refused because its colons could belong to either
  // part. The whole option value is passed in, so a different prefix such as "telnet:" is refused
  // as well.
  const struct {
    const char* option;
    const char* host;  // nullptr: refused
    int port;
  } cases[] = {
      {"connect:2323", "127.0.0.1", 2323},
      {"connect:localhost:1", "127.0.0.1", 1},
      {"connect:127.0.0.2:65535", "127.0.0.2", 65535},
      {"connect:[::1]:8023", "::1", 8023},
      {"connect:10.0.0.7:23", "10.0.0.7", 23},
      {"connect:0", nullptr, 0},
      {"connect:65536", nullptr, 0},
      {"connect:", nullptr, 0},
      {"connect::23", nullptr, 0},
      {"connect:23x", nullptr, 0},
      {"connect:bbs.example:23", nullptr, 0},
      {"connect:::1:23", nullptr, 0},
      {"connect:[bbs]:23", nullptr, 0},
      {"connect:1.2.3:23", nullptr, 0},
      {"telnet:23", nullptr, 0},
  };
  for (const auto& c : cases) {
    const std::optional<LineAddress> address = LineConnectAddress(c.option);
    if (!c.host) {
      EXPECT_FALSE(address.has_value()) << c.option;
      continue;
    }
    ASSERT_TRUE(address.has_value()) << c.option;
    EXPECT_EQ(address->host, c.host) << c.option;
    EXPECT_EQ(address->port, c.port) << c.option;
    // An empty path is what marks a host and port apart from a Unix socket.
    EXPECT_EQ(address->path, "") << c.option;
  }
  // A value with a '/' is a Unix socket's path, colons and all.
  for (const char* path : {"/srv/wwiv/e/1/door.sock", "./node:1.sock", "sock/a"}) {
    // The slash decides before any colon does: "./node:1.sock" would otherwise look like a host
    // and a port. Relative paths count as much as absolute ones.
    const std::optional<LineAddress> address = LineConnectAddress(std::string("connect:") + path);
    ASSERT_TRUE(address.has_value()) << path;
    EXPECT_EQ(address->path, path);
  }
}

// Without the option the charset is CP437. Names must match exactly, case and hyphen included, so
// "UTF-8" and "utf8" are both refused. The charset in an error row is only a filler and is not
// compared.
TEST(ParseHostOptions, TakesTheCharset) {
  const struct {
    std::vector<std::string> args;
    std::string error;
    Charset charset;
  } cases[] = {
      {{"mail.cfg"}, "", Charset::kCp437},
      {{"--charset", "utf-8", "mail.cfg"}, "", Charset::kUtf8},
      {{"--charset=auto", "mail.cfg"}, "", Charset::kAuto},
      {{"--charset=utf-8", "--charset", "cp437", "mail.cfg"}, "", Charset::kCp437},
      {{"--charset", "UTF-8"}, "'UTF-8' is not cp437, utf-8 or auto", Charset::kCp437},
      {{"--charset=utf8"}, "'utf8' is not cp437, utf-8 or auto", Charset::kCp437},
      {{"--charset"}, "option '--charset' needs a value", Charset::kCp437},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.args);
    const auto& [words, options, error] = parsed;
    if (!c.error.empty()) {
      ASSERT_TRUE(error.has_value()) << c.error;
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
      continue;
    }
    ASSERT_FALSE(error.has_value()) << *error;
    // Word 1 is the row's first argument; it exists because the rows that reach this line have at
    // least the config file.
    EXPECT_EQ(options.charset, c.charset) << words[1];
    EXPECT_EQ(parsed.FirstArgument(), "mail.cfg");
  }
}

TEST(UsageText, NamesTheDoorItsArgumentsAndEveryOptionWithinEightyColumns) {
  const std::string usage = UsageText("hello", "NAME-FILE\nSays hello.\n", {.sends_files = true});
  // The second argument supplies the rest of the usage line and the description below it; a blank
  // line then parts them from the host options.
  EXPECT_EQ(usage.rfind("Usage: hello [HOST OPTIONS] NAME-FILE\nSays hello.\n\nHost options:\n", 0),
            0u)
      << usage;
  for (const char* word :
       {"--line", "stdio", "fd:N", "telnet:N", "connect:PORT", "--charset", "--console", "none",
        "--console-socket", "--console-shared", "--transfer-escape", "--activity-log",
        "hello attach", "--help", "--version"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  std::istringstream lines(usage);
  // Counts bytes without the newline, which getline removes. That equals columns as long as the
  // text is plain ASCII.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_EQ(usage.back(), '\n');

  // A door that sends no files lists the same without the transfer's escape.
  std::string without_escape = usage;
  const auto escape = usage.find("  --transfer-escape");
  // Cuts from the indent of the escape's entry to the indent of --help, the continuation lines
  // included. This relies on --help being the very next entry: anything listed between them would
  // be cut as well, and the comparison below would fail.
  without_escape.erase(escape, usage.find("  --help", escape) - escape);
  EXPECT_EQ(UsageText("hello", "NAME-FILE\nSays hello.\n"), without_escape);
}

// A door's own host options, one that fits the option column and one that
// does not.
constexpr DoorHostOption kOwnOptions[] = {
    {.name = "--mail-root", .value = "DIR", .help = "the boxes live in DIR\n(default: here)"},
    {.name = "--score-directory", .value = "DIR", .help = "the scores live in DIR"},
};

// The word after an option is its value even when it looks like an option itself: "--mail-root
// --line" gives "--line". Names are not completed, so "--mail-roo" is unknown, and a door that
// declares nothing refuses both names.
TEST(ParseHostOptions, TakesTheDoorsOwnOptionsAndHandsTheirValuesOver) {
  const struct {
    std::vector<std::string> args;
    bool declared;  // the door declares kOwnOptions; else none of its own
    std::string error;
    std::string mail_root;  // DoorOption("--mail-root") of the HostInfo made
    std::string score_directory;
  } cases[] = {
      {{"--mail-root", "/srv/mail", "mail.cfg"}, true, "", "/srv/mail", ""},
      {{"--mail-root=/srv/mail", "--line", "stdio", "mail.cfg"}, true, "", "/srv/mail", ""},
      {{"--mail-root=a", "--score-directory", "s", "--mail-root", "b", "mail.cfg"},
       true,
       "",
       "b",
       "s"},
      {{"--mail-root", "--line", "mail.cfg"}, true, "", "--line", ""},
      {{"mail.cfg"}, true, "", "", ""},
      {{"--mail-root"}, true, "option '--mail-root' needs a value", "", ""},
      {{"--mail-root=", "mail.cfg"}, true, "option '--mail-root' needs a value", "", ""},
      {{"--mail-roo=x", "mail.cfg"}, true, "unknown option '--mail-roo'", "", ""},
      {{"--mail-root", "/srv/mail", "mail.cfg"}, false, "unknown option '--mail-root'", "", ""},
      {{"--score-directory=s", "mail.cfg"}, false, "unknown option '--score-directory'", "", ""},
  };
  for (const auto& c : cases) {
    // Adds the row to whatever fails in this pass of the loop, so the assertions below need not
    // name it.
    SCOPED_TRACE(c.args[0] + (c.declared ? " declared" : " not declared"));
    const Parsed parsed =
        Parse(c.args, {.options = c.declared ? kOwnOptions : std::span<const DoorHostOption>()});
    const auto& [words, options, error] = parsed;
    if (!c.error.empty()) {
      ASSERT_TRUE(error.has_value());
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
      continue;
    }
    ASSERT_FALSE(error.has_value()) << *error;
    HostInfo host;
    // The parsed values reach the door through this one field; the look-ups below then use the
    // option's full name, dashes included.
    host.door_options = options.door_options;
    // An option that was not given reads as an empty string. It can't be confused with a given
    // one, because an empty value is refused at parsing.
    EXPECT_EQ(host.DoorOption("--mail-root"), c.mail_root);
    EXPECT_EQ(host.DoorOption("--score-directory"), c.score_directory);
    EXPECT_EQ(parsed.FirstArgument(), "mail.cfg");
  }
}

// A number option takes decimal digits in its range and nothing else; its
// value is read back as a number.
TEST(ParseHostOptions, RefusesANumberOptionsValueThatIsNoNumberInItsRange) {
  // Both limits are part of the range: 1 and 100 pass, 0 and 101 do not.
  constexpr DoorHostOption kLines[] = {
      {.name = "--lines",
       .value = "N",
       .help = "",
       .kind = OptionValue::kNumber,
       .least = 1,
       .most = 100},
  };
  const struct {
    // Kept as text so that rows can hold what no number could, such as " 20", "+20" or a value of
    // twenty digits, which is too big for 64 bits and must be refused, not wrapped. "007" is 7:
    // leading zeros are allowed and don't mean octal.
    std::string value;
    std::optional<std::int64_t> number;  // nothing: refused
  } cases[] = {
      {"20", 20},  {"1", 1},   {"100", 100}, {"007", 7},  {"abc", {}}, {"0", {}},
      {"101", {}}, {"-5", {}}, {"2x", {}},   {" 20", {}}, {"+20", {}}, {"99999999999999999999", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is joined on with "=", so a leading blank or minus sign stays part of one word.
    const Parsed parsed = Parse({"--lines=" + c.value, "wall.cfg"}, {.options = kLines});
    if (!c.number) {
      ASSERT_TRUE(parsed.error.has_value());
      // The whole message is compared, so it must name the option, quote the value as given and
      // state the limits taken from the declaration.
      EXPECT_EQ(*parsed.error, "vendle-mail: option '--lines': '" + c.value +
                                   "' is not a whole number from 1 to 100");
      continue;
    }
    ASSERT_FALSE(parsed.error.has_value()) << *parsed.error;
    HostInfo host;
    host.door_options = parsed.options.door_options;
    EXPECT_EQ(host.DoorNumber("--lines"), c.number);
  }
  // A number option that is absent reads as nothing, not as 0, which could be a real value.
  EXPECT_EQ(HostInfo{}.DoorNumber("--lines"), std::nullopt);
}

// Help text starts at column 20. "  --mail-root DIR" is 17 characters and gets three blanks, and
// its second help line is indented by 20. "  --score-directory DIR" is 23, already past the
// column, so its help follows after two blanks on the same line.
TEST(UsageText, ListsTheDoorsOwnOptionsAfterTheConsolesInTheOptionColumn) {
  const std::string own = UsageText("hello", "NAME-FILE\n", {.options = kOwnOptions});
  const std::string listed =
      "  --mail-root DIR   the boxes live in DIR\n"
      "                    (default: here)\n"
      "  --score-directory DIR  the scores live in DIR\n";
  const auto at = own.find(listed);
  // Has to stop the test on failure, since `at` is used as a position in everything below.
  ASSERT_NE(at, std::string::npos) << own;
  const std::string shell_line_end = "(default: the shell is only for a sysop terminal)\n";
  // Finds the last such line starting at or before the block; its end must be exactly where the
  // block starts, with nothing between them.
  EXPECT_EQ(own.rfind(shell_line_end, at) + shell_line_end.size(), at);
  EXPECT_EQ(own.find("  --activity-log", at), at + listed.size());

  const std::string none = UsageText("hello", "NAME-FILE\n");
  EXPECT_EQ(none.find("--mail-root"), std::string::npos) << none;
  // With the block cut out, the text must equal that of a door without options, so declaring some
  // changes nothing else in the usage.
  EXPECT_EQ(own.substr(0, at) + own.substr(at + listed.size()), none);
}

}  // namespace
}  // namespace holtrane

/*
 * Joins each cleaned message to its line end and writes both to standard error in one WriteAll
 * call.
 */
#include <unistd.h>

#include <string>

#include <holtrane/linux/descriptor.h>
#include <holtrane/linux/standard_error.h>

namespace holtrane {

// The line end is added after CleanText, so its control bytes stay as given.
void PrintErrorLine(std::string_view line, TextRule rule, std::string_view line_end) {
  std::string text = CleanText(line, rule);
  text += line_end;
  WriteAll(STDERR_FILENO, text);
}

// Each line is cleaned and written separately.
void PrintOptionError(std::string_view what, std::string_view help) {
  PrintErrorLine(what);
  PrintErrorLine("Try '" + std::string(help) + "' for more information.");
}

}  // namespace holtrane

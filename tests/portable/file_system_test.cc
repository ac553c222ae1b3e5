#include <gtest/gtest.h>

#include <holtrane/portable/file_system.h>

namespace holtrane {
namespace {

TEST(MatchesDosPatternTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "MAIL.TXT", true},
      {"*.*", "README", true},
      {"*.*", "archive.tar.gz", true},
      {"*", "README", true},
      {"*", "MAIL.TXT", false},
      {"*.TXT", "mail.txt", true},
      {"*.TXT", "mail.txt.bak", false},
      {"*.GZ", "archive.tar.gz", true},
      {"*.tar.gz", "ARCHIVE.TAR.GZ", true},
      {"16.NUM", "16.num", true},
      {"16.NUM", "161.NUM", false},
      {"?.NUM", "1.NUM", true},
      {"?.NUM", "16.NUM", false},
      {"??.NUM", "1.NUM", false},
      {"A*Z.DAT", "AZ.DAT", true},
      {"A*Z.DAT", "ABCZ.DAT", true},
      {"A*Z.DAT", "ABCZX.DAT", false},
      {"*.T?T", "x.TXT", true},
      {"*.T?T", "x.TT", false},
      {"*.", "README", true},
      {"*.", "READ.ME", false},
      {"F*", "FILE", true},
      {"*.*", ".profile", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

}  // namespace
}  // namespace holtrane

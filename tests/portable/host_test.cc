/*
 * Tests the two steps that turn program arguments into a configuration name and an IRQ number.
 * MakeCommandTail joins the words from a given index into one upper-cased string, and
 * SplitIrqSwitch cuts such a string at its switch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/portable/host.h>

namespace holtrane {
namespace {

TEST(HostTest, CommandTailJoinsTheWordsUpperCased) {
  std::vector<std::string> words = {"vendle-mail",         "--line", "stdio",
                                    "  c:\\bbs\\mail.cfg", "/3",     "\xe4x"};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  // Joining starts at index 3; the leading blanks of that word go, and the byte 0xE4 stays as it
  // is. Index 6 equals argc, so nothing is left to join.
  EXPECT_EQ(MakeCommandTail(static_cast<int>(argv.size()), argv.data(), 3),
            "C:\\BBS\\MAIL.CFG /3 \xe4X");
  EXPECT_EQ(MakeCommandTail(static_cast<int>(argv.size()), argv.data(), 6), "");
}

TEST(HostTest, SplitIrqSwitch) {
  struct Case {
    std::string tail, rest;
    int irq;
  } cases[] = {
      {"C:\\BBS\\MAIL.CFG /3", "C:\\BBS\\MAIL.CFG ", 3},
      {"C:\\BBS\\MAIL.CFG/X", "C:\\BBS\\MAIL.CFG", 0},
      {"/3", "", 3},
      {"/BBS/NODE1/MAIL.CFG", "/BBS/NODE1/MAIL.CFG", 0},
      {"/BBS/NODE1/MAIL.CFG /4", "/BBS/NODE1/MAIL.CFG ", 4},
      {"MAIL.CFG /7 /D", "MAIL.CFG ", 7},
      {"MAIL.CFG", "MAIL.CFG", 0},
      {"MAIL.CFG /", "MAIL.CFG /", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    std::string tail = c.tail;
    // Starting at -1 shows that SplitIrqSwitch sets irq to 0 itself when it finds no number.
    int irq = -1;
    SplitIrqSwitch(tail, irq);
    EXPECT_EQ(tail, c.rest) << c.tail;
    EXPECT_EQ(irq, c.irq) << c.tail;
  }
}

}  // namespace
}  // namespace holtrane

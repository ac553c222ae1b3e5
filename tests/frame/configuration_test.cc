#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <holtrane/frame/configuration.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

// A configuration file of ten lines: 5 to 10 are the door's.
class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.files.Put("/BBS/WALL.CFG", "");
    fake.files.MakeDir("/BBS/DATA");
    StateOf(fake.door).ConfigPath = "/bbs/wall.cfg";
    fake.door.configuration = {
        " 12 ", "yes", "  ", "/bbs/data/WALL.DAT", "abc", "/bbs/none/WALL.DAT"};
  }

  FakeDoor fake;
};

TEST_F(ConfigurationTest, ReadsEachLineAsTheValueItHolds) {
  Door& door = fake.door;
  EXPECT_EQ(ConfigurationNumber(door, 5, 1, 20), 12);
  EXPECT_EQ(ConfigurationYesNo(door, 6), true);
  EXPECT_EQ(ConfigurationPath(door, 8), "/bbs/data/WALL.DAT");
  EXPECT_EQ(ConfigurationPath(door, 6), "yes");  // a file in the door's directory
  EXPECT_EQ(ConfigurationText(door, 9), "abc");
  // A blank line, and one past the end, give the fallback.
  for (const int line : {7, 12}) {
    EXPECT_EQ(ConfigurationNumber(door, line, 1, 20, 20), 20);
    EXPECT_EQ(ConfigurationYesNo(door, line, false), false);
    EXPECT_EQ(ConfigurationPath(door, line, "WALL.DAT"), "WALL.DAT");
    EXPECT_EQ(ConfigurationText(door, line, "The Wall"), "The Wall");
  }
  door.configuration = {"-3", "n", "No", "YES"};
  EXPECT_EQ(ConfigurationNumber(door, 5, -5, 5), -3);
  EXPECT_EQ(ConfigurationYesNo(door, 6), false);
  EXPECT_EQ(ConfigurationYesNo(door, 7), false);
  EXPECT_EQ(ConfigurationYesNo(door, 8), true);
  EXPECT_TRUE(fake.files.Contents("HOLTRANE.ERR").empty());
}

// A line that holds no value of its kind, or none where one is needed, is
// a run-time error whose detail says which file, which line, what it holds
// and what was expected; the error log gets the same line.
TEST_F(ConfigurationTest, ALineThatHoldsNoValueOfItsKindIsAnErrorThatSaysSo) {
  Door& door = fake.door;
  const struct {
    std::function<void()> read;
    std::string detail;
  } cases[] = {
      {[&] { ConfigurationNumber(door, 9, 1, 20, 20); },
       "/BBS/WALL.CFG line 9 holds \"abc\", where a whole number from 1 to 20 is expected"},
      {[&] { ConfigurationNumber(door, 5, 1, 10); },
       "/BBS/WALL.CFG line 5 holds \"12\", where a whole number from 1 to 10 is expected"},
      {[&] { ConfigurationYesNo(door, 9, true); },
       "/BBS/WALL.CFG line 9 holds \"abc\", where Y or N is expected"},
      {[&] { ConfigurationPath(door, 10); },
       "/BBS/WALL.CFG line 10 holds \"/bbs/none/WALL.DAT\", where the path of a file in a "
       "directory that exists is expected"},
      {[&] { ConfigurationText(door, 7); },
       "/BBS/WALL.CFG line 7 is blank, where a text is expected"},
      {[&] { ConfigurationNumber(door, 12, 1, 20); },
       "/BBS/WALL.CFG line 12 is missing (the file ends after line 10), where a whole number "
       "from 1 to 20 is expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    fake.files.Put("HOLTRANE.ERR", "");
    try {
      c.read();
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number, kIllegalFunctionCall);
      EXPECT_EQ(error.detail, c.detail);
    }
    EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR"),
              "Holtrane: " + c.detail + " ON 12-21-1990 AT 16:01:02\r\n");
  }
  // A door's own lines start at line 5.
  EXPECT_THROW(ConfigurationText(door, 4, "x"), RunTimeError);
}

}  // namespace
}  // namespace holtrane

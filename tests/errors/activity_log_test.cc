#include <gtest/gtest.h>

#include <string>

#include <holtrane/errors/activity_log.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

// Who did what, when: one line each, the caller's text without its control
// bytes, where the sysop said; nowhere when the sysop named no log.
TEST(ActivityLog, AppendsWhoDidWhatAndWhenWhereTheSysopSaid) {
  FakeDoor fake;
  StateOf(fake.door).CallerName = "ANN SMITH";
  StateOf(fake.door).NodeNumber = 3;
  LogActivity(fake.door, "posted a line");
  EXPECT_TRUE(fake.files.appended.empty());

  fake.files.MakeDir("/var/log");
  fake.platform.host.activity_log = "/var/log/wall.log";
  LogActivity(fake.door, "posted a line");
  fake.clock.Advance(61);
  LogActivity(fake.door, "posted \"hi\x1b[2J\"");
  EXPECT_EQ(fake.files.Contents("/var/log/wall.log"),
            "12-21-1990 16:01:02 node 3 ANN SMITH: posted a line\n"
            "12-21-1990 16:02:03 node 3 ANN SMITH: posted \"hi?[2J\"\n");
  EXPECT_TRUE(fake.files.Contents("HOLTRANE.ERR").empty());
}

// A log that cannot be written is noted in the error log, and the door
// carries on.
TEST(ActivityLog, ALogThatCannotBeWrittenIsNotedInTheErrorLog) {
  FakeDoor fake;
  StateOf(fake.door).CallerName = "ANN SMITH";
  fake.files.MakeDir("/var/log");
  fake.platform.host.activity_log = "/var/log/wall.log";
  fake.files.read_only.insert("/VAR/LOG/WALL.LOG");
  LogActivity(fake.door, "posted a line");
  const std::string log = fake.files.Contents("HOLTRANE.ERR");
  EXPECT_EQ(log.rfind("Holtrane: the activity log /var/log/wall.log cannot be written: ", 0), 0u)
      << log;
}

}  // namespace
}  // namespace holtrane

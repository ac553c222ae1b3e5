// A visit read from each drop-file format on the real program, and the
// drop file it writes back for the BBS.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

using kit::Le16;
using kit::Padded;

// The caller's lines as the BBS's MAIL.CFG names the drop file.
void Configure(const TempBbs& bbs, const std::string& drop_name) {
  bbs.Write("MAIL.CFG", JoinLines({drop_name, "HARNESS BBS", "third line", "fourth line", "N"}));
}

// A remote call whose greeting names `caller` from `city`:
// the caller presses a key, finds the mail box empty and goes back.
void VisitAnEmptyMailBox(const TempBbs& bbs, const std::string& caller, const std::string& city) {
  // A failed ASSERT in here returns from this helper only, so the calling test still goes on to
  // its write-back check. The wait for exit comes last because the drop file is read back once the
  // door has finished.
  DoorSession door(bbs);
  ASSERT_TRUE(door.WaitForScreen("Your " + caller)) << door.Diagnostics();
  // CHAIN.TXT is passed with an empty city, since none of the lines its test writes holds one; the
  // greeting is then checked for the name alone.
  if (!city.empty()) {
    EXPECT_TRUE(door.WaitForScreen("From " + city)) << door.ScreenText();
  }
  door.Type(" ");
  ASSERT_TRUE(door.WaitForScreen("Sorry You have No File<s> Mail")) << door.Diagnostics();
  ASSERT_TRUE(door.WaitForExit()) << door.Diagnostics();
}

// The minutes since midnight on the clock when `visit` starts and when it
// ends, as decimal texts.
std::set<std::string> MinutesSinceMidnightDuring(const std::function<void()>& visit) {
  // A set, so a visit within one minute yields one text and a visit across a boundary yields two:
  // from 10:05:58 to 10:06:01 gives "605" and "606". Only the two ends are sampled, so a minute
  // that both starts and ends during the visit is not listed.
  std::set<std::string> minutes;
  const auto now = [&] {
    const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    minutes.insert(std::to_string(local.tm_hour * 60 + local.tm_min));
  };
  // The clock is read on both sides of the visit because the door takes its own reading somewhere
  // between, and the test cannot know on which side of a minute boundary that fell.
  now();
  visit();
  now();
  return minutes;
}

TEST(DropFormats, DorinfoDef) {
  TempBbs bbs(16);
  Configure(bbs, "DORINFO1.DEF");
  std::vector<std::string> file = {"  THE OAK BBS ",         "JOE", "SYSOP", "COM1",
                                   "38400 BAUD,N,8,1",       " 0",  "MARY",  "TESTER",
                                   std::string(kCallerCity), "1",   "30",    "60"};
  bbs.Write("DORINFO1.DEF", std::string(JoinLines(file)));
  VisitAnEmptyMailBox(bbs, std::string(kCallerName), std::string(kCallerCity));
  file[0] = "THE OAK BBS";
  file[10] = " 30";
  // The map's keys are line numbers counted from 1, so 12 is file[11], the "60" minutes left.
  // Either text is accepted there, as the visit may cross a minute boundary; the other lines must
  // match exactly.
  ExpectWrittenBack(bbs.Read("DORINFO1.DEF"), file, {{12, {" 60", " 59"}}});
}

TEST(DropFormats, ChainTxt) {
  TempBbs bbs(16);
  Configure(bbs, "CHAIN.TXT");
  // Logged on at 00:00:00, by line 24: the minutes used are those since
  // midnight.
  std::vector<std::string> file = {"16",
                                   "MARY",
                                   std::string(kCallerName),
                                   "",
                                   "33",
                                   "F",
                                   "0",
                                   "12/20/26",
                                   "80",
                                   "24",
                                   "30",
                                   "0",
                                   "0",
                                   "1",
                                   "1",
                                   "3600.00",
                                   "G\\",
                                   "D\\",
                                   "LOG",
                                   "38400",
                                   "1",
                                   "The Oak BBS",
                                   "0",
                                   "0",
                                   "120",
                                   "10.5",
                                   "3",
                                   "20",
                                   "4",
                                   "8N1"};
  bbs.Write("CHAIN.TXT", JoinLines(file));
  std::set<std::string> used;
  for (const std::string& minutes : MinutesSinceMidnightDuring(
           [&] { VisitAnEmptyMailBox(bbs, std::string(kCallerName), ""); })) {
    used.insert(" " + std::to_string(std::stoi(minutes) * 60));
  }
  for (const int n : {1, 10, 11, 12, 13, 21, 24, 27, 29}) {
    file[static_cast<std::size_t>(n - 1)] = " " + file[static_cast<std::size_t>(n - 1)];
  }
  file[25] = " 10.5";
  file[27] = " 20";
  ExpectWrittenBack(bbs.Read("CHAIN.TXT"), file, {{16, {" 3600", " 3540"}}, {25, used}});
}

TEST(DropFormats, SfdoorsDat) {
  TempBbs bbs(16);
  Configure(bbs, "SFDOORS.DAT");
  std::vector<std::string> file = {"16",
                                   std::string(kCallerName),
                                   "SECRET",
                                   "MARY",
                                   "38400",
                                   "1",
                                   "60",
                                   "1",
                                   "C:\\SF\\",
                                   "TRUE",
                                   "30",
                                   "3",
                                   "7",
                                   "90",
                                   "34200",
                                   "0",
                                   "FALSE",
                                   "FALSE",
                                   "FALSE",
                                   "FALSE",
                                   "TRUE",
                                   "FALSE",
                                   "FALSE",
                                   "1",
                                   "5",
                                   "0",
                                   "0",
                                   "120.5",
                                   "300",
                                   "4096",
                                   "541-555-0100",
                                   std::string(kCallerCity)};
  bbs.Write("SFDOORS.DAT", JoinLines(file));
  VisitAnEmptyMailBox(bbs, std::string(kCallerName), std::string(kCallerCity));
  ExpectWrittenBack(bbs.Read("SFDOORS.DAT"), file, {{7, {"60", "59"}}});
}

TEST(DropFormats, CallinfoBbs) {
  TempBbs bbs(16);
  Configure(bbs, "CALLINFO.BBS");
  std::vector<std::string> file = {std::string(kCallerName),
                                   "4",
                                   std::string(kCallerCity),
                                   "30",
                                   "60",
                                   "COLOR",
                                   "SECRET",
                                   "16",
                                   "0",
                                   "Y",
                                   "00:00  Thu 12-24-26",
                                   "1",
                                   "0",
                                   "2048",
                                   "0",
                                   "0",
                                   "541-555-0100",
                                   "12/20/26 21:40",
                                   "N",
                                   "Z",
                                   "12/20/26",
                                   "12",
                                   "24",
                                   "0",
                                   "3",
                                   "7",
                                   "0",
                                   "REMOTE",
                                   "COM1",
                                   "01/01/70",
                                   "38400",
                                   "",
                                   "MNP",
                                   "",
                                   "1",
                                   ""};
  bbs.Write("CALLINFO.BBS", JoinLines(file));
  // Logged on at 00:00 by line 11: the minutes used are those since
  // midnight.
  const std::set<std::string> used = MinutesSinceMidnightDuring(
      [&] { VisitAnEmptyMailBox(bbs, std::string(kCallerName), std::string(kCallerCity)); });
  ExpectWrittenBack(bbs.Read("CALLINFO.BBS"), file, {{5, {"60", "59"}}, {9, used}});
}

// `bytes` written at `offset` of `record`.
void Put(std::string& record, std::size_t offset, const std::string& bytes) {
  // The record keeps its length only while offset plus the size of the bytes stays within it. A
  // longer run would extend the string and shift nothing back, and an offset past the end throws
  // std::out_of_range.
  record.replace(offset, bytes.size(), bytes);
}

// A PCBoard node: PCBOARD.SYS for a remote call of user 16 logged on at
// midnight with 60 minutes left, PCBOARD.DAT naming USERS and CALLER, and
// the users file with records 1 to 16.
std::string PreparePcboard(const TempBbs& bbs) {
  // Bytes that no Put below covers, such as 65 to 83 and 112 to 124, stay '#'. The later
  // comparison is of the whole file, so it also shows that the door leaves those bytes alone.
  std::string record(128, '#');
  Put(record, 0, "-1 0 0 0 ");
  Put(record, 9, " 0Y ");
  Put(record, 13, "3840038400");
  Put(record, 23, Le16(16));
  Put(record, 25, Padded("MARY", 15));
  Put(record, 40, Padded("SECRET", 12));
  Put(record, 52, Le16(0));
  Put(record, 54, Le16(0));
  Put(record, 56, "00:00");
  Put(record, 61, Le16(90));
  Put(record, 63, Le16(300));
  Put(record, 84, Padded(std::string(kCallerName), 25));
  Put(record, 109, Le16(60));
  Put(record, 111, std::string(1, '\1'));
  Put(record, 125, "1");
  // The file is the 128-byte record plus 16 zero bytes, 144 in all. The value returned is the
  // record without that tail, which PcboardRecordsAfter adds again.
  bbs.Write("PCBOARD.SYS", record + std::string(16, '\0'));
  std::vector<std::string> dat(90, "");
  dat[28] = "USERS";
  dat[29] = "CALLER";
  dat[46] = "LOGOFF.TXT";
  bbs.Write("PCBOARD.DAT", JoinLines(dat));
  std::string users;
  // Records are 400 bytes each and user 16 is the last, starting at byte 15 * 400 = 6000, so the
  // file needs all sixteen.
  for (int n = 1; n <= 16; ++n) {
    std::string user(400, ' ');
    Put(user, 25, Padded(std::string(kCallerCity), 24));
    Put(user, 87, "261220");
    Put(user, 107, std::string(1, '\x1e'));
    users += user;
  }
  bbs.Write("USERS", users);
  return record;
}

// The minutes fields of the PCBOARD.SYS record as the door leaves them: 60
// or 59 left, the minutes since midnight used.
std::set<std::string> PcboardRecordsAfter(const std::string& record,
                                          const std::set<std::string>& minutes_used) {
  // Minutes left and minutes used can tick over separately, so each pairing is accepted: two
  // records for one minute sampled, four for two.
  std::set<std::string> records;
  for (const int left : {60, 59}) {
    for (const std::string& used : minutes_used) {
      std::string after = record;
      Put(after, 54, Le16(std::stoi(used)));
      Put(after, 109, Le16(left));
      records.insert(after + std::string(16, '\0'));
    }
  }
  return records;
}

TEST(DropFormats, PcboardSys) {
  TempBbs bbs(16);
  Configure(bbs, "PCBOARD.SYS");
  const std::string record = PreparePcboard(bbs);
  const std::set<std::string> used = MinutesSinceMidnightDuring(
      [&] { VisitAnEmptyMailBox(bbs, std::string(kCallerName), std::string(kCallerCity)); });
  // A count of 1 means that the file equals one of the acceptable images byte for byte, tail
  // included.
  EXPECT_EQ(PcboardRecordsAfter(record, used).count(bbs.Read("PCBOARD.SYS")), 1u);
  EXPECT_FALSE(bbs.Exists("CALLER1"));
}

TEST(DropFormats, UsersSys) {
  TempBbs bbs(16);
  Configure(bbs, "USERS.SYS");
  // PCBOARD.SYS names a different caller from USERS.SYS, so the greeting with ANN LE BLANC shows
  // that the name came from USERS.SYS.
  const std::string record = PreparePcboard(bbs);
  std::string users_sys(258, '\0');
  Put(users_sys, 0, Le16(10));
  Put(users_sys, 40, "ANN LE BLANC");
  Put(users_sys, 66, "Eugene, OR");
  Put(users_sys, 145, Le16(30));
  Put(users_sys, 220, Le16(100));
  // The explicit length keeps the final zero byte, where a plain literal would stop. 70000 does
  // not fit in 16 bits, so a write-back that kept only the low two bytes would leave 4464 and fail
  // the comparison.
  Put(users_sys, 250, std::string("\x70\x11\x01\x00", 4));  // 70000 messages read
  // The text after the 258-byte record must survive the rewrite, so the expected images end with
  // it too.
  bbs.Write("USERS.SYS", users_sys + "tail");
  const std::set<std::string> used =
      MinutesSinceMidnightDuring([&] { VisitAnEmptyMailBox(bbs, "ANN LE BLANC", "Eugene, OR"); });
  // Although the configuration names USERS.SYS, PCBOARD.SYS is also expected back with its minutes
  // updated.
  EXPECT_EQ(PcboardRecordsAfter(record, used).count(bbs.Read("PCBOARD.SYS")), 1u);
  // Updated, the elapsed time plus the minutes in the door (0 or 1).
  Put(users_sys, 39, std::string(1, '\1'));
  std::set<std::string> expected;
  for (const int elapsed : {100, 101}) {
    std::string after = users_sys;
    Put(after, 220, Le16(elapsed));
    expected.insert(after + "tail");
  }
  EXPECT_EQ(expected.count(bbs.Read("USERS.SYS")), 1u);
}

}  // namespace
}  // namespace e2e

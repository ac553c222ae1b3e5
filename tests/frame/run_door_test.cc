#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <holtrane/console/sysop_keys.h>
#include <holtrane/errors/error_handler.h>
#include <holtrane/frame/run_door.h>
#include <holtrane/portable/run_time_error.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

constexpr DoorDescription kHello{
    .program = "hello", .title = "Hello Door", .version = "2.5", .usage = "", .idle_limit = 120};

// A call on COM2 from DOOR.SYS, named in a configuration of five lines.
void PutBbs(FakeDoor& fake) {
  fake.platform.host.command_tail = "HELLO.CFG";
  fake.files.Put("HELLO.CFG", "DOOR.SYS\r\nMY BBS\r\n\r\n\r\nfive\r\n");
  std::string drop = "COM2:\r\n2400\r\n8\r\n2\r\n19200\r\nY\r\nN\r\nN\r\nN\r\nANN SMITH\r\n";
  for (int n = 11; n <= 52; ++n) drop += (n == 19 ? std::string("45") : "x") + "\r\n";
  fake.files.Put("DOOR.SYS", drop);
}

TEST(RunVisit, GoesBackWithTheModeOfTheVisitOrTheErrorHandler) {
  const struct {
    const char* name;
    DoorVisit visit;
    bool farewell;
    bool written_back;
    const char* error_log;
  } cases[] = {
      {"returns Y", [](Door&) -> std::string { return "Y"; }, true, true, ""},
      {"returns N", [](Door&) -> std::string { return "N"; }, false, true, ""},
      {"ends with Y", [](Door&) -> std::string { throw EndVisit{"Y"}; }, true, true, ""},
      {"fails",
       [](Door&) -> std::string {
         throw RunTimeError{kFileNotFound, "x"};
       },
       false, false, "Holtrane: ERROR #  53  in Line 0  ON "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor fake;
    PutBbs(fake);
    const std::string drop = fake.files.Contents("DOOR.SYS");
    RunVisit(fake.door, kHello, c.visit);
    const DoorState& s = StateOf(fake.door);
    EXPECT_EQ(s.DoorTitle, "Hello Door");
    EXPECT_EQ(s.DoorVersion, " V2.5");
    EXPECT_EQ(s.IdleLimit, 120);
    EXPECT_EQ(fake.door.configuration, std::vector<std::string>{"five"});
    EXPECT_EQ(fake.line.opens, 1);
    EXPECT_EQ(fake.line.sent.find("Thank you for using Hello Door") != std::string::npos,
              c.farewell)
        << fake.line.sent;
    EXPECT_EQ(fake.files.Contents("DOOR.SYS") != drop, c.written_back);
    EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR").rfind(c.error_log, 0), 0u);
  }
}

// No exception ends the door by terminate: each one reaches the error
// handler, is logged under the run-time error nearest to it and ends the
// door as a run-time error does, the drop file as the BBS wrote it.
TEST(RunVisit, AnyExceptionEndsTheDoorAsARunTimeError) {
  const struct {
    const char* name;
    DoorVisit visit;
    int number;
    const char* detail;
  } cases[] = {
      {"out_of_range", [](Door&) -> std::string { return std::string("MAIL16").substr(7); }, 9,
       "basic_string"},
      {"bad_alloc", [](Door&) -> std::string { throw std::bad_alloc(); }, 7, "bad_alloc"},
      {"length_error", [](Door&) -> std::string { throw std::length_error("too long"); }, 15,
       "too long"},
      {"runtime_error", [](Door&) -> std::string { throw std::runtime_error("odd"); }, 51, "odd"},
      {"no std::exception", [](Door&) -> std::string { throw 42; }, 51, "no known kind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDoor fake;
    PutBbs(fake);
    const std::string drop = fake.files.Contents("DOOR.SYS");
    RunVisit(fake.door, kHello, c.visit);
    EXPECT_EQ(fake.files.Contents("DOOR.SYS"), drop);
    EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR")
                  .rfind("Holtrane: ERROR #  " + std::to_string(c.number) + "  in Line 0  ON ", 0),
              0u)
        << fake.files.Contents("HOLTRANE.ERR");
    ASSERT_EQ(fake.report.lines.size(), 1u);
    EXPECT_NE(fake.report.lines[0].find(c.detail), std::string::npos) << fake.report.lines[0];
    EXPECT_EQ(fake.line.closes, 1);
  }
}

// The way out is guarded the same way: an exception in the farewell is
// logged, and the program ends.
TEST(GoBackToBBS, AnExceptionOnTheWayOutIsLoggedAndEnds) {
  FakeDoor fake;
  fake.MakeRemoteAnsiCall();
  StateOf(fake.door).ReadFormat = DropFormat::kDoorSys;
  StateOf(fake.door).DropPath = "DOOR.SYS";
  BindErrorHooks(fake.door);
  fake.line.on_send = [](std::string_view) { throw std::runtime_error("injected"); };
  GoBackToBBS(fake.door, "Y");
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR").rfind("Holtrane: ERROR #  51  in Line 0  ON ", 0),
            0u);
}

TEST(GoBackToBBS, AnEndOnTheWayOutStartsItAgainWithItsMode) {
  // F8 pressed while a PCBoard caller's log-off waits: the way out starts
  // again with the farewell of F8's "Y"; the line drops DTR once and is
  // released once.
  FakeDoor fake;
  fake.MakeRemoteAnsiCall();
  DoorState& s = StateOf(fake.door);
  s.AnsiOn = false;
  s.DoorTitle = "Hello Door";
  s.ReadFormat = DropFormat::kPcboardSys;
  s.TakesLogOff = true;
  BindSysopTraps(fake.door);
  fake.door.events.SetTrap(Event::kF8, TrapState::kOn);
  fake.console.PressExtended(kScanF1 + 7);
  GoBackToBBS(fake.door, "G");
  EXPECT_EQ(fake.line.sent.find("Thank you for using"),
            fake.line.sent.rfind("Thank you for using"));
  EXPECT_NE(fake.line.sent.find("Thank you for using"), std::string::npos) << fake.line.sent;
  EXPECT_EQ(fake.line.closes, 1);
  EXPECT_EQ(fake.line.dtr_changes, (std::vector<bool>{false, true}));
}

// A door's number option given no number is a usage error as any other
// option error is: one line, the pointer to --help, exit status 2, before
// anything starts.
TEST(RunDoor, RefusesANumberOptionGivenNoNumber) {
  static constexpr DoorHostOption kLines[] = {
      {.name = "--lines",
       .value = "N",
       .help = "lines shown",
       .kind = OptionValue::kNumber,
       .least = 1,
       .most = 100},
  };
  constexpr DoorDescription kWall{
      .program = "wall", .title = "Wall", .version = "1", .usage = "", .options = kLines};
  std::vector<std::string> words = {"wall", "--lines=abc", "WALL.CFG"};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::testing::internal::CaptureStderr();
  const int status = RunDoor(kWall, 3, argv.data(), [](Door&) -> std::string {
    ADD_FAILURE() << "the visit ran";
    return "Y";
  });
  EXPECT_EQ(status, 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "wall: option '--lines': 'abc' is not a whole number from 1 to 100\n"
            "Try 'wall --help' for more information.\n");
}

}  // namespace
}  // namespace holtrane

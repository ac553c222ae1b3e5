/*
 * Checks the sysop's DOS shell against fakes for the screen, the caller's line, the clock and the
 * process launcher. The first test goes in as a sysop would: it queues F5, lets the event
 * dispatcher run the trap, and copies the screen from inside the fake shell. It then examines that
 * copy, the bytes the caller got and the redrawn screen. The second calls the shell routine
 * directly with no sysop terminal. SetUp clears the sent bytes last, so positions in them count
 * from the shell's own output.
 */
#include <gtest/gtest.h>

#include <string>

#include <holtrane/console/dos_shell.h>
#include <holtrane/console/sysop_keys.h>
#include <holtrane/terminal/output.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

constexpr int kScanF5 = kScanF1 + 4;

class DosShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    s.AnsiOn = false;  // plain text: the caller's bytes read as they show
    s.DropPath = "C:\\DOOR.SYS";
    s.ReadFormat = DropFormat::kDoorSys;
    s.CallerName = "MARY TESTER";
    s.NodeNumber = 7;
    s.ConnectSpeed = "2400";
    s.MinutesAllowed = 60;
    fake.clock.SetTime(10, 0, 0);
    s.DoorStartMinute = 600;
    s.LogonMinute = 600;
    fake.console.terminal_fd = 99;  // a sysop terminal is there
    BindSysopTraps(fake.door);
    fake.door.events.SetTrap(Event::kF5, TrapState::kOn);
    fake.door.events.SetTrap(Event::kTimer, TrapState::kOn);
    ClearScreen(fake.door);
    fake.line.sent.clear();
  }

  FakeDoor fake;
  // Refers into fake, so fake has to be declared, and thus built, first.
  DoorState& s = StateOf(fake.door);
};

TEST_F(DosShellTest, TheCallerIsToldAndTheScreensComeBackAfterTheShell) {
  fake.screen.Locate(5, 1);
  fake.screen.Write("visit text");
  Screen during;
  fake.processes.on_shell = [&] {
    during = fake.screen;
    fake.clock.Advance(600);  // ten minutes in the shell
  };
  fake.console.PressExtended(kScanF5);
  fake.door.events.Dispatch();

  EXPECT_EQ(fake.processes.shells, 1);
  // While the shell ran the local screen was blank, status rows and all.
  for (const int row : {1, 5, 24, 25}) {
    for (int col = 1; col <= kScreenCols; ++col) {
      EXPECT_EQ(during.At(row, col), (Cell{' ', 7})) << row << "," << col;
    }
  }
  // 25 rather than 23: the status rows are given up as well.
  EXPECT_EQ(during.WindowBottom(), 25);
  EXPECT_GE(fake.console.draws, 1);

  const std::string& sent = fake.line.sent;
  const auto exited = sent.find("Sysop has exited to DOS ...\r\n\r\n");
  const auto clear = sent.find('\f');
  const auto back = sent.find("I'm back. Thanks for waiting!\r\n\r\n");
  const auto enter = sent.find("Press ENTER to continue\r\n");
  EXPECT_EQ(exited, 2u);  // after one line end
  ASSERT_NE(back, std::string::npos);
  EXPECT_LT(exited, clear);
  EXPECT_LT(clear, back);
  EXPECT_LT(back, enter);
  // The order check above would also pass with npos, the largest value, so the prompt needs its
  // own test.
  EXPECT_NE(enter, std::string::npos);
  // The column is the spare width halved and rounded down: (80 - 29) / 2 = 25 here, (80 - 23) / 2
  // = 28 for the prompt below.
  EXPECT_EQ(fake.Row(3, 25, 53), "I'm back. Thanks for waiting!");  // centred
  EXPECT_EQ(fake.screen.ReadAttr(3, 25), 11);
  EXPECT_EQ(fake.Row(5, 28, 50), "Press ENTER to continue");
  EXPECT_EQ(fake.Row(24, 1, 10), "7 (2400) M");
  EXPECT_FLOAT_EQ(s.LastKeyTime, fake.clock.SecondsSinceMidnight());
  // The caller's time ran on: the next check counts the ten minutes.
  fake.door.events.Wait(1, false);
  EXPECT_EQ(s.MinutesLeft, 50);
}

TEST_F(DosShellTest, WithoutASysopTerminalNothingHappens) {
  fake.console.terminal_fd = -1;
  RunDosShell(fake.door);
  EXPECT_EQ(fake.processes.shells, 0);
  EXPECT_EQ(fake.line.sent, "");
}

}  // namespace
}  // namespace holtrane

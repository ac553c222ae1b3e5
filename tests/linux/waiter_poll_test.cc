#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include <holtrane/linux/hangup_signal.h>
#include <holtrane/linux/serial_line_posix.h>
#include <holtrane/linux/waiter_poll.h>

#include "fakes.h"
#include "linux/pty_pair.h"

namespace holtrane {
namespace {

using Seconds = std::chrono::duration<double>;

// The real waiter on a real line (a pty) and a keyboard that is a pipe.
class PollWaiterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(keyboard_), 0);
    line_ = MakePosixSerialLine(pty_.slave_path);
    line_->ComOpen(1, 0);
    waiter_ = MakePollWaiter(*line_, console_, screen_);
  }
  void TearDown() override {
    for (int fd : keyboard_) {
      if (fd >= 0) close(fd);
    }
  }

  // How long one wait of `seconds` took.
  double TimeWait(double seconds, bool wake_on_line) {
    auto start = std::chrono::steady_clock::now();
    waiter_->WaitForActivity(seconds, wake_on_line);
    return Seconds(std::chrono::steady_clock::now() - start).count();
  }

  // How many waits it takes for `seconds` to pass: a wait that returns at
  // once over and over is a spinning loop.
  int WaitsDuring(double seconds) {
    int waits = 0;
    auto end = std::chrono::steady_clock::now() + Seconds(seconds);
    while (std::chrono::steady_clock::now() < end && waits < 1000) {
      waiter_->WaitForActivity(seconds, true);
      ++waits;
    }
    return waits;
  }

  testing::PtyPair pty_;
  int keyboard_[2] = {-1, -1};
  std::unique_ptr<PosixLine> line_;
  testing::FakeConsole console_;
  Screen screen_;
  std::unique_ptr<Waiter> waiter_;
};

TEST_F(PollWaiterTest, WhatTheDoorSentGoesOutBeforeItWaits) {
  line_->ComSendString("Press <ENTER>");
  waiter_->WaitForActivity(0, true);
  EXPECT_EQ(pty_.Read(13, 100), "Press <ENTER>");
}

TEST_F(PollWaiterTest, CallerByteOrKeyEndsTheWait) {
  ASSERT_EQ(write(pty_.master, "x", 1), 1);
  EXPECT_LT(TimeWait(30, true), 15);
  EXPECT_EQ(console_.draws, 1) << "the terminal is brought up to date before blocking";
  EXPECT_TRUE(line_->ComCharsWaiting());

  console_.poll_fd = keyboard_[0];
  ASSERT_EQ(write(keyboard_[1], "k", 1), 1);
  EXPECT_LT(TimeWait(30, false), 15);
}

TEST_F(PollWaiterTest, DelayIsNotCutShortByCallerBytes) {
  ASSERT_EQ(write(pty_.master, "x", 1), 1);
  EXPECT_GE(TimeWait(0.3, false), 0.29);
}

TEST_F(PollWaiterTest, HungUpLineDoesNotSpin) {
  pty_.CloseMaster();
  EXPECT_LE(WaitsDuring(1.0), 3);
  EXPECT_EQ(line_->PollDescriptor(), -1);
  EXPECT_TRUE(line_->ComCarrierLost());
}

TEST_F(PollWaiterTest, VanishedTerminalDoesNotSpin) {
  console_.poll_fd = keyboard_[0];
  close(keyboard_[1]);
  keyboard_[1] = -1;
  EXPECT_LE(WaitsDuring(1.0), 3);
}

}  // namespace
}  // namespace holtrane

namespace holtrane {
namespace {

// A hang-up signal ends a long wait at once, whether it comes during the
// wait or just before it (after the door last looked): the wait never runs
// on to its deadline first. After that, waits block again.
TEST(PollWaiterDeathTest, HangUpSignalBeforeOrDuringTheWaitEndsItAtOnce) {
  for (const bool before : {true, false}) {
    EXPECT_EXIT(
        {
          InstallLineSignalHandlers();
          auto line = MakePosixSerialLine("");
          testing::FakeConsole console;
          Screen screen;
          auto waiter = MakePollWaiter(*line, console, screen);
          const pid_t parent = getpid();
          if (before) {
            raise(SIGTERM);
          } else if (fork() == 0) {
            usleep(200 * 1000);
            kill(parent, SIGHUP);
            _exit(0);
          }
          const auto start = std::chrono::steady_clock::now();
          waiter->WaitForActivity(20, true);
          const double first = Seconds(std::chrono::steady_clock::now() - start).count();
          const auto again = std::chrono::steady_clock::now();
          waiter->WaitForActivity(0.3, true);
          const double second = Seconds(std::chrono::steady_clock::now() - again).count();
          std::_Exit(first < 5 && second >= 0.25 && line->TakeCarrierLossEvent() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (before ? "signal before the wait" : "signal during the wait");
  }
}

// A line that takes a hang-up signal coming just as the wait asks it for
// its descriptor, as a real line does when the signal came meanwhile.
class LineTakingTheSignal : public testing::FakeLine {
 public:
  int PollDescriptor() const override {
    raise(SIGHUP);
    HangupSignalled();
    return -1;
  }
};

TEST(PollWaiterDeathTest, HangUpSignalTheLineTookEndsTheWaitAtOnce) {
  EXPECT_EXIT(
      {
        InstallLineSignalHandlers();
        LineTakingTheSignal line;
        testing::FakeConsole console;
        Screen screen;
        auto waiter = MakePollWaiter(line, console, screen);
        const auto start = std::chrono::steady_clock::now();
        waiter->WaitForActivity(20, true);
        std::_Exit(Seconds(std::chrono::steady_clock::now() - start).count() < 5 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace holtrane

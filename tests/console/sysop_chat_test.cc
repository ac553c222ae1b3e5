#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <holtrane/console/sysop_chat.h>
#include <holtrane/console/sysop_keys.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

constexpr int kScanF10 = kScanF1 + 9;
constexpr char kEsc = 27;

// What the caller's terminal shows of the bytes: ANSI sequences left out.
std::string Visible(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != kEsc) {
      text += sent[i];
      continue;
    }
    if (i + 1 < sent.size() && sent[i + 1] == '[') ++i;
    while (i + 1 < sent.size() && !std::isalpha(static_cast<unsigned char>(sent[i + 1]))) ++i;
    ++i;
  }
  return text;
}

// A remote call with every trap on, waiting in GetInput; things happen at
// the fake clock's moments `At(seconds from now)`.
class SysopChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.MakeRemoteAnsiCall();
    s.DropPath = "C:\\DOOR.SYS";
    s.ReadFormat = DropFormat::kDoorSys;
    s.CallerName = "MARY TESTER";
    s.MinutesAllowed = 600;
    s.IdleLimit = 3000;  // the clock jumps by minutes here
    BindSysopTraps(fake.door);
    for (const Event e : {Event::kF5, Event::kF8, Event::kF9, Event::kF10, Event::kTimer}) {
      fake.door.events.SetTrap(e, TrapState::kOn);
    }
  }

  void StartAt(int hours, int minutes) {
    fake.clock.SetTime(hours, minutes, 0);
    s.DoorStartMinute = hours * 60 + minutes;
    s.LogonMinute = s.DoorStartMinute;
    ClearScreen(fake.door);
  }

  void At(double seconds, std::function<void()> happening) {
    fake.waiter.At(start_ + seconds, std::move(happening));
  }

  FakeDoor fake;
  DoorState& s = StateOf(fake.door);
  double start_ = fake.clock.monotonic;
};

TEST_F(SysopChatTest, AChatInsideAnInputLeavesThatInputAsItWas) {
  StartAt(12, 58);
  fake.line.Type("ab");
  At(1, [&] { fake.console.PressExtended(kScanF10); });
  At(2, [&] { fake.line.Type("hello sysop\r"); });
  At(3, [&] {
    fake.console.Press('h');
    fake.console.Press('i');
    fake.console.Press('\r');
  });
  At(4, [&] {
    fake.clock.SetTime(13, 5, 10);
    fake.console.Press(kEsc);
  });
  At(5, [&] { fake.line.Type("c\r"); });
  GetInput(fake.door, 20, 0, Color::kLightGray, Color::kBlack);

  EXPECT_EQ(s.InputText, "abc");  // nothing of the chat, not the Esc
  EXPECT_EQ(s.TimeAdjust, -7);
  EXPECT_FALSE(s.EscEndsInput);
  EXPECT_EQ(fake.door.events.Trap(Event::kF10), TrapState::kOn);
  EXPECT_EQ(fake.Row(1, 1, 26), "Sysop CHAT active at 12:58");
  EXPECT_EQ(fake.screen.ReadAttr(1, 1), 15);
  EXPECT_EQ(fake.Row(3, 1, 11), "hello sysop");
  EXPECT_EQ(fake.screen.ReadAttr(3, 1), 10);
  EXPECT_EQ(fake.Row(4, 1, 2), "hi");
  EXPECT_EQ(fake.Row(7, 1, 25), "Sysop CHAT ended at 13:05");
  // The caller saw the same, the sysop's typing included.
  const std::string sent = Visible(fake.line.sent);
  for (const char* text :
       {"Sysop CHAT active at 12:58", "hello sysop", "hi", "Sysop CHAT ended at 13:05"}) {
    EXPECT_NE(sent.find(text), std::string::npos) << text;
  }
  EXPECT_LT(sent.find("Sysop CHAT active"), sent.find("hi"));
  EXPECT_LT(sent.find("hi"), sent.find("Sysop CHAT ended"));
  // The status rows are back, with the minutes given.
  EXPECT_EQ(fake.Row(25, 60, 68), "HOME=Help");
}

TEST_F(SysopChatTest, TheChatMinutesAreGivenBack) {
  struct Case {
    int start_hours, start_minutes, end_hours, end_minutes;
    int credit;
  };
  const std::vector<Case> cases = {
      {12, 58, 13, 5, 7},
      {23, 58, 0, 3, 5},  // across midnight
      {10, 0, 10, 0, 0},  // within the minute
  };
  for (const Case& c : cases) {
    FakeDoor one;
    one.MakeRemoteAnsiCall();
    one.clock.SetTime(c.start_hours, c.start_minutes, 10);
    one.waiter.At(one.clock.monotonic + 1, [&] {
      one.clock.SetTime(c.end_hours, c.end_minutes, 50);
      one.console.Press(kEsc);
    });
    StateOf(one.door).IdleLimit = 3000;
    StateOf(one.door).TimeAdjust = 3;
    SysopChat(one.door);
    EXPECT_EQ(StateOf(one.door).TimeAdjust, 3 - c.credit)
        << c.start_hours << ":" << c.start_minutes;
  }
}

TEST_F(SysopChatTest, F10DoesNothingAfterF9TurnedTheDisplayOffAndWorksAfterF9) {
  StartAt(10, 0);
  fake.console.PressExtended(kScanF1 + 8);  // F9: display off
  fake.console.PressExtended(kScanF10);
  fake.door.events.Dispatch();
  EXPECT_EQ(fake.line.sent.find("Sysop CHAT"), std::string::npos);

  fake.console.PressExtended(kScanF1 + 8);  // F9: display on
  fake.door.events.Dispatch();
  At(1, [&] { fake.console.Press(kEsc); });
  fake.console.PressExtended(kScanF10);
  fake.door.events.Dispatch();
  EXPECT_NE(fake.line.sent.find("Sysop CHAT ended"), std::string::npos);
}

// A drop file that starts the local display off leaves F10 armed: the chat
// runs, the caller sees it, and F10 is armed again as it ends.
TEST_F(SysopChatTest, F10WorksWhenTheDropFileStartedTheDisplayOff) {
  s.LocalDisplay = false;
  StartAt(12, 58);
  At(1, [&] { fake.line.Type("hi\r"); });
  At(2, [&] { fake.console.Press(kEsc); });
  fake.console.PressExtended(kScanF10);
  fake.door.events.Dispatch();
  const std::string sent = Visible(fake.line.sent);
  EXPECT_NE(sent.find("Sysop CHAT active at 12:58"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Sysop CHAT ended at 12:58"), std::string::npos) << sent;
  EXPECT_EQ(fake.door.events.Trap(Event::kF10), TrapState::kOn);
  EXPECT_EQ(fake.Row(1, 1, 20), std::string(20, ' '));  // nothing drawn locally
}

TEST_F(SysopChatTest, F10InsideAChatIsIgnoredAndTheChatsEndArmsItAgain) {
  StartAt(10, 0);
  At(1, [&] {
    fake.console.PressExtended(kScanF10);     // ignored
    fake.console.PressExtended(kScanF1 + 8);  // display off
  });
  At(2, [&] { fake.console.PressExtended(kScanF1 + 8); });  // and on: F10 stays off
  At(3, [&] { fake.console.Press(kEsc); });
  fake.console.PressExtended(kScanF10);
  fake.door.events.Dispatch();
  const std::string& sent = fake.line.sent;
  const auto first = sent.find("Sysop CHAT active");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(sent.find("Sysop CHAT active", first + 1), std::string::npos);
  EXPECT_EQ(fake.door.events.Trap(Event::kF10), TrapState::kOn);

  // The chat's end arms F10 again, whatever F9 did meanwhile.
  At(4, [&] { fake.console.PressExtended(kScanF1 + 8); });
  At(5, [&] { fake.console.Press(kEsc); });
  fake.console.PressExtended(kScanF10);
  fake.door.events.Dispatch();
  EXPECT_FALSE(s.LocalDisplay);
  EXPECT_EQ(fake.door.events.Trap(Event::kF10), TrapState::kOn);
}

TEST_F(SysopChatTest, TheOtherTrapsStayLive) {
  // F8 inside a chat dumps the caller with the farewell.
  StartAt(10, 0);
  At(1, [&] { fake.console.PressExtended(kScanF1 + 7); });
  fake.console.PressExtended(kScanF10);
  EXPECT_EQ(fake.RunToTheWayOut([&] { fake.door.events.Dispatch(); }), "Y");
  EXPECT_NE(fake.line.sent.find("Thank you for using"), std::string::npos);

  // The 30-second check ends a visit whose time runs out in a chat; the
  // chat's minutes are not given.
  FakeDoor late;
  late.MakeRemoteAnsiCall();
  auto& l = StateOf(late.door);
  l.DropPath = "C:\\DOOR.SYS";
  l.ReadFormat = DropFormat::kDoorSys;
  l.IdleLimit = 3000;
  l.MinutesAllowed = 5;
  late.clock.SetTime(10, 0, 0);
  l.DoorStartMinute = 600;
  l.LogonMinute = 600;
  BindSysopTraps(late.door);
  late.door.events.SetTrap(Event::kTimer, TrapState::kOn);
  late.door.events.SetTrap(Event::kF10, TrapState::kOn);
  late.console.PressExtended(kScanF10);
  EXPECT_EQ(late.RunToTheWayOut([&] { late.door.events.Wait(600, false); }), "Y");
  EXPECT_NE(late.line.sent.find("Sorry, but your time has expired!"), std::string::npos);
  EXPECT_EQ(l.TimeAdjust, 0);
}

}  // namespace
}  // namespace holtrane

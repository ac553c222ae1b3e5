#pragma once

// What a door on fakes sent the caller and gave the sysop's terminal to
// show, and when, to hold two runs of the same visit side by side. Unit
// tests only.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes.h"

namespace holtrane::testing {

// Each send and each new screen with the time it happened (monotonic
// seconds from Start).
struct Recording {
  // Hooks the door's line and waiter; the door must outlive their use.
  void Start(FakeDoor& fake) {
    const double start = fake.clock.monotonic;
    fake.line.on_send = [this, &fake, start](std::string_view bytes) {
      sends.emplace_back(fake.clock.monotonic - start, std::string(bytes));
    };
    fake.waiter.on_wait = [this, &fake, start] {
      if (screens.empty() || !(screens.back().second == fake.screen)) {
        screens.emplace_back(fake.clock.monotonic - start, fake.screen);
      }
    };
  }

  std::vector<std::pair<double, std::string>> sends;  // each ComSendString
  // Each screen that differs from the one before, as a wait drew it first.
  std::vector<std::pair<double, Screen>> screens;
};

// Expects `got` to hold the same sends and screens as `want`, in the same
// order, each within `margin` seconds of its time there.
inline void ExpectSameRecording(const Recording& got, const Recording& want, double margin,
                                const std::string& what) {
  ASSERT_EQ(got.sends.size(), want.sends.size()) << what;
  for (std::size_t i = 0; i < got.sends.size(); ++i) {
    EXPECT_EQ(got.sends[i].second, want.sends[i].second) << what << ", send " << i;
    EXPECT_NEAR(got.sends[i].first, want.sends[i].first, margin) << what << ", send " << i;
  }
  ASSERT_EQ(got.screens.size(), want.screens.size()) << what;
  for (std::size_t i = 0; i < got.screens.size(); ++i) {
    EXPECT_TRUE(got.screens[i].second == want.screens[i].second) << what << ", screen " << i;
    EXPECT_NEAR(got.screens[i].first, want.screens[i].first, margin) << what << ", screen " << i;
  }
}

}  // namespace holtrane::testing

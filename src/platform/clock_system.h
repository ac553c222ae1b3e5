#pragma once

#include <memory>

#include "platform/clock.h"

namespace holtrane {

// The local wall clock and CLOCK_MONOTONIC.
std::unique_ptr<Clock> MakeSystemClock();

}  // namespace holtrane

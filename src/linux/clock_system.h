#pragma once

#include <memory>

#include <holtrane/portable/clock.h>

namespace holtrane {

// The local wall clock and CLOCK_MONOTONIC.
std::unique_ptr<Clock> MakeSystemClock();

// CLOCK_MONOTONIC in seconds: the system clock's Monotonic, for the real
// parts that keep time without a Clock (the sysop's key decoder, dsz).
double MonotonicSeconds();

}  // namespace holtrane

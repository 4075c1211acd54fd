// The clock that times the pricing passes against the steady clock it stands in for: every
// reading lies between the steady clock's readings just before and after it (within what the
// counter's rate may be off between two checks), and readings never go back, over tens of
// milliseconds of readings (the counter's rate checked several times meanwhile).
#include <gtest/gtest.h>

#include <chrono>

#include "run/pricing/pass_clock.h"

namespace qor {
namespace {

using Steady = std::chrono::steady_clock;

TEST(PassClock, ReadsTheSteadyClocksTime) {
  using std::chrono::microseconds;
  // The counter's time may lead or lag the steady clock by what its rate gains between checks.
  const auto slack = microseconds(200);
  const Steady::time_point end = Steady::now() + std::chrono::milliseconds(60);
  PassClock::time_point last = PassClock::now();
  long readings = 0, outside = 0, back = 0;
  for (Steady::time_point before = Steady::now(); before < end; before = Steady::now()) {
    const PassClock::time_point t = PassClock::now();
    const Steady::time_point after = Steady::now();
    outside += t < before - slack || t > after + slack;
    back += t < last;
    last = t;
    ++readings;
  }
  EXPECT_GT(readings, 1000);
  EXPECT_EQ(outside, 0) << "of " << readings << " readings";
  EXPECT_EQ(back, 0) << "of " << readings << " readings";
}

}  // namespace
}  // namespace qor

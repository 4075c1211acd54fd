// The clock that times the pricing passes. A pass of one instrument over a hundred states
// takes a few microseconds and reads the clock twice, and a reading of the steady clock costs
// tens of nanoseconds on a virtual machine: this clock reads the processor's time-stamp counter
// instead, where that runs at one constant rate on every core, and turns its ticks into the
// steady clock's time points at a rate checked against the steady clock every few milliseconds.
// Elsewhere it is the steady clock.
#pragma once
#include <chrono>

namespace qor {

struct PassClock {
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;
  // The steady clock's time now, to within a few hundred nanoseconds (the same reading on
  // every thread); a thread's readings never go back.
  static time_point now();
};

}  // namespace qor

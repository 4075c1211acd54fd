// The pass clock (pass_clock.h): the time-stamp counter's ticks since the first reading, times
// the nanoseconds a tick that the last check against the steady clock found. Each check pins the
// counter's time to the steady clock's reading at that moment, so that its times never wander
// from the steady clock by more than the counter drifts in the few milliseconds between checks.
#include "run/pricing/pass_clock.h"

#include <atomic>
#include <cstdint>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace qor {
namespace {

using Steady = std::chrono::steady_clock;

// The counter's rate is checked again once it has run so many ticks since the last check
// (some milliseconds at the rates processors run), at the cost of one steady-clock reading.
constexpr std::uint64_t kCheckTicks = std::uint64_t{1} << 24;

// Whether the processor says its time-stamp counter runs at one constant rate whatever the
// core's frequency and sleep states (the same count on every core).
bool invariant_counter() {
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0x80000000, &a, &b, &c, &d) || a < 0x80000007) return false;
  if (!__get_cpuid(0x80000007, &a, &b, &c, &d)) return false;
  return (d >> 8) & 1;
#else
  return false;
#endif
}

std::uint64_t ticks() {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return 0;
#endif
}

struct Counter {
  const bool usable = invariant_counter();
  // The first reading: ticks and the steady clock's time then.
  const Steady::time_point first_time = Steady::now();
  const std::uint64_t first_ticks = ticks();
  // Nanoseconds a tick (0 until the first check), and when the next check is due.
  std::atomic<double> ns_per_tick{0};
  std::atomic<std::uint64_t> next_check{first_ticks + kCheckTicks};
  std::atomic<bool> checking{false};
};

Counter& counter() {
  static Counter c;
  return c;
}

// A steady-clock reading whose ticks lie further apart than this was interrupted: the check
// is left to the next reading rather than taken from it.
constexpr std::uint64_t kReadingTicks = 1 << 16;

// The rate from the ticks and steady time since the first reading: the steady clock's time now,
// which the counter's time then also gives (the reading's ticks taken as the middle of the
// ticks before and after it). One thread checks at a time; the others go on with the rate they
// find. The default time point when this thread did not check.
Steady::time_point check(Counter& c) {
  if (c.checking.exchange(true, std::memory_order_acquire)) return Steady::time_point{};
  const std::uint64_t before = ticks();
  const Steady::time_point now = Steady::now();
  const std::uint64_t after = ticks();
  const std::uint64_t t = before + (after - before) / 2;
  if (after - before <= kReadingTicks && t > c.first_ticks) {
    const double ns = std::chrono::duration<double, std::nano>(now - c.first_time).count();
    c.ns_per_tick.store(ns / static_cast<double>(t - c.first_ticks), std::memory_order_relaxed);
    c.next_check.store(after + kCheckTicks, std::memory_order_relaxed);
  }
  c.checking.store(false, std::memory_order_release);
  return now;
}

// A check may set the counter's time back by what the rate gained since the one before: a
// thread's readings are kept from going back, so that a pass it times never takes less than 0.
PassClock::time_point not_before_last(PassClock::time_point t) {
  thread_local PassClock::time_point last{};
  if (t < last) return last;
  last = t;
  return t;
}

PassClock::time_point counter_time() {
  Counter& c = counter();
  if (!c.usable) return Steady::now();
  const std::uint64_t t = ticks();
  if (t >= c.next_check.load(std::memory_order_relaxed)) {
    const Steady::time_point checked = check(c);
    if (checked != Steady::time_point{}) return checked;
  }
  const double rate = c.ns_per_tick.load(std::memory_order_relaxed);
  // Before the first check, or a counter that went back (it should not): the steady clock.
  if (rate <= 0 || t < c.first_ticks) return Steady::now();
  const double ns = static_cast<double>(t - c.first_ticks) * rate;
  return c.first_time + std::chrono::duration_cast<PassClock::duration>(
                            std::chrono::duration<double, std::nano>(ns));
}

}  // namespace

PassClock::time_point PassClock::now() { return not_before_last(counter_time()); }

}  // namespace qor

// Business-day tests of a calendar (rskcabd) beside plain bit tests of a bit set of the same
// holidays precomputed over the years 1990 to 2029, one bit per day. Arg 0: the calendar answers
// from its rules on demand, as it does outside its precomputed span; arg 1: the days lie in the
// calendar's own precomputed span. Both answer for every day of those years in each
// iteration; the counter over_bitset is the time of rskcabd over the time of the plain bit
// tests (lower is better), and the answers are checked to agree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/calendars.h"

namespace {

using qor::CalendarRule;
using qor::RSKCAL;

constexpr double kFirst = 10958;  // 1 January 1990
constexpr int kDays = 14610;      // to 31 December 2029

// A calendar of weekends, four periodic, two relative and two Monday-rule holidays and a few
// absolute dates, built directly as a definition would leave it.
struct BenchCalendar {
  std::vector<double> absolute = {11100, 15000, 20000, 23537};
  std::vector<CalendarRule> rules = {
      {qor::kRulePeriodic, 0, 1, 1, 0},   {qor::kRulePeriodic, 0, 7, 4, 0},
      {qor::kRulePeriodic, 0, 12, 25, 0}, {qor::kRulePeriodic, 0, 12, 26, 0},
      {qor::kRuleRelative, 1, 5, 0, 5},   {qor::kRuleRelative, 4, 11, 0, 4},
      {qor::kRuleMonday, 1, 9, 1, 1},     {qor::kRuleMonday, 3, 12, 29, 1},
  };
  RSKCAL calendar{};
  BenchCalendar() {
    calendar.weekend = 0x41;
    calendar.absolute = absolute.data();
    calendar.absolute_count = static_cast<std::int32_t>(absolute.size());
    calendar.rules = rules.data();
    calendar.rule_count = static_cast<std::int32_t>(rules.size());
  }
};

void BM_BusinessDays(benchmark::State& state) {
  BenchCalendar cal;
  std::vector<std::uint8_t> bits((kDays + 7) / 8);
  for (int i = 0; i < kDays; ++i)
    if (!qor::rskcabd(&cal.calendar, kFirst + i)) bits[i / 8] |= 0x80 >> (i % 8);
  if (state.range(0) == 1) {
    std::copy(bits.begin(), bits.end(), cal.calendar.day_bits);
    cal.calendar.first_date = kFirst;
    cal.calendar.end_date = kFirst + kDays;
  }
  double ours = 0, bitset = 0;
  long mismatches = 0;
  for (auto _ : state) {
    int a = 0, b = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kDays; ++i) a += qor::rskcabd(&cal.calendar, kFirst + i);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kDays; ++i) {
      double d = kFirst + i;
      auto bit = static_cast<int>(d - kFirst);
      b += !((bits[bit / 8] << (bit % 8)) & 0x80);
    }
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    mismatches += a != b;
    ours += std::chrono::duration<double>(t1 - t0).count();
    bitset += std::chrono::duration<double>(t2 - t1).count();
  }
  const double tests = static_cast<double>(state.iterations()) * kDays;
  state.counters["calendar_ns_per_day"] = ours * 1e9 / tests;
  state.counters["bitset_ns_per_day"] = bitset * 1e9 / tests;
  state.counters["over_bitset"] = bitset > 0 ? ours / bitset : 0;
  state.counters["mismatches"] = static_cast<double>(mismatches);
}
BENCHMARK(BM_BusinessDays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

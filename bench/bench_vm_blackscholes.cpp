// A DATA _NULL_ step whose DO loop prices a Black-Scholes call from the loop index (MOD, LOG,
// EXP, SQRT, PROBNORM) and sums the prices, beside the same loop in C++ as a C++ programmer
// writes it (integer % on the integer index, std::log, std::exp, std::sqrt, erfc), in the same
// run; the step runs once with the VM's machine code and once with its bytecode alone. The C++
// loop written with std::fmod on a double index is timed too and printed beside. The ratios
// are reported only when the step's total equals the C++ totals to rounding. QOR_BENCH_ROWS
// overrides the iteration count (default 10 million).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/bench_util.h"
#include "platform/program/driver.h"
#include "platform/language/runtime.h"
#include "platform/program/macro_symbols.h"

namespace {

using qor::bench::row_count;
using qor::bench::seconds_since;

std::string step_text(long n) {
  return "data _null_;\n"
         "  total = 0;\n"
         "  do i = 1 to " + std::to_string(n) + ";\n"
         "    s = 80 + mod(i, 41);\n"
         "    k = 100;\n"
         "    t = 0.25 + mod(i, 8) / 4;\n"
         "    r = 0.01 + mod(i, 5) / 100;\n"
         "    v = 0.1 + mod(i, 7) / 20;\n"
         "    sq = v * sqrt(t);\n"
         "    d1 = (log(s / k) + (r + 0.5 * v ** 2) * t) / sq;\n"
         "    d2 = d1 - sq;\n"
         "    c = s * probnorm(d1) - k * exp(-r * t) * probnorm(d2);\n"
         "    total = total + c;\n"
         "  end;\n"
         "  call symputx('BSTOTAL', put(total, best16.));\n"
         "run;\n";
}

double normal_cdf(double z) { return 0.5 * std::erfc(-z * M_SQRT1_2); }

// One price of the loop from its four inputs.
inline double price(double s, double t, double r, double v) {
  const double k = 100;
  double sq = v * std::sqrt(t);
  double d1 = (std::log(s / k) + (r + 0.5 * v * v) * t) / sq;
  double d2 = d1 - sq;
  return s * normal_cdf(d1) - k * std::exp(-r * t) * normal_cdf(d2);
}

// The same loop in C++, with integer arithmetic on the integer index.
__attribute__((noinline)) double plain_loop(long n) {
  double total = 0;
  for (long i = 1; i <= n; ++i)
    total += price(80 + static_cast<double>(i % 41), 0.25 + static_cast<double>(i % 8) / 4,
                   0.01 + static_cast<double>(i % 5) / 100, 0.1 + static_cast<double>(i % 7) / 20);
  return total;
}

// The same loop with std::fmod on a double index (printed beside, not the reference).
__attribute__((noinline)) double fmod_loop(long n) {
  double total = 0;
  for (long i = 1; i <= n; ++i) {
    double x = static_cast<double>(i);
    total += price(80 + std::fmod(x, 41), 0.25 + std::fmod(x, 8) / 4, 0.01 + std::fmod(x, 5) / 100,
                   0.1 + std::fmod(x, 7) / 20);
  }
  return total;
}

double relative_difference(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// Seconds of one run of the step, with machine code or with the bytecode alone; -1 if it failed.
double step_seconds(const std::string& text, bool native) {
  qor::platform::language::set_native_code_default(native);
  auto t0 = std::chrono::steady_clock::now();
  int rc = qor::platform::run_program_text(text);
  double s = seconds_since(t0);
  qor::platform::language::set_native_code_default(true);
  return rc == 0 ? s : -1;
}

// The three take turns, several times; each keeps its best time, so that a change in the
// load of a shared machine reaches all three alike.
void BM_DataNullBlackScholes(benchmark::State& state) {
  const long n = static_cast<long>(row_count());
  constexpr int kTurns = 3;
  std::string text = step_text(n);
  double step_s = 1e300, bytecode_s = 1e300, cpp_s = 1e300, fmod_s = 1e300;
  double cpp_total = 0, fmod_total = 0, step_total = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      double b = step_seconds(text, false);
      double s = step_seconds(text, true);
      std::string v;
      if (b < 0 || s < 0 || !qor::platform::get_macro_variable("BSTOTAL", &v)) {
        state.SkipWithError("the DATA step failed");
        return;
      }
      step_total = std::strtod(v.c_str(), nullptr);
      auto t1 = std::chrono::steady_clock::now();
      cpp_total = plain_loop(n);
      cpp_s = std::min(cpp_s, seconds_since(t1));
      auto t2 = std::chrono::steady_clock::now();
      fmod_total = fmod_loop(n);
      fmod_s = std::min(fmod_s, seconds_since(t2));
      benchmark::DoNotOptimize(cpp_total);
      benchmark::DoNotOptimize(fmod_total);
      step_s = std::min(step_s, s);
      bytecode_s = std::min(bytecode_s, b);
    }
  }
  // The totals are sums of the same prices in the same order; only the last digits of the
  // printed step total may differ.
  const double difference = std::max(relative_difference(step_total, cpp_total),
                                     relative_difference(fmod_total, cpp_total));
  if (!(difference < 1e-12)) {
    std::printf("the totals differ: DATA step %.17g, C++ %.17g, C++ with fmod %.17g\n", step_total,
                cpp_total, fmod_total);
    state.SkipWithError("the DATA step and the C++ loop computed different totals");
    return;
  }
  double step_ns = step_s * 1e9 / n, bytecode_ns = bytecode_s * 1e9 / n, cpp_ns = cpp_s * 1e9 / n;
  double fmod_ns = fmod_s * 1e9 / n;
  state.counters["step_ns_per_iteration"] = step_ns;
  state.counters["cpp_ns_per_iteration"] = cpp_ns;
  state.counters["ratio"] = step_ns / cpp_ns;
  state.counters["bytecode_ns_per_iteration"] = bytecode_ns;
  state.counters["bytecode_ratio"] = bytecode_ns / cpp_ns;
  state.counters["cpp_fmod_ns_per_iteration"] = fmod_ns;
  state.counters["relative_difference"] = difference;
  std::printf("DATA _NULL_ Black-Scholes loop, %ld iterations: DATA step %.1f ns (bytecode alone "
              "%.1f ns), C++ -O2 with integer %% %.1f ns (with std::fmod %.1f ns), ratio %.2f "
              "(bytecode alone %.2f)\n",
              n, step_ns, bytecode_ns, cpp_ns, fmod_ns, step_ns / cpp_ns, bytecode_ns / cpp_ns);
}
BENCHMARK(BM_DataNullBlackScholes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

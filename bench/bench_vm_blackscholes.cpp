// A DATA _NULL_ step whose DO loop prices a Black-Scholes call from the loop index (MOD, LOG,
// EXP, SQRT, PROBNORM) and sums the prices, beside the same loop in C++ (std::fmod, std::log,
// std::exp, std::sqrt, erfc), in the same run; the step runs once with the VM's machine code
// and once with its bytecode alone. Reports nanoseconds per iteration of each and the ratios
// to C++. QOR_BENCH_ROWS overrides the iteration count (default 10 million).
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

// The same loop in C++.
__attribute__((noinline)) double plain_loop(long n) {
  double total = 0;
  for (long i = 1; i <= n; ++i) {
    double x = static_cast<double>(i);
    double s = 80 + std::fmod(x, 41);
    double k = 100;
    double t = 0.25 + std::fmod(x, 8) / 4;
    double r = 0.01 + std::fmod(x, 5) / 100;
    double v = 0.1 + std::fmod(x, 7) / 20;
    double sq = v * std::sqrt(t);
    double d1 = (std::log(s / k) + (r + 0.5 * v * v) * t) / sq;
    double d2 = d1 - sq;
    double c = s * normal_cdf(d1) - k * std::exp(-r * t) * normal_cdf(d2);
    total = total + c;
  }
  return total;
}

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
  double step_s = 1e300, bytecode_s = 1e300, cpp_s = 1e300, cpp_total = 0, step_total = 0;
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
      benchmark::DoNotOptimize(cpp_total);
      step_s = std::min(step_s, s);
      bytecode_s = std::min(bytecode_s, b);
    }
  }
  double step_ns = step_s * 1e9 / n, bytecode_ns = bytecode_s * 1e9 / n, cpp_ns = cpp_s * 1e9 / n;
  state.counters["step_ns_per_iteration"] = step_ns;
  state.counters["cpp_ns_per_iteration"] = cpp_ns;
  state.counters["ratio"] = step_ns / cpp_ns;
  state.counters["bytecode_ns_per_iteration"] = bytecode_ns;
  state.counters["bytecode_ratio"] = bytecode_ns / cpp_ns;
  state.counters["relative_difference"] = std::fabs(step_total - cpp_total) / std::fabs(cpp_total);
  std::printf("DATA _NULL_ Black-Scholes loop, %ld iterations: DATA step %.1f ns (bytecode alone "
              "%.1f ns), C++ -O2 %.1f ns, ratio %.2f (bytecode alone %.2f)\n",
              n, step_ns, bytecode_ns, cpp_ns, step_ns / cpp_ns, bytecode_ns / cpp_ns);
}
BENCHMARK(BM_DataNullBlackScholes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The BY-group navigator against a plain read: building the navigator and reading every group of
// a curve-shaped data set (10^6 observations in 10^3 groups) versus one sequential read of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench/bench_util.h"
#include "graphs/by_navigator.h"
#include "host/dataset.h"
#include "platform/kernel/log_sink.h"
#include "platform/program/driver.h"

namespace qor {
namespace {

bool make_data() {
  static bool made = false;
  if (!made) {
    std::FILE* log = std::tmpfile();
    platform::set_log_stream(log);
    made = platform::run_program_text(
               "data plcurve; do grp = 1 to 1000; do i = 1 to 1000;"
               " shift = i / 10; value = grp * shift; output; end; end; drop i; run;") == 0;
    platform::set_log_stream(stderr);
    std::fclose(log);
  }
  return made;
}

double navigator_sum() {
  ZBYNAV* nav = nullptr;
  double sum = 0;
  if (zbynavo(&nav, "WORK    ", 7, "plcurve", 0, nullptr) == 0 &&
      zbynavv(nav, 3, "grp", 3, 0, 1, nullptr) == 0 &&
      zbynavv(nav, 5, "shift", 1, 1, 1, nullptr) == 0 &&
      zbynavv(nav, 5, "value", 1, 1, 1, nullptr) == 0 &&
      zbynavb(nav, nullptr, nullptr, nullptr) == 0) {
    int rc = zbynavp(nav, kZbyFirst, nullptr, nullptr, nullptr, nullptr);
    for (;;) {
      int nobs = 0;
      double** out = nullptr;
      if (zbynavg(nav, &nobs, nullptr, 2, &out, 0, nullptr) != 0) break;
      for (int i = 0; i < nobs; ++i) sum += out[1][i];
      if (rc == 3) break;
      rc = zbynavp(nav, kZbyNext, nullptr, nullptr, nullptr, nullptr);
    }
  }
  zbynavc(nav);
  return sum;
}

void BM_NavigatorAgainstPlainRead(benchmark::State& state) {
  if (!make_data()) {
    state.SkipWithError("the data set was not written");
    return;
  }
  double nav_seconds = 0, plain_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double a = navigator_sum();
    auto t1 = std::chrono::steady_clock::now();
    double b = bench::column_sum("WORK", "plcurve", "value");
    auto t2 = std::chrono::steady_clock::now();
    if (a != b || a <= 0) {
      state.SkipWithError("the navigator and the plain read disagree");
      return;
    }
    nav_seconds += std::chrono::duration<double>(t1 - t0).count();
    plain_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = plain_seconds > 0 ? nav_seconds / plain_seconds : 0;
}
BENCHMARK(BM_NavigatorAgainstPlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qor
BENCHMARK_MAIN();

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
  // The static local runs the program once per process; later calls return the first outcome, even
  // a failure.
  static const bool made = bench::run_program_quietly(
      "data plcurve; do grp = 1 to 1000; do i = 1 to 1000;"
      " shift = i / 10; value = grp * shift; output; end; end; drop i; run;");
  return made;
}

// Returns the total of value over all groups. A failed open, variable or build step skips the
// reading and gives 0, and zbynavc is still called.
double navigator_sum() {
  ZBYNAV* nav = nullptr;
  double sum = 0;
  // The && chain fixes the order: open, name the variables, then build. shift is named before
  // value, and the loop reads value as out[1].
  if (zbynavo(&nav, "WORK    ", 7, "plcurve", 0, nullptr) == 0 &&
      zbynavv(nav, 3, "grp", 3, 0, 1, nullptr) == 0 &&
      zbynavv(nav, 5, "shift", 1, 1, 1, nullptr) == 0 &&
      zbynavv(nav, 5, "value", 1, 1, 1, nullptr) == 0 &&
      zbynavb(nav, nullptr, nullptr, nullptr) == 0) {
    int rc = zbynavp(nav, kZbyFirst, nullptr, nullptr, nullptr, nullptr);
    // Each group is read before rc is tested, so a group reached with rc 3 is still added before
    // the loop ends. Group 2 adds 2 * 50050 = 100100.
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
  if (!bench::time_against_plain_read(state, navigator_sum, "WORK", "plcurve", "value",
                                      &nav_seconds, &plain_seconds))
    return;
  state.counters["ratio"] = plain_seconds > 0 ? nav_seconds / plain_seconds : 0;
}
BENCHMARK(BM_NavigatorAgainstPlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qor
BENCHMARK_MAIN();

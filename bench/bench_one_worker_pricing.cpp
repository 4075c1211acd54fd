// Pricing on one worker, timed in small alternating rounds: the engine's Black-Scholes method
// priced state by state (engine) and in batch (batch) as a run prices N instruments x M states
// on one worker, against the plain C++ loop over the same states (pool: what the pricing
// benchmark's pool does on one thread). Each round times every path once, one after the other, so that the machine's load
// falls on all of them alike; each time is the thread's CPU time (a shared machine's other work
// does not count) and the wall time. It prints, per path, the least and the median nanoseconds
// per price over the rounds, and the ratios engine / pool and batch / pool of the least and of
// the medians, after it has checked that the paths priced the same: the engine's two paths
// every price bit for bit, the C++ loop the engine's last instrument to rounding. QOR_BENCH_ROUNDS (default 15) sets the rounds; QOR_BENCH_SCALE (default 1) scales
// the instrument counts down.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_util.h"
#include "run/pricing/pricing_execution.h"
#include "tests/unit/run/engine_pricing_path.h"

namespace {

using qor::testing::CallState;

int rounds() {
  const char* s = std::getenv("QOR_BENCH_ROUNDS");
  const int r = s ? std::atoi(s) : 15;
  return r > 0 ? r : 15;
}

double strike_of(long i) { return 90.0 + static_cast<double>(i % 21); }

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

enum Path { kEngine, kBatch, kPool, kPaths };
const char* const kNames[kPaths] = {"engine", "batch", "pool"};

struct Times {
  std::vector<double> cpu, wall;  // ns a price, one per round
};

double least(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t k = v.size() / 2;
  return v.size() % 2 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

void BM_OneWorkerPricing(benchmark::State& state) {
  const long n = std::max<long>(
      1, static_cast<long>(static_cast<double>(state.range(0)) * qor::bench::bench_scale()));
  const int m = static_cast<int>(state.range(1));
  const std::vector<CallState> states = qor::testing::call_states(m);
  std::vector<double> strikes(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) strikes[static_cast<std::size_t>(i)] = strike_of(i);
  qor::QXKERNEL* saved = qor::Exported_QXHandle;
  qor::Exported_QXHandle = qor::qxkernel();
  auto engine = std::make_unique<qor::testing::EnginePricingPath>(1, states);
  if (engine->compile() != 0) {
    state.SkipWithError("the engine did not compile the method");
    qor::Exported_QXHandle = saved;
    return;
  }
  // The loops of the C++ pool on its one thread: every price into a sum, the last instrument's
  // prices kept.
  std::vector<double> last(static_cast<std::size_t>(m));
  auto loop = [&](double (*price)(const CallState&, double)) {
    double sum = 0;
    for (long i = 0; i < n; ++i) {
      const double k = strike_of(i);
      if (i == n - 1)
        for (int s = 0; s < m; ++s)
          sum += last[static_cast<std::size_t>(s)] = price(states[static_cast<std::size_t>(s)], k);
      else
        for (int s = 0; s < m; ++s) sum += price(states[static_cast<std::size_t>(s)], k);
    }
    benchmark::DoNotOptimize(sum);
  };
  int rc = 0;
  auto run = [&](int path) {
    switch (path) {
      case kEngine:
      case kBatch:
        qor::set_batch_states(path == kBatch);
        rc = std::max(rc, engine->price_all(strikes));
        break;
      default: loop(qor::testing::black_scholes); break;
    }
  };
  for (auto _ : state) {
    // The paths priced the same before anything is timed.
    std::vector<double> scalar, batch;
    qor::set_batch_states(false);
    rc = std::max(rc, engine->price_all(strikes, &scalar));
    qor::set_batch_states(true);
    rc = std::max(rc, engine->price_all(strikes, &batch));
    long differ = scalar != batch;
    loop(qor::testing::black_scholes);
    const double* mine = engine->values();
    for (int s = 0; s < m; ++s) {
      const double a = mine[2 * s], b = last[static_cast<std::size_t>(s)];
      differ += !(std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)));
    }
    if (rc != 0 || differ != 0) {
      state.SkipWithError("the paths priced differently");
      break;
    }
    Times times[kPaths];
    const double prices = static_cast<double>(n) * m;
    for (int r = 0; r < rounds(); ++r)
      for (int p = 0; p < kPaths; ++p) {
        const double c0 = thread_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        run(p);
        const double wall = qor::bench::seconds_since(w0), cpu = thread_seconds() - c0;
        times[p].cpu.push_back(1e9 * cpu / prices);
        times[p].wall.push_back(1e9 * wall / prices);
      }
    if (rc != 0) {
      state.SkipWithError("the engine's pricing failed");
      break;
    }
    std::printf("N = %ld instruments x M = %d states, one worker, %d rounds (load %.2f)\n", n, m,
                rounds(), qor::bench::load_average());
    std::printf("  %-8s %10s %10s %10s %10s\n", "path", "cpu least", "cpu median", "wall least",
                "wall med.");
    for (int p = 0; p < kPaths; ++p) {
      std::printf("  %-8s %10.2f %10.2f %10.2f %10.2f\n", kNames[p], least(times[p].cpu),
                  median(times[p].cpu), least(times[p].wall), median(times[p].wall));
      state.counters[std::string(kNames[p]) + "_cpu_ns"] = least(times[p].cpu);
    }
    auto ratio = [&](int a, bool med) {
      return med ? median(times[a].cpu) / median(times[kPool].cpu)
                 : least(times[a].cpu) / least(times[kPool].cpu);
    };
    std::printf("  cpu: engine / pool %.3f (medians %.3f), batch / pool %.3f (medians %.3f)\n",
                ratio(kEngine, false), ratio(kEngine, true), ratio(kBatch, false),
                ratio(kBatch, true));
    state.counters["engine_over_pool"] = ratio(kEngine, false);
    state.counters["batch_over_pool"] = ratio(kBatch, false);
    std::fflush(stdout);
  }
  engine.reset();
  qor::Exported_QXHandle = saved;
}
BENCHMARK(BM_OneWorkerPricing)
    ->Args({10'000, 100})
    ->Args({1'000, 1'000})
    ->Args({100, 10'000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

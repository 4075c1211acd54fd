// Pricing through the engine: one Black-Scholes method compiled from QOR statements, N
// instruments (strikes) x M market states, priced three ways over the same states:
//   engine  - the engine's method compiler and its pricing of the instruments as a run
//             prices them: with several workers, blocks of instruments whose (instrument,
//             range of states) items the workers share (PricingBlock), program copy per
//             worker, post-processing; with one, rskexec per instrument; one run per state
//             (scalar) and runs of states in batch (batch);
//   session - the same method compiled by the compile-session services and run state by
//             state on a frame per worker (scalar), and as a batch over the states (batch);
//   C++     - a plain loop over the same states, forked and joined per instrument on the
//             platform's worker pool (the design the engine had);
//   pool    - the reference: a C++ pool of threads started once that take chunks of
//             (instrument, state range) from a shared atomic counter, no join per instrument;
//   pool.vm - the same pool computing the formula with the one-value math routines that the
//             engine's machine code calls (support/numeric/vector_math.h): the engine's prices
//             bit for bit, so that the engine over it is what the engine spends beyond the
//             method's own arithmetic (its loop over states, hand-backs, missing-value checks).
// Before it prints anything it checks that every path computed the same prices. On 1, 2, 4
// and all workers it prints nanoseconds per price and, when the load average leaves at least
// half the cores idle, the ratios of the engine's scalar path to the session's and to the
// pool and of its batch path to the pool, the parallel efficiency (time at one worker /
// (workers x time)) of the engine, its batch path, the forked loop and the pool, the engine's
// efficiencies over the pool's, and the engine's overhead per instrument. QOR_BENCH_SCALE (default
// 1) scales the instrument counts down for a quick run (for example 0.01); QOR_BENCH_WORKERS
// (default all) is the most workers measured; QOR_BENCH_PATHS (default all) names the paths
// measured, a comma-separated choice of engine, engine_batch, session, session_batch, cpp, pool
// and pool_vmath (a path not measured prints as nan).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_util.h"
#include "bench/session_method.h"
#include "platform/batchvm/batch.h"
#include "platform/kernel/thread_pool.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"
#include "run/pricing/pricing_execution.h"
#include "support/numeric/vector_math.h"
#include "tests/unit/run/engine_pricing_path.h"

namespace {

using qor::platform::batchvm::BatchFrame;
using qor::platform::language::Frame;
using qor::platform::language::RunStatus;
using qor::testing::CallState;
using Clock = std::chrono::steady_clock;

double scale() { return qor::bench::bench_scale(); }
using qor::bench::all_workers;

std::vector<int> worker_counts() {
  const char* limit = std::getenv("QOR_BENCH_WORKERS");
  const int most =
      limit && std::atoi(limit) > 0 ? std::min(std::atoi(limit), all_workers()) : all_workers();
  std::vector<int> counts;
  for (int w : {1, 2, 4, all_workers()})
    if (w <= most && std::find(counts.begin(), counts.end(), w) == counts.end())
      counts.push_back(w);
  return counts;
}

// Whether QOR_BENCH_PATHS asks for the path (all paths when it is not set).
bool measured(const char* path) {
  const char* list = std::getenv("QOR_BENCH_PATHS");
  if (!list || !*list) return true;
  const std::string paths = std::string(",") + list + ",";
  return paths.find(std::string(",") + path + ",") != std::string::npos;
}

double strike_of(long i) { return 90.0 + static_cast<double>(i % 21); }

// The method's formula with the math routines its machine code calls, in the order its
// operations run: the engine's price bit for bit.
double black_scholes_engine_math(const CallState& s, double strike) {
  using namespace qor::vmath;
  const double sq = s.vol * sqrt_lane(s.time);
  const double d1 = (log_lane(s.spot / strike) + (s.rate + 0.5 * (s.vol * s.vol)) * s.time) / sq;
  const double d2 = d1 - sq;
  return s.spot * normal_cdf_lane(d1) - strike * exp_lane(-s.rate * s.time) * normal_cdf_lane(d2);
}

// Runs slice(0 .. n-1) on the platform's worker pool and waits; slice 0 on the caller. Like
// the engine, a pass whose states are too few for two tasks runs every slice on the caller.
int g_states = 0;
template <class F>
void in_parallel(int n, F& slice) {
  if (n <= 1 || g_states < 2 * 256) {
    for (int i = 0; i < n; ++i) slice(i);
    return;
  }
  struct Job {
    F* f;
    int index;
    std::atomic<int>* left;
  };
  std::atomic<int> left{n - 1};
  std::vector<Job> jobs(static_cast<std::size_t>(n));
  auto& pool = qor::platform::threads::WorkerPool::process();
  for (int i = 1; i < n; ++i) {
    jobs[static_cast<std::size_t>(i)] = {&slice, i, &left};
    pool.submit(
        [](void* a) {
          auto* j = static_cast<Job*>(a);
          (*j->f)(j->index);
          j->left->fetch_sub(1, std::memory_order_release);
        },
        &jobs[static_cast<std::size_t>(i)]);
  }
  slice(0);
  while (left.load(std::memory_order_acquire) != 0)
    if (!pool.run_one()) std::this_thread::yield();
}

using qor::bench::compile_session_method;

struct Slice {
  int first, count;
};
std::vector<Slice> slices(int m, int workers) {
  std::vector<Slice> out;
  int share = m / workers, extra = m % workers, first = 0;
  for (int w = 0; w < workers; ++w) {
    int count = share + (w < extra ? 1 : 0);
    out.push_back({first, count});
    first += count;
  }
  return out;
}

// Nanoseconds per price of each path at one worker count.
struct Times {
  double engine = 0, engine_batch = 0, scalar = 0, batch = 0, cpp = 0, pool = 0, pool_vmath = 0;
  bool differ = false;  // the paths did not compute the same prices
};

Times measure(long n, const std::vector<CallState>& states, int workers, int repeats) {
  const int m = static_cast<int>(states.size());
  g_states = m;
  const double prices = static_cast<double>(n) * m;
  Times best{1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300};
  auto time = [&](double& into, auto&& body) {
    if (&into == &best.engine && !measured("engine")) return;
    if (&into == &best.engine_batch && !measured("engine_batch")) return;
    if (&into == &best.scalar && !measured("session")) return;
    if (&into == &best.batch && !measured("session_batch")) return;
    if (&into == &best.cpp && !measured("cpp")) return;
    if (&into == &best.pool && !measured("pool")) return;
    if (&into == &best.pool_vmath && !measured("pool_vmath")) return;
    auto t0 = Clock::now();
    body();
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / prices;
    into = std::min(into, ns);
  };

  qor::QXKERNEL* saved = qor::Exported_QXHandle;
  qor::Exported_QXHandle = qor::qxkernel();
  auto engine = std::make_unique<qor::testing::EnginePricingPath>(workers, states);
  if (engine->compile() != 0) {
    std::fprintf(stderr, "the engine did not compile the method\n");
    return best;
  }
  auto program = compile_session_method();
  if (!program) {
    std::fprintf(stderr, "the session did not compile the method\n");
    return best;
  }
  std::vector<std::unique_ptr<Frame>> frames;
  std::vector<std::unique_ptr<BatchFrame>> batches;
  std::vector<double> out(static_cast<std::size_t>(m)), strikes(static_cast<std::size_t>(workers));
  std::vector<std::vector<RunStatus>> status(static_cast<std::size_t>(workers));
  const std::vector<Slice> cut = slices(m, workers);
  for (int w = 0; w < workers; ++w) {
    const Slice& c = cut[static_cast<std::size_t>(w)];
    frames.push_back(std::make_unique<Frame>(program));
    frames.back()->set_base(1, &strikes[static_cast<std::size_t>(w)]);
    batches.push_back(std::make_unique<BatchFrame>(program));
    BatchFrame& b = *batches.back();
    b.set_state_count(c.count);
    b.set_base_strided(0, const_cast<CallState*>(states.data() + c.first), sizeof(CallState));
    b.set_base_strided(1, &strikes[static_cast<std::size_t>(w)], 0);
    b.set_base_strided(2, out.data() + c.first, sizeof(double));
    status[static_cast<std::size_t>(w)].resize(static_cast<std::size_t>(c.count));
  }
  double strike = 0;
  auto scalar_slice = [&](int w) {
    Frame& f = *frames[static_cast<std::size_t>(w)];
    strikes[static_cast<std::size_t>(w)] = strike;
    const Slice& c = cut[static_cast<std::size_t>(w)];
    for (int s = c.first; s < c.first + c.count; ++s) {
      f.set_base(0, const_cast<CallState*>(&states[static_cast<std::size_t>(s)]));
      f.set_base(2, &out[static_cast<std::size_t>(s)]);
      (void)f.run();  // timed: the prices are compared after the runs
    }
  };
  auto batch_slice = [&](int w) {
    strikes[static_cast<std::size_t>(w)] = strike;
    // Timed: the prices are compared after the runs.
    (void)batches[static_cast<std::size_t>(w)]->run(status[static_cast<std::size_t>(w)].data());
  };
  auto cpp_slice = [&](int w) {
    const Slice& c = cut[static_cast<std::size_t>(w)];
    for (int s = c.first; s < c.first + c.count; ++s)
      out[static_cast<std::size_t>(s)] =
          qor::testing::black_scholes(states[static_cast<std::size_t>(s)], strike);
    benchmark::DoNotOptimize(out.data());
  };
  // The pools: each prices with its formula, the last instrument's prices into its `last`,
  // every price into its thread's sum.
  qor::bench::ChunkPool pool(workers);
  struct PoolPrices {
    double (*price)(const CallState&, double);
    std::vector<qor::bench::PaddedSum> sums;
    std::vector<double> last;
    qor::bench::ChunkPool::Body body;
  };
  auto pool_prices = [&](double (*price)(const CallState&, double)) {
    auto p = std::make_unique<PoolPrices>();
    p->price = price;
    p->sums.resize(static_cast<std::size_t>(workers));
    p->last.resize(static_cast<std::size_t>(m));
    p->body = [&states, n, q = p.get()](long i, int first, int end, int thread) {
      const double k = strike_of(i);
      double sum = 0;
      if (i == n - 1)
        for (int s = first; s < end; ++s)
          sum += q->last[static_cast<std::size_t>(s)] =
              q->price(states[static_cast<std::size_t>(s)], k);
      else
        for (int s = first; s < end; ++s) sum += q->price(states[static_cast<std::size_t>(s)], k);
      q->sums[static_cast<std::size_t>(thread)].value += sum;
    };
    return p;
  };
  const auto cpp_pool = pool_prices(qor::testing::black_scholes);
  const auto vmath_pool = pool_prices(black_scholes_engine_math);
  const int chunk = qor::bench::ChunkPool::chunk_for(m, workers);
  // The engine prices the instruments as a run does: blocks of instruments shared out over
  // the workers where a run would price so (several workers), else one pass each.
  std::vector<double> instrument_strikes(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) instrument_strikes[static_cast<std::size_t>(i)] = strike_of(i);
  int engine_rc = 0;
  for (int r = 0; r < repeats; ++r) {
    qor::set_batch_states(false);
    time(best.engine, [&] { engine_rc = std::max(engine_rc, engine->price_all(instrument_strikes)); });
    qor::set_batch_states(true);
    time(best.engine_batch,
         [&] { engine_rc = std::max(engine_rc, engine->price_all(instrument_strikes)); });
    time(best.scalar, [&] {
      for (long i = 0; i < n; ++i) {
        strike = strike_of(i);
        in_parallel(workers, scalar_slice);
      }
    });
    time(best.batch, [&] {
      for (long i = 0; i < n; ++i) {
        strike = strike_of(i);
        in_parallel(workers, batch_slice);
      }
    });
    time(best.cpp, [&] {
      for (long i = 0; i < n; ++i) {
        strike = strike_of(i);
        in_parallel(workers, cpp_slice);
      }
    });
    time(best.pool, [&] { pool.run(n, m, chunk, cpp_pool->body); });
    time(best.pool_vmath, [&] { pool.run(n, m, chunk, vmath_pool->body); });
  }
  for (double* t : {&best.engine, &best.engine_batch, &best.scalar, &best.batch, &best.cpp,
                    &best.pool, &best.pool_vmath})
    if (*t == 1e300) *t = std::nan("");
  // The engine's last instrument against the session's: the same bits.
  strike = strike_of(n - 1);
  in_parallel(workers, scalar_slice);
  long differ = 0;
  for (int s = 0; s < m; ++s) differ += engine->value(s) != out[static_cast<std::size_t>(s)];
  // And the C++ loop's prices, to rounding.
  std::vector<double> session(out);
  in_parallel(workers, cpp_slice);
  for (int s = 0; s < m; ++s) {
    const double a = session[static_cast<std::size_t>(s)], b = out[static_cast<std::size_t>(s)];
    differ += !(std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)));
  }
  // Each pool's: the last instrument's prices the same bits as `same` (the C++ loop's for the
  // C++ pool, the engine's for the pool of the engine's math), and the sum of all its prices
  // that of its formula over every instrument, to rounding.
  auto check_pool = [&](PoolPrices& p, const std::vector<double>& same) {
    for (auto& sum : p.sums) sum.value = 0;
    pool.run(n, m, chunk, p.body);
    double total = 0, expected = 0;
    for (const auto& sum : p.sums) total += sum.value;
    for (long i = 0; i < n; ++i)
      for (const CallState& st : states) expected += p.price(st, strike_of(i));
    for (int s = 0; s < m; ++s)
      differ += p.last[static_cast<std::size_t>(s)] != same[static_cast<std::size_t>(s)];
    differ += !(std::fabs(total - expected) <= 1e-9 * std::max(1.0, std::fabs(expected)));
  };
  if (measured("pool")) check_pool(*cpp_pool, out);
  if (measured("pool_vmath")) check_pool(*vmath_pool, session);
  if (engine_rc != 0) {
    std::printf("  the engine's pricing failed (result %d)\n", engine_rc);
    ++differ;
  }
  if (differ) {
    std::printf(
        "  the engine, the session, the C++ loop and the C++ pools priced differently in %ld "
        "states\n",
        differ);
    best.differ = true;
  }
  engine.reset();
  qor::Exported_QXHandle = saved;
  return best;
}

void BM_PricingEngine(benchmark::State& state) {
  const long n_full = state.range(0);
  const int m = static_cast<int>(state.range(1));
  const long n = std::max<long>(1, static_cast<long>(static_cast<double>(n_full) * scale()));
  const std::vector<CallState> states = qor::testing::call_states(m);
  const int repeats = n * static_cast<long>(m) <= 100'000 ? 5 : 2;
  for (auto _ : state) {
    std::printf("N = %ld instruments x M = %d states (%ld prices)\n", n, m, n * m);
    std::printf("  %7s %9s %9s %9s %9s %9s %9s %9s\n", "workers", "engine", "eng.batch",
                "session", "ses.batch", "C++", "C++ pool", "pool.vm");
    // Efficiency cannot be judged while other work holds the cores.
    const bool quiet = qor::bench::quiet_machine();
    std::vector<std::pair<int, Times>> rows;
    for (int w : worker_counts()) {
      Times t = measure(n, states, w, repeats);
      if (t.differ) {
        state.SkipWithError("the paths computed different prices");
        return;
      }
      rows.emplace_back(w, t);
      std::printf("  %7d %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", w, t.engine,
                  t.engine_batch, t.scalar, t.batch, t.cpp, t.pool, t.pool_vmath);
      state.counters["engine_ns_w" + std::to_string(w)] = t.engine;
      state.counters["engine_batch_ns_w" + std::to_string(w)] = t.engine_batch;
      state.counters["pool_ns_w" + std::to_string(w)] = t.pool;
      state.counters["pool_vmath_ns_w" + std::to_string(w)] = t.pool_vmath;
    }
    if (!quiet) {
      std::fflush(stdout);
      continue;
    }
    const Times one = rows.front().second;
    std::printf("  %7s %8s %8s %8s %8s %8s  %7s %7s %7s %7s  %8s %8s\n", "workers", "eng/ses",
                "eng/pool", "ebat/pl", "sbat/pl", "C++/pool", "eff.eng", "eff.eb", "eff.C++",
                "eff.pool", "eng/pool", "eb/pool");
    for (const auto& [w, t] : rows) {
      const double eff_engine = one.engine / (w * t.engine);
      const double eff_batch = one.engine_batch / (w * t.engine_batch);
      const double eff_pool = one.pool / (w * t.pool);
      std::printf("  %7d %8.3f %8.3f %8.3f %8.3f %8.3f  %7.3f %7.3f %7.3f %7.3f  %8.3f %8.3f\n", w,
                  t.engine / t.scalar, t.engine / t.pool, t.engine_batch / t.pool, t.batch / t.pool,
                  t.cpp / t.pool, eff_engine, eff_batch, one.cpp / (w * t.cpp), eff_pool,
                  eff_engine / eff_pool, eff_batch / eff_pool);
      state.counters["eff_engine_w" + std::to_string(w)] = eff_engine;
      state.counters["eff_engine_batch_w" + std::to_string(w)] = eff_batch;
      state.counters["eff_pool_w" + std::to_string(w)] = eff_pool;
    }
    std::printf(
        "  (efficiency columns eng/pool and eb/pool: the engine's efficiency over the "
        "pool's, target >= 0.9)\n");
    std::printf(
        "  engine overhead per instrument at one worker: %.2f us over the session, "
        "%.2f us over the C++ pool\n",
        (one.engine - one.scalar) * m / 1000.0, (one.engine - one.pool) * m / 1000.0);
    // The engine's one-worker ratio to the pool split in two: the math routines' share (the
    // pool of the engine's math over the C++ pool) and the rest (the engine over that pool).
    std::printf(
        "  one worker: engine / C++ pool %.3f = math routines %.3f x the rest %.3f (engine / "
        "pool.vm)\n",
        one.engine / one.pool, one.pool_vmath / one.pool, one.engine / one.pool_vmath);
    state.counters["engine_over_session_w1"] = one.engine / one.scalar;
    state.counters["engine_over_pool_w1"] = one.engine / one.pool;
    state.counters["engine_over_pool_vmath_w1"] = one.engine / one.pool_vmath;
    state.counters["engine_batch_over_pool_w1"] = one.engine_batch / one.pool;
    state.counters["overhead_us_per_instrument"] = (one.engine - one.scalar) * m / 1000.0;
    std::fflush(stdout);
  }
}
BENCHMARK(BM_PricingEngine)
    ->Args({10'000, 100})
    ->Args({10'000, 1'000})
    ->Args({1'000, 10'000})
    ->Args({100, 100'000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// A covariance simulation through the analysis machinery against pricing alone: R replications
// (one horizon) of three factors (Spot and Vol lognormal, Rate additive) drawn by the covariance
// generator through the kernel's sink, I Black-Scholes calls (the method and market of the
// pricing benchmark) priced through the engine path in every state, each instrument's values
// rolled into its cell of a crossing of 10 cells (phase 2), the cells rolled up into the total
// cell, the ratio pass and completion (statistics) of all 11 cells.
//
// Before timing is trusted the run checks that both sides computed the same thing: the total
// cell's P/L of every replication equals the sum over the instruments of the prices minus the
// base values that the pricing-alone pass computed. The analysis prices and rolls in as a
// run's pass does: blocks of instruments take turns, the next block priced by the workers
// while the calling task goes on, and the roll-in's sums held and added by the next block's
// pass beside its pricing. It prints nanoseconds per state-instrument for state generation,
// pricing (everything between one instrument's roll-in and the next: the passes, with the
// held sums they add), phase-2 roll-in (the calling task's steps for each instrument, which
// hold its sums rather than add them, and the adding of the last block's sums at the end),
// roll-up with the ratio pass, completion and the whole, and the ratio of the whole to
// pricing alone (target: at most 1.20 at one worker); at 1, 2 and all workers it prints the
// parallel efficiency of the whole and of pricing, the shares of state generation and of the
// roll-in (both on the calling task) and of the simulation's own passes over the
// replications (roll-up with the ratio pass, completion) with their efficiency, and the whole
// against the prices times what the pricing benchmark's C++ pool (persistent threads taking
// chunks from one counter) takes per price on as many threads (target at most 1.3 for 10^4
// instruments x 10^3 replications on all workers); the pool's P/L is checked against the
// engine's first. Ratios and efficiencies are printed only when the load average leaves at
// least half the cores idle. Pricing is the pricing benchmark's engine path (one run per
// state); one more line gives the same at one worker with the engine's batch runs of states.
// QOR_BENCH_SCALE (default 1) scales the replication and instrument counts down for a quick
// run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/covariance_simulation.h"
#include "bench/bench_util.h"
#include "host/missing.h"
#include "host/module.h"
#include "records/execution_block.h"
#include "support/numeric/linalg.h"
#include "tests/unit/analysis/simulation_run_fixture.h"
#include "tests/unit/run/engine_pricing_path.h"

namespace {

using qor::testing::CallState;
// The clock of a measurement: with one worker everything runs on the calling thread, whose CPU
// time is measured (the machine's other load does not count); with more workers the elapsed
// time. Nanoseconds.
bool g_cpu_clock = true;
double now_ns() {
  timespec t{};
  clock_gettime(g_cpu_clock ? CLOCK_THREAD_CPUTIME_ID : CLOCK_MONOTONIC, &t);
  return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
}

constexpr int kCells = 10;
constexpr double kTime = 0.25;  // every state prices a quarter-year call

double scale() { return qor::bench::bench_scale(); }
using qor::bench::all_workers;

std::vector<int> worker_counts() {
  std::vector<int> counts{1};
  for (int w : {2, all_workers()})
    if (w > counts.back()) counts.push_back(w);
  return counts;
}

double strike_of(long i) { return 90.0 + static_cast<double>(i % 21); }

double elapsed_ns(double t0) { return now_ns() - t0; }

// The states the generator produced, in state order (the completer's copy of the factors).
std::vector<CallState>* g_states = nullptr;

int keep_state(qor::RSKCON*, qor::AnalysisProcessing* aps, std::int64_t state, int, int, bool) {
  const qor::SimulationLayout* s = qor::simulation_layout(aps);
  auto value = [&](int i) { return *static_cast<double*>(s->factors[i]->value); };
  const auto at = static_cast<std::size_t>(state - s->first_state);
  if (at >= g_states->size()) g_states->resize(at + 1);
  (*g_states)[at] = {value(0), kTime, value(1), value(2)};
  return 0;
}

// The covariance simulation of the run: the kernel's fixture with three factors and their
// matrix factored, laid out for R replications and one horizon.
class CovarianceAnalysis : public qor::sim_test::SimulationRun {
 public:
  void TestBody() override {}
  bool start(int replications) {
    SetUp();
    const double bases[3] = {100.0, 0.03, 0.2};
    const int levels[3] = {1, 2, 1};  // RATIO (lognormal), INTERVAL (additive), RATIO
    const char* names[3] = {"SPOT", "RATE", "VOL"};
    for (int i = 0; i < 3; ++i) {
      working_[i] = base_[i] = bases[i];
      qor::RSKVAR* v = factor(names[i], bases[i]);
      v->value = &working_[i];
      v->measurement = levels[i];
      vars_[i] = v;
    }
    exec.pdv0 = reinterpret_cast<unsigned char*>(working_);
    exec.pdv1 = reinterpret_cast<unsigned char*>(base_);
    exec.xpdvsize = sizeof working_;
    // Daily volatilities 1 %, 10 basis points and 2 %, correlations 0.2 and 0.3.
    const double sd[3] = {0.01, 1e-3, 0.02};
    const double corr[3][3] = {{1, 0.2, 0.3}, {0.2, 1, 0}, {0.3, 0, 1}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) matrix_[qor::zisub(i, j)] = corr[i][j] * sd[i] * sd[j];
    st_.cov.n = 3;
    st_.cov.matrix = matrix_;
    st_.cov.spare = matrix_ + 6;
    st_.cov.factors = vars_;
    st_.cov.reader.opentype = qor::kOpenCovariance;
    st_.zero_pivot = flags_;
    st_.work = work_;
    st_.adjustments = adjustments_;
    structure.a.kind = 6;
    structure.aps.work = reinterpret_cast<unsigned char*>(&st_);
    if (qor::factor_covariance(con, &structure.aps, &st_) != 0) return false;
    structure.a.sim.generator = 5;
    structure.a.sim.seed = 2718;
    if (lay_out(replications, {1}) != 0) return false;
    qor::SimulationLayout* s = sim();
    s->complete = &keep_state;
    return s->outvar_count >= 1 && (s->outvars[0].info->flags & qor::kOutVarPl);
  }
  void stop() { TearDown(); }
  int generate(std::vector<CallState>& states) {
    g_states = &states;
    int rc = qor::rsasim1(con, &structure.aps, &qor::rsacsmg);
    g_states = nullptr;
    return rc;
  }
  qor::AnalysisProcessing* aps() { return &structure.aps; }
  qor::RSKCON* context() { return con; }
  qor::RSKEXEC& run() { return exec; }
  std::size_t area_size() const { return static_cast<std::size_t>(structure.aps.area_size); }
  CallState base_state() const { return {base_[0], kTime, base_[1], base_[2]}; }

 private:
  double working_[3]{}, base_[3]{};
  double matrix_[12]{};
  unsigned char flags_[3]{};
  std::int32_t adjustments_[3]{};
  double work_[2 * 3 * 4]{};
  qor::RSKVAR* vars_[3]{};
  qor::CovarianceSimulation st_{};
};

// Nanoseconds (totals) of one run at one worker count.
struct Times {
  double generation = 0, pricing = 0, roll_in = 0, roll_up = 0, completion = 0;
  double pricing_alone = 0;
  double pl_total = 0;  // the sum over the states of the instruments' P/L (pricing alone)
  // Of the analysis' last pass: the blocks whose pass ran beside the calling task, and the
  // tasks of held sums that passes added beside their pricing.
  int passes_in_flight = 0;
  long held_tasks = 0;
  double whole() const { return generation + pricing + roll_in + roll_up + completion; }
};

// One run: the pricing-alone pass and the analysis pass over the same states. False when the
// two sides disagree or a step failed.
bool measure(CovarianceAnalysis& analysis, const std::vector<CallState>& states,
             double generation_ns, long instruments, int workers, bool batch, Times* out) {
  const int m = static_cast<int>(states.size());
  qor::set_batch_states(batch);
  g_cpu_clock = workers == 1;
  qor::QXKERNEL* saved = qor::Exported_QXHandle;
  qor::Exported_QXHandle = qor::qxkernel();
  auto engine = std::make_unique<qor::testing::EnginePricingPath>(workers, states);
  bool ok = engine->compile() == 0;
  if (!ok) std::fprintf(stderr, "the engine did not compile the method\n");
  const CallState base = analysis.base_state();
  std::vector<double> base_values(static_cast<std::size_t>(instruments));
  for (long i = 0; i < instruments; ++i)
    base_values[static_cast<std::size_t>(i)] = qor::testing::black_scholes(base, strike_of(i));

  // Pricing alone: the engine path for every instrument, and the sum of its P/L per state.
  // Each side runs twice; the faster pass counts (the first warms the caches).
  constexpr int kPasses = 2;
  Times t{};
  t.generation = generation_ns;
  t.pricing_alone = 1e300;
  std::vector<double> expected(static_cast<std::size_t>(m), 0.0);
  // The first pass also sums the expected P/L, outside its timing; the second reads the clock
  // only at its ends (at one worker a read of the thread's clock is a system call).
  // The instruments are priced as a run prices them (in blocks over the workers where a run
  // would, PricingBlock), their strikes in file order.
  std::vector<double> strikes(static_cast<std::size_t>(instruments));
  for (long i = 0; i < instruments; ++i) strikes[static_cast<std::size_t>(i)] = strike_of(i);
  for (int pass = 0; ok && pass < kPasses; ++pass) {
    double alone = 0;
    const double start = now_ns();
    if (pass > 0) {
      ok = engine->price_each(strikes, [](std::size_t, const double*) {}) == 0;
      alone = elapsed_ns(start);
    } else {
      // The P/L sums stop the clock: it runs from each sum's end to the next instrument's.
      double t0 = start;
      ok = engine->price_each(strikes, [&](std::size_t i, const double* records) {
        alone += elapsed_ns(t0);
        for (int s = 0; s < m; ++s)
          expected[static_cast<std::size_t>(s)] +=
              records[2 * static_cast<std::size_t>(s)] - base_values[i];
        t0 = now_ns();
      }) == 0;
    }
    t.pricing_alone = std::min(t.pricing_alone, alone);
  }
  for (double pl : expected) t.pl_total += pl;

  // The analysis: each instrument priced, then rolled into its cell (phase 2).
  qor::RSKEXEC& x = analysis.run();
  qor::RSKCON* con = analysis.context();
  qor::AnalysisProcessing* aps = analysis.aps();
  const qor::SimulationLayout* s = qor::simulation_layout(aps);
  std::vector<std::vector<unsigned char>> cells(kCells + 1,
                                                std::vector<unsigned char>(analysis.area_size()));
  std::vector<double> cell_base(kCells + 1, 0.0);
  x.first_state_record = const_cast<double*>(engine->values());
  x.record_doubles = 2;
  x.priced_states = m;
  x.exposure = 0;
  x.results = nullptr;
  aps->first_slot = 0;
  aps->slot_count = m;
  Times best = t;
  best.pricing = best.roll_in = best.roll_up = best.completion = 1e300;
  for (int pass = 0; ok && pass < kPasses; ++pass) {
    for (auto& c : cells) qor::simulation_clear_area(s, c.data());
    std::fill(cell_base.begin(), cell_base.end(), 0.0);
    t.pricing = t.roll_in = 0;
    // Two clock reads an instrument: the end of its roll-in is the start of the next pricing
    // (a block's pricing counts to its first instrument).
    double t0 = now_ns();
    bool rolled = true;
    auto roll_in = [&](std::size_t i, const double* records) {
      const double t1 = now_ns();
      t.pricing += t1 - t0;
      const int c = static_cast<int>(i % kCells);
      x.first_state_record = const_cast<double*>(records);
      x.base_value = base_values[i];
      cell_base[static_cast<std::size_t>(c)] += x.base_value;
      unsigned char* cell = cells[static_cast<std::size_t>(c)].data();
      rolled = rolled && qor::rsasim2(con, aps, cell, 0, m - 1) == 0;
      t0 = now_ns();
      t.roll_in += t0 - t1;
    };
    // Priced and rolled in as a run's pass does (price_as_run): the sums rsasim2 makes are held
    // while a block's instruments are rolled in, and added by the next block's pass on the
    // workers beside its pricing; the last block's are added after its roll-ins, which counts
    // as roll-in.
    ok = engine->price_as_run(strikes, &x, roll_in) == 0 && rolled;
    t.roll_in += elapsed_ns(t0);
    // Roll-up of the 10 cells into the total cell, then the ratio pass of every cell.
    t0 = now_ns();
    unsigned char* total = cells[kCells].data();
    for (int c = 0; ok && c < kCells; ++c) {
      x.base_value = cell_base[static_cast<std::size_t>(c)];
      cell_base[kCells] += x.base_value;
      ok = qor::rsasim3(con, aps, total, cells[static_cast<std::size_t>(c)].data(), 0, 1) == 0;
    }
    for (int c = 0; ok && c <= kCells; ++c) {
      x.base_value = cell_base[static_cast<std::size_t>(c)];
      ok = qor::sim_process_vw(con, aps, cells[static_cast<std::size_t>(c)].data(), 0) == 0;
    }
    t.roll_up = elapsed_ns(t0);
    // Completion: the statistics of every cell.
    t0 = now_ns();
    for (int c = 0; ok && c <= kCells; ++c) {
      x.base_value = cell_base[static_cast<std::size_t>(c)];
      ok = qor::rsasim4(con, aps, cells[static_cast<std::size_t>(c)].data()) == 0;
    }
    t.completion = elapsed_ns(t0);
    if (t.whole() < best.whole()) best = t;
  }
  t = best;

  // Both sides computed the same P/L: the total cell against the pricing-alone sums.
  if (ok) {
    const double* pl = qor::simulation_values(
        s, qor::simulation_block(s, cells[kCells].data(), 0, 0, &s->outvars[0]));
    double worst = 0;
    for (int r = 0; r < m; ++r) {
      const double want = expected[static_cast<std::size_t>(r)];
      const double err = std::fabs(pl[r] - want) / std::max(1.0, std::fabs(want));
      if (qor::is_missing(pl[r]) || !(err <= 1e-9))
        worst = std::max(worst, std::isnan(err) ? 1e300 : err);
    }
    if (worst > 0) {
      std::printf("  the analysis' total P/L differs from pricing alone (relative %.3g)\n", worst);
      ok = false;
    }
    const auto* stats = reinterpret_cast<const qor::SimulationStatistics*>(
        qor::simulation_block(s, cells[kCells].data(), 0, 0, &s->outvars[0]));
    if (ok && stats->valid != m) {
      std::printf("  completion counted %d valid replications of %d\n", stats->valid, m);
      ok = false;
    }
  }
  t.passes_in_flight = engine->passes_in_flight();
  t.held_tasks = engine->held_tasks();
  x.first_state_record = nullptr;
  engine.reset();
  qor::Exported_QXHandle = saved;
  *out = t;
  return ok;
}

// The reference: nanoseconds (elapsed) per price of the C++ pool pricing every instrument in
// every state on `workers` threads; -1 when its P/L over the states and instruments is not the
// engine's (pl_total) to rounding.
double pool_ns_per_price(const std::vector<CallState>& states, long instruments,
                         const std::vector<double>& base_values, double pl_total, int workers) {
  const int m = static_cast<int>(states.size());
  qor::bench::ChunkPool pool(workers);
  std::vector<qor::bench::PaddedSum> sums(static_cast<std::size_t>(workers));
  const qor::bench::ChunkPool::Body body = [&](long i, int first, int end, int thread) {
    const double k = strike_of(i), base = base_values[static_cast<std::size_t>(i)];
    double sum = 0;
    for (int s = first; s < end; ++s)
      sum += qor::testing::black_scholes(states[static_cast<std::size_t>(s)], k) - base;
    sums[static_cast<std::size_t>(thread)].value += sum;
  };
  const int chunk = qor::bench::ChunkPool::chunk_for(m, workers);
  double best = 1e300, total = 0;
  const bool cpu = g_cpu_clock;
  g_cpu_clock = false;
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& sum : sums) sum.value = 0;
    const double t0 = now_ns();
    pool.run(instruments, m, chunk, body);
    best = std::min(best, elapsed_ns(t0));
    total = 0;
    for (const auto& sum : sums) total += sum.value;
  }
  g_cpu_clock = cpu;
  if (!(std::fabs(total - pl_total) <= 1e-9 * std::max(1.0, std::fabs(pl_total)))) return -1;
  return best / (static_cast<double>(m) * static_cast<double>(instruments));
}

void BM_SimulationEngine(benchmark::State& state) {
  const int replications =
      std::max(100, static_cast<int>(static_cast<double>(state.range(0)) * scale()));
  const long instruments =
      std::max<long>(10, static_cast<long>(static_cast<double>(state.range(1)) * scale()));
  for (auto _ : state) {
    CovarianceAnalysis analysis;
    if (!analysis.start(replications)) {
      state.SkipWithError("the covariance simulation could not be laid out");
      return;
    }
    std::vector<CallState> states;
    states.reserve(static_cast<std::size_t>(replications));
    g_cpu_clock = true;  // generation runs on the calling thread
    double t0 = now_ns();
    int rc = analysis.generate(states);
    const double generation = elapsed_ns(t0);
    if (rc != 0 || static_cast<int>(states.size()) != replications) {
      state.SkipWithError("the covariance generator did not produce every state");
      analysis.stop();
      return;
    }
    const double per = static_cast<double>(replications) * static_cast<double>(instruments);
    std::printf(
        "R = %d replications x I = %ld instruments, %d cells (ns per state-instrument; "
        "one worker: CPU time of the calling thread, more: elapsed time)\n",
        replications, instruments, kCells);
    const bool quiet = qor::bench::quiet_machine();
    std::printf("  %7s %9s %9s %9s %9s %9s %9s %9s %9s\n", "workers", "generate", "pricing",
                "roll-in", "roll-up", "complete", "whole", "pr.alone", "C++ pool");
    std::vector<double> base_values(static_cast<std::size_t>(instruments));
    for (long i = 0; i < instruments; ++i)
      base_values[static_cast<std::size_t>(i)] =
          qor::testing::black_scholes(analysis.base_state(), strike_of(i));
    std::vector<std::pair<int, Times>> rows;
    std::vector<double> pool_ns;
    for (int w : worker_counts()) {
      Times t{};
      if (!measure(analysis, states, generation, instruments, w, false, &t)) {
        state.SkipWithError("the analysis and pricing alone disagree");
        analysis.stop();
        return;
      }
      const double pool = pool_ns_per_price(states, instruments, base_values, t.pl_total, w);
      if (pool < 0) {
        std::printf("  the C++ pool's P/L differs from the engine's\n");
        state.SkipWithError("the C++ pool and the engine disagree");
        analysis.stop();
        return;
      }
      rows.emplace_back(w, t);
      pool_ns.push_back(pool);
      std::printf("  %7d %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f\n", w, t.generation / per,
                  t.pricing / per, t.roll_in / per, t.roll_up / per, t.completion / per,
                  t.whole() / per, t.pricing_alone / per, pool);
      state.counters["whole_ns_w" + std::to_string(w)] = t.whole() / per;
      state.counters["pool_ns_w" + std::to_string(w)] = pool;
    }
    // Where the workers price apart from the calling task, a block's pass runs beside it; with
    // blocks the roll-in's sums wait for the next block's pass (one worker prices instrument
    // by instrument, and adds each instrument's sums as it is rolled in).
    for (const auto& [w, t] : rows)
      if (w > 1)
        std::printf("  %d workers: %d passes beside the calling task, %ld tasks of held sums\n", w,
                    t.passes_in_flight, t.held_tasks);
    const Times one = rows.front().second;
    if (quiet) {
      // The simulation's own passes over the replications (roll-up with the ratio pass, and
      // completion: statistics and quantiles) run on the calling task: their share of the run
      // and their efficiency tell whether they need the workers too.
      std::printf("  %7s %7s %7s %7s %7s %7s %7s %9s\n", "workers", "ratio", "eff.all", "eff.pr",
                  "gen.%", "rollin%", "passes%", "eff.pass");
      for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& [w, t] = rows[k];
        const double passes = t.roll_up + t.completion;
        std::printf("  %7d %7.3f %7.3f %7.3f %7.1f %7.1f %7.1f %9.3f\n", w,
                    t.whole() / t.pricing_alone, one.whole() / (w * t.whole()),
                    one.pricing / (w * t.pricing), 100 * t.generation / t.whole(),
                    100 * t.roll_in / t.whole(), 100 * passes / t.whole(),
                    (one.roll_up + one.completion) / (w * passes));
        // The whole run against what the C++ pool takes for the same prices.
        std::printf(
            "          whole / (prices x C++ pool per price) at %d workers: %.3f (target "
            "at most 1.3)\n",
            w, t.whole() / (per * pool_ns[k]));
        state.counters["ratio_w" + std::to_string(w)] = t.whole() / t.pricing_alone;
        state.counters["whole_over_pool_w" + std::to_string(w)] = t.whole() / (per * pool_ns[k]);
        state.counters["passes_share_w" + std::to_string(w)] = passes / t.whole();
      }
      std::printf("  whole / pricing alone at one worker: %.3f (target at most 1.20)\n",
                  one.whole() / one.pricing_alone);
    }
    // The same at one worker with the engine pricing runs of states in batch.
    Times batch{};
    if (!measure(analysis, states, generation, instruments, 1, true, &batch)) {
      state.SkipWithError("the analysis and pricing alone disagree");
      analysis.stop();
      return;
    }
    std::printf(
        "  with batch pricing at one worker: pricing %.2f, roll-in %.2f, whole %.2f, "
        "pricing alone %.2f ns\n",
        batch.pricing / per, batch.roll_in / per, batch.whole() / per, batch.pricing_alone / per);
    if (quiet)
      std::printf("  with batch pricing at one worker: whole / pricing alone %.3f\n",
                  batch.whole() / batch.pricing_alone);
    state.counters["whole_over_pricing_batch_w1"] = batch.whole() / batch.pricing_alone;
    state.counters["whole_over_pricing_w1"] = one.whole() / one.pricing_alone;
    std::fflush(stdout);
    analysis.stop();
  }
}
BENCHMARK(BM_SimulationEngine)
    ->Args({10'000, 100})
    ->Args({10'000, 1'000})
    ->Args({100'000, 100})
    ->Args({100'000, 1'000})
    ->Args({1'000, 10'000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

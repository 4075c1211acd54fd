// The simulation kernel's per-instrument work: phase 2 accumulating one instrument's priced
// states (100000 replications x 3 horizons, five output variables of every rule) into a result
// area, and the random streams handing out draws of dimension 50 for each generator kind.
#include <benchmark/benchmark.h>

#include <vector>

#include "analysis/simulation_kernel.h"
#include "analysis/simulation_streams.h"
#include "bench/bench_util.h"
#include "host/pool.h"

namespace {

constexpr int kReplications = 100000;
constexpr int kHorizons = 3;
// The stride of a state's record in doubles: state i starts at records[i * kRecord].
constexpr int kRecord = 4;  // value, exposure, a variable, cash

void phase2(benchmark::State& state) {
  qor::SimOutVarInfo infos[5]{};
  qor::SimOutVar vars[5]{};
  const unsigned char flags[5] = {qor::kOutVarPl, qor::kOutVarExposure, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    infos[i].flags = flags[i] | qor::kOutVarPerInstrument;
    vars[i].info = &infos[i];
    // The indices come out as 0, 1, 2, 2, 2: the last three variables read the same column and
    // differ only in their rule, plain, weighted (i = 3) or return (i = 4).
    vars[i].record_index = i < 2 ? i : 2;
    vars[i].weighting = i == 3 ? 1 : 0;
    vars[i].is_return = i == 4;
  }
  qor::SimulationLayout s{};
  s.replications = s.produced = kReplications;
  s.horizon_count = kHorizons;
  s.cases = 1;
  s.factor_count = 1;
  s.exposure = 1;
  s.outvars = vars;
  s.outvar_count = 5;
  // Needs the counts and output variables set above, and comes before the area is sized from the
  // layout.
  qor::simulation_block_layout(&s, false, false, true, 0);
  std::vector<unsigned char> area(static_cast<std::size_t>(qor::simulation_data_size(&s)), 0);
  const int states = kReplications * kHorizons;
  std::vector<double> records(static_cast<std::size_t>(states) * kRecord);
  // The columns repeat with periods 17, 11 and 7, giving values 100 to 116, exposures 5 down to -5
  // and a variable from 0 to 3, so neighbouring states differ.
  for (int i = 0; i < states; ++i) {
    records[i * kRecord] = 100 + (i % 17);
    records[i * kRecord + 1] = 5 - (i % 11);
    records[i * kRecord + 2] = 0.5 * (i % 7);
    records[i * kRecord + 3] = 0;
  }
  std::vector<double> base = {100, 0, 1, 0};
  qor::SimPricedStates in{records.data(), kRecord, 1, 3, base.data(), 100};
  for (auto _ : state) {
    // The state range is inclusive, here 0 to 299999. The area is zeroed once, before the loop,
    // and not between iterations.
    qor::simulation_accumulate(&s, area.data(), in, 0, states - 1);
    benchmark::DoNotOptimize(area.data());
  }
  state.SetItemsProcessed(state.iterations() * states);
}
BENCHMARK(phase2)->Unit(benchmark::kMillisecond);

void streams(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  constexpr int kDimension = 50;
  // The pool is handed to the stream's setup, so it is deleted only after rsaranf has released the
  // stream.
  qor::QORPOOL* pool = qor::xmpoolc(1 << 20, 1 << 20, 0);
  qor::RSARAN block{};
  qor::bench::set_up(qor::rsarani(nullptr, kind, kDimension, 4357, &block, pool),
                     "the random stream");
  std::vector<double> out(kDimension);
  for (auto _ : state) {
    // Each iteration takes the next draw of 50 numbers from the same stream, so setup stays
    // outside the timing.
    if (qor::rsaranv(nullptr, out.data(), kDimension, &block, 1.0) != 0) {
      state.SkipWithError("the random stream gave no draw");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kDimension);
  qor::rsaranf(&block);
  qor::xmpoold(pool);
}
// Both ends are included, so kinds 1 to 6 each get a run.
BENCHMARK(streams)->DenseRange(1, 6);

}  // namespace

BENCHMARK_MAIN();

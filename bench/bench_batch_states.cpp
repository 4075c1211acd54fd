// One compiled Black-Scholes method over M market states (the engine's per-state runs):
// the batch mode (a block of states per operation), the scalar VM (one run per state, with its
// machine code and with the bytecode alone) and a plain C++ loop over the states (std::log,
// std::exp, std::sqrt, erfc), in the same run. Reports nanoseconds per state of each (the best
// of many runs, all taking turns so that a change in the machine's load reaches them alike)
// and the ratios to the C++ loop.
// The runs go over several sets of states in turn, as the engine prices new market states on
// every run: one set repeated thousands of times would let the branch predictor learn the
// ranges that each state's functions take, which no real run sees.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/black_scholes.h"
#include "platform/batchvm/batch.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"

namespace {

using namespace qor::platform::language;
using qor::platform::batchvm::BatchFrame;

using State = qor::bench::OptionInputs;
using qor::bench::call_price;

// Nanoseconds per state of one run of f, kept in best when lower.
template <class F>
void time_once(int m, double& best, F f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  best = std::min(best, ns / m);
}

void BM_StatesBatchScalarCpp(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  const int repeats = std::max(3, 10'000'000 / m);
  constexpr int kSets = 8;
  std::vector<std::vector<State>> sets;
  for (int k = 0; k < kSets; ++k) sets.push_back(qor::bench::make_option_inputs(m, 7 + k));
  std::vector<double> out_batch(m), out_scalar(m), out_bytecode(m), out_cpp(m);
  auto program = qor::bench::compile_call_price();
  if (!program) {
    state.SkipWithError("the method did not compile");
    return;
  }
  Frame frame(program), bytecode(program);
  bytecode.use_native_code(false);
  BatchFrame batch(program);
  batch.set_state_count(m);
  batch.set_base_strided(1, out_batch.data(), sizeof(double));
  std::vector<RunStatus> status(m);
  if (!batch.batched()) {
    state.SkipWithError("the method does not run in batch");
    return;
  }
  double batch_ns = 1e300, scalar_ns = 1e300, bytecode_ns = 1e300, cpp_ns = 1e300;
  for (auto _ : state) {
    for (int r = 0; r < repeats; ++r) {
      // The last run is over set 0, whose outputs are compared below.
      std::vector<State>& in = sets[(repeats - 1 - r) % kSets];
      batch.set_base_strided(0, in.data(), sizeof(State));
      // Inside the timing the runs' statuses are not read: the outputs are compared below.
      time_once(m, batch_ns, [&] { (void)batch.run(status.data()); });
      time_once(m, scalar_ns, [&] {
        for (int i = 0; i < m; ++i) {
          frame.set_base(0, &in[i]);
          frame.set_base(1, &out_scalar[i]);
          (void)frame.run();
        }
      });
      time_once(m, bytecode_ns, [&] {
        for (int i = 0; i < m; ++i) {
          bytecode.set_base(0, &in[i]);
          bytecode.set_base(1, &out_bytecode[i]);
          (void)bytecode.run();
        }
      });
      time_once(m, cpp_ns, [&] {
        for (int i = 0; i < m; ++i) out_cpp[i] = call_price(in[i]);
        benchmark::DoNotOptimize(out_cpp.data());
      });
    }
  }
  long differ = 0;
  double worst = 0;
  for (int i = 0; i < m; ++i) {
    differ += out_batch[i] != out_scalar[i] || out_bytecode[i] != out_scalar[i];
    worst = std::max(worst, std::fabs(out_batch[i] - out_cpp[i]));
  }
  state.counters["batch_ns_per_state"] = batch_ns;
  state.counters["scalar_ns_per_state"] = scalar_ns;
  state.counters["cpp_ns_per_state"] = cpp_ns;
  state.counters["batch_over_cpp"] = batch_ns / cpp_ns;
  state.counters["scalar_over_cpp"] = scalar_ns / cpp_ns;
  state.counters["bytecode_ns_per_state"] = bytecode_ns;
  state.counters["bytecode_over_cpp"] = bytecode_ns / cpp_ns;
  state.counters["batch_scalar_bit_differences"] = static_cast<double>(differ);
  state.counters["max_abs_diff_to_cpp"] = worst;
  std::printf("M = %d: batch %.1f ns, scalar VM %.1f ns (bytecode alone %.1f ns), C++ %.1f ns per "
              "state; batch/C++ %.2f, scalar/C++ %.2f (bytecode alone %.2f), batch, scalar and "
              "bytecode differ in %ld states\n",
              m, batch_ns, scalar_ns, bytecode_ns, cpp_ns, batch_ns / cpp_ns, scalar_ns / cpp_ns,
              bytecode_ns / cpp_ns, differ);
}
BENCHMARK(BM_StatesBatchScalarCpp)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// One compiled Black-Scholes method over M market states (the engine's per-state runs):
// the batch mode (a block of states per operation), the scalar VM (one run per state) and a
// plain C++ loop over the states (std::log, std::exp, std::sqrt, erfc), in the same run.
// Reports nanoseconds per state of each and the ratios to the C++ loop.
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

template <class F>
double best_ns(int repeats, int m, F f) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ns / m);
  }
  return best;
}

void BM_StatesBatchScalarCpp(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  const int repeats = std::max(3, 2'000'000 / m);
  std::vector<State> in = qor::bench::make_option_inputs(m, 7);
  std::vector<double> out_batch(m), out_scalar(m), out_cpp(m);
  auto program = qor::bench::compile_call_price();
  if (!program) {
    state.SkipWithError("the method did not compile");
    return;
  }
  Frame frame(program);
  BatchFrame batch(program);
  batch.set_state_count(m);
  batch.set_base_strided(0, in.data(), sizeof(State));
  batch.set_base_strided(1, out_batch.data(), sizeof(double));
  std::vector<RunStatus> status(m);
  if (!batch.batched()) {
    state.SkipWithError("the method does not run in batch");
    return;
  }
  double batch_ns = 0, scalar_ns = 0, cpp_ns = 0;
  for (auto _ : state) {
    batch_ns = best_ns(repeats, m, [&] { batch.run(status.data()); });
    scalar_ns = best_ns(repeats, m, [&] {
      for (int i = 0; i < m; ++i) {
        frame.set_base(0, &in[i]);
        frame.set_base(1, &out_scalar[i]);
        frame.run();
      }
    });
    cpp_ns = best_ns(repeats, m, [&] {
      for (int i = 0; i < m; ++i) out_cpp[i] = call_price(in[i]);
      benchmark::DoNotOptimize(out_cpp.data());
    });
  }
  long differ = 0;
  double worst = 0;
  for (int i = 0; i < m; ++i) {
    differ += out_batch[i] != out_scalar[i];
    worst = std::max(worst, std::fabs(out_batch[i] - out_cpp[i]));
  }
  state.counters["batch_ns_per_state"] = batch_ns;
  state.counters["scalar_ns_per_state"] = scalar_ns;
  state.counters["cpp_ns_per_state"] = cpp_ns;
  state.counters["batch_over_cpp"] = batch_ns / cpp_ns;
  state.counters["scalar_over_cpp"] = scalar_ns / cpp_ns;
  state.counters["batch_scalar_bit_differences"] = static_cast<double>(differ);
  state.counters["max_abs_diff_to_cpp"] = worst;
  std::printf("M = %d: batch %.1f ns, scalar VM %.1f ns, C++ %.1f ns per state; batch/C++ %.2f, "
              "scalar/C++ %.2f, batch and scalar differ in %ld states\n",
              m, batch_ns, scalar_ns, cpp_ns, batch_ns / cpp_ns, scalar_ns / cpp_ns, differ);
}
BENCHMARK(BM_StatesBatchScalarCpp)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

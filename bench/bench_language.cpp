// Black-Scholes call prices for 10 million input sets: compiled QOR code on one thread (inputs
// and result bound as base + offset, as the engine binds its state buffers) beside the same
// formula as a plain C++ loop. Reports nanoseconds per price for both and their ratio
// (over_cpp: ours / theirs, lower is better).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/black_scholes.h"
#include "platform/language/compiler.h"
#include "platform/language/runtime.h"

namespace {

using namespace qor::platform::language;

using qor::bench::call_price;
using Inputs = qor::bench::OptionInputs;

constexpr std::size_t kPrices = 10'000'000;

void BM_BlackScholes(benchmark::State& state) {
  std::vector<Inputs> in = qor::bench::make_option_inputs(kPrices, 42);
  std::vector<double> out_vm(kPrices), out_cpp(kPrices);
  auto program = qor::bench::compile_call_price();
  if (!program) {
    state.SkipWithError("the QOR program did not compile");
    return;
  }
  Frame frame(program);
  double vm_ns = 0, cpp_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kPrices; ++i) {
      frame.set_base(0, &in[i]);
      frame.set_base(1, &out_vm[i]);
      (void)frame.run();  // timed: the outputs are compared after the runs
    }
    auto t1 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kPrices; ++i) out_cpp[i] = call_price(in[i]);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out_vm.data());
    benchmark::DoNotOptimize(out_cpp.data());
    vm_ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / kPrices;
    cpp_ns = std::chrono::duration<double, std::nano>(t2 - t1).count() / kPrices;
  }
  double worst = 0;
  for (std::size_t i = 0; i < kPrices; ++i) worst = std::max(worst, std::fabs(out_vm[i] - out_cpp[i]));
  state.counters["vm_ns_per_price"] = vm_ns;
  state.counters["cpp_ns_per_price"] = cpp_ns;
  state.counters["over_cpp"] = vm_ns / cpp_ns;
  state.counters["max_abs_diff"] = worst;
  std::printf("Black-Scholes, %zu prices: QOR VM %.1f ns/price, C++ %.1f ns/price, ratio %.2f\n",
              kPrices, vm_ns, cpp_ns, vm_ns / cpp_ns);
}
BENCHMARK(BM_BlackScholes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

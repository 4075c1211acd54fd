// Black-Scholes call prices for 10 million input sets: compiled QOR code on one thread (inputs
// and result bound as base + offset, as the engine binds its state buffers) beside the same
// formula as a plain C++ loop. Reports nanoseconds per price for both and their ratio
// (over_cpp: ours / theirs, lower is better).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/language/compiler.h"
#include "platform/language/runtime.h"

namespace {

using namespace qor::platform::language;

struct Inputs {
  double s, k, t, r, v;
};

constexpr std::size_t kPrices = 10'000'000;

std::vector<Inputs> make_inputs() {
  std::vector<Inputs> in(kPrices);
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(0, 1);
  for (auto& x : in) x = {80 + 40 * u(rng), 100, 0.1 + 2 * u(rng), 0.01 + 0.05 * u(rng), 0.1 + 0.4 * u(rng)};
  return in;
}

double call_price(const Inputs& x) {
  double sq = x.v * std::sqrt(x.t);
  double d1 = (std::log(x.s / x.k) + (x.r + 0.5 * x.v * x.v) * x.t) / sq;
  double d2 = d1 - sq;
  auto n = [](double z) { return 0.5 * std::erfc(-z * M_SQRT1_2); };
  return x.s * n(d1) - x.k * std::exp(-x.r * x.t) * n(d2);
}

std::shared_ptr<const Program> compile_black_scholes() {
  CompileSession s;
  const char* names[] = {"s", "k", "t", "r", "v"};
  for (int i = 0; i < 5; ++i) s.bind_external(names[i], false, 0, i * 8);
  s.bind_external("c", false, 1, 0);
  s.push("sq = v * sqrt(t)", 1, 1);
  s.push("d1 = (log(s / k) + (r + 0.5 * v ** 2) * t) / sq", 2, 1);
  s.push("d2 = d1 - sq", 3, 1);
  s.push("c = s * probnorm(d1) - k * exp(-r * t) * probnorm(d2)", 4, 1);
  return s.compile();
}

void BM_BlackScholes(benchmark::State& state) {
  std::vector<Inputs> in = make_inputs();
  std::vector<double> out_vm(kPrices), out_cpp(kPrices);
  auto program = compile_black_scholes();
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
      frame.run();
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

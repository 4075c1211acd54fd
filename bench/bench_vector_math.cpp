// Speed of our exp, log and normal distribution function (vector_math.h) beside the C library's
// exp, log and 0.5 erfc(-x/sqrt 2): latency (each call waits for the one before, as in one
// state's chain of a method), throughput of the one-lane form over independent values (calls
// that overlap), and the array forms that the batch mode uses. Reports ns per value.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "support/numeric/vector_math.h"

namespace {

namespace vm = qor::vmath;

// Arguments like those of a Black-Scholes method: exp(-rt) and exp of moderate values; log of
// S/K near 1 and of values over the whole range; d1 and d2, which fall in the inner and the
// middle range of the normal distribution function in no pattern.
constexpr int kN = 1024;
struct Inputs {
  std::vector<double> exp_x, log_near1, log_wide, cdf_x;
  Inputs() : exp_x(kN), log_near1(kN), log_wide(kN), cdf_x(kN) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < kN; ++i) {
      exp_x[i] = -20 + 30 * u(rng);
      log_near1[i] = 0.8 + 0.4 * u(rng);
      log_wide[i] = std::ldexp(1 + u(rng), static_cast<int>(600 * u(rng)) - 300);
      cdf_x[i] = -2.5 + 5 * u(rng);
    }
  }
};
const Inputs& inputs() {
  static const Inputs in;
  return in;
}

// Out of line, as the machine code of a method calls them.
__attribute__((noinline)) double our_exp(double x) { return vm::exp_lane(x); }
__attribute__((noinline)) double our_log(double x) { return vm::log_lane(x); }
__attribute__((noinline)) double our_cdf(double x) { return vm::normal_cdf_lane(x); }
__attribute__((noinline)) double libc_exp(double x) { return std::exp(x); }
__attribute__((noinline)) double libc_log(double x) { return std::log(x); }
__attribute__((noinline)) double libc_cdf(double x) { return 0.5 * std::erfc(-x * M_SQRT1_2); }
__attribute__((noinline)) double identity(double x) { return x; }

void report(benchmark::State& state, std::chrono::steady_clock::time_point t0, double values) {
  auto t1 = std::chrono::steady_clock::now();
  state.counters["ns"] =
      std::chrono::duration<double, std::nano>(t1 - t0).count() / (values * state.iterations());
}

// Each argument depends on the result before it (x = a[i] + 0 * r, zero hidden from the
// compiler): the time per call is the latency of the routine plus a multiply and an add,
// which the identity routine measures alone.
void latency(benchmark::State& state, double (*f)(double), const std::vector<double>& a) {
  double zero = 0, r = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) {
      asm volatile("" : "+x"(zero));
      r = f(a[i] + zero * r);
    }
  }
  benchmark::DoNotOptimize(r);
  report(state, t0, kN);
}

// Independent calls: the time per call is bound by the work, not by one call's chain.
void throughput(benchmark::State& state, double (*f)(double), const std::vector<double>& a) {
  std::vector<double> out(kN);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) out[i] = f(a[i]);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(out.data());
  report(state, t0, kN);
}

void array_form(benchmark::State& state, void (*f)(double*, const double*, int),
                const std::vector<double>& a) {
  std::vector<double> out(kN);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    f(out.data(), a.data(), kN);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(out.data());
  report(state, t0, kN);
}

#define QOR_VMATH_BENCH(name, f, arg)                                                \
  void BM_Latency_##name(benchmark::State& s) { latency(s, f, inputs().arg); }       \
  BENCHMARK(BM_Latency_##name);                                                      \
  void BM_Throughput_##name(benchmark::State& s) { throughput(s, f, inputs().arg); } \
  BENCHMARK(BM_Throughput_##name);

QOR_VMATH_BENCH(Identity, identity, exp_x)
QOR_VMATH_BENCH(OurExp, our_exp, exp_x)
QOR_VMATH_BENCH(LibcExp, libc_exp, exp_x)
QOR_VMATH_BENCH(OurLogNear1, our_log, log_near1)
QOR_VMATH_BENCH(LibcLogNear1, libc_log, log_near1)
QOR_VMATH_BENCH(OurLogWide, our_log, log_wide)
QOR_VMATH_BENCH(LibcLogWide, libc_log, log_wide)
QOR_VMATH_BENCH(OurNormalCdf, our_cdf, cdf_x)
QOR_VMATH_BENCH(LibcNormalCdf, libc_cdf, cdf_x)
#undef QOR_VMATH_BENCH

void BM_Array_Exp(benchmark::State& s) { array_form(s, vm::exp_array, inputs().exp_x); }
void BM_Array_LogNear1(benchmark::State& s) { array_form(s, vm::log_array, inputs().log_near1); }
void BM_Array_LogWide(benchmark::State& s) { array_form(s, vm::log_array, inputs().log_wide); }
void BM_Array_NormalCdf(benchmark::State& s) {
  array_form(s, vm::normal_cdf_array, inputs().cdf_x);
}
BENCHMARK(BM_Array_Exp);
BENCHMARK(BM_Array_LogNear1);
BENCHMARK(BM_Array_LogWide);
BENCHMARK(BM_Array_NormalCdf);

}  // namespace

BENCHMARK_MAIN();

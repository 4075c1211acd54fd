// Speed of the distribution functions beside the same functions of Boost.Math, in one run:
// normal distribution function and quantile, incomplete gamma and beta, t quantile.
// Each benchmark reports nanoseconds per call; after the runs a table gives the time of each
// qor routine over the time of the Boost.Math routine (ours / theirs), whatever the run order.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench/bench_util.h"
#include "support/numeric/distributions.h"

#ifdef QOR_HAVE_BOOST_MATH
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/distributions/students_t.hpp>
#endif

namespace {

// Arguments spread over the ranges and branches of each routine, reused cyclically.
constexpr int kN = 256;
struct Inputs {
  double x[kN], p[kN], a[kN], b[kN], u[kN];
  Inputs() {
    for (int i = 0; i < kN; ++i) {
      double f = (i + 0.5) / kN;
      x[i] = -8 + 16 * f;
      p[i] = f < 0.5 ? std::pow(10.0, -12 * (0.5 - f) * 2) * 0.5 : 1 - (1 - f) * 0.999;
      a[i] = 0.5 + 40 * f * f;
      b[i] = 0.7 + 20 * (1 - f);
      u[i] = 0.02 + 0.96 * f;
    }
  }
} const in;

// Runs one routine over the inputs and reports ns per call.
template <class F>
void run(benchmark::State& state, F f) {
  double sink = 0;
  int i = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    sink += f(i);
    i = (i + 1) & (kN - 1);
  }
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(sink);
  state.counters["ns_per_call"] = std::chrono::duration<double, std::nano>(t1 - t0).count() /
                                  static_cast<double>(state.iterations());
}

double qor_gamma_p(int j) {
  double P, Q, d;
  // A call that fails answers NaN rather than passing its failure value off as an answer.
  int rc = qor::zigamma(in.a[j] * (0.3 + 1.4 * in.u[j]), in.a[j], &P, &Q, &d);
  return rc == 0 ? P : std::nan("");
}

double qor_ibeta(int j) {
  double I, d;
  return qor::zibeta(in.u[j], in.a[j], in.b[j], &I, &d) == 0 ? I : std::nan("");
}

double qor_t_quantile(int j) {
  double t;
  return qor::zqt(in.u[j], in.b[j], &t) == 0 ? t : std::nan("");
}

#ifdef QOR_HAVE_BOOST_MATH
double boost_t_quantile(int j) {
  using boost::math::policies::policy;
  using boost::math::policies::promote_double;
  boost::math::students_t_distribution<double, policy<promote_double<false>>> t(in.b[j]);
  return boost::math::quantile(t, in.u[j]);
}

using boost::math::policies::policy;
using boost::math::policies::promote_double;
using NoPromote = policy<promote_double<false>>;
#define BOOST_BENCH(name, expr)                                          \
  void name(benchmark::State& s) { run(s, [](int i) { return expr; }); } \
  BENCHMARK(name);
#else
#define BOOST_BENCH(name, expr)
#endif
#define QOR_BENCH(name, expr)                                            \
  void name(benchmark::State& s) { run(s, [](int i) { return expr; }); } \
  BENCHMARK(name);

BOOST_BENCH(BoostNormalCdf,
            0.5 * boost::math::erfc(-in.x[i] * 0.7071067811865476, NoPromote{}))
QOR_BENCH(QorNormalCdf, qor::zprbnrm(in.x[i]))

BOOST_BENCH(BoostNormalQuantile,
            -1.4142135623730951 * boost::math::erfc_inv(2 * in.p[i], NoPromote{}))
QOR_BENCH(QorNormalQuantile, qor::zprobit(in.p[i]))

BOOST_BENCH(BoostIncompleteGamma,
            boost::math::gamma_p(in.a[i], in.a[i] * (0.3 + 1.4 * in.u[i]), NoPromote{}))
QOR_BENCH(QorIncompleteGamma, qor_gamma_p(i))

BOOST_BENCH(BoostIncompleteBeta,
            boost::math::ibeta(in.a[i], in.b[i], in.u[i], NoPromote{}))
QOR_BENCH(QorIncompleteBeta, qor_ibeta(i))

BOOST_BENCH(BoostTQuantile, boost_t_quantile(i))
QOR_BENCH(QorTQuantile, qor_t_quantile(i))

}  // namespace

int main(int argc, char** argv) {
  return qor::bench::run_with_ratios(argc, argv, "Time over Boost.Math",
                                     {{"QorNormalCdf", "BoostNormalCdf"},
                                      {"QorNormalQuantile", "BoostNormalQuantile"},
                                      {"QorIncompleteGamma", "BoostIncompleteGamma"},
                                      {"QorIncompleteBeta", "BoostIncompleteBeta"},
                                      {"QorTQuantile", "BoostTQuantile"}});
}

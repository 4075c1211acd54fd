// Speed of the distribution functions beside the same functions of Boost.Math, in one run:
// normal distribution function and quantile, incomplete gamma and beta, t quantile.
// Each benchmark reports nanoseconds per call. Before the runs both sides of each pair are
// checked to give the same answers over the inputs; after them a table gives, for the pairs
// that agree, the time of the qor routine over the time of the Boost.Math routine (ours /
// theirs), whatever the run order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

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
using boost::math::policies::policy;
using boost::math::policies::promote_double;
using NoPromote = policy<promote_double<false>>;

double boost_normal_cdf(int i) {
  return 0.5 * boost::math::erfc(-in.x[i] * 0.7071067811865476, NoPromote{});
}
double boost_normal_quantile(int i) {
  return -1.4142135623730951 * boost::math::erfc_inv(2 * in.p[i], NoPromote{});
}
double boost_gamma_p(int i) {
  return boost::math::gamma_p(in.a[i], in.a[i] * (0.3 + 1.4 * in.u[i]), NoPromote{});
}
double boost_ibeta(int i) { return boost::math::ibeta(in.a[i], in.b[i], in.u[i], NoPromote{}); }
double boost_t_quantile(int i) {
  boost::math::students_t_distribution<double, NoPromote> t(in.b[i]);
  return boost::math::quantile(t, in.u[i]);
}
#endif

double qor_normal_cdf(int i) { return qor::zprbnrm(in.x[i]); }
double qor_normal_quantile(int i) { return qor::zprobit(in.p[i]); }

// Each benchmark times one routine; a pair is both sides of one function.
#define BENCH_OF(name, routine)               \
  void name(benchmark::State& s) {            \
    run(s, [](int i) { return routine(i); }); \
  }                                           \
  BENCHMARK(name);

BENCH_OF(QorNormalCdf, qor_normal_cdf)
BENCH_OF(QorNormalQuantile, qor_normal_quantile)
BENCH_OF(QorIncompleteGamma, qor_gamma_p)
BENCH_OF(QorIncompleteBeta, qor_ibeta)
BENCH_OF(QorTQuantile, qor_t_quantile)
#ifdef QOR_HAVE_BOOST_MATH
BENCH_OF(BoostNormalCdf, boost_normal_cdf)
BENCH_OF(BoostNormalQuantile, boost_normal_quantile)
BENCH_OF(BoostIncompleteGamma, boost_gamma_p)
BENCH_OF(BoostIncompleteBeta, boost_ibeta)
BENCH_OF(BoostTQuantile, boost_t_quantile)
#endif

// The two sides of a ratio: the routines as timed, under their benchmarks' names.
struct Side {
  const char* name;
  double (*f)(int);
};
struct Compared {
  Side ours, theirs;
};

// The relative difference within which two answers are the same: both sides are accurate to
// a few units in the last place, and differences of that order are no disagreement.
constexpr double kAgreement = 1e-9;

// Whether both sides give the same answer on every input; else prints the worst input.
bool same_answers(const Compared& c) {
  double worst = 0;
  int at = -1;
  for (int i = 0; i < kN; ++i) {
    const double ours = c.ours.f(i), theirs = c.theirs.f(i);
    const double scale = std::max({std::fabs(ours), std::fabs(theirs), 1e-300});
    const double d =
        std::isnan(ours) || std::isnan(theirs) ? HUGE_VAL : std::fabs(ours - theirs) / scale;
    if (d > worst) worst = d, at = i;
  }
  if (worst <= kAgreement) return true;
  std::printf(
      "%s and %s disagree: relative difference %.3g at input %d (%.17g against %.17g);"
      " no ratio is printed for them\n",
      c.ours.name, c.theirs.name, worst, at, c.ours.f(at), c.theirs.f(at));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<qor::bench::RatioPair> agreed;
#ifdef QOR_HAVE_BOOST_MATH
  const Compared pairs[] = {
      {{"QorNormalCdf", qor_normal_cdf}, {"BoostNormalCdf", boost_normal_cdf}},
      {{"QorNormalQuantile", qor_normal_quantile}, {"BoostNormalQuantile", boost_normal_quantile}},
      {{"QorIncompleteGamma", qor_gamma_p}, {"BoostIncompleteGamma", boost_gamma_p}},
      {{"QorIncompleteBeta", qor_ibeta}, {"BoostIncompleteBeta", boost_ibeta}},
      {{"QorTQuantile", qor_t_quantile}, {"BoostTQuantile", boost_t_quantile}}};
  // Both sides are checked to compute the same answers before any ratio of their times.
  for (const Compared& c : pairs)
    if (same_answers(c)) agreed.push_back({c.ours.name, c.theirs.name});
#endif
  return qor::bench::run_with_ratios(argc, argv, "Time over Boost.Math", agreed);
}

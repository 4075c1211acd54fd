// Normal family: error function symmetry and guards, Phi, log tails, Mills ratio, probit paths,
// and the normal mixture (validation codes, sorting, probabilities and quantile).
#include <gtest/gtest.h>

#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"

namespace qor {
namespace {

// Pins the normal-family routines to boundary values, symmetries and limits, then drives the
// mixture routine through its control block. The plain functions return their value directly,
// while others return a status and write through pointers. The mixture tests build a Mixture, set
// x or p in its block, call zmxnorm and read the results back from that same block. Expected
// mixture probabilities are rebuilt here from zprbnrm, so a defect there would show up in both
// halves.
TEST(NormalFunctions, DocumentedValues) {
  EXPECT_EQ(zprbnrm(0), 0.5);
  EXPECT_NEAR(zprbnrm(-37), 5.725571222524e-300, 1e-311);
  // The true tail here is about 2.9e-316, which only a subnormal could hold; the routine is
  // expected to give plain zero instead.
  EXPECT_EQ(zprbnrm(-38), 0);
  EXPECT_EQ(zprbnrm(40), 1);
  EXPECT_EQ(zferfc(27), 0);
  EXPECT_EQ(zferfc(1e-17), 1);
  for (double x : {0.1, 0.46875, 0.5, 3.0, 4.0, 4.5, 10.0}) {
    EXPECT_EQ(zferf(-x), -zferf(x)) << x;
    EXPECT_EQ(zferfc(-x), 2 - zferfc(x)) << x;
  }
  // The ends give finite values rather than infinities, and their magnitudes differ, so the
  // reflection about p = 0.5 does not extend to them.
  EXPECT_EQ(zprobit(0), -37.64030867301702);
  EXPECT_EQ(zprobit(1), 7.941345326170997);
  EXPECT_EQ(zprobit(0.5), 0);
  EXPECT_NEAR(zprobit(0.975), 1.95996398454005, 1e-14);
  EXPECT_NEAR(zprobit(1e-20), -9.26234, 1e-5);
  EXPECT_EQ(zprobit(1e-20), szprobit(1e-20));
}

TEST(NormalFunctions, ProbitOutsideTheUnitIntervalIsMissing) {
  // A NaN fails both p < 0 and p > 1, so range comparisons of that form alone would let it
  // through.
  for (double p : {-0.1, 1.5, std::nan("")}) EXPECT_TRUE(is_missing(zprobit(p))) << p;
}

TEST(NormalFunctions, LogTailsAndMillsRatio) {
  double lc, ls, lp;
  ASSERT_EQ(zlognrm(0, &lc, &ls, &lp), 0);
  EXPECT_DOUBLE_EQ(lc, std::log(0.5));
  EXPECT_DOUBLE_EQ(ls, std::log(0.5));
  ASSERT_EQ(zlognrm(-40, &lc, &ls, &lp), 0);
  // zprbnrm is already 0 at -38, so taking its log at -40 would give minus infinity; the log tail
  // has to be formed directly.
  EXPECT_NEAR(lc, -804.608, 1e-3);
  EXPECT_EQ(ls, 0);
  double m;
  ASSERT_EQ(zmillsr(5, &m), 0);
  EXPECT_NEAR(m, 0.192808104715, 1e-12);
  ASSERT_EQ(zmillsr(-11, &m), 0);
  // At -11 the upper tail rounds to 1, leaving the reciprocal of the density: 121 is 11 squared
  // and the added constant is half of log(2 pi).
  EXPECT_EQ(m, std::exp(0.5 * 121 + 0.9189385332046728));
}

TEST(NormalFunctions, InverseGaussianAtZeroAndLargeShapes) {
  EXPECT_EQ(zprbigs(0, 3), 0);
  // A large shape makes exp(2 lambda) overflow on its own; the product must stay finite.
  double prev = 0;
  for (double x : {0.98, 0.995, 1.0, 1.005, 1.02}) {
    double f = zprbigs(x, 1e4);
    EXPECT_TRUE(f >= prev && f <= 1) << x;
    prev = f;
  }
}

// The block points into this object's own arrays, so a copied Mixture would still refer to the
// original's storage. The arrays hold at most three components, and k must match the list lengths.
struct Mixture {
  double w[3], m[3], s[3];
  ZMIXNORM blk{};
  Mixture(int k, std::initializer_list<double> ws, std::initializer_list<double> ms,
          std::initializer_list<double> ss) {
    std::copy(ws.begin(), ws.end(), w);
    std::copy(ms.begin(), ms.end(), m);
    std::copy(ss.begin(), ss.end(), s);
    blk.k = k;
    blk.weights = w, blk.means = m, blk.stddevs = s;
  }
};

// Validation codes stay apart from the evaluation-failure code 1 for every k, including k = 1.
TEST(NormalMixture, ValidationCodes) {
  struct Case {
    const char* what;
    Mixture mix;
    // The codes fit 3k+i for a bad weight i, 2k+i for a bad deviation and 10k for a bad sum: with
    // k = 3, deviation 1 gives 7 and the sum gives 30.
    int want;
  } cases[] = {
      {"weights summing short of 1", Mixture(2, {0.3, 0.6999999}, {0, 1}, {1, 1}), 20},
      {"single weight of exactly 1", Mixture(1, {1}, {0}, {1}), 0},
      {"zero standard deviation", Mixture(2, {0.5, 0.5}, {0, 1}, {0, 1}), 0},
      {"zero weight at component 1", Mixture(2, {1, 0}, {0, 1}, {1, 1}), 7},
      {"zero weight with one component", Mixture(1, {0}, {0}, {1}), 3},
      {"weight above 1", Mixture(2, {1.5, -0.5}, {0, 1}, {1, 1}), 6},
      {"negative standard deviation", Mixture(3, {0.2, 0.3, 0.5}, {0, 1, 2}, {1, -1, 1}), 7},
      {"running sum above 1", Mixture(3, {0.6, 0.6, 0.1}, {0, 1, 2}, {1, 1, 1}), 30},
      {"no components", Mixture(0, {}, {}, {}), -1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(zmxnorm(&c.mix.blk), c.want) << c.what;
    EXPECT_NE(zmxnorm(&c.mix.blk) == 1, true) << c.what;
    EXPECT_EQ(c.mix.blk.flags & 1, c.want == 0 ? 1 : 0) << c.what;
  }
}

TEST(NormalMixture, ZeroStandardDeviationIsFloored) {
  Mixture mix(1, {1}, {2}, {0});
  // One floored deviation above the mean, so z is 1. Adding the offset to 2 rounds it by up to
  // about 2e-8 of itself, hence the loose tolerance below.
  mix.blk.x = 2 + 1.053671212772351e-8;
  ASSERT_EQ(zmxnorm(&mix.blk), 0);
  EXPECT_NEAR(mix.blk.logcdf, std::log(zprbnrm(1)), 1e-7);
}

TEST(NormalMixture, ProbabilitiesAreTheWeightedSums) {
  Mixture mix(2, {0.25, 0.75}, {-1, 2}, {0.5, 2});
  for (double x : {-30.0, -1.0, 0.3, 4.0, 25.0}) {
    mix.blk.x = x;
    ASSERT_EQ(zmxnorm(&mix.blk), 0);
    double z0 = (x + 1) / 0.5, z1 = (x - 2) / 2;
    double cdf = 0.25 * zprbnrm(z0) + 0.75 * zprbnrm(z1);
    // Summed from reflected arguments because 1 - cdf would cancel to 0 at x = 25, where z1 is
    // 11.5.
    double sf = 0.25 * zprbnrm(-z0) + 0.75 * zprbnrm(-z1);
    double pdf = 0.25 * std::exp(-0.5 * z0 * z0) / 0.5 + 0.75 * std::exp(-0.5 * z1 * z1) / 2;
    EXPECT_NEAR(mix.blk.logcdf, std::log(cdf), 1e-12) << x;
    EXPECT_NEAR(mix.blk.logsf, std::log(sf), 1e-12) << x;
    EXPECT_NEAR(mix.blk.logpdf, std::log(pdf / std::sqrt(2 * M_PI)), 1e-12) << x;
  }
}

TEST(NormalMixture, QuantileInEachTailModeAndSortsByMean) {
  struct Case {
    double p;
    int mode;
  } cases[] = {{0.01, 1}, {0.2, 2}, {0.5, 2}, {0.7, 2}, {0.9, 3}, {0.99, 3}, {1e-10, 1}};
  for (const auto& c : cases) {
    // Rebuilt for every p because zmxnorm reorders the caller's arrays in place.
    Mixture mix(3, {0.5, 0.2, 0.3}, {3, -2, 0}, {1, 0.5, 2});
    mix.blk.options = 2;
    mix.blk.p = c.p;
    ASSERT_EQ(zmxnorm(&mix.blk), 0) << c.p;
    EXPECT_EQ(mix.m[0], -2);
    EXPECT_EQ(mix.w[0], 0.2);
    EXPECT_EQ(mix.s[2], 1);
    EXPECT_EQ(mix.blk.tailmode, c.mode) << c.p;
    double x = mix.blk.x;
    double cdf = 0.2 * zprbnrm((x + 2) / 0.5) + 0.3 * zprbnrm(x / 2) + 0.5 * zprbnrm(x - 3);
    // Compared as logs so the tolerance is relative; at p = 1e-10 an absolute 1e-5 would accept
    // almost any tiny cdf.
    EXPECT_NEAR(std::log(cdf), std::log(c.p), 1e-5) << c.p;
  }
}

}  // namespace
}  // namespace qor

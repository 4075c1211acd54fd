// Every routine against the reference tables computed independently at high precision; the
// tolerances follow each routine's stopping rule.
#include <gtest/gtest.h>

#include <iomanip>

#include "support/numeric/distributions.h"
#include "tests/unit/distributions/reference_csv.h"

namespace qor {
namespace {

using testing::close_rel;

// Relative comparison that reports both values in full on failure.
#define EXPECT_REL(got, ...)                                                                  \
  EXPECT_TRUE(close_rel(got, __VA_ARGS__))                                                    \
      << std::setprecision(17) << #got << " = " << (got) << " vs " << REL_WANT(__VA_ARGS__) << " "
// Picks the expected value out of the arguments EXPECT_REL forwards, so the message omits the
// tolerances. EXPECT_REL expands got again in its failure message, so pass expressions that can be
// evaluated twice.
#define REL_WANT(want, ...) (want)
using testing::read_reference;

TEST(ReferenceTables, ErrorFunctionAllRanges) {
  auto rows = read_reference("erf.csv");
  // Without this check an empty table would skip the loop and the test would pass having compared
  // nothing.
  ASSERT_FALSE(rows.empty());
  for (auto& r : rows) {
    EXPECT_REL(zferf(r[0]), r[1], 4e-16, 1e-300) << "erf " << r[0];
    EXPECT_REL(zferfc(r[0]), r[2], 2e-14, 1e-300) << "erfc " << r[0];
  }
}

TEST(ReferenceTables, NormalDistributionAndLogTails) {
  auto rows = read_reference("normal.csv");
  ASSERT_FALSE(rows.empty());
  for (auto& r : rows) {
    double x = r[0];
    // Beyond |x| = 4 sqrt 2, exp(-x^2/2) is taken directly: its relative error grows as x^2.
    double tol = 2e-14 + 2.2e-16 * x * x;
    // The tolerance widens with the argument: at x = -37 it is 2e-14 + 2.2e-16 * 1369, about
    // 3.2e-13.
    EXPECT_REL(zprbnrm(x), r[1], tol) << "Phi " << x;
    double lc, ls, lp;
    // ASSERT leaves the test on a nonzero status, so the uninitialised outputs are not compared
    // after a failure.
    ASSERT_EQ(zlognrm(x, &lc, &ls, &lp), 0) << x;
    EXPECT_REL(lc, r[2], tol, 1e-300) << "log cdf " << x;
    EXPECT_REL(ls, r[3], tol, 1e-300) << "log sf " << x;
  }
}

TEST(ReferenceTables, MillsRatio) {
  for (auto& r : read_reference("mills.csv")) {
    double m;
    ASSERT_EQ(zmillsr(r[0], &m), 0) << r[0];
    EXPECT_REL(m, r[1], 1e-13) << r[0];
  }
}

TEST(ReferenceTables, ProbitDownToTheSmallestProbabilities) {
  auto rows = read_reference("probit.csv");
  ASSERT_FALSE(rows.empty());
  // The tolerance is relative to the quantile, not to p, so it stays equally strict for tiny
  // probabilities.
  for (auto& r : rows) EXPECT_REL(zprobit(r[0]), r[1], 1e-14) << r[0];
}

TEST(ReferenceTables, InverseGaussian) {
  for (auto& r : read_reference("invgauss.csv"))
    EXPECT_REL(zprbigs(r[0], r[1]), r[2], 1e-13) << r[0] << " " << r[1];
}

TEST(ReferenceTables, LogGammaAndLogBeta) {
  for (auto& r : read_reference("lgamma.csv"))
    EXPECT_REL(zlgamma(r[0]), r[1], 1e-14, 1e-16) << r[0];
  for (auto& r : read_reference("lbeta.csv"))
    EXPECT_REL(zlbeta(r[0], r[1]), r[2], 1e-13, 1e-15) << r[0] << " " << r[1];
}

TEST(ReferenceTables, IncompleteBeta) {
  auto rows = read_reference("ibeta.csv");
  ASSERT_FALSE(rows.empty());
  for (auto& r : rows) {
    double I, d;
    ASSERT_EQ(zibeta(r[0], r[1], r[2], &I, &d), 0) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_REL(I, r[3], 1e-12, 1e-300) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_REL(d, r[4], 1e-11) << r[0] << " " << r[1] << " " << r[2];
  }
}

TEST(ReferenceTables, LogBetaTails) {
  for (auto& r : read_reference("logbeta.csv")) {
    ZLOGBETA b{};
    // Request 1 goes from x to both log tails, while request 4, used for the quantiles below, goes
    // from p back to x. The braces zero the fields that are not set.
    b.request = 1;
    b.x = r[0], b.a = r[1], b.b = r[2];
    ASSERT_EQ(zlogbet(&b), 0) << r[0];
    // When the cdf is close to 1 its log is about minus the upper tail. With an upper tail of
    // 1e-20 the log is -1e-20, whereas the log of a cdf already rounded to 1 would be 0, so the
    // relative check demands a separately computed tail.
    EXPECT_REL(b.logcdf, r[3], 1e-12, 1e-300) << r[0] << " " << r[1];
    EXPECT_REL(b.logsf, r[4], 1e-12, 1e-300) << r[0] << " " << r[1];
  }
}

TEST(ReferenceTables, BetaQuantile) {
  for (auto& r : read_reference("beta_quantile.csv")) {
    double x;
    ASSERT_EQ(zprobin(r[0], r[1], r[2], &x), 0) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_REL(x, r[3], 1e-12) << r[0] << " " << r[1] << " " << r[2];
    // The same quantile is requested through the control block. Both routes are held to the table
    // rather than to each other, so a shared error cannot hide.
    ZLOGBETA b{};
    b.request = 4;
    b.p = r[0], b.a = r[1], b.b = r[2];
    ASSERT_EQ(zlogbet(&b), 0);
    EXPECT_REL(b.x, r[3], 1e-12) << r[0] << " " << r[1] << " " << r[2];
  }
}

TEST(ReferenceTables, IncompleteGamma) {
  auto rows = read_reference("igamma.csv");
  ASSERT_FALSE(rows.empty());
  for (auto& r : rows) {
    double P, Q, d;
    ASSERT_EQ(zigamma(r[0], r[1], &P, &Q, &d), 0) << r[0] << " " << r[1];
    // The smaller tail keeps its relative precision; the other one is its complement.
    double small = std::fmin(r[2], r[3]);
    // The log density is a difference of terms of size a ln x and x: its rounding sets the
    // attainable accuracy; a shape below 1 loses a little more in the shift.
    double x = r[0], a = r[1];
    // For x = 100 and a = 50 the terms are 49 * ln 100, about 226, and 100, which adds 1.3e-13 to
    // the base of 1e-13.
    double tol = (a < 1 ? 1e-12 : 1e-13) + 4e-16 * (std::fabs((a - 1) * std::log(x)) + x);
    EXPECT_REL((r[2] < r[3] ? P : Q), small, tol, 1e-300) << r[0] << " " << r[1];
    // Covers the larger tail indirectly: once the smaller one matches the table, a sum of 1 fixes
    // the other.
    EXPECT_REL(P + Q, 1.0, 1e-15);
    EXPECT_REL(d, r[4], tol) << r[0] << " " << r[1];
  }
}

TEST(ReferenceTables, LogGammaTails) {
  for (auto& r : read_reference("loggamma.csv")) {
    ZLOGGAMMA g{};
    g.request = 1;
    g.x = r[0], g.a = r[1];
    ASSERT_EQ(zloggam(&g), 0) << r[0] << " " << r[1];
    // Near the mean of a shape of 1e6 the series runs out of terms and the log-scale
    // quadrature answers; its levels agree to eps^(3/4) of 1e-13.
    double tol = r[1] > 1e5 ? 1e-11 : 1e-12;
    // Both logs come from one call and are checked separately, since either tail may be the tiny
    // one depending on which side of the mean x lies.
    EXPECT_REL(g.logcdf, r[2], tol, 1e-300) << r[0] << " " << r[1];
    EXPECT_REL(g.logsf, r[3], tol, 1e-300) << r[0] << " " << r[1];
  }
}

TEST(ReferenceTables, GammaQuantile) {
  for (auto& r : read_reference("gamma_quantile.csv")) {
    ZLOGGAMMA g{};
    g.request = 4;
    g.p = r[0], g.a = r[1];
    ASSERT_EQ(zloggam(&g), 0) << r[0] << " " << r[1];
    // Looser than the 1e-12 asked of the beta quantile, so a change that only meets this bound may
    // still lose digits.
    EXPECT_REL(g.x, r[2], 1e-9) << r[0] << " " << r[1];
  }
}

TEST(ReferenceTables, StudentTQuantile) {
  auto rows = read_reference("t_quantile.csv");
  ASSERT_FALSE(rows.empty());
  for (auto& r : rows) {
    double t;
    // The row holds the probability, the degrees of freedom and then the expected quantile.
    ASSERT_EQ(zqt(r[0], r[1], &t), 0) << r[0] << " " << r[1];
    EXPECT_REL(t, r[2], 1e-11) << r[0] << " " << r[1];
  }
}

TEST(ReferenceTables, NoncentralTDistributionFunction) {
  auto rows = read_reference("nct.csv");
  ASSERT_FALSE(rows.empty());
  for (auto& r : rows) {
    double F;
    ASSERT_EQ(zplbtnc(r[0], r[1], r[2], &F), 0) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_REL(F, r[3], 1e-11) << r[0] << " " << r[1] << " " << r[2];
    ZLOGTNC k{};
    k.request = 1;
    k.x = r[0], k.df = r[1], k.delta = r[2];
    ASSERT_EQ(zlogtnc(&k), 0) << r[0] << " " << r[1] << " " << r[2];
    // The table stores F itself, so the log is taken here. A relative error of 1e-11 in F moves
    // log F by 1e-11; at F = 0.9, where log F is about -0.105, that is nearly 1e-10 relative,
    // which matches the wider tolerance.
    EXPECT_REL(k.logcdf, std::log(r[3]), 1e-10) << r[0] << " " << r[1];
  }
}

TEST(ReferenceTables, NoncentralTQuantile) {
  for (auto& r : read_reference("nct_quantile.csv")) {
    double t;
    ASSERT_EQ(zqtnc(r[0], r[1], r[2], &t), 0) << r[0] << " " << r[1] << " " << r[2];
    // The direct routine is allowed 1e-6, while the control block route below must reach 1e-8 on
    // the same rows. The two are therefore not interchangeable where the last digits matter.
    EXPECT_REL(t, r[3], 1e-6) << r[0] << " " << r[1] << " " << r[2];
    ZLOGTNC k{};
    k.request = 4;
    // For request 4 the first column is a probability and goes into p; x is the output.
    k.p = r[0], k.df = r[1], k.delta = r[2];
    ASSERT_EQ(zlogtnc(&k), 0) << r[0] << " " << r[1] << " " << r[2];
    EXPECT_REL(k.x, r[3], 1e-8) << r[0] << " " << r[1] << " " << r[2];
  }
}

}  // namespace
}  // namespace qor

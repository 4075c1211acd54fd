// Log gamma and beta helpers, incomplete beta and gamma, Student t and noncentral t: the
// documented values, branch switches and failure results.
#include <gtest/gtest.h>

#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"

namespace qor {
namespace {

TEST(LogGammaBeta, DocumentedValues) {
  EXPECT_EQ(zlgamma(1), 0);
  EXPECT_EQ(zlgamma(2), 0);
  EXPECT_NEAR(zlgamma(0.5), 0.5723649429247001, 1e-15);
  EXPECT_EQ(zlgamma(1.5), -0.12078223763524522);
  EXPECT_NEAR(zlgamma(15), std::lgamma(15.0), 1e-13);
  EXPECT_EQ(zlgamma(0), -99.0);
  EXPECT_EQ(zlgamma(-3), -99.0);
  EXPECT_EQ(zlbeta(1, 1), 0);
  EXPECT_NEAR(zlbeta(20, 0.5), std::lgamma(20.0) + std::lgamma(0.5) - std::lgamma(20.5), 1e-13);
  EXPECT_EQ(zlbeta(0, 3), 99.0);
  // The short rational series is good to a few units in the last place at its edge.
  for (double x : {0.03125, 0.0313, -0.03125, 1e-5, 0.5})
    EXPECT_NEAR(zln1px(x), std::log1p(x), 5e-15 * std::fabs(std::log1p(x))) << x;
  EXPECT_EQ(zln1px(-1e-20), -1e-20);
  EXPECT_DOUBLE_EQ(zlnSumOfExp(-1000, -1000), -1000 + std::log(2.0));
  EXPECT_DOUBLE_EQ(zlnSumOfExp(-1000, -1001), -1000 + std::log1p(std::exp(-1.0)));
}

TEST(IncompleteBeta, DocumentedValuesAndFailures) {
  double I, d;
  ASSERT_EQ(zibeta(0.5, 1, 1, &I, &d), 0);
  EXPECT_DOUBLE_EQ(I, 0.5);
  EXPECT_DOUBLE_EQ(d, 1);
  for (double x : {0.1, 0.7, 0.99}) {
    ASSERT_EQ(zibeta(x, 1, 3.5, &I, &d), 0);
    EXPECT_NEAR(I, 1 - std::pow(1 - x, 3.5), 1e-15) << x;
  }
  ASSERT_EQ(zibeta(0, 2, 3, &I, &d), 0);
  EXPECT_EQ(I, 0);
  ASSERT_EQ(zibeta(1, 2, 3, &I, &d), 0);
  EXPECT_EQ(I, 1);
  I = d = 7;
  EXPECT_EQ(zibeta(0.5, 3e9, 2, &I, &d), 1);
  EXPECT_EQ(I, 7);
  EXPECT_EQ(zibeta(1.5, 2, 2, &I, &d), -1);
  EXPECT_EQ(I, -1);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(zibeta(0.5, 0, 2, &I, &d), -1);
  // Far in a tail the density underflows: I is 0 or 1 by the side of the mean.
  ASSERT_EQ(zibeta(0.9, 2000, 2000, &I, &d), 0);
  EXPECT_EQ(I, 1);
  EXPECT_EQ(d, 0);
  // Large shapes near the mean: the fraction or the normal approximation answers.
  ASSERT_EQ(zibeta(10000.0 / 10200, 10000, 200, &I, &d), 0);
  EXPECT_NEAR(I, 0.5, 0.05);
}

TEST(IncompleteBeta, LogDensityAndBlock) {
  double lp;
  ASSERT_EQ(zldnbet(0, 1, 3, &lp), 0);
  EXPECT_DOUBLE_EQ(lp, std::log(3.0));
  ASSERT_EQ(zldnbet(0, 2, 3, &lp), 0);
  EXPECT_TRUE(is_missing(lp));
  EXPECT_EQ(zldnbet(1.2, 2, 3, &lp), 1);
  struct Case {
    double p, a, b, want;
  } cases[] = {{0, 2, 3, 0}, {1, 2, 3, 1}, {0.5, 2, 2, 0.5}};
  for (const auto& c : cases) {
    ZLOGBETA k{};
    k.request = 4;
    k.p = c.p, k.a = c.a, k.b = c.b;
    ASSERT_EQ(zlogbet(&k), 0) << c.p;
    EXPECT_NEAR(k.x, c.want, 1e-14) << c.p;
  }
  ZLOGBETA k{};
  k.request = 0;  // taken as a probability request
  k.x = 0.3, k.a = 2, k.b = 5;
  ASSERT_EQ(zlogbet(&k), 0);
  EXPECT_NEAR(k.mean, 2.0 / 7, 1e-15);
  double I, d;
  ASSERT_EQ(zibeta(0.3, 2, 5, &I, &d), 0);
  EXPECT_NEAR(k.logcdf, std::log(I), 1e-13);
  EXPECT_NEAR(k.logpdf, std::log(d), 1e-13);
  k.x = 1.5;
  EXPECT_EQ(zlogbet(&k), 1);
}

TEST(IncompleteGamma, DocumentedValuesAndBranches) {
  double P, Q, d;
  for (double x : {0.1, 1.0, 5.0, 30.0}) {
    ASSERT_EQ(zigamma(x, 1, &P, &Q, &d), 0);
    EXPECT_NEAR(P, -std::expm1(-x), 1e-15) << x;
    EXPECT_NEAR(d, std::exp(-x), 1e-15 * std::exp(-x) + 1e-300) << x;
  }
  ASSERT_EQ(zigamma(0.3, 0.5, &P, &Q, &d), 0);
  EXPECT_NEAR(P, std::erf(std::sqrt(0.3)), 1e-14);
  EXPECT_NEAR(d, std::exp(-0.3) / std::sqrt(0.3 * M_PI), 1e-14);
  ASSERT_EQ(zigamma(0, 2.5, &P, &Q, &d), 0);
  EXPECT_EQ(P, 0);
  EXPECT_EQ(Q, 1);
  ASSERT_EQ(zigamma(0, 1, &P, &Q, &d), 0);
  EXPECT_EQ(d, 1);
  ASSERT_EQ(zigamma(3, 0, &P, &Q, &d), 0);
  EXPECT_EQ(P, 1);
  // Very large shapes: Wilson-Hilferty at the mean, the fraction for P away from it.
  ASSERT_EQ(zigamma(2e9, 2e9, &P, &Q, &d), 0);
  EXPECT_NEAR(P, 0.5, 1e-4);
  ASSERT_EQ(zigamma(1e9, 2e9, &P, &Q, &d), 0);
  EXPECT_EQ(P, 0);
  EXPECT_EQ(Q, 1);
  // The series has a budget of 2000 terms; beyond it the routine reports failure.
  EXPECT_EQ(zigamma(1e6, 1e6 + 500, &P, &Q, &d), 1);
  EXPECT_EQ(P, -2);
  EXPECT_EQ(Q, -2);
  EXPECT_EQ(zigamma(-1, 2, &P, &Q, &d), 1);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(wilhil(1, 2000, &Q), 1.0);
  EXPECT_EQ(Q, 0);
}

TEST(IncompleteGamma, LogScaleBlock) {
  ZLOGGAMMA g{};
  g.request = 1;
  g.x = 0, g.a = 0.5;
  ASSERT_EQ(zloggam(&g), 0);
  EXPECT_EQ(g.logpdf, 1.7976931348623157e308);
  EXPECT_EQ(g.logsf, 0);
  g = ZLOGGAMMA{};
  g.request = 4;
  g.p = 0.5, g.a = 3;
  ASSERT_EQ(zloggam(&g), 0);
  EXPECT_NEAR(g.x, 2.674, 1e-3);
  g.request = 8;
  EXPECT_EQ(zloggam(&g), 1);
  // Where the series runs out of terms, numerical integration answers on the log scale.
  g = ZLOGGAMMA{};
  g.request = 1;
  g.x = 1e6, g.a = 1e6 + 500;
  ASSERT_EQ(zloggam(&g), 0);
  EXPECT_NEAR(std::exp(g.logcdf), zprbnrm(-0.5) + 0.00013, 2e-4);
  double lp;
  ASSERT_EQ(zldngam(0, 1, &lp), 0);
  EXPECT_EQ(lp, 0);
  ASSERT_EQ(zldngam(0, 2, &lp), 0);
  EXPECT_TRUE(is_missing(lp));
  EXPECT_EQ(zldngam(-1, 2, &lp), 1);
}

TEST(StudentT, QuantilePaths) {
  double t;
  ASSERT_EQ(zqt(0.975, 10, &t), 0);
  EXPECT_NEAR(t, 2.2281, 1e-4);
  ASSERT_EQ(zqt(0.5, 10, &t), 0);
  EXPECT_EQ(t, 0);
  ASSERT_EQ(zqt(0.5005, 10, &t), 0);
  double F;
  ASSERT_EQ(zplbtnc(t, 10, 0, &F), 0);
  EXPECT_NEAR(F, 0.5005, 1e-10);
  for (double p : {0.0, 1.0, -0.5}) EXPECT_EQ(zqt(p, 10, &t), 1) << p;
  EXPECT_EQ(zqt(0.7, 0, &t), 1);
  double x;
  ASSERT_EQ(zprobin(0.5, 3, 3, &x), 0);
  EXPECT_NEAR(x, 0.5, 1e-14);
}

TEST(NoncentralT, DistributionFunctionBranches) {
  double F, I, d;
  ASSERT_EQ(zplbtnc(0, 7, 1.3, &F), 0);
  EXPECT_EQ(F, zprbnrm(-1.3));
  ASSERT_EQ(zplbtnc(1.7, 7, 0, &F), 0);
  ASSERT_EQ(zibeta(7 / (1.7 * 1.7 + 7), 3.5, 0.5, &I, &d), 0);
  EXPECT_EQ(F, 1 - I / 2);
  // delta above 20 and negative t with positive delta integrate numerically.
  ASSERT_EQ(zplbtnc(25, 50, 25, &F), 0);
  EXPECT_GT(F, 0.4);
  EXPECT_LT(F, 0.6);
  // The series and the integration agree where both are valid.
  ZLOGTNC k{};
  k.request = 1;
  k.x = 3, k.df = 12, k.delta = 2;
  ASSERT_EQ(zlogtnc(&k), 0);
  ASSERT_EQ(zplbtnc(3, 12, 2, &F), 0);
  EXPECT_NEAR(std::log(F), k.logcdf, 1e-11);
  EXPECT_EQ(zplbtnc(-1, 0.3, 2, &F), 1);
  EXPECT_TRUE(is_missing(F));
}

TEST(NoncentralT, QuantileAndLogScale) {
  double t, tc;
  ASSERT_EQ(zqtnc(0.9, 8, 0, &t), 0);
  ASSERT_EQ(zqt(0.9, 8, &tc), 0);
  EXPECT_EQ(t, tc);
  ASSERT_EQ(zuniqnc(0.8, 15, 1.5, &t), 0);
  double F;
  ASSERT_EQ(zplbtnc(t, 15, 1.5, &F), 0);
  EXPECT_NEAR(F, 0.8, 1e-6);
  ZLOGTNC k{};
  k.request = 3;
  k.x = 1.2, k.df = 9, k.delta = 0.8;
  ASSERT_EQ(zlogtnc(&k), 0);
  // The density is the slope of the distribution function.
  double h = 1e-5, Fa, Fb;
  ASSERT_EQ(zplbtnc(1.2 - h, 9, 0.8, &Fa), 0);
  ASSERT_EQ(zplbtnc(1.2 + h, 9, 0.8, &Fb), 0);
  EXPECT_NEAR(std::exp(k.logpdf), (Fb - Fa) / (2 * h), 1e-8);
  double h9 = 4.5;
  double mean = 0.8 * std::sqrt(h9) * std::exp(std::lgamma(h9 - 0.5) - std::lgamma(h9));
  EXPECT_NEAR(k.mean, mean, 1e-13);
  EXPECT_NEAR(k.stddev, std::sqrt((1 + 0.64) * 9 / 7 - mean * mean), 1e-13);
  ZLOGTNC m{};
  m.request = 1;
  m.x = 1, m.df = 2, m.delta = 1;
  ASSERT_EQ(zlogtnc(&m), 0);
  EXPECT_TRUE(is_missing(m.mean));
  EXPECT_TRUE(is_missing(m.stddev));
  m.request = 0;
  EXPECT_EQ(zlogtnc(&m), 1);
}

}  // namespace
}  // namespace qor

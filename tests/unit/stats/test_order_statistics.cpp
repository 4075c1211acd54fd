// Order-statistic confidence limits: the two-sided ranks by bisection, and the
// symmetric ranks whose half-width is the smallest that reaches the level,
// checked against binomial probabilities from the reference table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "support/numeric/order_statistics.h"
#include "tests/unit/stats/stats_fixtures.h"

namespace {

// Checks two ways of placing confidence limits for a quantile on ranks of a sorted sample. ztvar2
// looks for the lower and upper rank separately, with minf2 as the criterion whose sign tells
// whether a rank qualifies, and binsearch is tested with a simple falling function. ztvar searches
// for one half-width around n p, and the last test repeats that search step by step on tabulated
// probabilities.
TEST(OrderStatisticLimits, TwoSidedRanksBracketTheQuantile) {
  struct Case {
    int n;
    double p, level;
  } cases[] = {{1000, 0.01, 0.95},
               {1000, 0.05, 0.95},
               {500, 0.5, 0.9},
               {10000, 0.001, 0.99}};
  for (auto &c : cases) {
    int lower = -1, upper = -1;
    ASSERT_EQ(qor::ztvar2(c.n, c.p, c.level, &lower, &upper), 0)
        << c.n << " " << c.p;
    EXPECT_LT(lower, c.n * c.p) << c.n << " " << c.p;
    EXPECT_GT(upper, c.n * c.p) << c.n << " " << c.p;
    // The lower rank's binomial tail reaches the level, the next rank's does
    // not.
    EXPECT_GE(qor::minf2(c.level, lower, c.n, c.p), 0);
    EXPECT_LT(qor::minf2(c.level, lower + 2, c.n, c.p), 0);
    EXPECT_LE(qor::minf2(1 - c.level, upper, c.n, c.p), 0.01 + 1e-12);
  }
}

TEST(OrderStatisticLimits, NoIntervalLeavesTheRanksUntouched) {
  int lower = -5, upper = -6;
  EXPECT_EQ(qor::ztvar2(10, 0.001, 0.95, &lower, &upper), 1);
  EXPECT_EQ(lower, -5);
  EXPECT_EQ(upper, -6);
}

TEST(OrderStatisticLimits, BisectionFindsTheLastRankNotNegative) {
  auto step = [](double level, std::int32_t i, std::int32_t, double) {
    return level - i;
  };
  struct Case {
    int N;
    double level;
    int want;
  } cases[] = {{100, 37.5, 37}, {100, 0.5, 1}, {100, 200, 99}, {7, 3, 3}};
  // Zero still counts as not negative, so level 3 gives 3. The answer stays within 1 and N - 1:
  // level 0.5 is negative already at 1 and gives 1, and level 200 is never negative and gives 99.
  for (auto &c : cases)
    EXPECT_EQ(qor::binsearch(step, c.N, c.level, 0, 0), c.want) << c.level;
}

TEST(SymmetricLimits, BadArguments) {
  int l = -1, u = -1;
  struct Case {
    int n;
    double p, level;
  } cases[] = {
      {3, 0.5, 0.9},   {100, 0.0, 0.9}, {100, 1.0, 0.9}, {100, 0.5, 0.0},
      {100, 0.5, 1.0}, {10, 0.05, 0.9}}; // the last: no half-width fits (m = 0)
  for (auto &c : cases)
    EXPECT_EQ(qor::ztvar(c.n, c.p, c.level, &l, &u), 1) << c.n << " " << c.p;
  // l is shared by the calls above, so one check shows that none of them wrote to it.
  EXPECT_EQ(l, -1);
  EXPECT_EQ(qor::ztvar(100, 0.5, 0.9, nullptr, &u), 1);
}

TEST(SymmetricLimits, SmallestHalfWidthReachingTheLevel) {
  std::map<std::pair<int, double>, std::vector<double>> table;
  // The position in each vector serves as the binomial count, so the table must list its rows for
  // a pair from count 0 upwards.
  for (auto &r : stats_test::read_reference("binomial.csv"))
    table[{static_cast<int>(r[0]), r[1]}].push_back(r[3]);
  struct Case {
    int n;
    double p, level;
  } cases[] = {{1000, 0.01, 0.95}, {200, 0.25, 0.9}, {1000, 0.5, 0.95},
               {1000, 0.5, 0.99},  {100, 0.95, 0.9}, {20, 0.5, 0.9},
               {20, 0.5, 0.999},   {50, 0.1, 0.8}};
  for (auto &c : cases) {
    auto &cdf = table.at({c.n, c.p});
    int m = static_cast<int>(c.n * c.p); // n p is whole in every case
    auto F = [&](int i) { return i < 0 ? 0.0 : (i >= c.n ? 1.0 : cdf[i]); };
    // This is the probability of a count from m - d to m + d - 1. For n = 20, p = 0.5 it is about
    // 0.811 at d = 3 and 0.922 at d = 4, so level 0.9 gives the ranks 6 and 14.
    auto coverage = [&](int d) { return F(m + d - 1) - F(m - d - 1); };
    // The limit keeps both ranks inside 1 to n - 1 on the side where the quantile is closer to the
    // end.
    int limit = c.p <= 0.5 ? m - 1 : c.n - m - 1;
    int want = 1;
    while (want < limit && coverage(want) < c.level)
      ++want;
    // One further step is possible when the limit was too small. For p up to 0.5 the limit already
    // brings the lower rank down to 1, so this can apply only above 0.5.
    if (coverage(want) < c.level && m - want > 1)
      ++want;
    double v = coverage(want) - c.level;
    int l = -1, u = -1;
    int rc = qor::ztvar(c.n, c.p, c.level, &l, &u);
    // Missing the level or exceeding it by more than 0.05 returns 1, yet the ranks are expected to
    // be written in both cases.
    EXPECT_EQ(rc, v < -1e-12 || v > 0.05 ? 1 : 0)
        << c.n << " " << c.p << " " << c.level;
    EXPECT_EQ(l, m - want) << c.n << " " << c.p << " " << c.level;
    EXPECT_EQ(u, m + want) << c.n << " " << c.p << " " << c.level;
    EXPECT_NEAR(qor::minf(c.level, u - m, c.n, c.p), v, 1e-10);
  }
}

} // namespace

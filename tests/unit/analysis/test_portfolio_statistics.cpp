// The statistics of an optimisation pair (return, covariance, standard deviation, tail
// quantile, tail mean), the dependency check over the sweep, the cell-key hash and table size,
// the default techniques, the weight cut-off, the tail-probability update and the problem kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/portfolio_statistics.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "results/aggregation.h"
#include "support/numeric/linalg.h"

namespace qor {
namespace {

// Three cells over five states; state 2 is flagged and must be left out everywhere.
struct Pair {
  std::vector<double> returns = {0.01, 0.02, -0.01,   //
                                 -0.02, 0.00, 0.03,   //
                                 9.00, 9.00, 9.00,    // flagged
                                 0.03, -0.01, 0.00,   //
                                 0.00, 0.03, 0.02};
  std::vector<unsigned char> flags = {0, 0, 1, 0, 0};
  std::vector<double> expected;
  OptimisationPair p;
  Pair() {
    expected.assign(3, 0.0);
    for (int s : {0, 1, 3, 4})
      for (int k = 0; k < 3; ++k) expected[static_cast<std::size_t>(k)] += returns[static_cast<std::size_t>(3 * s + k)] / 4;
    p.n = 3;
    p.state_count = 5;
    p.flags = flags.data();
    p.returns = returns.data();
    p.expected = expected.data();
    p.good = 4;
  }
};

TEST(PortfolioStatistics, CovarianceAndStandardDeviationOverUsableStates) {
  Pair d;
  std::vector<double> cov(6), work(3);
  getcovmat(d.p, cov.data(), work.data());
  // Direct sums over the four usable states, divided by N (not N - 1).
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (int st : {0, 1, 3, 4})
        s += (d.returns[static_cast<std::size_t>(3 * st + i)] - d.expected[static_cast<std::size_t>(i)]) *
             (d.returns[static_cast<std::size_t>(3 * st + j)] - d.expected[static_cast<std::size_t>(j)]);
      EXPECT_NEAR(cov[static_cast<std::size_t>(i * (i + 1) / 2 + j)], s / 4, 1e-15) << i << "," << j;
    }
  const double w[] = {0.5, 0.3, 0.2};
  // The standard deviation equals that of the portfolio returns themselves.
  double mean = 0, var = 0;
  std::vector<double> pr;
  for (int st : {0, 1, 3, 4}) pr.push_back(getret(3, w, &d.returns[static_cast<std::size_t>(3 * st)]));
  for (double x : pr) mean += x / 4;
  for (double x : pr) var += (x - mean) * (x - mean) / 4;
  EXPECT_NEAR(getstd(3, cov.data(), w), std::sqrt(var), 1e-15);
  EXPECT_NEAR(getret(3, w, d.expected.data()), mean, 1e-15);
}

TEST(PortfolioStatistics, TailMeanTable) {
  const double x[] = {1, 2, 3, 4, 5, 6};
  struct Case {
    double q;
    double e;  // missing: no values below
  } cases[] = {{3.5, 1.5}, {3, 1}, {6, 2.5}, {2, missing_value()}, {0.5, missing_value()},
               {1, missing_value()}};
  for (const Case& c : cases) {
    double e = tail_mean(x, 6, c.q);
    if (is_missing(c.e))
      EXPECT_TRUE(is_missing(e)) << c.q;
    else
      EXPECT_DOUBLE_EQ(e, c.e) << c.q;
  }
  int lo = 0, hi = 0;
  find_value_pos(x, 6, 3.5, &lo, &hi);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 3);
  find_value_pos(x, 6, 3, &lo, &hi);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 2);
}

TEST(PortfolioStatistics, TailQuantileAndExpectedShortfallOfAPortfolio) {
  // Twenty usable states whose portfolio returns are -10 ... 9 for weights (1, 0).
  std::vector<double> r;
  std::vector<unsigned char> f;
  for (int s = 0; s < 20; ++s) {
    r.push_back(9 - s);
    r.push_back(100);
    f.push_back(0);
  }
  std::vector<double> expected = {-0.5, 100};
  OptimisationPair p{2, 20, f.data(), r.data(), expected.data(), 20};
  const double w[] = {1, 0};
  std::vector<double> work(20);
  // Definition 5 at 0.05: n p = 1 is a whole number, the mean of the first two returns.
  EXPECT_DOUBLE_EQ(getvar(p, w, 0.05, 5, work.data()), -9.5);
  // Definition 1 at 0.2: n p = 4, the fourth return -7, found at position 3: the tail mean
  // takes the two returns before the one below it.
  double q1 = getvar(p, w, 0.2, 1, work.data());
  EXPECT_DOUBLE_EQ(q1, -7);
  // The expected shortfall is the tail the linear program optimises: the alpha N worst
  // returns (N = 20), the last by its fraction when alpha N is not whole; no quantile count.
  for (const auto& [alpha, es] : std::vector<std::pair<double, double>>{
           {0.2, -8.5}, {0.1, -9.5}, {0.125, (-10 - 9 - 0.5 * 8) / 2.5}, {0.05, -10}}) {
    EXPECT_DOUBLE_EQ(getes(p, w, alpha, 1, work.data()), es) << alpha;
    EXPECT_DOUBLE_EQ(getes(p, w, alpha, 5, work.data()), es) << alpha;
  }
  // A definition outside 1 to 5 is taken as 1.
  EXPECT_DOUBLE_EQ(getvar(p, w, 0.2, 9, work.data()), q1);
}

TEST(PortfolioStatistics, SweepGivesRegressionCoefficients) {
  // Columns x, y and z = 2x - y (a dependency); packed covariance of (x, y, z).
  double vx = 2, vy = 3, cxy = 0.5;
  double czx = 2 * vx - cxy, czy = 2 * cxy - vy, vz = 4 * vx - 4 * cxy + vy;
  std::vector<double> a = {vx, cxy, vy, czx, czy, vz};
  char flags[3] = {'0', '0', '0'};
  EXPECT_EQ(zsweep(3, a.data(), 0, 1e-8 * vx, flags), 0);
  EXPECT_EQ(zsweep(3, a.data(), 1, 1e-8 * vy, flags), 0);
  EXPECT_EQ(zsweep(3, a.data(), 2, 1e-8 * vz, flags), 1);  // residual variance is 0
  EXPECT_EQ(std::string(flags, 3), "110");
  EXPECT_NEAR(a[3], 2, 1e-12);
  EXPECT_NEAR(a[4], -1, 1e-12);
  EXPECT_EQ(zsweep(3, a.data(), 3, 0, flags), 2);
}

TEST(PortfolioStatistics, DependencyCheckReportsAndGoesOn) {
  double vx = 2, vy = 3, cxy = 0.5;
  std::vector<double> a = {vx, cxy, vy, 2 * vx - cxy, 2 * cxy - vy, 4 * vx - 4 * cxy + vy};
  char flags[3];
  platform::clear_message_events();
  EXPECT_EQ(checklindep(3, a.data(), flags, 3, "OPT", 0, 1), 2);
  auto ev = platform::message_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].number, 8140);
  EXPECT_EQ(ev[0].args, (std::vector<std::string>{"1", "OPT", "0", "1"}));
  // Independent columns: full rank, nothing reported.
  std::vector<double> b = {1, 0.2, 1, 0.1, 0.3, 1};
  platform::clear_message_events();
  EXPECT_EQ(checklindep(3, b.data(), flags, 3, "OPT", 0, 0), 3);
  EXPECT_TRUE(platform::message_events().empty());
  // A zero column is never swept, and depends on nothing.
  std::vector<double> c = {1, 0, 0};
  platform::clear_message_events();
  EXPECT_EQ(checklindep(2, c.data(), flags, 3, "OPT", 0, 0), 1);
  EXPECT_TRUE(platform::message_events().empty());
}

TEST(PortfolioStatistics, HashAndTableSize) {
  const unsigned char key[] = {'A', 'B'};
  // 'A' = 65, 'B' = 66: (65·241 + 66) = 15731, then ·191 + 65, ·191 + 66.
  std::uint32_t h = 15731;
  h = h * 191u + 65u;
  h = h * 191u + 66u;
  EXPECT_EQ(myhash(key, 2, 1000003), h % 1000003);
  EXPECT_EQ(myhash(key, 2, 7), h % 7);
  struct {
    int n;
    std::uint32_t size;
  } sizes[] = {{1, 2}, {2, 3}, {4, 7}, {10, 19}, {12, 23}, {9000, 16381}, {100000, 16381}};
  for (auto& s : sizes) EXPECT_EQ(optimisation_hash_size(s.n), s.size) << s.n;
}

TEST(PortfolioStatistics, TechniquesWeightsAlphaAndProblemKinds) {
  struct {
    int kind, n, technique;
  } techniques[] = {{1, 19, 14}, {1, 20, 10}, {3, 19, 14}, {2, 39, 2},
                    {2, 40, 10}, {2, 199, 10}, {2, 200, 13}, {4, 39, 2}};
  for (auto& t : techniques) EXPECT_EQ(default_technique(t.kind, t.n), t.technique) << t.kind << " " << t.n;
  EXPECT_EQ(stored_weight(1e-06), 0.0);
  EXPECT_EQ(stored_weight(-1e-06), 0.0);
  EXPECT_EQ(stored_weight(2e-05), 2e-05);
  EXPECT_TRUE(is_missing(stored_weight(missing_value())));
  EXPECT_DOUBLE_EQ(dropped_alpha(0.05, 0.5, 1), 1 - 0.95 / 0.975);
  EXPECT_NEAR(dropped_alpha(0.05, 0.5, 0), 0.05, 1e-15);
  struct {
    int objective, constraint, kind;
  } kinds[] = {{1, 2, 1}, {2, 1, 2}, {1, 4, 3}, {4, 1, 4}, {1, 3, 5}, {3, 1, 6},
               {1, 1, 0}, {2, 2, 0}, {3, 4, 0}, {1, 0, 0}};
  for (auto& k : kinds) EXPECT_EQ(optimisation_problem_kind(k.objective, k.constraint), k.kind);
}

// A pair of n = 2 cells: with exactly n usable states it fails (598/8129), with n + 1 it has
// its expected returns.
TEST(PortfolioStatistics, ExpectedReturnsNeedMoreStatesThanCells) {
  std::vector<double> r = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  std::vector<unsigned char> flags = {0, 1, 0};
  OptimisationPair p{2, 3, flags.data(), r.data(), nullptr, 0};
  double expected[2];
  platform::clear_message_events();
  EXPECT_EQ(getexpret(&p, expected, 3, "OPT", 1, 0), 1);
  EXPECT_EQ(p.good, 2);
  EXPECT_TRUE(is_missing(expected[0]) && is_missing(expected[1]));
  auto ev = platform::message_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].number, 8129);
  EXPECT_EQ(ev[0].args, (std::vector<std::string>{"2", "2", "OPT", "1", "0"}));
  flags[1] = 0;
  platform::clear_message_events();
  EXPECT_EQ(getexpret(&p, expected, 3, "OPT", 1, 0), 0);
  EXPECT_EQ(p.good, 3);
  EXPECT_DOUBLE_EQ(expected[0], 0.3);
  EXPECT_DOUBLE_EQ(expected[1], 0.4);
  EXPECT_TRUE(platform::message_events().empty());
}

TEST(PortfolioStatistics, HorizonsSortedOnceEachAndAtLeastOne) {
  struct {
    std::vector<int> given, kept;
    int reports;
  } cases[] = {{{3, 1, 3, 2}, {1, 2, 3}, 0}, {{0, 2}, {1, 2}, 1}, {{4, 4, 4}, {4}, 0},
               {{-1, 0, 1}, {1}, 2}};
  for (auto& c : cases) {
    std::vector<int> h = c.given;
    int count = static_cast<int>(h.size());
    platform::clear_message_events();
    normalise_horizons(h.data(), &count, 3, "OPT");
    h.resize(static_cast<std::size_t>(count));
    EXPECT_EQ(h, c.kept);
    EXPECT_EQ(static_cast<int>(platform::message_events().size()), c.reports);
  }
}

TEST(PortfolioStatistics, TradesRollUpAndPercentages) {
  const double M = missing_value();
  struct {
    double v, t, w, buy, sell;
  } cases[] = {{30, 100, 0.5, 20, 0}, {30, 100, 0.1, 0, 20}, {30, 100, 0.3, 0, 0},
               {30, 100, M, M, M}};
  for (auto& c : cases) {
    double buy = 0, sell = 0;
    trade_amounts(c.v, c.t, c.w, &buy, &sell);
    if (is_missing(c.buy)) {
      EXPECT_TRUE(is_missing(buy) && is_missing(sell));
    } else {
      EXPECT_NEAR(buy, c.buy, 1e-12);
      EXPECT_NEAR(sell, c.sell, 1e-12);
    }
  }
  double dest[] = {1, M, 3}, src[] = {2, 5, M};
  roll_up_values(dest, src, 3);
  EXPECT_EQ(dest[0], 3);
  EXPECT_TRUE(is_missing(dest[1]) && is_missing(dest[2]));
  EXPECT_DOUBLE_EQ(trade_percent(20, -40), 50);
  EXPECT_EQ(trade_percent(0, 40), 0);
  EXPECT_TRUE(is_missing(trade_percent(20, 0)));
  EXPECT_TRUE(is_missing(trade_percent(M, 40)));
}

// Scenario dropping over twenty states with returns -10 ... 9: the quantile at d·α = 0.05 (20
// states, definition 5) is -9.5, so one state is dropped and α moves to 1 − 0.95/0.975; a
// second pass from that state set at the new α drops again, and a portfolio whose returns are
// all equal drops nothing.
TEST(PortfolioStatistics, ScenarioDropping) {
  std::vector<double> r;
  for (int s = 0; s < 20; ++s) {
    r.push_back(9 - s);
    r.push_back(1);
  }
  std::vector<unsigned char> flags(20, 0);
  OptimisationPair p{2, 20, flags.data(), r.data(), nullptr, 20};
  std::vector<double> work(20);
  const double x[] = {1, 0};
  double alpha = 0.1;
  EXPECT_EQ(varopt_update(&p, flags.data(), x, 0.5, 0.05, 1, &alpha, 5, work.data()), 0);
  EXPECT_EQ(p.good, 19);
  EXPECT_EQ(flags[19], 1);
  EXPECT_DOUBLE_EQ(alpha, 1 - 0.95 / 0.975);
  const double flat[] = {0, 1};
  EXPECT_EQ(varopt_update(&p, flags.data(), flat, 0.5, 0.05, 2, &alpha, 5, work.data()), 1);
  EXPECT_EQ(p.good, 19);
  // A share of 1 drops the whole tail: no tail probability would be left for another pass, so
  // the dropping stops without flagging and α stays.
  EXPECT_EQ(varopt_update(&p, flags.data(), x, 1.0, 0.05, 1, &alpha, 5, work.data()), 1);
  EXPECT_EQ(p.good, 19);
  EXPECT_DOUBLE_EQ(alpha, 1 - 0.95 / 0.975);
}

}  // namespace
}  // namespace qor

// Sample quantiles: positions under each definition (edge cases, and the
// definitions 1-5 against numpy's quantile methods), distribution-free
// intervals against binomial probabilities, and the percentile walk over a
// frequency list.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "host/missing.h"
#include "support/numeric/quantiles.h"
#include "tests/unit/stats/stats_fixtures.h"

namespace {

// These tests pin down the quantile code at three levels: the positions and weight for one
// percentile, the rank intervals around it, and a walk over a linked frequency list that produces
// both for several percentiles at once. The lower levels serve as the yardstick for the higher
// one: the walk's quantiles are compared with zunifct applied to the fully expanded data, and its
// distribution-free limits with zdfciqt. Positions count from 0 while interval ranks count from 1,
// so ranks are reduced by one before they index the data. Outputs are often preset to a
// recognisable value, which shows whether a call wrote them.
TEST(QuantilePositions, EdgeCases) {
  struct Case {
    int def;
    // The expected quantile is (1 - w) * x[lower] + w * x[upper] on sorted data indexed from 0.
    // With n 10 and p 0.25, n * p is 2.5: definition 1 interpolates halfway between indexes 1 and
    // 2, definition 3 moves fully to index 2, and definition 2 rounds the tie to the even rank 2,
    // index 1. At p 0.35 the tie 3.5 goes to rank 4, index 3.
    double n, p, lower, upper, w;
  } cases[] = {
      {1, 10, 0.5, 4, 5, 0},  {4, 10, 0.5, 4, 5, 0.5},  {2, 10, 0.5, 4, 4, 0},
      {3, 10, 0.5, 4, 5, 0},  {5, 10, 0.5, 4, 5, 0.5},  {2, 10, 0.25, 1, 1, 0},
      {2, 10, 0.35, 3, 3, 0}, {1, 10, 0.25, 1, 2, 0.5}, {3, 10, 0.25, 1, 2, 1},
      {5, 10, 0.25, 1, 2, 1}, {1, 10, 1.0, 9, 9, 0},    {4, 10, 1.0, 9, 9, 0},
      {1, 10, 0.0, 0, 0, 0},  {4, 10, 0.0, 0, 0, 0},    {2, 10, 0.0, 0, 0, 0},
      {1, 10, 0.3, 2, 3, 0},  {4, 1, 0.5, 0, 0, 0},     {1, 1, 0.9, 0, 0, 0.9},
  };
  for (auto &c : cases) {
    double lower = -1, upper = -1;
    double w = qor::zunifct(c.def, c.n, c.p, &lower, &upper);
    EXPECT_EQ(lower, c.lower) << c.def << " " << c.n << " " << c.p;
    // Both positions are clamped to the data. For n 1 and p 0.9, upper stays at 0 although w is
    // 0.9, so the weighted sum still gives the single value.
    EXPECT_EQ(upper, c.upper) << c.def << " " << c.n << " " << c.p;
    EXPECT_NEAR(w, c.w, 1e-12) << c.def << " " << c.n << " " << c.p;
  }
}

// Definition 6 returns two cumulative weights around n * p, here 3 minus and plus a tolerance, so
// they can't be used as indexes. The constant 0.5 is the share each side gets when the target is
// hit exactly.
TEST(QuantilePositions, WeightedDefinitionGivesWeightsNotPositions) {
  double lower, upper, w;
  w = qor::zunifct(6, 10, 0.3, &lower, &upper);
  EXPECT_EQ(w, 0.5);
  EXPECT_DOUBLE_EQ(lower, 3 - 10 * 1.110223024625157e-13);
  EXPECT_DOUBLE_EQ(upper, 3 + 10 * 1.110223024625157e-13);
  w = qor::zunifct(6, 1e9, 0.5, &lower, &upper); // eps is at most 1e-6
  // Uncapped, the tolerance would be 1e9 * 1.11e-13, about 1.1e-4; the cap makes the gap 2e-6.
  // Doubles near 5e8 are about 6e-8 apart, which is why the comparison allows 1e-7.
  EXPECT_NEAR(upper - lower, 2e-6, 1e-7);
  double untouched = -7;
  // An unknown definition leaves the upper output as it was.
  qor::zunifct(9, 10, 0.5, &lower, &untouched);
  EXPECT_EQ(untouched, -7);
}

TEST(QuantilePositions, DefinitionsOneToFiveMatchNumpy) {
  auto rows = stats_test::read_reference("quantiles.csv");
  // Without a minimum row count, a truncated reference table would let the loop pass with hardly
  // anything compared.
  ASSERT_GT(rows.size(), 500u);
  for (auto &r : rows) {
    int n = static_cast<int>(r[0]), def = static_cast<int>(r[2]);
    double p = r[1];
    auto x = stats_test::sample(n);
    double lower, upper;
    double w = qor::zunifct(def, n, p, &lower, &upper);
    // Only the resulting quantile is compared, so a definition may choose its positions and weight
    // differently from numpy as long as the combination agrees.
    double q =
        (1 - w) * x[static_cast<int>(lower)] + w * x[static_cast<int>(upper)];
    EXPECT_NEAR(q, r[3], 1e-12 * (1 + std::fabs(r[3])))
        << "n " << n << " p " << p << " def " << def;
  }
}

// Binomial distribution functions from the reference table, by (n, p).
std::map<std::pair<int, double>, std::vector<double>> binomial_table() {
  // The value at index i must be P(X <= i), so each group's rows have to come in ascending order
  // of the count, starting at 0. The key holds p as an exact double; lookups work for values that
  // parse to the same bits, such as 0.5.
  std::map<std::pair<int, double>, std::vector<double>> t;
  for (auto &r : stats_test::read_reference("binomial.csv"))
    t[{static_cast<int>(r[0]), r[1]}].push_back(r[3]);
  return t;
}

TEST(QuantileIntervals, BadArgumentsGiveMissingOutputs) {
  // Each row breaks one argument: n of 1, alpha at 0, above 0.5 or negative, p at either end of
  // its range, and a type beyond 4.
  struct Case {
    int type;
    double n, alpha, p;
  } cases[] = {{1, 1, 0.05, 0.5},  {1, 10, 0.0, 0.5},  {1, 10, 0.6, 0.5},
               {1, 10, 0.05, 0.0}, {1, 10, 0.05, 1.0}, {3, 10, -1, 0.5},
               {7, 10, 0.05, 0.5}};
  for (auto &c : cases) {
    // Starting from 1 proves that the refusal itself sets all three outputs to missing.
    double l = 1, u = 1, cov = 1;
    EXPECT_EQ(qor::zdfciqt(c.type, c.n, c.alpha, c.p, &l, &u, &cov), 2)
        << c.n << " " << c.alpha;
    EXPECT_TRUE(qor::is_missing(l) && qor::is_missing(u) &&
                qor::is_missing(cov));
  }
  double l, u, cov;
  EXPECT_LE(qor::zdfciqt(1, 20, 0.5, 0.5, &l, &u, &cov),
            1); // alpha 0.5 is accepted
}

// The search widens from ranks 10 and 11 by one on each side. Ranks 7 and 14 cover F(13) - F(6),
// about 0.885, which is short of 0.95; ranks 6 and 15 cover F(14) - F(5), about 0.959, and end it.
TEST(QuantileIntervals, MedianOfTwentyWidensSymmetrically) {
  double l, u, cov;
  ASSERT_EQ(qor::zdfciqt(1, 20, 0.05, 0.5, &l, &u, &cov), 0);
  EXPECT_EQ(l, 6);
  EXPECT_EQ(u, 15);
  // The copy matters: the map is a temporary that is gone at the end of this statement.
  auto t = binomial_table().at({20, 0.5});
  EXPECT_NEAR(cov, t[14] - t[5], 1e-12);
}

TEST(QuantileIntervals, CoverageIsTheBinomialProbability) {
  auto table = binomial_table();
  ASSERT_EQ(table.size(), 6u);
  for (auto &[key, cdf] : table) {
    auto [n, p] = key;
    // Extends the table to ranks outside 0 .. n - 1, so that an interval starting at rank 1
    // subtracts F(0) and one that reaches past the data uses 1.
    auto F = [&](double i) {
      return i < 0 ? 0.0 : (i >= n ? 1.0 : cdf[static_cast<int>(i)]);
    };
    // The rank around which the searches start. The small addend keeps a product that rounds to
    // just under an integer from losing a whole rank.
    double j = std::floor(n * p + 1.110223024625157e-13);
    for (double alpha : {0.01, 0.05, 0.1}) {
      for (int type = 1; type <= 4; ++type) {
        double l, u, cov;
        int rc = qor::zdfciqt(type, n, alpha, p, &l, &u, &cov);
        std::string what = std::to_string(n) + " " + std::to_string(p) +
                           " type " + std::to_string(type) + " alpha " +
                           std::to_string(alpha);
        ASSERT_LE(rc, 1) << what;
        // Type 3 is bounded only from below and type 4 only from above, so each drops the other
        // tail's term. The interval covers the quantile when the count of values below it is at
        // least l and less than u, hence F(u - 1) rather than F(u).
        double want = type == 3 ? 1 - F(l - 1)
                                : (type == 4 ? F(u - 1) : F(u - 1) - F(l - 1));
        EXPECT_NEAR(cov, want, 1e-10) << what;
        // Return code 0 promises the requested level; 1 means that the ranks are usable but fall
        // short of it.
        if (rc == 0) {
          EXPECT_GE(cov, 1 - alpha) << what;
        } else {
          EXPECT_LT(cov, 1 - alpha) << what;
        }
        // The one-ended searches stop at the first rank that reaches the level.
        if (type == 3) {
          EXPECT_EQ(u, n);
          // One rank tighter must miss the level. For n 20, p 0.5 and alpha 0.05, l is 6: 1 - F(5)
          // is about 0.979 while 1 - F(6) is about 0.942. At l equal to j the search hasn't moved,
          // so there is no rejected rank to test.
          if (rc == 0 && l < j) {
            EXPECT_LT(1 - F(l), 1 - alpha) << what;
          }
        }
        if (type == 4) {
          EXPECT_EQ(l, 1);
          // The mirror image for the upper end; results within two ranks of j are left out because
          // they may be where the search began.
          if (rc == 0 && u > j + 2) {
            EXPECT_LT(F(u - 2), 1 - alpha) << what;
          }
        }
      }
    }
  }
}

// A frequency list of the values 0 .. count-1 with the given frequencies.
struct FreqList {
  // The nodes link to each other and to the weights by address, so both vectors must keep their
  // size once built, and a copied FreqList would still point into the original.
  std::vector<qor::ZFREQNODE> nodes;
  std::vector<double> weights;
  std::vector<double> expanded;

  FreqList(const std::vector<int> &freq, const std::vector<double> &w = {})
      : nodes(freq.size()), weights(w) {
    for (size_t j = 0; j < freq.size(); ++j) {
      // The back link starts out null, since the walk fills it in; the last node's null forward
      // link ends the list. A null weight pointer marks unweighted data.
      nodes[j] = {j + 1 < freq.size() ? &nodes[j + 1] : nullptr, nullptr,
                  freq[j], weights.empty() ? nullptr : &weights[j],
                  static_cast<double>(j)};
      for (int c = 0; c < freq[j]; ++c)
        expanded.push_back(static_cast<double>(j));
    }
  }
  qor::ZFREQNODE *head() { return &nodes[0]; }
};

// Everything not set here is zero or null, which leaves the optional statistics and limits
// switched off. The request borrows the arrays, so they must outlive the walk.
qor::ZPCTLREQ request(int k, const double *p, const int *order, double *q) {
  qor::ZPCTLREQ r{};
  r.k = k;
  r.percentiles = p;
  r.order = order;
  r.quantiles = q;
  return r;
}

TEST(PercentileWalk, MatchesPositionsOnTheExpandedData) {
  std::vector<int> freq;
  for (int j = 0; j < 30; ++j)
    freq.push_back(1 + j % 4);
  // The frequencies run 1, 2, 3, 4 repeatedly, which gives 73 observations and seven values with
  // the largest frequency 4.
  FreqList list(freq);
  double n = static_cast<double>(list.expanded.size());
  qor::ZSAMPSUM sum{n, 0, 1, qor::missing_value()};
  const double p[] = {0.9, 0.05, 0.5, 0.25, 0.99, 0.5001};
  // Lists the indexes of p by ascending percentile, as one forward pass needs: 0.05, 0.25, 0.5,
  // 0.5001, 0.9, 0.99. The quantiles still land at the caller's own indexes. Under definition 1,
  // 0.5 and 0.5001 both fall between positions 35 and 36, so the walk must serve two requests at
  // one stop.
  const int order[] = {1, 3, 2, 5, 0, 4};
  for (int def = 1; def <= 5; ++def) {
    double q[6];
    auto r = request(6, p, order, q);
    r.statistics = 1;
    EXPECT_EQ(qor::zuniqnt(nullptr, def, &sum, list.head(), nullptr, nullptr,
                           nullptr, &r),
              0);
    for (int i = 0; i < 6; ++i) {
      double lower, upper;
      double w = qor::zunifct(def, n, p[i], &lower, &upper);
      double want = (1 - w) * list.expanded[static_cast<int>(lower)] +
                    w * list.expanded[static_cast<int>(upper)];
      EXPECT_DOUBLE_EQ(q[i], want) << "def " << def << " p " << p[i];
    }
    EXPECT_EQ(r.distinct, 30);
    EXPECT_EQ(r.largest, 4);
    // The smallest of the tied values 3, 7, .. 27 is reported as the mode.
    EXPECT_EQ(r.mode, 3.0);
    EXPECT_EQ(r.modecount, 7);
    EXPECT_EQ(r.last, &list.nodes[29]);
    EXPECT_EQ(list.nodes[29].previous, &list.nodes[28]);
  }
}

// When several values occur once each there is no mode and its count is 0, but a lone value is the
// mode even with frequency 1. On ties the smallest value wins and modecount tells how many share
// the frequency.
TEST(PercentileWalk, ModeStatistics) {
  struct Case {
    const char *name;
    std::vector<int> freq;
    bool mode_missing;
    double mode;
    int modecount, distinct;
  } cases[] = {
      {"every value once", {1, 1, 1, 1}, true, 0, 0, 4},
      {"a single distinct value", {5}, false, 0, 1, 1},
      {"a single value once", {1}, false, 0, 1, 1},
      {"two values share the largest frequency", {1, 3, 2, 3}, false, 1, 2, 4},
  };
  for (auto &c : cases) {
    FreqList list(c.freq);
    qor::ZSAMPSUM sum{static_cast<double>(list.expanded.size()), 0, 1,
                      qor::missing_value()};
    double p = 0.5, q;
    auto r = request(1, &p, nullptr, &q);
    r.statistics = 1;
    qor::zuniqnt(nullptr, 1, &sum, list.head(), nullptr, nullptr, nullptr, &r);
    EXPECT_EQ(qor::is_missing(r.mode), c.mode_missing) << c.name;
    if (!c.mode_missing) {
      EXPECT_EQ(r.mode, c.mode) << c.name;
    }
    EXPECT_EQ(r.modecount, c.modecount) << c.name;
    EXPECT_EQ(r.distinct, c.distinct) << c.name;
  }
}

TEST(PercentileWalk, WeightedDefinition) {
  FreqList list({1, 1, 1, 1},
                {1, 0, 2, 1}); // values 0 .. 3 with weights 1, 0, 2, 1
  // The last member is the total weight, here 1 + 0 + 2 + 1; definition 6 aims at p times this
  // total.
  qor::ZSAMPSUM sum{4, 0, 1, 4};
  // The targets are 1, 2, 3.6 and 4 against cumulative weights 1, 1, 3 and 4. The first is met
  // exactly at value 0, and value 1 has no weight, so the result is the average of 0 and 2.
  const double p[] = {0.25, 0.5, 0.9, 1.0};
  double q[4];
  auto r = request(4, p, nullptr, q);
  qor::zuniqnt(nullptr, 6, &sum, list.head(), nullptr, nullptr, nullptr, &r);
  EXPECT_EQ(
      q[0],
      1.0); // weight 1 reached exactly: average with the next positive weight
  EXPECT_EQ(q[1], 2.0);
  EXPECT_EQ(q[2], 3.0);
  EXPECT_EQ(q[3], 3.0); // the end of the list
  // With the total weight missing, definition 6 has no target and writes no quantile.
  sum.weight = qor::missing_value();
  double untouched[4] = {-1, -1, -1, -1};
  r.quantiles = untouched;
  qor::zuniqnt(nullptr, 6, &sum, list.head(), nullptr, nullptr, nullptr, &r);
  for (double v : untouched)
    EXPECT_EQ(v, -1);
}

TEST(PercentileWalk, NormalTheoryAndDistributionFreeLimits) {
  std::vector<int> freq(30, 1);
  FreqList list(freq);
  const double n = 30, mean = 14.5, sd = 8.8;
  // The normal limits come from this mean and deviation rather than from the list: the deviation
  // of 0 .. 29 is nearer 8.803, and the tolerance below would notice the difference.
  qor::ZSAMPSUM sum{n, mean, sd, qor::missing_value()};
  const double p[] = {0.5, 0.75};
  double q[2], nl[2] = {-1, -1}, nu[2] = {-1, -1};
  double flv[2], fuv[2], flr[2], fur[2], fc[2];
  auto r = request(2, p, nullptr, q);
  r.normlimits = 3;
  r.normalpha = 0.05;
  r.freelimits = 3;
  r.freealpha = 0.05;
  r.normlower = nl;
  r.normupper = nu;
  r.freelowervalue = flv;
  r.freeuppervalue = fuv;
  r.freelowerrank = flr;
  r.freeupperrank = fur;
  r.freecoverage = fc;
  qor::zuniqnt(nullptr, 1, &sum, list.head(), nullptr, nullptr, nullptr, &r);
  // The median's normal limits are the t interval of the mean (t 0.975 on 29
  // df, scipy); the limits of the i-th percentile processed are stored at k - 1
  // - i.
  const double t975 = 2.045229642132703;
  EXPECT_NEAR(nl[1], mean - sd * t975 / std::sqrt(n), 1e-6);
  EXPECT_NEAR(nu[1], mean + sd * t975 / std::sqrt(n), 1e-6);
  EXPECT_GT(nl[0], nl[1]);
  EXPECT_LT(nl[0], nu[0]);
  for (int i = 0; i < 2; ++i) {
    double l, u, cov;
    // A request value of 3 for the limits matches what zdfciqt returns for type 1. Return code 1
    // is accepted too, because the ranks are reported even when the level isn't reached.
    ASSERT_LE(qor::zdfciqt(1, n, 0.05, p[i], &l, &u, &cov), 1);
    EXPECT_EQ(flr[1 - i], l);
    EXPECT_EQ(fur[1 - i], u);
    // The walk reports coverage in percent, zdfciqt as a probability.
    EXPECT_DOUBLE_EQ(fc[1 - i], cov * 100);
    EXPECT_EQ(flv[1 - i], list.expanded[static_cast<int>(l) - 1]);
    EXPECT_EQ(fuv[1 - i], list.expanded[static_cast<int>(u) - 1]);
  }
}

} // namespace

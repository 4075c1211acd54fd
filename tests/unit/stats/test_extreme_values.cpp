// Extreme-value tails: the block's edge cases, Hill indices and extreme
// quantiles of Pareto samples against the direct formulas of the reference
// script, and the tail mean that has no value for a tail index of 1 or below.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/missing.h"
#include "support/numeric/extreme_values.h"
#include "tests/unit/stats/stats_fixtures.h"

namespace {

// Checks the tail estimator through two entry points: zextqua, which returns a quantile and a tail
// mean for a probability, and zextalf, which is called directly for the tail indices alone. Both
// work on a ZEXTTAIL block that carries the input, the flags and the results, so a second call
// sees what the first one left in it. The helper here fills a block for k tail values; it stores a
// pointer to the vector's data, so the vector must outlive the block and must not be resized
// meanwhile.
qor::ZEXTTAIL block(const std::vector<double> &x, int k) {
  qor::ZEXTTAIL t{};
  t.values = x.data();
  t.n = static_cast<int>(x.size());
  t.k = k;
  t.definition = 1;
  return t;
}

TEST(ExtremeTails, EdgeCases) {
  auto sample = stats_test::pareto(3.0, 1000);
  std::vector<double> x99(sample.begin(), sample.begin() + 99);
  std::vector<double> flat(200, 4.0);
  auto touching = stats_test::pareto(3.0, 200);
  // The median of 200 values lies between positions 99 and 100. Making those two equal puts the
  // location exactly on touching[100], the value also copied into the lower tail, which leaves no
  // distance to the location to work with.
  for (int i = 0; i < 20; ++i)
    touching[i] = touching[100]; // lower tail at the location
  touching[99] = touching[100];
  struct Case {
    const char *name;
    const std::vector<double> *x;
    int k;
    double p;
    // k_after is the tail size the call leaves in the block: an unusable k of 0 or 50 is replaced
    // by 10, while 49 is kept because it is below 100 / 2.
    int rc, k_after;
  } cases[] = {
      {"99 values", &x99, 10, 0.01, 1, 10},
      {"100 values with k 0", nullptr, 0, 0.01, 0, 10},
      {"k 50 of 100 is not below n/2", nullptr, 50, 0.01, 0, 10},
      {"k 49 of 100 stays", nullptr, 49, 0.01, 0, 49},
      {"all values equal", &flat, 10, 0.99, 2, 10},
      {"lower tail value at the location", &touching, 10, 0.01, 2, 10},
      {"p 0.5", &sample, 10, 0.5, 3, 10},
      {"p 0", &sample, 10, 0.0, 3, 10},
      {"p 1", &sample, 10, 1.0, 3, 10},
  };
  // Taken from the middle of the sorted sample, around its median. Table rows with a null x use
  // this vector.
  std::vector<double> hundred(sample.begin() + 450, sample.begin() + 550);
  for (auto &c : cases) {
    auto t = block(c.x ? *c.x : hundred, c.k);
    t.definition = 4; // the median of an even count averages the middle two
    // The value -1 marks the outputs, so a failing call that writes to them is noticed.
    double q = -1, es = -1;
    EXPECT_EQ(qor::zextqua(&t, c.p, &q, &es), c.rc) << c.name;
    EXPECT_EQ(t.k, c.k_after) << c.name;
    if (c.rc != 0) {
      EXPECT_EQ(q, -1) << c.name;
      EXPECT_EQ(es, -1) << c.name;
    }
  }
}

TEST(ExtremeTails, HillIndicesAndQuantilesMatchTheDirectFormulas) {
  auto rows = stats_test::read_reference("hill.csv");
  ASSERT_EQ(rows.size(), 4u);
  for (auto &r : rows) {
    auto x = stats_test::pareto(r[0], static_cast<int>(r[1]));
    auto t = block(x, static_cast<int>(r[2]));
    double qu, esu, ql, esl;
    ASSERT_EQ(qor::zextqua(&t, 0.999, &qu, &esu), 0);
    ASSERT_EQ(qor::zextqua(&t, 0.001, &ql, &esl), 0);
    // The tolerance is relative for large values and absolute near zero, where a purely relative
    // one would be too strict.
    auto near = [](double got, double want) {
      return std::fabs(got - want) <= 1e-10 * (1 + std::fabs(want));
    };
    EXPECT_TRUE(near(t.location, r[3])) << r[0];
    EXPECT_TRUE(near(t.upperalpha, r[4]))
        << r[0] << " " << t.upperalpha << " " << r[4];
    EXPECT_TRUE(near(t.loweralpha, r[5]))
        << r[0] << " " << t.loweralpha << " " << r[5];
    EXPECT_TRUE(near(qu, r[6])) << r[0] << " " << qu << " " << r[6];
    EXPECT_TRUE(near(ql, r[8])) << r[0] << " " << ql << " " << r[8];
    // The reference table writes NaN where the tail mean does not exist; the library must then
    // return its missing value, not a number.
    for (auto [es, want] : {std::pair{esu, r[7]}, std::pair{esl, r[9]}}) {
      if (std::isnan(want)) {
        EXPECT_TRUE(qor::is_missing(es)) << r[0];
      } else {
        EXPECT_TRUE(near(es, want)) << r[0] << " " << es << " " << want;
      }
    }
    // With n = 1000 and k = 100 these positions are 899 and 100, counted from 0 in ascending data.
    EXPECT_EQ(t.upperpos, t.n - t.k - 1);
    EXPECT_EQ(t.lowerpos, t.k);
  }
}

TEST(ExtremeTails, DescendingDataGiveTheSameIndices) {
  auto x = stats_test::pareto(3.0, 1000);
  std::vector<double> down(x.rbegin(), x.rend());
  auto up = block(x, 100);
  auto dn = block(down, 100);
  // zextalf computes the indices that are asked for by flag, so both tails are requested here; the
  // second block also has to declare its order.
  up.flags = qor::kExtLowerWanted | qor::kExtUpperWanted;
  dn.flags = up.flags | qor::kExtDescending;
  up.definition = dn.definition =
      5; // the median of 1000 values averages the middle two
  ASSERT_EQ(qor::zextalf(&up), 0);
  ASSERT_EQ(qor::zextalf(&dn), 0);
  EXPECT_DOUBLE_EQ(up.upperalpha, dn.upperalpha);
  EXPECT_DOUBLE_EQ(up.loweralpha, dn.loweralpha);
  // In descending data the tails change ends, so the two positions are exchanged: 899 for the
  // lower tail and 100 for the upper.
  EXPECT_EQ(dn.lowerpos, 1000 - 100 - 1);
  EXPECT_EQ(dn.upperpos, 100);
}

// The mean beyond the quantile divides by alpha - 1: no value for a tail index
// of 1 or below.
TEST(ExtremeTails, TailMeanNeedsAnIndexAboveOne) {
  auto x = stats_test::pareto(3.0, 1000);
  struct Case {
    double alpha;
    bool missing;
  } cases[] = {{0.8, true}, {1.0, true}, {1.0 + 1e-9, false}, {2.0, false}};
  for (auto &c : cases) {
    auto t = block(x, 100);
    t.location = 0;
    // The Known flags make the call use the location and indices set here instead of estimating
    // them, so the sample's own tail index plays no part.
    t.flags =
        qor::kExtLocationKnown | qor::kExtLowerKnown | qor::kExtUpperKnown;
    t.loweralpha = t.upperalpha = c.alpha;
    t.lowerpos = 100;
    t.upperpos = 899;
    for (double p : {0.001, 0.999}) {
      double q = -1, es = -1;
      ASSERT_EQ(qor::zextqua(&t, p, &q, &es), 0);
      double thr = p < 0.5 ? x[100] : x[899];
      // The tail holds 100 of 1000 values, a share of 0.1. For p = 0.001 the ratio is 100, and
      // with alpha = 2 the quantile is 10 times the threshold and the tail mean twice the
      // quantile.
      double r = 0.1 / (p < 0.5 ? p : 1 - p);
      EXPECT_NEAR(q, thr * std::pow(r, 1 / c.alpha), 1e-9 * std::fabs(q))
          << c.alpha;
      EXPECT_EQ(qor::is_missing(es), c.missing) << c.alpha << " " << p;
      if (!c.missing) {
        EXPECT_NEAR(es, q * c.alpha / (c.alpha - 1), 1e-9 * std::fabs(es));
      }
    }
  }
}

} // namespace

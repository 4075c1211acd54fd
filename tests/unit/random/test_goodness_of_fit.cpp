// Goodness of fit of every distribution the generators produce: chi-square statistics of 100000
// draws from fixed seeds over the bins of tests/reference/random_gof.csv, against the 0.9999
// quantile of the chi-square distribution written beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/missing.h"
#include "random_fixtures.h"
#include "support/numeric/linalg.h"
#include "support/numeric/random.h"
#include "support/random_streams.h"

namespace {

using random_test::make_pool;
using random_test::make_stream;
using random_test::read_reference;

// Draws from each generator with fixed seeds and holds the histogram against known bin
// probabilities. read_cases folds the reference rows into one GofCase per name, draw turns a case
// into kDraws values through the routine its dist text selects, and the test sorts those values
// into bins and compares the chi-square statistic with the case's limit. Every case starts its own
// stream or state from its seed, so cases do not influence one another and a result repeats from
// run to run.
constexpr int kDraws = 100000;

struct GofCase {
  std::string name, dist;
  double p1 = 0, p2 = 0;
  std::uint32_t seed = 0;
  // Must ascend, because the test finds a bin by binary search; prob runs parallel to it.
  std::vector<double> upper;  // bin i is (upper[i-1], upper[i]]
  std::vector<double> prob;
  double limit = 0;
};

std::vector<GofCase> read_cases() {
  std::vector<GofCase> cases;
  for (auto& r : read_reference("random_gof.csv")) {
    // A change of name opens a case, so the rows of one case must stand together; parameters, seed
    // and limit come from its first row alone.
    if (cases.empty() || cases.back().name != r[0]) {
      GofCase c;
      c.name = r[0];
      c.dist = r[1];
      c.p1 = std::stod(r[2]);
      c.p2 = std::stod(r[3]);
      c.seed = static_cast<std::uint32_t>(std::stoul(r[4]));
      c.limit = std::stod(r[8]);
      cases.push_back(c);
    }
    cases.back().upper.push_back(std::stod(r[6]));
    cases.back().prob.push_back(std::stod(r[7]));
  }
  return cases;
}

// kDraws values of the case's distribution.
std::vector<double> draw(const GofCase& c) {
  std::vector<double> out;
  out.reserve(kDraws);
  auto s = make_stream(c.seed);
  auto each = [&](const std::function<double()>& f) {
    for (int i = 0; i < kDraws; ++i) out.push_back(f());
  };
  auto batch = [&](double (*routine)(qor::ZRNDSTREAM*), int size) {
    std::vector<double> buffer(size);
    s->count = size;
    s->buffer = buffer.data();
    // Whole batches may overshoot and the surplus is cut: size 999 takes 101 calls for 100899
    // values, size 1000 exactly 100 calls.
    while (static_cast<int>(out.size()) < kDraws) {
      routine(s.get());
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
    out.resize(kDraws);
  };
  const double table[] = {0.2, 0.3, 0.5};
  const double table_short[] = {0.1, 0.2};
  if (c.dist == "uniform") {
    each([&] { return qor::zrndmt(s.get()); });
  } else if (c.dist == "uniform_batch") {
    batch(qor::zrndmt, 1000);
  } else if (c.dist == "normal") {
    each([&] { return qor::zrndnor(s.get()); });
  } else if (c.dist == "normal_batch") {
    batch(qor::zrndnor, 999);
  } else if (c.dist == "gamma") {
    each([&] { return qor::zrndgam(c.p1, s.get()); });
  } else if (c.dist == "beta") {
    each([&] { return qor::zrndbet(c.p1, c.p2, s.get()); });
  } else if (c.dist == "binomial") {
    each([&] { return qor::zrndbin(c.p1, c.p2, s.get()); });
  } else if (c.dist == "poisson") {
    each([&] { return qor::zrndpoi(c.p1, s.get()); });
  } else if (c.dist == "cauchy") {
    each([&] { return qor::zrndcau(s.get()); });
  } else if (c.dist == "table") {
    each([&] { return static_cast<double>(qor::zrndtbl(3, table, s.get())); });
  } else if (c.dist == "table_short") {
    // The sums stop at 0.3, so about 70% of the draws should give 3, one past the table.
    each([&] { return static_cast<double>(qor::zrndtbl(2, table_short, s.get())); });
  } else if (c.dist == "lecuyer") {
    qor::ZRANUSTATE st;
    qor::zranui(&st, static_cast<std::int32_t>(c.seed));
    out.resize(kDraws);
    EXPECT_EQ(qor::zranu(&st, kDraws, out.data()), 0);
  } else if (c.dist == "zranuni") {
    std::int32_t state = static_cast<std::int32_t>(c.seed);
    each([&] { return qor::zranuni(&state); });
  } else if (c.dist == "wishart_diag") {
    auto pool = make_pool();
    qor::ZWISHGEN* gen = qor::zwishin(3, c.p2, c.seed, pool.get());
    double factor[6];
    int i = static_cast<int>(c.p1);
    each([&] {
      qor::zwishr2(factor, gen);
      double d = factor[qor::zisub(i, i)];
      // Undoes the division by sqrt(df) in the factor, leaving a chi-square value with df - i
      // degrees of freedom.
      return c.p2 * d * d;
    });
    qor::zrndfre(gen->stream);
  } else {
    ADD_FAILURE() << "unknown distribution " << c.dist;
  }
  return out;
}

TEST(GoodnessOfFit, EveryDistributionFitsItsBins) {
  auto cases = read_cases();
  // A reference file that cannot be opened yields no rows, and without this check the loop would
  // pass with nothing tested.
  ASSERT_GE(cases.size(), 40u);
  for (const auto& c : cases) {
    auto values = draw(c);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kDraws)) << c.name;
    std::vector<double> observed(c.upper.size(), 0.0);
    int outside = 0;
    for (double x : values) {
      // NaN compares false with every bound, so the search below would count it in the first bin.
      if (!(x == x) || qor::is_missing(x)) {
        ++outside;
        continue;
      }
      auto it = std::lower_bound(c.upper.begin(), c.upper.end(), x);
      if (it == c.upper.end()) {
        ++outside;
        continue;
      }
      observed[it - c.upper.begin()] += 1.0;
    }
    EXPECT_EQ(outside, 0) << c.name;
    double chi2 = 0.0;
    for (std::size_t b = 0; b < observed.size(); ++b) {
      double expected = c.prob[b] * kDraws;
      // With 5000 expected and 5100 observed, a bin adds 100 * 100 / 5000 = 2.
      chi2 += (observed[b] - expected) * (observed[b] - expected) / expected;
    }
    EXPECT_LT(chi2, c.limit) << c.name << " with " << observed.size() << " bins";
  }
}

}  // namespace

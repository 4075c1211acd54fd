// Yields and durations: the worked bond, yields of coupon bonds against a
// bracketing root finder and durations against direct sums (reference script),
// input and error cases, and the safeguarded Newton root finder on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/missing.h"
#include "support/numeric/yields.h"
#include "tests/unit/stats/stats_fixtures.h"

namespace {

// The tests cover solving for the yield that equates discounted flows to a price, the duration
// sums and ratios built on such flows, and the root finder by itself. zytm returns a yield per
// year for kind 1 and a continuous one for kind 2, and the two are linked by log(1 + y). Durations
// take two steps: zduracc adds the discounted flows to two running sums, A weighted by time and B
// not, and zdurmac or zdurmod then turns the sums into a duration. Results are written only on
// success, so the tests preset them and look for the preset value after a failure.
TEST(YieldToMaturity, ThreeYearBondAtPar) {
  const double t[] = {1, 2, 3}, c[] = {5, 5, 105}, price = 100;
  double y = -1;
  int status = -1;
  qor::zytm(&y, 1, 3, t, c, &price, &status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(y, 0.05, 1e-10);
  // y still holds 0.05 from the annual solve, but the continuous answer is about 0.04879, so a
  // stale result could not pass.
  qor::zytm(&y, 2, 3, t, c, &price, &status);
  ASSERT_EQ(status, 0);
  EXPECT_NEAR(y, std::log(1.05), 1e-10);
}

TEST(YieldToMaturity, CouponBondsMatchABracketingRootFinder) {
  auto rows = stats_test::read_reference("yields.csv");
  ASSERT_EQ(rows.size(), 7u);
  for (auto &r : rows) {
    int kind = static_cast<int>(r[1]), years = static_cast<int>(r[3]);
    int freq = static_cast<int>(r[4]);
    std::vector<double> t, c;
    // Each period pays the annual coupon divided by the frequency, at times in years. Two years at
    // frequency 2 with coupon 6 would give times 0.5, 1, 1.5, 2 and amounts 3, 3, 3, 103 once the
    // principal is added to the last flow.
    for (int j = 0; j < years * freq; ++j) {
      t.push_back(static_cast<double>(j + 1) / freq);
      c.push_back(r[2] / freq);
    }
    c.back() += 100;
    double price = r[5], y = -1;
    int status = -1;
    qor::zytm(&y, kind, static_cast<int>(t.size()), t.data(), c.data(), &price,
              &status);
    ASSERT_EQ(status, 0) << "case " << r[0];
    EXPECT_NEAR(y, r[6], 1e-10) << "case " << r[0];
    // Durations at the reference yield against direct sums.
    double rate = kind == 2 ? std::exp(r[6]) - 1 : r[6], A = 0, B = 0, mac, mod;
    int err = -1;
    qor::zduracc(&A, &B, static_cast<int>(t.size()), t.data(), c.data(), rate,
                 &err);
    ASSERT_EQ(err, 0);
    EXPECT_NEAR(A, r[7], 1e-11 * r[7]) << "case " << r[0];
    EXPECT_NEAR(B, r[8], 1e-11 * r[8]) << "case " << r[0];
    // Macaulay duration is A / B; the modified one divides that by 1 + rate as well, which is why
    // only zdurmod takes the rate.
    qor::zdurmac(&mac, A, B, &err);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(mac, r[9], 1e-11 * r[9]) << "case " << r[0];
    qor::zdurmod(&mod, A, B, rate, &err);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(mod, r[10], 1e-11 * r[10]) << "case " << r[0];
  }
}

TEST(YieldToMaturity, InputAndFailureStatuses) {
  const double miss = qor::missing_value();
  // Status 2 stands for refused input. Status 3 is a price no rate from 0 upward can reach:
  // undiscounted, the flows add up to 5 + 5 + 105 = 115, and discounting only lowers that. The
  // separate n lets the case without flows pass valid arrays.
  struct Case {
    const char *name;
    int kind, n;
    std::vector<double> t, c;
    double price;
    int status;
  } cases[] = {
      {"price above the sum of the flows, annual",
       1,
       3,
       {1, 2, 3},
       {5, 5, 105},
       200,
       3},
      {"price above the sum of the flows, continuous",
       2,
       3,
       {1, 2, 3},
       {5, 5, 105},
       200,
       3},
      {"missing price", 1, 3, {1, 2, 3}, {5, 5, 105}, miss, 2},
      {"negative time", 1, 3, {1, -2, 3}, {5, 5, 105}, 100, 2},
      {"kind 3", 3, 3, {1, 2, 3}, {5, 5, 105}, 100, 2},
      {"no flows", 1, 0, {1}, {5}, 100, 2},
      // A root at 0 is refined on a bracket that reaches below 0, where rates
      // are refused.
      {"price equal to the flows' sum", 1, 3, {1, 2, 3}, {5, 5, 105}, 115, 1},
  };
  for (auto &c : cases) {
    double y = -1;
    int status = -1;
    qor::zytm(&y, c.kind, c.n, c.t.data(), c.c.data(), &c.price, &status);
    EXPECT_EQ(status, c.status) << c.name;
    if (c.status != 0) {
      // A caller's previous yield survives a failed solve, so the status has to be checked before
      // y is used.
      EXPECT_EQ(y, -1) << c.name;
    }
  }
}

TEST(Durations, ErrorCases) {
  const double miss = qor::missing_value();
  // The two functions judge signs and zeros differently. The modified duration accepts two
  // negative sums, as in -3 / -1 / 1.25 = 2.4, and reports a zero B as error 2, while the Macaulay
  // duration refuses a negative A and reports a zero B as error 1. The rate column has no effect
  // on the Macaulay rows.
  struct Case {
    const char *name;
    bool modified;
    double A, B, r;
    int error;
    double want;
  } cases[] = {
      {"modified, opposite signs", true, 3, -1, 0.05, 1, 0},
      {"modified, B zero", true, 3, 0, 0.05, 2, 0},
      {"modified, missing rate", true, 3, 1, miss, 1, 0},
      {"modified, both negative", true, -3, -1, 0.25, 0, 2.4},
      {"Macaulay, A negative", false, -1, 1, 0, 1, 0},
      {"Macaulay, B zero", false, 1, 0, 0, 1, 0},
      {"Macaulay, missing A", false, miss, 1, 0, 1, 0},
      {"Macaulay", false, 6, 2, 0, 0, 3},
  };
  for (auto &c : cases) {
    double d = -7;
    int err = -1;
    if (c.modified)
      qor::zdurmod(&d, c.A, c.B, c.r, &err);
    else
      qor::zdurmac(&d, c.A, c.B, &err);
    EXPECT_EQ(err, c.error) << c.name;
    // On an error the output keeps its preset -7, and the table's want is ignored.
    EXPECT_DOUBLE_EQ(d, c.error == 0 ? c.want : -7) << c.name;
  }
}

TEST(Durations, AccumulatingFlows) {
  // A gains time * amount * discount and B gains amount * discount. At rate 0, flows of 10 at time
  // 1 and 20 at time 2 add 10 + 40 = 50 and 30; at 100% a flow of 10 at time 1 is halved to 5.
  // Missing times or amounts drop just that flow, without an error.
  const double miss = qor::missing_value();
  struct Case {
    const char *name;
    std::vector<double> t, c;
    double r;
    int error;
    double A, B; // added to 1 and 2
  } cases[] = {
      {"two flows at zero rate", {1, 2}, {10, 20}, 0.0, 0, 1 + 50, 2 + 30},
      {"missing amount adds nothing",
       {1, 2},
       {10, miss},
       0.0,
       0,
       1 + 10,
       2 + 10},
      {"missing time skips the flow",
       {miss, 2},
       {10, 20},
       0.0,
       0,
       1 + 40,
       2 + 20},
      {"negative time changes neither sum", {1, -2}, {10, 20}, 0.0, 1, 1, 2},
      {"discounting at 100%", {1}, {10}, 1.0, 0, 1 + 5, 2 + 5},
      {"negative rate", {1}, {10}, -0.01, 1, 1, 2},
      {"missing rate", {1}, {10}, miss, 1, 1, 2},
      {"rate beyond the exponent range", {1}, {10}, 710, 1, 1, 2},
      {"overflowing term", {1}, {1e153}, 0.0, 1, 1, 2},
  };
  for (auto &c : cases) {
    // Nonzero starting values show both that the sums are added to and that an error leaves them
    // alone. With a negative second time, even the good first flow is not added, so a failed call
    // never leaves a partial total.
    double A = 1, B = 2;
    int err = -1;
    qor::zduracc(&A, &B, static_cast<int>(c.t.size()), c.t.data(), c.c.data(),
                 c.r, &err);
    EXPECT_EQ(err, c.error) << c.name;
    EXPECT_DOUBLE_EQ(A, c.A) << c.name;
    EXPECT_DOUBLE_EQ(B, c.B) << c.name;
  }
  double A = 0, B = 0;
  int err = -1;
  // Having no flows is an error, and the null arrays are acceptable with a count of 0.
  qor::zduracc(&A, &B, 0, nullptr, nullptr, 0.0, &err);
  EXPECT_EQ(err, 1);
}

// f(x) = x^3 - 2x - 5 (root near 2.0945514815423265) with its derivative; data
// counts calls and x above 100 fails.
void cubic(qor::ZNRFUNC *F) {
  // Casting away const is permitted here because data points to the test's own counter, which is
  // not const.
  ++*static_cast<int *>(const_cast<void *>(F->data));
  F->error = F->x > 100 ? 1 : 0;
  F->f = F->x * F->x * F->x - 2 * F->x - 5;
  F->fprime = 3 * F->x * F->x - 2;
}

TEST(SafeguardedNewton, BracketsAndResults) {
  // The return codes are 0 for a root, 1 for the iteration limit, 2 for a bracket without a sign
  // change and 3 for a failing function. At 3 and 5 the cubic is 16 and 110, both positive, so
  // nothing is bracketed; at 200 it reports an error. The bounds may come in either order.
  struct Case {
    const char *name;
    double x1, x2;
    int maxiter, rc;
    double root;
  } cases[] = {
      {"root inside the bracket", 0, 5, 100, 0, 2.0945514815423265},
      {"reversed bracket", 5, 0, 100, 0, 2.0945514815423265},
      {"lower bound is a root", 2.0945514815423265, 5, 100, 0,
       2.0945514815423265},
      {"bounds of equal sign", 3, 5, 100, 2, -1},
      {"the function fails", 0, 200, 100, 3, -1},
      {"iteration limit", 0, 5, 1, 1, -1},
  };
  for (auto &c : cases) {
    int calls = 0;
    // A fresh function block for each case keeps an error flag or a point from the previous search
    // out of the next one.
    qor::ZNRFUNC F{0, 0, 0, &calls, 0};
    qor::ZNRBIS b{c.x1, c.x2, 1e-12, cubic, c.maxiter, -1, &F};
    EXPECT_EQ(qor::znrbis(&b), c.rc) << c.name;
    if (c.rc == 0) {
      EXPECT_NEAR(b.root, c.root, 1e-12) << c.name;
    } else {
      // The root starts at -1 and is written only when the search succeeds.
      EXPECT_EQ(b.root, -1) << c.name;
    }
  }
}

} // namespace

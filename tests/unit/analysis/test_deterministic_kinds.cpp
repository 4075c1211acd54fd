// The numerical rules of the deterministic analysis kinds: finite-difference shifts, the
// gamma threshold, the P/L grids (N <= 1 included), the position-equivalent divisor and the
// instrument statistics' accumulators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/delta_gamma.h"
#include "analysis/deterministic_states.h"
#include "analysis/instrument_statistics.h"
#include "analysis/pl_curve.h"
#include "analysis/pl_grids.h"
#include "analysis/position_equivalents.h"
#include "engine/rskvar.h"
#include "host/missing.h"

namespace qor {
namespace {

TEST(FiniteDifferenceShift, OptionDefaultsAndLowerBound) {
  const double m = missing_value();
  struct Case {
    double epsilon, hlwbnd, x, shift;
  };
  const Case cases[] = {
      {2, 1e-6, 100, 1e-2},     // EPSILON above 1: 1e-4
      {0, 1e-6, 100, 1e-2},     // EPSILON 0: 1e-4
      {m, 1e-6, 100, 1e-2},     // missing: 1e-4
      {-0.01, 1e-6, 100, 1.0},  // a negative EPSILON shifts by its magnitude
      {0.01, 0, 0, 1e-6},       // HLWBND 0: 1e-6, the shift of a zero factor
      {0.01, 0.5, 0, 0.5},      // a factor of 0 gets HLWBND
      {0.01, 0.5, 100, 1.0},
  };
  for (const Case& c : cases) {
    ShiftParameters p = shift_parameters(c.epsilon, c.hlwbnd);
    EXPECT_DOUBLE_EQ(factor_shift(c.x, p), c.shift) << c.epsilon << " " << c.hlwbnd << " " << c.x;
  }
}

TEST(DeltaGammaSecondDifference, ThresholdWithoutDivisionByZero) {
  struct Case {
    double s, v0, divisor, gamma;
  };
  const Case cases[] = {
      {1e-16, 0, 1, 0},          // V0 = 0: |s| below 1e-15 gives 0
      {2e-15, 0, 1e-2, 2e-13},   // V0 = 0: otherwise s / h^2, no division by V0
      {1.5e-15, 2, 1, 0},        // |V0| = 2: |s| / 2 below 1e-15
      {4e-15, 2, 1, 4e-15},
      {0.5, 100, 0.25, 2},
      {1e300, 1e-300, 1, 1e300},  // the ratio would overflow: |s| itself is compared
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(dg_second_difference(c.s, c.v0, c.divisor), c.gamma) << c.s << " " << c.v0;
}

TEST(PlGrid, PointsByPerturbationType) {
  const double m = missing_value();
  struct Case {
    int type;
    double min, max;
    int n;
    double x, sigma;
    bool absolute;
    int rc;
    std::vector<double> points;
  };
  const Case cases[] = {
      {kPerturbAbs, -0.01, 0.01, 3, 0.05, m, false, 0, {0.04, 0.05, 0.06}},
      {kPerturbRel, -0.1, 0.1, 5, 100, m, false, 0, {90, 95, 100, 105, 110}},
      {kPerturbVal, 1, 3, 3, 42, m, false, 0, {1, 2, 3}},
      {kPerturbStd, -1, 1, 3, 10, 0.5, true, 0, {9.5, 10, 10.5}},
      {kPerturbStd, -1, 1, 3, 10, 0.5, false, 0,
       {10 * std::exp(-0.5), 10 * (std::exp(-0.5) + std::exp(0.5)) / 2, 10 * std::exp(0.5)}},
      // No volatility: the base value, flat.
      {kPerturbStd, -1, 1, 3, 10, m, false, 1, {10, 10, 10}},
      // One point (or fewer): the point at MIN, no division by N - 1.
      {kPerturbVal, 1, 3, 1, 42, m, false, 0, {1}},
      {kPerturbAbs, -0.01, 0.01, 1, 0.05, m, false, 0, {0.04}},
      {kPerturbRel, -0.1, 0.1, 1, 100, m, false, 0, {90}},
      {kPerturbStd, -1, 1, 1, 10, 0.5, true, 0, {9.5}},
      {kPerturbStd, -1, 1, 1, 10, 0.5, false, 0, {10 * std::exp(-0.5)}},
  };
  for (const Case& c : cases) {
    double first = 0, increment = 0;
    ASSERT_EQ(pl_grid(c.type, c.min, c.max, c.n, c.x, c.sigma, c.absolute, false, &first,
                      &increment),
              c.rc);
    ASSERT_TRUE(std::isfinite(increment)) << c.type << " " << c.n;
    for (std::size_t i = 0; i < c.points.size(); ++i)
      EXPECT_NEAR(first + static_cast<double>(i) * increment, c.points[i], 1e-12)
          << "type " << c.type << " point " << i;
  }
  double first = 0, increment = 0;
  EXPECT_EQ(pl_grid(9, 0, 1, 3, 1, m, false, false, &first, &increment), 2);
}

TEST(PlGrid, ExponentBoundsMakePointsMissing) {
  double first = 0, increment = 0;
  // The lower end's exponent below the bound: every point missing.
  EXPECT_EQ(pl_grid(kPerturbStd, -1000, 1, 3, 10, 1, false, false, &first, &increment), 0);
  EXPECT_TRUE(is_missing(first));
  // The upper end's: the increment missing.
  EXPECT_EQ(pl_grid(kPerturbStd, -1, 1000, 3, 10, 1, false, false, &first, &increment), 0);
  EXPECT_FALSE(is_missing(first));
  EXPECT_TRUE(is_missing(increment));
  // An exponent grid of an array element: base * e^(exponent), missing outside.
  EXPECT_EQ(pl_grid(kPerturbStd, -1, 1, 3, 10, 0.5, false, true, &first, &increment), 0);
  EXPECT_DOUBLE_EQ(exponent_point(10, first + 2 * increment), 10 * std::exp(0.5));
  EXPECT_TRUE(is_missing(exponent_point(10, 710)));
}

TEST(PlGrid, SplitRunPointRanges) {
  struct Case {
    int n, part, parts, lo, hi;
  };
  const Case cases[] = {{3, 1, 1, 0, 3}, {3, 1, 2, 0, 1}, {3, 2, 2, 1, 3}, {5, 2, 3, 1, 3}};
  for (const Case& c : cases) {
    int lo = -1, hi = -1;
    part_points(c.n, c.part, c.parts, &lo, &hi);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }
}

TEST(PlGridSums, PointsAndFlatCurve) {
  double c[12] = {};
  add_grid_point(c, 105, 100);
  add_grid_point(c, -20, -10);
  EXPECT_DOUBLE_EQ(c[0], -5);  // P/L
  EXPECT_DOUBLE_EQ(c[1], 85);  // value
  EXPECT_DOUBLE_EQ(c[2], 5);   // positive P/L
  EXPECT_DOUBLE_EQ(c[3], -10);
  EXPECT_DOUBLE_EQ(c[4], 105);
  EXPECT_DOUBLE_EQ(c[5], -20);
  add_grid_point(c + 6, missing_value(), 100);
  EXPECT_TRUE(is_missing(c[6]));
  add_grid_point(c + 6, 1, 0);  // a missing point stays missing
  EXPECT_TRUE(is_missing(c[6]));
  EXPECT_EQ(c[7], 0);
  // A curve without states: value sums grow by V0, P/L sums stay.
  double flat[12] = {};
  EXPECT_EQ(skip_curve(nullptr, flat, 7, kDoublesPerPoint, 2), 12);
  EXPECT_EQ(flat[0], 0);
  EXPECT_EQ(flat[1], 7);
  EXPECT_EQ(flat[4], 7);
  EXPECT_EQ(flat[5], 0);
  EXPECT_EQ(flat[7], 7);
}

RSKANL named_analysis() {
  RSKANL anl{};
  anl.name.text = const_cast<char*>("PS");
  anl.name.length = 2;
  return anl;
}

// An array factor of a curve or surface: its element variables with their value cells (and
// volatilities), as the run binds them.
struct ArrayFactor {
  std::vector<RSKVAR> elements;
  std::vector<double> values, vols;
  std::vector<VariableListNode> nodes;
  std::vector<VariableListNode*> vector;
  RSKVAR array{};
  ArrayFactor(std::vector<const char*> names, std::vector<double> v, std::vector<double> sigma)
      : elements(names.size()), values(std::move(v)), vols(std::move(sigma)),
        nodes(names.size()), vector(names.size()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      elements[i].name.text = const_cast<char*>(names[i]);
      elements[i].name.length = static_cast<std::uint16_t>(std::strlen(names[i]));
      elements[i].value = &values[i];
      elements[i].std_cell = &vols[i];
      nodes[i].var = &elements[i];
      vector[i] = &nodes[i];
    }
    array.data_type = kTypeArray;
    array.dimension = static_cast<double>(names.size());
    array.element_vector = vector.data();
  }
};

// The elements of an array factor move together over their own grids; an element without a
// value is left out, and one of a "std" grid without volatility is left out of a curve but
// kept (unmoved) in a surface. The rows show MIN + k (MAX - MIN) / (N - 1) for an array.
TEST(PlGridArrays, ElementsMoveTogether) {
  const double m = missing_value();
  ArrayFactor f({"R1", "R2", "R3"}, {100, m, 50}, {0.1, 0.1, m});
  struct Case {
    const char* name;
    int type;
    bool keep_flat;
    int kept, without_volatility;
    std::vector<double> at_point_2;  // the elements' values at point 2 of 3 (m: left alone)
  } cases[] = {
      {"rel", kPerturbRel, false, 2, 0, {110, m, 55}},
      {"val", kPerturbVal, false, 2, 0, {0.1, m, 0.1}},
      // std: R1 on a grid of exponents (sigma 0.1, -1..1: 100 e^0.1 at the last point); R3
      // has no volatility.
      {"std curve", kPerturbStd, false, 1, 1, {100 * std::exp(0.1), m, m}},
      {"std surface", kPerturbStd, true, 2, 1, {100 * std::exp(0.1), m, 50}},
  };
  for (const Case& c : cases) {
    AnalysisFactor def{};
    def.points = 3;
    def.type = c.type;
    def.lower = c.type == kPerturbStd ? -1 : -0.1;
    def.upper = c.type == kPerturbStd ? 1 : 0.1;
    RSKANL anl = named_analysis();
    GridSide side;
    grid_side(nullptr, &anl, &f.array, &def, c.keep_flat, &side);
    ASSERT_TRUE(side.array) << c.name;
    EXPECT_EQ(side.valued, 2) << c.name;
    EXPECT_EQ(side.kept_count, c.kept) << c.name;
    EXPECT_EQ(side.without_volatility, c.without_volatility) << c.name;
    EXPECT_DOUBLE_EQ(grid_side_point(side, 0), def.lower) << c.name;
    EXPECT_DOUBLE_EQ(grid_side_point(side, 2), def.upper) << c.name;
    move_grid_side(side, 2);
    for (std::size_t e = 0; e < 3; ++e) {
      const double expected = is_missing(c.at_point_2[e]) ? f.values[e] : c.at_point_2[e];
      if (is_missing(expected))
        EXPECT_TRUE(is_missing(f.values[e])) << c.name << " " << e;
      else
        EXPECT_DOUBLE_EQ(f.values[e], expected) << c.name << " " << e;
      EXPECT_EQ(f.elements[e].shift, side.kept[e] ? 1.0 : 0.0) << c.name << " " << e;
    }
    restore_grid_side(side);
    EXPECT_EQ(f.values[0], 100) << c.name;
    EXPECT_EQ(f.values[2], 50) << c.name;
    EXPECT_EQ(f.elements[0].shift, 0.0) << c.name;
  }
  // One point: the single point at MIN, no division by N - 1.
  AnalysisFactor single{};
  single.points = 1;
  single.type = kPerturbAbs;
  single.lower = 0.5;
  single.upper = 2;
  GridSide side;
  RSKANL anl = named_analysis();
  grid_side(nullptr, &anl, &f.array, &single, false, &side);
  EXPECT_EQ(grid_side_point(side, 0), 0.5);
}

// A scalar is a side of one element whose rows show its own values; two factors that move an
// element of the same name (case aside) share it.
TEST(PlGridArrays, ScalarSidesAndSharedElements) {
  double x = 0.05;
  RSKVAR scalar{};
  scalar.name.text = const_cast<char*>("r2");
  scalar.name.length = 2;
  scalar.value = &x;
  AnalysisFactor def{};
  def.points = 3;
  def.type = kPerturbAbs;
  def.lower = -0.01;
  def.upper = 0.01;
  RSKANL anl = named_analysis();
  GridSide side;
  grid_side(nullptr, &anl, &scalar, &def, true, &side);
  EXPECT_FALSE(side.array);
  EXPECT_EQ(side.kept_count, 1);
  EXPECT_DOUBLE_EQ(grid_side_point(side, 0), 0.04);
  EXPECT_DOUBLE_EQ(grid_side_point(side, 2), 0.06);
  ArrayFactor a({"R1", "R2"}, {1, 2}, {0, 0});
  ArrayFactor b({"R3", "R4"}, {1, 2}, {0, 0});
  EXPECT_TRUE(factors_share_element(&a.array, &scalar));
  EXPECT_FALSE(factors_share_element(&a.array, &b.array));
  EXPECT_TRUE(factors_share_element(&a.array, &a.array));
}

TEST(PositionEquivalentDivisor, BenchmarkTimes) {
  struct Case {
    double x, t;
    int status;
    double d;
  };
  const Case cases[] = {{0.05, 1, 0, 1}, {0.05, 2, 0, -1 / 1.05}, {0.05, 3, 0, 1 / (1.05 * 1.05)}};
  for (const Case& c : cases) {
    double d = 0;
    EXPECT_EQ(poseq_divisor(c.x, c.t, &d), c.status);
    EXPECT_NEAR(d, c.d, 1e-15) << c.t;
  }
  double d = 0;
  EXPECT_NE(poseq_divisor(0.05, 1.5, &d), 0);  // negative base, non-integer power
}

StatisticAccumulator accumulate(int code, const std::vector<double>& x,
                                const std::vector<double>& w, int vardef) {
  StatisticAccumulator a{};
  for (std::size_t i = 0; i < x.size(); ++i) statistic_accumulate(&a, code, x[i], w[i]);
  statistic_complete(&a, code, vardef);
  return a;
}

TEST(InstrumentStatistics, CompletedFigures) {
  const double m = missing_value();
  struct Case {
    int code;
    std::vector<double> x, w;
    int vardef;
    double expected;
  };
  const Case cases[] = {
      {kStatStd, {1, 3}, {1, 1}, 2, std::sqrt(2.0)},
      {kStatStd, {1, 3}, {1, 1}, 1, 1.0},
      {kStatStd, {1}, {1}, 2, m},
      {kStatWgtMean, {1, 2}, {100, 300}, 1, 1.75},
      {kStatMean, {m, m}, {1, 1}, 1, m},
      {kStatMean, {2, 4, m}, {1, 1, 1}, 1, 3},
      {kStatSum, {2, 4}, {1, 1}, 1, 6},
      {kStatN, {2, 4, m}, {1, 1, 1}, 1, 2},
      {kStatMin, {2, -4}, {1, 1}, 1, -4},
      {kStatMax, {2, -4}, {1, 1}, 1, 2},
      {kStatWgt, {2, 4}, {100, 300}, 1, 400},
      {kStatSum, {1e305, 1}, {1, 1}, 1, 1},  // beyond the sum guard: skipped
  };
  for (const Case& c : cases) {
    StatisticAccumulator a = accumulate(c.code, c.x, c.w, c.vardef);
    double out = statistic_output(&a, c.code);
    if (is_missing(c.expected))
      EXPECT_TRUE(is_missing(out)) << c.code;
    else
      EXPECT_DOUBLE_EQ(out, c.expected) << c.code;
  }
}

TEST(InstrumentStatistics, RollUpInvalidatesAndMerges) {
  StatisticAccumulator a{}, b{};
  statistic_accumulate(&a, kStatStd, 1, 1);
  statistic_accumulate(&b, kStatStd, 3, 1);
  statistic_roll_up(&a, &b, kStatStd);
  statistic_complete(&a, kStatStd, 2);
  EXPECT_DOUBLE_EQ(statistic_output(&a, kStatStd), std::sqrt(2.0));
  StatisticAccumulator lo{}, hi{}, empty{};
  statistic_accumulate(&lo, kStatMin, 5, 1);
  statistic_roll_up(&lo, &empty, kStatMin);  // an empty source leaves the extreme
  statistic_accumulate(&hi, kStatMin, -2, 1);
  statistic_roll_up(&lo, &hi, kStatMin);
  statistic_complete(&lo, kStatMin, 1);
  EXPECT_DOUBLE_EQ(statistic_output(&lo, kStatMin), -2);
  StatisticAccumulator invalid{};
  invalid.n = -1;
  StatisticAccumulator to{};
  statistic_accumulate(&to, kStatSum, 1, 1);
  statistic_roll_up(&to, &invalid, kStatSum);
  EXPECT_TRUE(is_missing(statistic_output(&to, kStatSum)));
}

}  // namespace
}  // namespace qor

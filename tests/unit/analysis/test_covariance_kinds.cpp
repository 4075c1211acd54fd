// The covariance simulation's factorisation, checks, repair and generator, and the
// delta-normal value at risk's arithmetic: tables of matrices and values, and a statistical
// check of the simulated changes with a fixed seed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/covariance_simulation.h"
#include "analysis/delta_normal.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "records/execution_block.h"
#include "support/numeric/linalg.h"
#include "tests/unit/analysis/simulation_run_fixture.h"

namespace qor {
namespace {

using sim_test::g_seen;

int count(int set, int number) {
  int n = 0;
  for (const auto& e : platform::message_events()) n += e.set == set && e.number == number;
  return n;
}

std::vector<double> packed(const std::vector<std::vector<double>>& m) {
  std::vector<double> p;
  for (std::size_t i = 0; i < m.size(); ++i)
    for (std::size_t j = 0; j <= i; ++j) p.push_back(m[i][j]);
  return p;
}

// A covariance simulation laid out by the kernel over factors of their own working and base
// cells, with its matrix state filled from a given matrix.
class CovarianceRun : public sim_test::SimulationRun {
 protected:
  void factors(const std::vector<double>& bases, const std::vector<int>& levels) {
    const int n = static_cast<int>(bases.size());
    working.assign(bases.begin(), bases.end());
    base.assign(bases.begin(), bases.end());
    names.clear();
    for (int i = 0; i < n; ++i) names.push_back("F" + std::to_string(i));
    for (int i = 0; i < n; ++i) {
      RSKVAR* v = factor(names[static_cast<std::size_t>(i)].c_str(), bases[static_cast<std::size_t>(i)]);
      v->value = &working[static_cast<std::size_t>(i)];
      v->measurement = levels[static_cast<std::size_t>(i)];
      vars.push_back(v);
    }
    exec.pdv0 = reinterpret_cast<unsigned char*>(working.data());
    exec.pdv1 = reinterpret_cast<unsigned char*>(base.data());
    exec.xpdvsize = 8 * n;
  }
  // The state of the kind with the matrix read; the factorisation's code.
  int factorise(const std::vector<std::vector<double>>& m, bool verified = false,
                double tol = 0) {
    const int n = static_cast<int>(m.size());
    matrix = packed(m);
    matrix.resize(2 * matrix.size());
    flags.assign(static_cast<std::size_t>(n), 0);
    pivots.assign(static_cast<std::size_t>(n), 0);
    work.assign(static_cast<std::size_t>(2 * n * 4), 0.0);
    adjustments.assign(static_cast<std::size_t>(n), 0);
    st = CovarianceSimulation{};
    st.cov.n = n;
    st.cov.matrix = matrix.data();
    st.cov.spare = matrix.data() + matrix.size() / 2;
    st.cov.factors = vars.data();
    st.cov.reader.psd_verified = verified ? 1 : 0;
    st.cov.reader.cholesky_tolerance = tol;
    st.cov.reader.opentype = kOpenCovariance;
    st.zero_pivot = flags.data();
    st.work = work.data();
    st.adjustments = adjustments.data();
    structure.a.kind = 6;
    structure.aps.work = reinterpret_cast<unsigned char*>(&st);
    if (structure.a.pivot) st.pivots = pivots.data();
    return factor_covariance(con, &structure.aps, &st);
  }
  // L L' of the factor in use (unpivoted), element (i, j).
  double product(int i, int j) const {
    double s = 0;
    for (int k = 0; k <= std::min(i, j); ++k) s += matrix[zisub(i, k)] * matrix[zisub(j, k)];
    return s;
  }
  int simulate(int replications, std::vector<int> horizons) {
    structure.a.sim.generator = 5;
    structure.a.sim.seed = 2718;
    if (lay_out(replications, horizons) != 0) return -1;
    return rsasim1(con, &structure.aps, &rsacsmg);
  }

  std::vector<double> working, base, matrix, work;
  std::vector<unsigned char> flags;
  std::vector<std::int32_t> pivots, adjustments;
  std::vector<std::string> names;
  std::vector<RSKVAR*> vars;
  CovarianceSimulation st{};
};

// ---- Factorisation, rank and repair ----------------------------------------------------------

TEST_F(CovarianceRun, RankChecksReportZeroAndDeficientMatrices) {
  struct Case {
    std::vector<std::vector<double>> m;
    int pivot;
    int rc, rank, m2644, m2645;
    std::vector<unsigned char> zero_pivots;
  } cases[] = {
      {{{4, 2}, {2, 5}}, 0, 0, 2, 0, 0, {0, 0}},
      {{{0, 0}, {0, 0}}, 0, 1, 0, 1, 0, {1, 1}},
      {{{1, 1}, {1, 1}}, 0, 0, 1, 0, 1, {0, 1}},
      {{{1, 1}, {1, 1}}, 1, 0, 1, 0, 1, {0, 1}},
      {{{0, 0, 0}, {0, 2, 0}, {0, 0, 3}}, 1, 0, 2, 0, 1, {0, 0, 1}},
  };
  factors({1, 1, 1}, {2, 2, 2});
  for (const Case& c : cases) {
    platform::clear_message_events();
    structure.a.pivot = c.pivot;
    vars.resize(c.m.size());
    EXPECT_EQ(factorise(c.m), c.rc);
    EXPECT_EQ(st.rank, c.rank);
    EXPECT_EQ(count(598, 2644), c.m2644);
    EXPECT_EQ(count(598, 2645), c.m2645);
    EXPECT_EQ(flags, c.zero_pivots);
    EXPECT_EQ(count(598, 2649), 0);
  }
}

TEST_F(CovarianceRun, PsdVerifiedNegativePivotWarnsPerRowAndIsNotRepaired) {
  struct Case {
    std::vector<std::vector<double>> m;
    int pivot;
    bool verified;
    int warnings, repairs;
  } cases[] = {
      {{{1, 2}, {2, 1}}, 0, true, 1, 0},
      {{{1, 2, 0}, {2, 1, 0}, {0, 0, -1}}, 0, true, 2, 0},
      {{{1, 2}, {2, 1}}, 1, true, 0, 0},  // pivoted: silently zero
      {{{1, 2}, {2, 1}}, 0, false, 0, 1},
  };
  factors({1, 1, 1}, {2, 2, 2});
  for (const Case& c : cases) {
    platform::clear_message_events();
    structure.a.pivot = c.pivot;
    vars.resize(c.m.size());
    factorise(c.m, c.verified);
    EXPECT_EQ(count(598, 9661), c.warnings);
    EXPECT_EQ(count(598, 2649), c.repairs);
  }
}

TEST_F(CovarianceRun, RepairByEachMethodGivesAFactorOfASemidefiniteMatrix) {
  factors({1, 1}, {2, 2});
  for (int pivot : {0, 1})
    for (int method : {1, 2, 3}) {
      platform::clear_message_events();
      options().psdmethod = static_cast<unsigned char>(method);
      structure.a.pivot = pivot;
      EXPECT_EQ(factorise({{1, 1.5}, {1.5, 1}}), 0) << method;
      EXPECT_EQ(count(598, 2649), 1);
      EXPECT_EQ(count(598, 2648), 0);
      EXPECT_GE(st.rank, 1);
      // A repaired matrix of rank 1 leaves a rounding residual on the last pivot.
      for (int i = 0; i < 2; ++i) EXPECT_GE(matrix[zisub(i, i)], -1e-12);
      if (!pivot) {
        // The repaired matrix keeps a unit diagonal and a correlation inside [-1, 1].
        EXPECT_NEAR(product(0, 0), 1.0, 1e-6) << method;
        EXPECT_LE(std::fabs(product(1, 0)), 1.0 + 1e-9) << method;
      }
    }
}

TEST_F(CovarianceRun, ToleranceOfTheSource) {
  factors({1, 1}, {2, 2});
  struct Case {
    double tol, used;
    int m2654;
  } cases[] = {{0, 1e-8, 0}, {1e-3, 1e-3, 1}};
  for (const Case& c : cases) {
    platform::clear_message_events();
    factorise({{4, 0}, {0, 9}}, false, c.tol);
    EXPECT_EQ(st.cov.tolerance, c.used);
    EXPECT_EQ(count(598, 2654), c.m2654);
  }
}

// ---- The generator ---------------------------------------------------------------------------

// The sample covariance of the simulated changes over 10^5 replications is S * dt: one factor
// moving additively, one by its logarithm, horizons 1 and 5 (the second state's change from the
// first has variance 4 S). A sample covariance's standard error is about
// sqrt((S_ii S_jj + S_ij^2) / N); 5 of them is the tolerance.
TEST_F(CovarianceRun, SampleCovarianceOfChangesIsTheMatrixTimesTheStep) {
  const std::vector<std::vector<double>> s = {{4e-4, -3e-4}, {-3e-4, 9e-4}};
  for (int shock : {0, 1}) {
    g_seen.clear();
    vars.clear();
    structure.aps.run_factors = {};
    factors({0.05, 100}, {2, 1});
    structure.a.sim.shock_cov = shock;
    structure.a.sim.wishart = 50;
    ASSERT_EQ(factorise(s), 0);
    const int n = 100000;
    ASSERT_EQ(simulate(n, {1, 5}), 0);
    ASSERT_EQ(g_seen.size(), static_cast<std::size_t>(2 * n));
    for (int h = 0; h < 2; ++h) {
      const double dt = h == 0 ? 1 : 4;
      double m[2] = {0, 0}, c[2][2] = {{0, 0}, {0, 0}};
      std::vector<std::array<double, 2>> d(static_cast<std::size_t>(n));
      for (int k = 0; k < n; ++k) {
        const auto& now = g_seen[static_cast<std::size_t>(2 * k + h)].factors;
        const std::vector<double> before =
            h == 0 ? std::vector<double>{0.05, 100} : g_seen[static_cast<std::size_t>(2 * k)].factors;
        d[static_cast<std::size_t>(k)] = {now[0] - before[0], std::log(now[1] / before[1])};
        for (int i = 0; i < 2; ++i) m[i] += d[static_cast<std::size_t>(k)][i] / n;
      }
      for (const auto& x : d)
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 2; ++j) c[i][j] += (x[i] - m[i]) * (x[j] - m[j]) / (n - 1);
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
          const double expected = s[i][j] * dt;
          const double se = dt * std::sqrt((s[i][i] * s[j][j] + s[i][j] * s[i][j]) / n);
          // The Wishart factor leaves the mean covariance but widens its spread.
          EXPECT_NEAR(c[i][j], expected, (shock ? 3 : 1) * 5 * se)
              << "shock " << shock << " horizon " << h << " (" << i << "," << j << ")";
        }
    }
  }
}

TEST_F(CovarianceRun, WishartDrawsChangeTheStatesButNotTheirNumber) {
  std::vector<std::vector<double>> states[2];
  for (int shock : {0, 1}) {
    g_seen.clear();
    vars.clear();
    structure.aps.run_factors = {};
    factors({1, 2}, {2, 2});
    structure.a.sim.shock_cov = shock;
    structure.a.sim.wishart = 5;
    ASSERT_EQ(factorise({{1, 0.5}, {0.5, 1}}), 0);
    ASSERT_EQ(simulate(50, {1}), 0);
    for (const auto& seen : g_seen) states[shock].push_back(seen.factors);
  }
  ASSERT_EQ(states[0].size(), states[1].size());
  int differing = 0;
  for (std::size_t k = 0; k < states[0].size(); ++k) differing += states[0][k] != states[1][k];
  EXPECT_EQ(differing, 50);
}

TEST_F(CovarianceRun, AdjustmisReplacesAnOverflowingValueByTheBaseAndCountsIt) {
  struct Case {
    int adjustmis;
    double expected;  // the big factor's value in every state
    int m2660;
  } cases[] = {{1, 1e300, 1}, {0, missing_value(), 0}};
  for (const Case& c : cases) {
    platform::clear_message_events();
    g_seen.clear();
    vars.clear();
    structure.aps.run_factors = {};
    factors({1e300, 0.0}, {1, 1});
    structure.a.adjustmis = c.adjustmis;
    // e^y with y ~ N(0, 2500) leaves the double range for about half the draws.
    ASSERT_EQ(factorise({{2500, 0}, {0, 1}}), 0);
    ASSERT_EQ(simulate(200, {1}), 0);
    int over = 0;
    for (const auto& seen : g_seen) {
      EXPECT_EQ(seen.factors[1], 0.0);  // a ratio factor at 0 stays 0
      if (std::isfinite(seen.factors[0]) && seen.factors[0] != 1e300) continue;
      ++over;
      if (c.adjustmis)
        EXPECT_EQ(seen.factors[0], c.expected);
      else
        EXPECT_TRUE(is_missing(seen.factors[0]));
    }
    EXPECT_GT(over, 20);
    EXPECT_EQ(count(598, 2660), c.m2660);
    const CasePass* pass = sim()->passes;
    ASSERT_NE(pass, nullptr);
    ASSERT_NE(pass->horizon_counts, nullptr);
    EXPECT_EQ(pass->horizon_counts[0], c.adjustmis ? over : 0);
  }
}

TEST(CovarianceValues, SimulatedValueByMeasurementLevel) {
  struct Case {
    double b, y;
    bool interval;
    double expected;
    bool failed;
  } cases[] = {
      {0.03, 0.001, true, 0.031, false},
      {100, 0.0, false, 100, false},
      {100, std::log(2.0), false, 200, false},
      {0, 50, false, 0, false},
      {1e300, 1000, false, missing_value(), true},
      {1, missing_value(), true, missing_value(), true},
  };
  for (const Case& c : cases) {
    bool failed = false;
    const double v = simulated_value(c.b, c.y, c.interval, &failed);
    EXPECT_EQ(failed, c.failed) << c.b << " " << c.y;
    if (c.failed)
      EXPECT_TRUE(is_missing(v));
    else
      EXPECT_NEAR(v, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)));
  }
}

// ---- Delta-normal ----------------------------------------------------------------------------

TEST(DeltaNormalValues, QuantileHorizonAndVarianceEdges) {
  EXPECT_NEAR(dvar_quantile(0.05), 1.6448536269514722, 1e-12);
  EXPECT_EQ(dvar_quantile(0), dvar_quantile(0.05));
  EXPECT_EQ(dvar_quantile(missing_value()), dvar_quantile(0.05));
  EXPECT_NEAR(dvar_quantile(0.01), 2.3263478740408408, 1e-12);
  struct Value {
    double v;
    double expected;  // missing: missing
  } values[] = {{-1e-17, 0.0}, {-1e-15, missing_value()}, {4.0, 2 * 1.5 * 3}};
  for (const Value& c : values) {
    const double got = dvar_value(c.v, 1.5, 3);
    if (is_missing(c.expected))
      EXPECT_TRUE(is_missing(got)) << c.v;
    else
      EXPECT_DOUBLE_EQ(got, c.expected) << c.v;
  }
  ZINTERVAL day{};
  ASSERT_EQ(zintstr("DAY", 3, &day), 0);
  struct Horizon {
    double eval, more, expected;
  } horizons[] = {
      {missing_value(), missing_value(), 1.0},
      {-1, 10, std::sqrt(10.0)},
      {-1, missing_value(), 1.0},
      {23450 + 9, missing_value(), 3.0},  // nine days after the base date
  };
  for (const Horizon& h : horizons)
    EXPECT_DOUBLE_EQ(dvar_horizon_factor(h.eval, h.more, &day, 23450), h.expected);
}

TEST(DeltaNormalValues, QuadraticFormsOfCasesAndContributions) {
  // S of two factors; a category flags the factors its case covers.
  const std::vector<double> s = packed({{4, 1}, {1, 9}});
  const double w[2] = {2, -1};
  const unsigned char all[2] = {1, 1}, first[2] = {1, 0}, none[2] = {0, 0};
  EXPECT_DOUBLE_EQ(dvar_variance(s.data(), w, nullptr, 2), 16 - 4 + 9);
  EXPECT_DOUBLE_EQ(dvar_variance(s.data(), w, all, 2), 21);
  EXPECT_DOUBLE_EQ(dvar_variance(s.data(), w, first, 2), 16);
  // A marginal category holding every factor leaves nothing: its value is 0.
  EXPECT_EQ(dvar_value(dvar_variance(s.data(), w, none, 2), 1.6, 1), 0.0);
  const double missing_w[2] = {2, missing_value()};
  EXPECT_TRUE(is_missing(dvar_variance(s.data(), missing_w, nullptr, 2)));
  EXPECT_DOUBLE_EQ(dvar_variance(s.data(), missing_w, first, 2), 16);
  // Correlation data: the weights are volatility x delta, so a correlation of 1 between two
  // factors of volatilities 2 and 3 gives the covariance's answer.
  const std::vector<double> r = packed({{1, 0.5}, {0.5, 1}});
  const double scaled[2] = {2 * 2, 3 * -1};
  EXPECT_DOUBLE_EQ(dvar_variance(r.data(), scaled, nullptr, 2), 16 + 9 - 2 * 0.5 * 12);

  struct Contribution {
    double delta, x;
    bool relative;
    double expected;
    bool dropped;
  } cases[] = {
      {5, 0, false, 5, false},
      {5, 2, true, 10, false},
      {5, 0, true, missing_value(), true},      // a relative change of 0 has no meaning
      {5, -0.01, true, missing_value(), true},  // nor of a negative rate
      {1e300, 1e10, true, missing_value(), true},
  };
  for (const Contribution& c : cases) {
    bool dropped = false;
    const double got = dvar_contribution(c.delta, c.x, c.relative, &dropped);
    EXPECT_EQ(dropped, c.dropped) << c.x;
    if (!c.dropped) {
      EXPECT_DOUBLE_EQ(got, c.expected);
    }
  }
}

// The completion of a cell: the value per case from the cell's deltas, with correlation data,
// a marginal category that holds every factor, EVALDATE and MOREDATE, and roll-up.
class DeltaNormalCell : public testing::AnalysisRun {
 protected:
  double complete(std::vector<double>& cell, int opentype, double eval, double more) {
    st = DeltaNormal{};
    st.cov.n = 2;
    st.cov.matrix = matrix.data();
    st.cov.volatility = volatility.data();
    st.cov.reader.opentype = opentype;
    st.weights = weights;
    st.cases = 3;
    st.conditional = 1;
    st.marginal = 1;
    st.case_flags = flags;
    structure.a.eval_date = eval;
    structure.a.more_date = more;
    attach();
    return rsadvr4(con, &structure.aps, reinterpret_cast<unsigned char*>(cell.data()));
  }
  // The work vector (the shifts) follows the word that holds the state's address.
  void attach() {
    DeltaNormal* address = &st;
    std::memcpy(block.data(), &address, sizeof address);
    structure.aps.work = block.data() + kDeltaNormalStateWord;
  }
  testing::Structure structure{10};
  DeltaNormal st{};
  std::vector<unsigned char> block = std::vector<unsigned char>(kDeltaNormalStateWord + 16);
  std::vector<double> matrix = packed({{4, 1}, {1, 9}});
  std::vector<double> volatility = {2, 3};
  double weights[2] = {0, 0};
  unsigned char flags[4] = {1, 0, 0, 0};  // conditional on the first; marginal of both
};

TEST_F(DeltaNormalCell, ValuesPerCaseFromTheCellsDeltas) {
  const double z = dvar_quantile(0.05);
  struct Case {
    int opentype;
    double eval, more;
    double variance, first;  // unconditional and conditional-on-the-first variances
    double horizon;
  } cases[] = {
      {kOpenCovariance, missing_value(), missing_value(), 16 - 2 * 2 * 1 + 9, 16, 1},
      {kOpenCovariance, -1, 10, 21, 16, std::sqrt(10.0)},
      // Correlation data: the deltas are scaled by the volatilities 2 and 3.
      {kOpenCorrelation, missing_value(), missing_value(),
       16 * 4 - 2 * 4 * 3 * 1 + 9 * 9, 16 * 4, 1},
  };
  for (const Case& c : cases) {
    std::vector<double> cell = {2, -1, 0, 0, 0};
    options().alpha = 0.05;
    ASSERT_EQ(complete(cell, c.opentype, c.eval, c.more), 0);
    EXPECT_NEAR(cell[2], z * std::sqrt(c.variance) * c.horizon, 1e-12);
    EXPECT_NEAR(cell[3], z * std::sqrt(c.first) * c.horizon, 1e-12);
    EXPECT_EQ(cell[4], 0.0);  // the marginal category holds every factor
  }
  std::vector<double> cell = {2, missing_value(), 0, 0, 0};
  complete(cell, kOpenCovariance, missing_value(), missing_value());
  for (int k = 2; k < 5; ++k) EXPECT_TRUE(is_missing(cell[k]));
}

TEST_F(DeltaNormalCell, RollUpAddsDeltasAndKeepsMissing) {
  st.cov.n = 2;
  attach();
  std::vector<double> parent = {1, missing_value(), 7}, child = {2, 5, 9};
  rsadvr3(con, &structure.aps, reinterpret_cast<unsigned char*>(parent.data()),
          reinterpret_cast<unsigned char*>(child.data()), 0, 1);
  EXPECT_EQ(parent[0], 3);
  EXPECT_TRUE(is_missing(parent[1]));
  EXPECT_EQ(parent[2], 7);  // the case values are not rolled up
  child = {missing_value(), 1, 0};
  rsadvr3(con, &structure.aps, reinterpret_cast<unsigned char*>(parent.data()),
          reinterpret_cast<unsigned char*>(child.data()), 0, 1);
  EXPECT_TRUE(is_missing(parent[0]));
}

}  // namespace
}  // namespace qor

// The simulation risk statistics against tests/reference/simulation_statistics.py (moments,
// percentiles of the five definitions, value at risk and expected shortfall of both tails with
// their order-statistic limits, kernel densities, risk-factor importance), the edge cases of
// small and degenerate samples, the sorts and the quintile numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/simulation_statistics.h"
#include "engine/options.h"
#include "engine/rskcon.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/run/analysis_run_context.h"
#include "tests/unit/stats/stats_fixtures.h"

namespace qor {
namespace {

const double M = missing_value();

// The samples of the reference script.
std::vector<double> reference_sample(int k) {
  stats_test::Stream s(600 + k);
  auto u = [&] { return s.uniform(); };
  std::vector<double> x;
  if (k == 1)
    for (int i = 0; i < 200; ++i) {
      const double a = u(), b = u(), c = u(), d = u();
      x.push_back(25 * (a + b + c - 1.5) + 5 * d * d * d);
    }
  if (k == 2)
    for (int i = 0; i < 1000; ++i) x.push_back(-8 * std::log(u()));
  if (k == 3)
    for (int i = 0; i < 57; ++i) x.push_back(std::nearbyint(200 * u()) / 4 - 25);
  if (k == 4)
    for (int i = 0; i < 300; ++i) {
      const double a = u(), b = u();
      x.push_back(1e8 + 100 * (a + b - 1));
    }
  return x;
}

std::vector<std::vector<double>> reference(const char* name) {
  return stats_test::read_reference(std::string("../simulation/") + name);
}

// One output variable in hand with a layout around the values of a block.
class SimulationStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rskname(con, &anl.name, "SIM", 3);
    aps.analysis = &anl;
    aps.simulation = &s;
    s.current = &var;
    var.info = &info;
    name("P/L");
    info.flags = kOutVarPl;
    platform::clear_message_events();
  }
  void name(const char* text) {
    var.name_length = static_cast<std::int16_t>(std::strlen(text));
    std::memcpy(var.name, text, std::strlen(text));
  }
  OptionRecord& options() { return con->options->records[1]; }
  // Moments and quantiles of the values; the density too when points is not 0.
  SimulationStatistics run(const std::vector<double>& x, int points = 0) {
    const std::size_t n = std::max<std::size_t>(x.size(), 1);
    work.assign(4 * n, 0);
    std::copy(x.begin(), x.end(), work.begin());
    s.sort_work = work.data();
    s.replications = static_cast<int>(n);
    SimulationStatistics st{};
    st.replications = st.valid = static_cast<int>(x.size());
    st.unassigned = 7;
    // The cases check the figures, the missing ones of too few values included.
    (void)compute_moments(con, &aps, &st);
    (void)compute_quantiles(con, &aps, &st);
    if (points) {
      s.density_points = points;
      dwork.assign(2 * points, 0);
      s.density_work = dwork.data();
      density.assign(4 * points + 1, 0);
      compute_density(con, &aps, density.data(), &st);
    }
    return st;
  }

  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKANL anl{};
  AnalysisProcessing aps{};
  SimulationLayout s{};
  SimOutVarInfo info{};
  SimOutVar var{};
  std::vector<double> work, dwork, density;
};

void expect_near_relative(double got, double want, double tolerance, const char* what, int k) {
  EXPECT_NEAR(got, want, tolerance * std::max(1.0, std::fabs(want))) << what << " sample " << k;
}

TEST_F(SimulationStatisticsTest, MomentsMatchNumpyAndScipyForBothVarianceDivisors) {
  for (const auto& row : reference("moments.csv")) {
    const int k = static_cast<int>(row[0]);
    options().vardef = static_cast<unsigned char>(row[1]);
    SimulationStatistics st = run(reference_sample(k));
    expect_near_relative(st.mean, row[2], 1e-13, "mean", k);
    // Sample 4 has a mean of 1e8 and a spread of 40: the sum of squares about the mean keeps
    // its digits (the running form sum x^2 - n mean^2 loses about ten of them).
    EXPECT_NEAR(st.std, row[3], 1e-9 * row[3]) << "std sample " << k;
    EXPECT_NEAR(st.skewness, row[4], 1e-8) << "skewness sample " << k;
    EXPECT_NEAR(st.kurtosis, row[5], 1e-8) << "kurtosis sample " << k;
  }
}

TEST_F(SimulationStatisticsTest, PercentilesOfTheFiveDefinitions) {
  for (const auto& row : reference("quantiles.csv")) {
    const int k = static_cast<int>(row[0]), i = static_cast<int>(row[2]);
    options().pctldef = static_cast<unsigned char>(row[1]);
    SimulationStatistics st = run(reference_sample(k));
    EXPECT_NEAR(st.percentiles[i], row[3], 1e-12 * std::max(1.0, std::fabs(row[3])))
        << "sample " << k << " definition " << row[1] << " level " << i;
    if (i == 10) {
      EXPECT_EQ(st.median, st.percentiles[10]);
    }
  }
}

TEST_F(SimulationStatisticsTest, ValueAtRiskShortfallAndLimitsOfBothTails) {
  for (const auto& row : reference("risk.csv")) {
    const int k = static_cast<int>(row[0]);
    const bool upper = row[2] != 0;
    options().pctldef = static_cast<unsigned char>(row[1]);
    if (upper) {
      name("Exposure");
      info.flags = kOutVarExposure;
    } else {
      name("P/L");
      info.flags = kOutVarPl;
    }
    SimulationStatistics st = run(reference_sample(k));
    const double tol = 1e-12 * std::max(1.0, std::fabs(row[3]));
    EXPECT_NEAR(st.var, row[3], tol) << "VaR sample " << k << " def " << row[1] << " up " << upper;
    EXPECT_NEAR(st.es, row[4], 1e-10 * std::fabs(row[4])) << "ES sample " << k;
    EXPECT_EQ(st.lower, row[5]) << "lower sample " << k << " def " << row[1] << " up " << upper;
    EXPECT_EQ(st.upper, row[6]) << "upper sample " << k << " def " << row[1] << " up " << upper;
  }
  // A variable of type code 3 takes the upper tail, unnegated, like Exposure.
  name("OTHER");
  info.flags = 0;
  var.type_code = 3;
  options().pctldef = 2;
  SimulationStatistics st = run(reference_sample(1));
  const auto rows = reference("risk.csv");
  EXPECT_NEAR(st.var, rows[3][3], 1e-12 * rows[3][3]);  // sample 1 def 2 upper is row 3
}

TEST_F(SimulationStatisticsTest, BootstrapLimitsBracketTheValueAtRisk) {
  // Exposure of sample 2 (1000 values): the 95% quantile with NBOOT resamples, seed SEED + 101.
  name("Exposure");
  info.flags = kOutVarExposure;
  const SimulationStatistics exact = run(reference_sample(2));
  options().nboot = 400;
  anl.sim.seed = 7;
  work.assign(4 * 1000, 0);
  s.sort_work = work.data();
  s.replications = 1000;
  SimBootstrap room{};  // the storage an earlier cell left
  SimBootstrap* b = &room;
  ASSERT_EQ(init_boot_strap(con, &aps, &b), 0);
  ASSERT_EQ(b, &room);
  EXPECT_EQ(b->control.seed, 108);
  s.bootstrap = b;
  const SimulationStatistics boot = run(reference_sample(2));
  zbootf(&b->control);
  s.bootstrap = nullptr;
  EXPECT_EQ(boot.var, exact.var);
  ASSERT_FALSE(is_missing(boot.lower));
  ASSERT_FALSE(is_missing(boot.upper));
  EXPECT_LT(boot.lower, boot.var);
  EXPECT_GT(boot.upper, boot.var);
  // The resampled quantile spreads like the order statistics: both intervals are of one size
  // and overlap.
  const double width = boot.upper - boot.lower, exact_width = exact.upper - exact.lower;
  EXPECT_GT(width, 0.5 * exact_width);
  EXPECT_LT(width, 2.0 * exact_width);
  EXPECT_LT(boot.lower, exact.upper);
  EXPECT_GT(boot.upper, exact.lower);
}

TEST_F(SimulationStatisticsTest, KernelDensitiesAgainstADirectSum) {
  for (int kernel = 1; kernel <= 3; ++kernel) {
    options().kernel = static_cast<unsigned char>(kernel);
    for (int k : {1, 2}) {
      if (k == 2) {
        name("Exposure");
        info.flags = kOutVarExposure;  // reflected to the non-negative side
      } else {
        name("P/L");
        info.flags = kOutVarPl;
      }
      run(reference_sample(k), 256);
      double peak = 0;
      for (int j = 0; j < 256; ++j) peak = std::max(peak, density[256 + j]);
      int compared = 0;
      for (const auto& row : reference("density.csv")) {
        if (row[0] != k || row[1] != kernel) continue;
        const int j = static_cast<int>(row[2]);
        EXPECT_NEAR(density[j], row[3], 1e-9 * std::max(1.0, std::fabs(row[3])))
            << "grid k " << k << " kernel " << kernel << " j " << j;
        // Linear binning on 256 points: a few parts in a thousand of the peak.
        EXPECT_NEAR(density[256 + j], row[4], 0.01 * peak)
            << "density k " << k << " kernel " << kernel << " j " << j;
        ++compared;
      }
      EXPECT_EQ(compared, 64);
      // The cumulative values end at the total mass, close to 1.
      EXPECT_NEAR(density[2 * 256 + 256], 1.0, 0.02) << k << " " << kernel;
      EXPECT_EQ(density[2 * 256 + 256], density[2 * 256 + 255]);
    }
  }
}

TEST_F(SimulationStatisticsTest, EdgeCasesOfSmallAndDegenerateSamples) {
  // n = 2: the extremes and their midpoint; of the moments only mean and deviation.
  SimulationStatistics st = run({3, 1});
  EXPECT_EQ(st.min, 1);
  EXPECT_EQ(st.max, 3);
  EXPECT_EQ(st.median, 2);
  EXPECT_DOUBLE_EQ(st.std, std::sqrt(2.0));
  for (double v : {st.skewness, st.kurtosis, st.var, st.es, st.lower, st.upper,
                   st.unassigned, st.percentiles[5]})
    EXPECT_TRUE(is_missing(v));
  EXPECT_EQ(st.mean, 2);

  // ALPHA 0.05 and 19 values: k = 0, no value at risk, 598/2681 once per analysis.
  std::vector<double> nineteen;
  for (int i = 1; i <= 19; ++i) nineteen.push_back(i);
  st = run(nineteen);
  EXPECT_TRUE(is_missing(st.var));
  EXPECT_TRUE(is_missing(st.es));
  EXPECT_FALSE(is_missing(st.median));
  run(nineteen);
  EXPECT_EQ(testing::count_message(598, 2681), 1);

  // Values 1 ... 100, PCTLDEF 1: VaR the negated 5% quantile, ES the negated mean below it.
  options().pctldef = 1;
  std::vector<double> hundred;
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  st = run(hundred);
  EXPECT_EQ(st.var, -5);
  EXPECT_EQ(st.es, -2.5);
  EXPECT_EQ(st.unassigned, 7);  // left as it stands

  // ModifiedDur keeps its sign; an Exposure takes the 95% quantile unnegated.
  name("ModifiedDur");
  info.flags = 0;
  st = run(hundred);
  EXPECT_EQ(st.var, 5);
  EXPECT_EQ(st.es, 2.5);
  name("Exposure");
  info.flags = kOutVarExposure;
  st = run(hundred);
  EXPECT_EQ(st.var, 95);

  // All values equal: standard deviation 0, skewness, kurtosis and density missing.
  name("P/L");
  info.flags = kOutVarPl;
  st = run(std::vector<double>(50, 1e8), 8);
  EXPECT_EQ(st.std, 0);
  EXPECT_TRUE(is_missing(st.skewness));
  EXPECT_TRUE(is_missing(st.kurtosis));
  for (int i = 0; i <= 3 * 8; ++i) EXPECT_TRUE(is_missing(density[i])) << i;
}

TEST(SimulationSorts, ShellSortsKeepTheirContract) {
  struct Case {
    std::vector<double> x;
    int already;
  };
  const Case cases[] = {{{}, 1}, {{1, 2, 2, 3}, 1}, {{3, 1, 2}, 0}, {{5, 4, 3, 2, 1, 0}, 0}};
  for (const Case& c : cases) {
    std::vector<double> d = c.x;
    EXPECT_EQ(dshell(d.data(), static_cast<std::int64_t>(d.size())), c.already);
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
    std::vector<std::int32_t> i(c.x.begin(), c.x.end());
    EXPECT_EQ(isort(i.data(), static_cast<std::int64_t>(i.size())), c.already);
    EXPECT_TRUE(std::is_sorted(i.begin(), i.end()));
    std::vector<double> values = c.x;
    std::vector<double*> p;
    for (double& v : values) p.push_back(&v);
    EXPECT_EQ(xpsort(p.data(), static_cast<std::int64_t>(p.size())), c.already);
    for (std::size_t k = 1; k < p.size(); ++k) EXPECT_LE(*p[k - 1], *p[k]);
  }
  RfImportanceRecord r[3]{};
  r[0].importance = 0.1;
  r[1].importance = 0.7;
  r[2].importance = -kLargestDouble;
  RfImportanceRecord* p[3] = {&r[0], &r[1], &r[2]};
  EXPECT_EQ(rfsort(p, 3), 0);
  EXPECT_EQ(p[0], &r[1]);
  EXPECT_EQ(p[2], &r[2]);
  EXPECT_EQ(rfsort(p, 3), 1);
}

TEST(SimulationQuantiles, OrderStatisticsAndQuintileNumbers) {
  const double x[3] = {1, 2, 3};
  double a = 0, b = 0;
  get_order_stat(x, 3, 1, 3, &a, &b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 2);  // hi beyond the values: the lower one
  EXPECT_EQ(get_quantile(0.25, 2, 6), 3);
  const double four[4] = {1, 2, 3, 4};
  const double nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    double x, quintile, decile;
  };
  const Case cases[] = {{0.5, 1, 1}, {1, 1, 1}, {2.5, 3, 3}, {4, 4, 4}, {9.5, 5, 10}};
  for (const Case& c : cases) {
    double q = 0, d = 0;
    EXPECT_EQ(get_quant_index(nullptr, c.x, four, nine, &q, &d), c.decile);
    EXPECT_EQ(q, c.quintile) << c.x;
    EXPECT_EQ(d, c.decile) << c.x;
  }
  double q = 0, d = 0;
  get_quant_index(nullptr, M, four, nine, &q, &d);
  EXPECT_TRUE(is_missing(q));
  EXPECT_TRUE(is_missing(d));
}

// ---- Risk-factor importance ------------------------------------------------------------

std::vector<double> g_factor_values[2];

double read_test_factor(RSKCON*, AnalysisProcessing*, int factor, int, int replication, int) {
  return g_factor_values[factor][static_cast<std::size_t>(replication)];
}

TEST_F(SimulationStatisticsTest, ImportanceIsTheMutualInformationOfTheQuintileClasses) {
  // The reference's data: factor A drives the output, factor B does not.
  stats_test::Stream stream(605);
  auto u = [&] { return stream.uniform(); };
  std::vector<double> y;
  g_factor_values[0].clear();
  g_factor_values[1].clear();
  for (int i = 0; i < 500; ++i) {
    const double a = u(), b = u(), c = u();
    const double fa = 100 + 3 * (a + b + c - 1.5);
    const double fb = 50 + (u() - 0.5);
    g_factor_values[0].push_back(fa);
    g_factor_values[1].push_back(fb);
    y.push_back(2 * (fa - 100) + 1.5 * (u() - 0.5));
  }
  double bases[2] = {100, 50};
  s.factor_count = 2;
  s.base_values = bases;
  s.produced = 500;
  s.read_factor = &read_test_factor;
  std::vector<double> values(500);
  std::vector<double*> pointers(500);
  s.rf_values = values.data();
  s.rf_pointers = pointers.data();
  SimulationStatistics st = run(y);
  RfChangeRecord changes[2]{};
  for (int f = 0; f < 2; ++f) {
    double sum = 0, squares = 0;
    for (double v : g_factor_values[f]) {
      sum += v - bases[f];
      squares += (v - bases[f]) * (v - bases[f]);
    }
    changes[f].count = 500;
    changes[f].mean = sum;
    changes[f].std = squares;
    ASSERT_EQ(get_rf_stats(&changes[f]), 0);
    ASSERT_EQ(get_rf_cutpoints(con, &aps, f, &changes[f], 0, 0), 0);
  }
  RfImportanceRecord records[2]{};
  records[1].factor = 1;
  for (int r = 0; r < 500; ++r) {
    const double c[2] = {g_factor_values[0][r] - 100, g_factor_values[1][r] - 50};
    accumulate_rf_sens(con, &aps, &st, y[static_cast<std::size_t>(r)], c, records, changes);
  }
  RfImportanceRecord* sorted[2];
  get_rf_sensitivity(con, &aps, &st, records, changes, sorted);
  const auto rows = reference("importance.csv");
  ASSERT_EQ(rows.size(), 2u);
  for (int f = 0; f < 2; ++f) {
    EXPECT_NEAR(records[f].importance, rows[f][1], 1e-12) << f;
    EXPECT_NEAR(records[f].corr, rows[f][2], 1e-9) << f;
  }
  EXPECT_EQ(sorted[0], &records[0]);
  EXPECT_EQ(records[0].pairs, 1);  // the rank
  EXPECT_EQ(records[1].pairs, 2);
}

TEST(SimulationRiskFactors, AFactorWithoutChangesCountsAsUnchanged) {
  struct Case {
    std::vector<double> changes;
    int result, count;
  };
  const Case cases[] = {{{1, 1, 1, 1}, 1, 4}, {{0.5, -0.5}, 1, -1}, {{1, 2, 4}, 0, 3}};
  for (const Case& c : cases) {
    RfChangeRecord r{};
    for (double v : c.changes) {
      ++r.count;
      r.mean += v;
      r.std += v * v;
    }
    EXPECT_EQ(get_rf_stats(&r), c.result);
    EXPECT_EQ(r.count, c.count);
    if (c.count < 0) {
      EXPECT_TRUE(is_missing(r.mean));
    }
  }
}

}  // namespace
}  // namespace qor

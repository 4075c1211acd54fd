// Confidence limits: the reference limits of tests/reference/bootstrap.py for every kind, the
// order statistics at the ranks against the replicates the routine returned, the studentized
// limits and the double bootstrap's scale against direct computations, and reproducibility from
// the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/unit/bootstrap/bootstrap_fixtures.h"
#include "tests/unit/linalg/linalg_fixtures.h"

namespace {

using namespace bootstrap_test;

// Ties one run to its rows in bootstrap.csv: id is matched against the first column there, and a
// level in the second column is an index into probabilities. b and inner become the outer and
// nested replication counts.
struct ReferenceCase {
  int id;
  unsigned char kind;
  int n;
  bool weighted;
  int b, inner;
  std::int32_t seed;
  std::vector<double> probabilities;
};

// The cases of tests/reference/bootstrap.py.
const std::vector<ReferenceCase>& reference_cases() {
  // The order of the probabilities matters as much as the ids, since the csv names a limit by its
  // level index: in case 1, level 3 is probability 0.001 and level 4 is 1.0. That case also leaves
  // the seed at 0, which preparation turns into the default seed.
  static const std::vector<ReferenceCase> cases = {
      {1, qor::kBootPercentile, 40, false, 200, 0, 0, {0.05, 0.5, 0.95, 0.001, 1.0}},
      {2, qor::kBootPercentile, 40, true, 200, 0, 987, {0.025, 0.975}},
      {3, qor::kBootPercentile, 120, false, 100, 0, 31, {0.05, 0.95}},
      {4, qor::kBootStudentized, 40, false, 200, 0, 55, {0.05, 0.95}},
      {5, qor::kBootDouble, 15, false, 40, 25, 77, {0.1, 0.9}},
      {6, qor::kBootPercentile, 1500, false, 1100, 0, 4242, {0.01, 0.5, 0.99}},
  };
  return cases;
}

// A NaN in want asks for a missing limit, and the code is compared too because isnan cannot tell
// one missing value from another. For numbers the tolerance is absolute up to magnitude 1 and
// relative above it, so a want of 250 allows 2.5e-10.
void expect_close(double got, double want, const std::string& what) {
  if (std::isnan(want)) {
    EXPECT_TRUE(qor::is_missing(got)) << what << " should be missing, got " << got;
    EXPECT_EQ(qor::missing_code(got), qor::kMissingDot) << what;
    return;
  }
  EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want))) << what;
}

TEST(ReferenceLimits, EveryKindMatchesTheIndependentComputation) {
  auto rows = linalg_test::read_reference("bootstrap.csv");
  ASSERT_FALSE(rows.empty());
  for (const auto& rc : reference_cases()) {
    auto data = reference_rows(rc.n, rc.weighted);
    Source source(data, 2);
    if (rc.weighted) source.weigh(total_weight(data));
    // Declared after source and so destroyed before it: the block points at source.it, which must
    // outlive the zbootf in this destructor.
    Control ctl(rc.kind, rc.b, source, rc.probabilities, nullptr, mean_sd_routine);
    ctl.c.inner_replications = rc.inner;
    ctl.c.seed = rc.seed;
    if (rc.kind != qor::kBootPercentile) {
      // The caller's centre (and, for kind 1, scale): the statistics of the data.
      std::vector<double> x, errors(2);
      for (const auto& r : data) x.push_back(r[0]);
      mean_sd(x, ctl.centre.data(), errors.data());
      // Assigning a vector may move its storage, so c.scale is set again afterwards. The centre
      // needs no such step because mean_sd wrote into its existing elements. The double kind keeps
      // the initial scale of ones, as the run computes its own.
      if (rc.kind == qor::kBootStudentized) ctl.scale = errors;
      ctl.c.scale = ctl.scale.data();
    }
    ASSERT_EQ(qor::zbooti(&ctl.c), 0) << "case " << rc.id;
    ASSERT_EQ(qor::zboot(&ctl.c), 0) << "case " << rc.id;
    int checked = 0;
    for (const auto& r : rows) {
      if (static_cast<int>(r[0]) != rc.id) continue;
      int level = static_cast<int>(r[1]), j = static_cast<int>(r[2]);
      std::string what = "case " + std::to_string(rc.id) + " level " + std::to_string(level) +
                         " statistic " + std::to_string(j);
      // A negative level marks a csv row that holds the scale after the run instead of a limit.
      expect_close(level < 0 ? ctl.c.scale[j] : ctl.limit(level, j), r[3], what);
      ++checked;
    }
    // Two statistics per level are the least a case must find, 10 rows for the five probabilities
    // of case 1. Without this count, a case id absent from the csv would pass with nothing
    // compared.
    EXPECT_GE(checked, 2 * static_cast<int>(rc.probabilities.size())) << "case " << rc.id;
  }
}

// The replicate values the routine returned (outer calls only), sorted per statistic.
std::vector<std::vector<double>> sorted_replicates(const Recorder& rec, const double* outer) {
  // Each column is sorted separately, so a position across the two columns no longer belongs to
  // one replicate.
  std::vector<std::vector<double>> cols(2);
  for (const auto& call : rec.calls)
    if (call.stat == outer)
      for (int j = 0; j < 2; ++j) cols[j].push_back(call.stats[j]);
  for (auto& c : cols) std::sort(c.begin(), c.end());
  return cols;
}

TEST(PercentileLimits, OrderStatisticsAtRoundedRanks) {
  struct Case {
    double probability;
    int rank;  // 0: the limit stays missing
  };
  // With 100 replicates the rank is the probability times 100, rounded: 0.005 gives 0.5 and rank
  // 1, 0.015 gives 1.5 and rank 2. A rank outside 1 to 100 has no order statistic, so 0.001 (0.1,
  // rounded to 0), 1.2 and -0.3 leave the limit missing, as does a missing probability.
  const Case cases[] = {
      {0.05, 5},  {0.95, 95}, {0.001, 0},
      {0.005, 1}, {1.0, 100}, {0.015, 2},
      {1.2, 0},   {-0.3, 0},  {qor::missing_value(), 0},
  };
  std::vector<double> probs;
  for (const auto& c : cases) probs.push_back(c.probability);
  // Preparation refuses more than ten levels, so a longer table would fail there and not at a
  // rank.
  ASSERT_LE(probs.size(), 10u);
  Source source(reference_rows(30, false), 2);
  Recorder rec;
  Control ctl(qor::kBootPercentile, 100, source, probs, &rec, recording_routine);
  ASSERT_EQ(qor::zbooti(&ctl.c), 0);
  ASSERT_EQ(qor::zboot(&ctl.c), 0);
  ASSERT_EQ(rec.calls.size(), 100u);
  auto cols = sorted_replicates(rec, ctl.c.stat);
  for (int k = 0; k < static_cast<int>(std::size(cases)); ++k)
    for (int j = 0; j < 2; ++j) {
      double got = ctl.limit(k, j);
      if (cases[k].rank == 0) {
        EXPECT_TRUE(qor::is_missing(got)) << "probability " << cases[k].probability;
      } else {
        // Ranks count from 1 and the vector from 0, so probability 0.95 reads element 94. Equality
        // is exact because a percentile limit is one of the replicate values, with no arithmetic
        // applied.
        EXPECT_EQ(got, cols[j][cases[k].rank - 1]) << "probability " << cases[k].probability;
      }
    }
}

TEST(StudentizedLimits, ScaledOrderStatisticsOfTheStudentizedReplicates) {
  Source source(reference_rows(25, false), 2);
  Recorder rec;
  Control ctl(qor::kBootStudentized, 60, source, {0.1, 0.9}, &rec, recording_routine);
  // Centre and scale differ between the two statistics, so a limit built from the other
  // statistic's values would not match.
  ctl.centre = {50.0, 30.0};
  ctl.scale = {2.5, 4.0};
  ctl.c.centre = ctl.centre.data();
  ctl.c.scale = ctl.scale.data();
  ASSERT_EQ(qor::zbooti(&ctl.c), 0);
  ASSERT_EQ(qor::zboot(&ctl.c), 0);
  std::vector<std::vector<double>> t(2);
  // Each replicate is studentized by the standard error the routine returned in that same call,
  // before any sorting; the scale enters only when the chosen value is turned back into a limit.
  for (const auto& call : rec.calls)
    for (int j = 0; j < 2; ++j) t[j].push_back((call.stats[j] - ctl.centre[j]) / call.errors[j]);
  for (int j = 0; j < 2; ++j) {
    std::sort(t[j].begin(), t[j].end());
    // Of 60 replicates, probability 0.1 takes rank 6, element 5, and 0.9 takes rank 54, element
    // 53.
    EXPECT_DOUBLE_EQ(ctl.limit(0, j), ctl.scale[j] * t[j][5] + ctl.centre[j]);
    EXPECT_DOUBLE_EQ(ctl.limit(1, j), ctl.scale[j] * t[j][53] + ctl.centre[j]);
  }
}

// The double bootstrap's scale is the root mean square deviation of the outer statistics from
// the centre, and each outer statistic is studentized by the standard deviation of its own
// nested replicates.
TEST(DoubleBootstrap, ScaleAndStudentizationFromTheRawReplicates) {
  auto data = reference_rows(12, false);
  Source source(data, 2);
  Recorder rec;
  Control ctl(qor::kBootDouble, 30, source, {0.5}, &rec, recording_routine);
  ASSERT_EQ(ctl.run_double(8, 60.0, 35.0), 0);
  // Each of the 30 outer replicates costs one outer call and 8 nested ones, 270 in all, and the
  // loop below relies on this grouping by nine.
  ASSERT_EQ(rec.calls.size(), 30u * 9u);
  std::vector<double> squares(2, 0.0), t0;
  for (std::size_t i = 0; i < rec.calls.size(); i += 9) {
    const auto& outer = rec.calls[i];
    // Confirms that the group starts with the outer call; were the order different, the nested
    // values below would be mixed with outer ones.
    ASSERT_EQ(outer.stat, ctl.c.stat);
    std::vector<double> inner;
    for (std::size_t k = 1; k < 9; ++k) inner.push_back(rec.calls[i + k].stats[0]);
    double mean = 0.0, ss = 0.0;
    for (double v : inner) mean += v;
    mean /= 8.0;
    for (double v : inner) ss += (v - mean) * (v - mean);
    // The nested deviation is taken about the nested mean with divisor 8 - 1, whereas the
    // numerator is measured from the caller's centre.
    t0.push_back((outer.stats[0] - ctl.centre[0]) / std::sqrt(ss / 7.0));
    for (int j = 0; j < 2; ++j)
      squares[j] += (outer.stats[j] - ctl.centre[j]) * (outer.stats[j] - ctl.centre[j]);
  }
  for (int j = 0; j < 2; ++j) {
    // The squares are taken about the given centre, not the replicates' mean, yet the divisor is
    // still 30 - 1.
    EXPECT_NEAR(ctl.c.scale[j], std::sqrt(squares[j] / 29.0), 1e-12 * ctl.c.scale[j]);
    EXPECT_EQ(ctl.c.errors[j], ctl.c.scale[j]);
  }
  std::sort(t0.begin(), t0.end());
  // Probability 0.5 of 30 replicates is rank 15, element 14.
  EXPECT_NEAR(ctl.limit(0, 0), ctl.c.scale[0] * t0[14] + ctl.centre[0], 1e-9);
  // With a centre near the data the interval stays near it: a scale taken from the studentized
  // values would be about as large as the centre itself.
  EXPECT_LT(ctl.c.scale[0], 20.0);
}

TEST(DoubleBootstrap, NestedResamplesAreDrawnFromTheOuterResample) {
  // Distinct values, so a record's value names it.
  std::vector<std::vector<double>> data;
  for (int i = 0; i < 20; ++i) data.push_back({static_cast<double>(i), 1.0});
  Source source(data, 2);
  Recorder rec;
  Control ctl(qor::kBootDouble, 6, source, {0.5}, &rec, recording_routine);
  ASSERT_EQ(ctl.run_double(5, 9.5, 6.0), 0);
  std::vector<double> outer_values;
  int inner_calls = 0;
  for (const auto& call : rec.calls) {
    std::vector<double> values;
    for (const auto& r : call.rows) values.push_back(r[0]);
    ASSERT_EQ(values.size(), 20u);
    // An outer call comes before its nested calls, so outer_values holds the resample that the
    // following nested calls must draw from.
    if (call.stat == ctl.c.stat) {
      outer_values = values;
      continue;
    }
    ++inner_calls;
    for (double v : values)
      EXPECT_NE(std::find(outer_values.begin(), outer_values.end(), v), outer_values.end())
          << "record " << v << " is not in the outer resample";
  }
  // Six outer replicates with five nested ones each. The count also shows that the membership
  // check above really ran.
  EXPECT_EQ(inner_calls, 30);
}

TEST(Reproducibility, SeedDecidesTheLimits) {
  struct Case {
    const char* name;
    std::int32_t first, second;
    bool same;
  };
  const Case cases[] = {
      {"same seed", 2024, 2024, true},
      {"seed 0 is the default seed", 0, qor::kBootDefaultSeed, true},
      {"a multiple of the modulus is the default seed", 2147483647, 0, true},
      {"another seed", 2024, 2025, false},
  };
  // Builds source and block afresh for each run, so that two runs share nothing but their
  // arguments. A failure returns an empty vector, which the size checks below catch; otherwise two
  // failed runs would compare as equal.
  auto run = [](std::int32_t seed, unsigned char kind) {
    Source source(reference_rows(60, true), 2);
    source.weigh(total_weight(reference_rows(60, true)));
    Control ctl(kind, 80, source, {0.05, 0.5, 0.95}, nullptr, mean_sd_routine);
    ctl.c.inner_replications = 10;
    ctl.centre = {60.0, 35.0};
    ctl.c.seed = seed;
    std::vector<double> out;
    if (qor::zbooti(&ctl.c) != 0 || qor::zboot(&ctl.c) != 0) return out;
    // Three levels of two statistics, stored level by level.
    out.assign(ctl.c.limits, ctl.c.limits + 6);
    return out;
  };
  for (unsigned char kind : {qor::kBootPercentile, qor::kBootDouble})
    for (const auto& c : cases) {
      auto a = run(c.first, kind), b = run(c.second, kind);
      ASSERT_EQ(a.size(), 6u) << c.name;
      ASSERT_EQ(b.size(), 6u) << c.name;
      EXPECT_EQ(a == b, c.same) << c.name << ", kind " << int(kind);
    }
}

}  // namespace

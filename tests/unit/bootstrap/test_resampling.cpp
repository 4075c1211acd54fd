// Resampling and the control block: resample sizes and weights, the binomial draw, the checks
// of preparation and the failures of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/library/fault_hooks.h"
#include "tests/unit/bootstrap/bootstrap_fixtures.h"

namespace {

using namespace bootstrap_test;
using qor::platform::library::fail_next;
using qor::platform::library::Fault;

// Records (i, weight i) with the weight of record i given by weight(i).
template <class F>
std::vector<std::vector<double>> weighted_rows(int n, F weight) {
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < n; ++i) rows.push_back({static_cast<double>(i), weight(i)});
  return rows;
}

// Each record's column 0 holds its own index, so a resampled row can be traced to its source
// record and checked for order, content and weight.
TEST(Resamples, SizesAndWhichRecordsAppear) {
  const double M = qor::missing_value();
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;
    bool weighted;
    double total;                 // 0: the sum of the valid weights
    std::vector<int> always_all;  // a record that takes every draw
  };
  // In the third case the weights leave only records 5, 11, 17 and so on up to 59 with weight 1: i
  // % 3 must be 2 and i odd, while an even i gives -2. The valid total is therefore 10 over 60
  // records.
  const std::vector<Case> cases = {
      {"equal weights, few records", weighted_rows(7, [](int) { return 1.0; }), false, 0, {}},
      {"equal weights, normal approximation",
       weighted_rows(300, [](int) { return 1.0; }),
       false,
       0,
       {}},
      {"zero, missing and negative weights",
       weighted_rows(60,
                     [&](int i) { return i % 3 == 0   ? 0.0
                                         : i % 3 == 1 ? M
                                                      : -2.0 + (i % 2) * 3; }),
       true,
       0,
       {}},
      {"every weight zero: the last record takes the remainder",
       weighted_rows(40, [](int) { return 0.0; }),
       true,
       0,
       {39}},
      {"total below the weights: the draw still ends",
       weighted_rows(200, [](int) { return 1.0; }),
       true,
       10.0,
       {}},
  };
  for (const auto& c : cases) {
    Source source(c.rows, 2);
    double total = c.total;
    // Only a weighted case needs a total. When every weight is zero the computed sum is 0 as well,
    // and the run must still end with full resamples.
    if (c.weighted && total == 0.0) total = total_weight(c.rows);
    if (c.weighted) source.weigh(total);
    Recorder rec;
    Control ctl(qor::kBootPercentile, 25, source, {0.5}, &rec, recording_routine);
    ASSERT_EQ(qor::zbooti(&ctl.c), 0) << c.name;
    ASSERT_EQ(qor::zboot(&ctl.c), 0) << c.name;
    ASSERT_EQ(rec.calls.size(), 25u) << c.name;
    for (const auto& call : rec.calls) {
      // A resample has as many records as the source, however few of them carry weight; repeats
      // make up the number.
      ASSERT_EQ(call.rows.size(), c.rows.size()) << c.name;
      double previous = -1;
      for (const auto& r : call.rows) {
        int i = static_cast<int>(r[0]);
        // Not strictly greater, because a record drawn several times appears that many times in a
        // row.
        EXPECT_GE(r[0], previous) << c.name << ": records come in source order";
        previous = r[0];
        // Compared as bytes because a missing weight is a NaN and would not equal itself.
        EXPECT_EQ(std::memcmp(r.data(), c.rows[i].data(), 2 * sizeof(double)), 0) << c.name;
        // Written as a negated comparison so that a NaN weight counts as weightless along with
        // zero and negative ones.
        bool weightless = c.weighted && !(c.rows[i][1] > 0.0);
        // The last record is exempt, since it takes whatever draws remain even when it has no
        // weight.
        if (weightless && i != static_cast<int>(c.rows.size()) - 1)
          ADD_FAILURE() << c.name << ": record " << i << " without weight was drawn";
      }
      // Looking at the first row is enough: the indices never decrease and 39 is the highest, so a
      // first row of 39 means that all rows are 39.
      for (int all : c.always_all) EXPECT_EQ(call.rows.front()[0], all) << c.name;
    }
  }
}

TEST(Resamples, WeightsSetTheDrawFrequencies) {
  // Weights 1, 2, 3, 4 over 40 records: record frequency proportional to its weight.
  auto rows = weighted_rows(40, [](int i) { return 1.0 + i % 4; });
  Source source(rows, 2);
  source.weigh(total_weight(rows));
  Recorder rec;
  Control ctl(qor::kBootPercentile, 400, source, {0.5}, &rec, recording_routine);
  ctl.c.seed = 99;
  ASSERT_EQ(qor::zbooti(&ctl.c), 0);
  ASSERT_EQ(qor::zboot(&ctl.c), 0);
  std::vector<double> by_weight(4, 0.0);
  // The index modulo 4 gives the weight group, as record i was built with weight 1 + i % 4.
  for (const auto& call : rec.calls)
    for (const auto& r : call.rows) by_weight[static_cast<int>(r[0]) % 4] += 1.0;
  double draws = 400.0 * 40.0;
  for (int k = 0; k < 4; ++k) {
    // Of the 16000 draws the groups expect 1600, 3200, 4800 and 6400.
    double expected = draws * (1.0 + k) / 10.0;  // ten records of each weight, total 100
    // The counts' standard deviation is below 65 draws: 5 of them bound the deviation.
    EXPECT_NEAR(by_weight[k], expected, 325.0) << "weight " << k + 1;
  }
}

TEST(Ranbin, DegenerateProbabilitiesAndBounds) {
  struct Case {
    double n, p;
    double lo, hi;
  };
  // Probability 0 or 1 and a count of 0 leave a single possible result, so lo equals hi there. The
  // other rows only bound the draw by 0 and n.
  const Case cases[] = {
      {10, 0.0, 0, 0},      {10, 1.0, 10, 10},  {0, 0.4, 0, 0},       {30, 0.7, 0, 30},
      {500, 1.0, 500, 500}, {500, 0.3, 0, 500}, {500, 0.005, 0, 500},
  };
  std::int32_t seed = 4711;
  for (const auto& c : cases) {
    // The work area starts zeroed for each pair of n and p and is then reused for its 50 draws,
    // while the seed runs on through all cases.
    qor::ZRNDBINOM work{};
    for (int i = 0; i < 50; ++i) {
      double x = qor::ranbin(&seed, c.n, c.p, &work);
      EXPECT_GE(x, c.lo) << c.n << " " << c.p;
      EXPECT_LE(x, c.hi) << c.n << " " << c.p;
      // The count comes back as a double, so it is checked to be a whole number.
      EXPECT_EQ(x, std::trunc(x));
    }
  }
  // The mean of many draws on both methods.
  for (double n : {40.0, 2000.0}) {
    qor::ZRNDBINOM work{};
    double sum = 0.0;
    for (int i = 0; i < 4000; ++i) sum += qor::ranbin(&seed, n, 0.3, &work);
    // The variance of one draw is n p (1 - p), divided by 4000 for the mean. For n = 40 this gives
    // about 0.046, so the mean must lie within 0.23 of 12; for n = 2000 it must lie within about
    // 1.6 of 600.
    double sd_of_mean = std::sqrt(n * 0.3 * 0.7 / 4000.0);
    EXPECT_NEAR(sum / 4000.0, n * 0.3, 5 * sd_of_mean) << n;
  }
}

TEST(Preparation, BadInputIsRefusedAndNothingIsKept) {
  Source source(reference_rows(10, false), 2);
  Source empty({}, 2);
  // Each case spoils one requirement of a block that is otherwise valid for its kind. The lambdas
  // capture nothing, as they must to convert to a plain function pointer, so the empty source is
  // handed in as an argument.
  struct Case {
    const char* name;
    void (*spoil)(qor::ZBOOTCTL& c, qor::ZBOOTITER* empty);
  };
  const Case cases[] = {
      {"no statistics", [](auto& c, auto*) { c.nstat = 0; }},
      {"no levels", [](auto& c, auto*) { c.levels = 0; }},
      {"eleven levels", [](auto& c, auto*) { c.levels = 11; }},
      {"unknown kind", [](auto& c, auto*) { c.kind = 4; }},
      {"no data source", [](auto& c, auto*) { c.source = nullptr; }},
      {"source without records", [](auto& c, auto* e) { c.source = e; }},
      {"no statistic routine", [](auto& c, auto*) { c.routine = nullptr; }},
      {"no probabilities", [](auto& c, auto*) { c.probabilities = nullptr; }},
      {"studentized without centre",
       [](auto& c, auto*) { c.kind = qor::kBootStudentized, c.centre = nullptr; }},
      {"studentized without scale",
       [](auto& c, auto*) { c.kind = qor::kBootStudentized, c.scale = nullptr; }},
      {"double without scale",
       [](auto& c, auto*) { c.kind = qor::kBootDouble, c.scale = nullptr; }},
      {"inner without centre",
       [](auto& c, auto*) { c.kind = qor::kBootInner, c.centre = nullptr; }},
  };
  EXPECT_EQ(qor::zbooti(nullptr), 1);
  for (const auto& c : cases) {
    Control ctl(qor::kBootPercentile, 10, source, {0.5}, nullptr, mean_sd_routine);
    c.spoil(ctl.c, &empty.it);
    EXPECT_EQ(qor::zbooti(&ctl.c), 1) << c.name;
    // A null pool is the mark of an unprepared block, and the zboot call below must refuse it
    // instead of running on missing storage.
    EXPECT_EQ(ctl.c.pool, nullptr) << c.name;
    EXPECT_EQ(qor::zboot(&ctl.c), 1) << c.name << ": an unprepared block does not run";
  }
}

TEST(Preparation, LimitsStartMissingAndTheSeedDefaults) {
  Source source(reference_rows(10, false), 2);
  Control ctl(qor::kBootPercentile, 10, source, {0.1, 0.9, 0.5}, nullptr, mean_sd_routine);
  // The control block leaves the seed at 0, which preparation replaces in the block itself.
  ASSERT_EQ(qor::zbooti(&ctl.c), 0);
  EXPECT_EQ(ctl.c.seed, qor::kBootDefaultSeed);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 2; ++j) {
      EXPECT_TRUE(qor::is_missing(ctl.limit(k, j)));
      EXPECT_EQ(qor::missing_code(ctl.limit(k, j)), qor::kMissingDot);
    }
  EXPECT_EQ(ctl.c.stat[0], 0.0);
  EXPECT_EQ(ctl.c.errors[1], 0.0);
}

TEST(Preparation, MemberThatDoesNotOpenGivesTwoAndLeavesNothingOpen) {
  Source source(reference_rows(10, false), 2);
  // Taken once the source has its own file open. The count includes the descriptor that opendir
  // uses and the two dot entries, so only differences between counts mean anything.
  int before = open_descriptors();
  for (unsigned char kind : {qor::kBootPercentile, qor::kBootDouble}) {
    Control ctl(kind, 10, source, {0.5}, nullptr, mean_sd_routine);
    ctl.c.inner_replications = 5;
    // The fault must be set after the source was written and just before zbooti, so that it
    // strikes a member the block itself opens.
    fail_next(Fault::Open);
    EXPECT_EQ(qor::zbooti(&ctl.c), 2);
    EXPECT_EQ(ctl.c.pool, nullptr);
    EXPECT_EQ(ctl.c.resample, nullptr);
    EXPECT_EQ(open_descriptors(), before);
    // Removes any fault still pending, so that the second preparation of the same block is not
    // struck by it.
    qor::platform::library::clear_faults();
    EXPECT_EQ(qor::zbooti(&ctl.c), 0) << "the block can be prepared again";
  }
}

// Every member the block opened, the nested block's too, is closed by zbootf.
TEST(Finish, ClosesEveryMemberAndClearsTheBlock) {
  Source source(reference_rows(10, false), 2);
  for (unsigned char kind : {qor::kBootPercentile, qor::kBootStudentized, qor::kBootDouble}) {
    int before = open_descriptors();
    Control ctl(kind, 10, source, {0.5}, nullptr, mean_sd_routine);
    ctl.c.inner_replications = 5;
    ASSERT_EQ(qor::zbooti(&ctl.c), 0);
    // A block opens two members, and the double kind prepares a nested block with two more.
    EXPECT_EQ(open_descriptors(), before + (kind == qor::kBootDouble ? 4 : 2));
    ASSERT_EQ(qor::zboot(&ctl.c), 0);
    EXPECT_EQ(qor::zbootf(&ctl.c), 0);
    EXPECT_EQ(open_descriptors(), before) << "kind " << int(kind);
    // Cleared with memset and not with braces, because memcmp also reads padding bytes, which
    // braces need not set to zero.
    qor::ZBOOTCTL cleared;
    std::memset(&cleared, 0, sizeof cleared);
    EXPECT_EQ(std::memcmp(&ctl.c, &cleared, sizeof cleared), 0);
    // The destructor of ctl calls zbootf once more on the cleared block, so a repeated release has
    // to be harmless.
    EXPECT_EQ(qor::zbootf(&ctl.c), 0) << "an unprepared block is ignored";
  }
  EXPECT_EQ(qor::zbootf(nullptr), 0);
}

TEST(Run, FailuresGiveTheirCodes) {
  struct Case {
    const char* name;
    unsigned char kind;
    int fail_at;
    bool fail_inner;
    bool set_error;
    double error;
    bool write_fault;
    int want;
    std::size_t calls;  // routine calls that succeeded before the failure
  };
  // The calls column shows where the run stops. With fail_at 3 two calls are recorded before the
  // third fails; a bad standard error is noticed only after the first call has returned and been
  // recorded; a failed write ends the run before the routine is called at all.
  const Case cases[] = {
      {"statistic routine fails", qor::kBootPercentile, 3, false, false, 0, false, 4, 2},
      {"zero standard error", qor::kBootStudentized, 0, false, true, 0.0, false, 5, 1},
      {"negative standard error", qor::kBootStudentized, 0, false, true, -1.0, false, 5, 1},
      {"missing standard error", qor::kBootStudentized, 0, false, true, qor::missing_value(), false,
       5, 1},
      {"nested bootstrap fails", qor::kBootDouble, 0, true, false, 0, false, 1, 1},
      {"resample cannot be written", qor::kBootPercentile, 0, false, false, 0, true, 3, 0},
  };
  for (const auto& c : cases) {
    Source source(reference_rows(12, false), 2);
    Recorder rec;
    Control ctl(c.kind, 20, source, {0.5}, &rec, recording_routine);
    ctl.c.inner_replications = 4;
    rec.fail_at = c.fail_at;
    rec.set_error = c.set_error;
    rec.error_value = c.error;
    ASSERT_EQ(qor::zbooti(&ctl.c), 0) << c.name;
    // Has to follow zbooti, as the statistic vector does not exist before it. The outer call
    // passes the pointer test and is recorded, then the first nested call, with its own vector,
    // fails.
    if (c.fail_inner) rec.fail_unless_stat = ctl.c.stat;
    // Set only after preparation, so that the fault meets the writing of the first resample.
    if (c.write_fault) fail_next(Fault::Write);
    EXPECT_EQ(qor::zboot(&ctl.c), c.want) << c.name;
    EXPECT_EQ(rec.calls.size(), c.calls) << c.name;
    qor::platform::library::clear_faults();
  }
}

TEST(Run, SourceThatFailsGivesThree) {
  Source source(reference_rows(12, false), 2);
  Control ctl(qor::kBootPercentile, 5, source, {0.5}, nullptr, mean_sd_routine);
  ASSERT_EQ(qor::zbooti(&ctl.c), 0);
  // The block holds a pointer to source.it, so a routine replaced after preparation is the one the
  // run calls.
  source.it.next = [](qor::ZBOOTITER*) { return qor::kHostIoError; };
  EXPECT_EQ(qor::zboot(&ctl.c), 3);
  // The working next is put back first, so that the second failure can come only from restart. The
  // block stays prepared after a failed run, or this one would return 1 and not 3.
  source.it.next = qor::next;
  source.it.restart = [](qor::ZBOOTITER*) { return qor::kHostIoError; };
  EXPECT_EQ(qor::zboot(&ctl.c), 3);
}

TEST(Run, InnerKindReturnsReplicateMeansAndDeviations) {
  auto data = reference_rows(20, false);
  Source source(data, 2);
  Recorder rec;
  // The inner kind sets no limits, but preparation still demands at least one level and its
  // probability.
  Control ctl(qor::kBootInner, 50, source, {0.5}, &rec, recording_routine);
  ASSERT_EQ(qor::zbooti(&ctl.c), 0);
  ASSERT_EQ(qor::zboot(&ctl.c), 0);
  for (int j = 0; j < 2; ++j) {
    double mean = 0.0, ss = 0.0;
    for (const auto& call : rec.calls) mean += call.stats[j];
    mean /= 50.0;
    for (const auto& call : rec.calls) ss += (call.stats[j] - mean) * (call.stats[j] - mean);
    // Here the centre is a result: the run overwrites the caller's zeros with the replicate means.
    // The errors receive the standard deviations about those means, with divisor 50 - 1.
    EXPECT_NEAR(ctl.c.centre[j], mean, 1e-12 * mean);
    EXPECT_NEAR(ctl.c.errors[j], std::sqrt(ss / 49.0), 1e-12 * mean);
  }
  EXPECT_TRUE(qor::is_missing(ctl.limit(0, 0))) << "the inner kind sets no limits";
}

}  // namespace

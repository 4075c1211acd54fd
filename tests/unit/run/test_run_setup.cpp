// The project run driver's set-up routines: the output object in each role and with a library
// reference, the cash-flow settings with the asset/liability cross-classification and the
// time-bucket cut points, the cash-flow work areas and legs, and the exchange rates flagged
// for the reporting currency.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiler/method_text.h"
#include "engine/names.h"
#include "records/execution_block.h"
#include "records/rskcmp.h"
#include "engine/context_blocks.h"
#include "engine/cross_classes.h"
#include "engine/currencies.h"
#include "engine/rskvar.h"
#include "engine/system_variables.h"
#include "engine/time_grids.h"
#include "records/env_record.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "working/cashflows.h"
#include "run/driver/cell_count.h"
#include "run/driver/run_driver.h"
#include "run/driver/run_setup.h"
#include "host/compiler.h"
#include "run/driver/pricing_phase.h"
#include "working/working_memory.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor {
namespace {

using testing::count_message;
using testing::text_name;

// A day count in which 23376 is 01JAN2024. Expected dates below follow from it: 31 days on, 23421
// is 15FEB2024, and 366 days on, 23756 is 15JAN2025, since 2024 is a leap year.
constexpr double kRunDate = 23390;  // 15JAN2024

// Gives each test a run dated 15JAN2024 in USD, an output directory of its own and an assigned
// library OUTL. The routines under test depend on each other's results in exec.run_setup, so the
// tests keep one order: get_cf_setting, prepare_cashflow, prepare_cf_legs, then get_cf_sym.
class RunSetup : public testing::AnalysisRun {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the lines below write into the context, execution block
    // and project that it provides.
    AnalysisRun::SetUp();
    namespace fs = std::filesystem;
    root = fs::path(library.dir()) / "env";
    fs::create_directories(root / "out");
    std::string out = (root / "out").string() + "/";
    rskpnam(con, &con->environment->output_path, out.data(), static_cast<int>(out.size()));
    // The library reference is a fixed field of eight characters padded with blanks; all blanks
    // means that no library is asked for.
    std::memset(con->environment->output_libref, ' ', 8);
    fs::create_directories(root / "Results");
    // The directory's own name matters: AssignedLibraryReplacesTheNameAndPath expects the output
    // object to be called Results after it.
    EXPECT_EQ(platform::assign_libref("OUTL", (root / "Results").string()), 0);
    exec.run.run_date[0] = exec.run.run_date[1] = kRunDate;
    std::memcpy(exec.run.currency, "USD", 3);
    // With a missing bucket start the cut points begin at the run date, which the cut-point table
    // relies on.
    project.cf_distribution = project.bucket_start = missing_value();
    // Messages issued during set-up are dropped, so the counts in a test cover only what that test
    // does.
    platform::clear_message_events();
  }
  void TearDown() override {
    platform::clear_libref("OUTL");
    AnalysisRun::TearDown();
  }

  // Reads the pointer afresh on each call. A test that releases the set-up and calls
  // get_cf_setting again must fetch the state again too, since a pointer kept from before would
  // refer to the released block.
  RunSetupState* state() { return exec.run_setup; }

  // A time grid of (value, unit) points, named by the project as its bucket grid.
  void grid(const char* name, const std::vector<std::pair<double, int>>& points) {
    NameHead n = text_name(name);
    RSKOBJF* entry = nullptr;
    // ASSERT_EQ returns from the enclosing function without a value, so this helper has to be
    // void; crossing() returns a pointer and uses EXPECT_EQ instead.
    ASSERT_EQ(rsktgdd(con, &entry, &n, nullptr, nullptr), 0);
    auto* g = static_cast<RSKTGD*>(entry->record);
    // An empty list leaves a grid that is defined but has no points, which is the "empty" case of
    // GridFailures.
    for (auto [value, unit] : points) EXPECT_EQ(rsktgda(con, g, value, unit), 0);
    // The project holds the grid by name only, so it can also name a grid that was never defined.
    rskname(con, &project.cf_bucket, name, static_cast<int>(std::strlen(name)));
  }

  // A cross-classification of one hierarchy holding the variable, made the run's.
  RSKCCS* crossing(const char* name, const char* variable) {
    NameHead n = text_name(name), v = text_name(variable);
    RSKOBJF* entry = nullptr;
    EXPECT_EQ(rskccsd(con, &entry, &n, nullptr, nullptr), 0);
    auto* ccs = static_cast<RSKCCS*>(entry->record);
    HierarchyNode* h = nullptr;
    EXPECT_EQ(rskccsa(con, ccs, &h), 0);
    EXPECT_EQ(rskhier(con, ccs, h, &v, 0), 0);
    // get_cf_setting takes the crossing from here, so the latest call of crossing() decides which
    // one the run uses.
    exec.cross_class = ccs;
    return ccs;
  }

  testing::TempLibrary library{"SETUPLIB"};
  std::filesystem::path root;
};

// ---- Output object ----

TEST_F(RunSetup, OutputObjectInEachRole) {
  // The stored column is the expected flag. It is 1 for each role without a library; with OUTL
  // assigned it is 0 for the market states but still 1 for the results.
  struct Case {
    int role;
    const char* libref;
    unsigned char stored;
  };
  const Case cases[] = {
      {kRoleMarketState, "        ", 1}, {kRolePositionValuation, "        ", 1},
      {kRoleAggregation, "        ", 1}, {kRoleResult, "        ", 1},
      {kRoleMarketState, "outl    ", 0}, {kRoleResult, "outl    ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.role) + " '" + c.libref + "'");
    // Clears what the previous case left, so that the check of the other three slots speaks for
    // this case alone.
    std::memset(exec.run.outputs, 0, sizeof exec.run.outputs);
    char libref[9];
    // Nine bytes are the eight characters and the terminator. The copy is needed because
    // create_outobj changes the library reference in place, and the table holds string literals.
    std::memcpy(libref, c.libref, 9);
    NameHead name = text_name("Res");
    ASSERT_EQ(create_outobj(con, &project, libref, nullptr, &name, kRunDate, nullptr, 1, c.role),
              0);
    // Roles count from 1 and the slots from 0, so role r is kept in outputs[r - 1].
    RSKOUT* out = exec.run.outputs[c.role - 1];
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->role, c.role);
    EXPECT_EQ(out->stored, c.stored);
    EXPECT_EQ(out->web_reports, 1);
    EXPECT_EQ(std::string(out->project.text, out->project.length), "PRJ");
    for (int r = 1; r <= 4; ++r)
      if (r != c.role) {
        EXPECT_EQ(exec.run.outputs[r - 1], nullptr);
      }
  }
}

TEST_F(RunSetup, AssignedLibraryReplacesTheNameAndPath) {
  char libref[9] = "outl    ";
  NameHead name = text_name("Given");
  ASSERT_EQ(create_outobj(con, &project, libref, nullptr, &name, kRunDate, nullptr, 0, kRoleResult),
            0);
  EXPECT_EQ(std::string(libref, 8), "OUTL    ");  // upper-cased in place
  // Messages 1180 and 1179 exclude each other: the first goes with an assigned library, the second
  // with one that is not assigned, as the next test shows from the other side.
  EXPECT_EQ(count_message(670, 1180), 1);
  EXPECT_EQ(count_message(670, 1179), 0);
  RSKOUT* out = exec.run.outputs[kRoleResult - 1];
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out->name.text, out->name.length), "Results");
  EXPECT_EQ(std::string(out->libref, 8), "OUTL    ");
}

// Results asked for in a library that is not assigned are written nowhere else: the output
// object is not made and the run fails.
TEST_F(RunSetup, UnassignedLibraryFailsTheRun) {
  char libref[9] = "NOLIB   ";
  NameHead name = text_name("Given");
  EXPECT_EQ(create_outobj(con, &project, libref, nullptr, &name, kRunDate, nullptr, 0, kRoleResult),
            1);
  EXPECT_EQ(count_message(670, 1179), 1);
  EXPECT_EQ(count_message(670, 1180), 0);
  EXPECT_EQ(exec.run.outputs[kRoleResult - 1], nullptr);
}

// ---- Cash-flow settings ----

TEST_F(RunSetup, SettingsAreCopiedAndNoCrossingIsMadeWithoutAssetLiability) {
  project.cf_distribution = 0.25;
  project.cf_max_size = 40;
  project.bucket_by = 1;
  // Set to 1 beforehand to show that get_cf_setting puts it back to 0. This is why the buffer
  // tests below set the flag after get_cf_setting and before prepare_cashflow; set any earlier, it
  // would be lost and no buffers would be made.
  exec.run.cash_flow_output = 1;
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  RunSetupState* s = state();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(exec.run.cash_flow_output, 0);
  EXPECT_EQ(s->flow_limit, 40);
  EXPECT_EQ(s->distribution, 0.25);
  // The execution block points into the set-up state and has no copy of its own, so this pointer
  // is good only as long as that state exists.
  EXPECT_EQ(exec.cash_flows, &s->cash_flows);
  EXPECT_EQ(s->cash_flows.split_weight, 0.25);
  EXPECT_EQ(s->cash_flows.bucket_second, 1);
  // The project names no bucket grid here, which is valid and gives no buckets, unlike a grid that
  // is named but not defined.
  EXPECT_EQ(s->cash_flows.bucket_count, 0);
  EXPECT_EQ(s->asset_liability, 0);
  EXPECT_EQ(exec.cross_class, nullptr);
}

TEST_F(RunSetup, AssetLiabilityWithoutCrossClassificationDefinesByALtype) {
  // The tests that cross by ALtype or use the _Cashflow_ variable call rskvar1 first, before any
  // cash-flow routine runs.
  ASSERT_EQ(rskvar1(con), 0);
  project.al_type = 1;
  for (int run = 0; run < 2; ++run) {  // a second run defines it again
    // Without this reset the second pass would find the crossing made by the first and take the
    // other branch. Cleared, it has to define byALtype again while that name already exists, and
    // the counts of 1 below show that nothing was added twice.
    exec.cross_class = nullptr;
    ASSERT_EQ(get_cf_setting(con, &project), 0);
    RSKCCS* ccs = exec.cross_class;
    ASSERT_NE(ccs, nullptr);
    EXPECT_EQ(std::string(ccs->name.text, ccs->name.length), "byALtype");
    ASSERT_EQ(ccs->count, 1);
    ASSERT_EQ(ccs->head->count, 1);
    EXPECT_EQ(std::string(ccs->head->head->name.text, ccs->head->head->name.length), "ALtype");
    EXPECT_EQ(ccs->uses_altype, 1);
    // The flag is 1 although the crossing just made is by ALtype. It is 0 only in the next test
    // but one, where the run already had a crossing that holds ALtype.
    EXPECT_EQ(state()->asset_liability, 1);
  }
}

TEST_F(RunSetup, TheAggregationProcessesAssetLiabilityCashFlows) {
  ASSERT_EQ(rskvar1(con), 0);
  project.al_type = 1;
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  // rskrung comes after get_cf_setting because it passes the asset/liability choice on to the
  // aggregation's run block, where al_processing must end up as 1.
  ASSERT_EQ(rskrung(con, &project), 0);
  RSKGRP* aggregation = layout()->aggregation;
  ASSERT_NE(aggregation, nullptr);
  ASSERT_NE(aggregation->run, nullptr);
  EXPECT_EQ(aggregation->run->al_processing, 1);
}

TEST_F(RunSetup, AssetLiabilityWithCrossClassification) {
  ASSERT_EQ(rskvar1(con), 0);
  project.al_type = 1;
  RSKCCS* plain = crossing("ByInst", "InstID");
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  EXPECT_EQ(plain->uses_altype, 1);  // the aggregation adds the ALtype dimension
  EXPECT_EQ(state()->asset_liability, 1);

  RSKCCS* by_al = crossing("ByAL", "ALtype");
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  EXPECT_EQ(by_al->uses_altype, 1);
  EXPECT_EQ(state()->asset_liability, 0);  // the crossing already splits by ALtype

  // Without A/L cash flows the run's own mark is cleared again.
  project.al_type = 0;
  // This crossing still carries the mark of 1 from the first call, so a result of 0 proves that
  // get_cf_setting clears it and does not merely leave it alone.
  exec.cross_class = plain;
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  EXPECT_EQ(plain->uses_altype, 0);
}

// ---- Time-bucket cut points ----

TEST_F(RunSetup, CutPointsByUnitWithAndWithoutTheLeadingBucket) {
  struct Case {
    const char* grid;
    std::vector<std::pair<double, int>> points;
    std::vector<double> cuts;
  };
  // A grid whose first point lies after the start gets the start date as an extra leading cut, so
  // n points give n + 1 cuts: days 1 and 7 give 23390, 23391 and 23397. Grid Z begins at 0, which
  // is the start itself, so its two points give two cuts. Months and years follow the calendar: 13
  // months from 15JAN2024 is 23787, not a fixed number of days per month.
  const Case cases[] = {
      {"D", {{1, kUnitDay}, {7, kUnitDay}}, {kRunDate, kRunDate + 1, kRunDate + 7}},
      {"W", {{1, kUnitWeek}, {2, kUnitWeek}}, {kRunDate, kRunDate + 7, kRunDate + 14}},
      {"M", {{1, kUnitMonth}, {13, kUnitMonth}}, {kRunDate, 23421, 23787}},  // 15FEB24, 15FEB25
      {"Y", {{1, kUnitYear}}, {kRunDate, 23756}},                            // 15JAN2025
      {"Z", {{0, kUnitDay}, {1, kUnitYear}}, {kRunDate, 23756}},  // first point is the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    grid(c.grid, c.points);
    ASSERT_EQ(get_cf_setting(con, &project), 0);
    // Fetched inside the loop because each case calls get_cf_setting anew.
    RunSetupState* s = state();
    ASSERT_EQ(s->cut_count, static_cast<int>(c.cuts.size()));
    EXPECT_EQ(std::vector<double>(s->cut_points, s->cut_points + s->cut_count), c.cuts);
    EXPECT_EQ(std::vector<double>(s->cut_second, s->cut_second + s->cut_count),
              std::vector<double>(c.cuts.size(), 0.0));
    EXPECT_EQ(s->cash_flows.bucket_count, s->cut_count);
    // The cash-flow block shares the array of cut points with the set-up state, so the two cannot
    // differ.
    EXPECT_EQ(s->cash_flows.fixed_boundaries, s->cut_points);
    EXPECT_EQ(s->cash_flows.relative, 0);
    EXPECT_EQ(std::string(s->grid_name.text, s->grid_name.length), c.grid);
  }
}

TEST_F(RunSetup, StartDateAndRelativeBuckets) {
  grid("G", {{1, kUnitMonth}, {2, kUnitMonth}});
  // One month after 31JAN2024 has no 31st to land on, so the cut moves back to 29FEB2024: 23406 +
  // 29 = 23435.
  project.bucket_start = 23406;  // 31JAN2024: months end on the last day of shorter months
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  EXPECT_EQ(state()->cut_points[0], 23406);
  EXPECT_EQ(state()->cut_points[1], 23435);  // 29FEB2024
  // Intervals are kept for relative buckets only; fixed ones need nothing but their cut points.
  EXPECT_EQ(state()->intervals, nullptr);

  // Relative buckets start at the run date and keep each cut point's interval and count.
  release_run_setup(&exec);
  project.bucket_relative = 1;
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  RunSetupState* s = state();
  // The project's bucket_start is still 23406 from above, so this also shows that relative buckets
  // ignore it.
  EXPECT_EQ(s->cut_points[0], kRunDate);
  ASSERT_NE(s->intervals, nullptr);
  EXPECT_EQ(s->cash_flows.relative, 1);
  EXPECT_EQ(s->cash_flows.intervals, s->intervals);
  // Index 0 is the leading cut at the run date, so the grid's first point, one month, is at index
  // 1 and its second at index 2.
  EXPECT_EQ(s->interval_counts[1], 1);
  EXPECT_EQ(s->interval_counts[2], 2);
  EXPECT_EQ(std::string(s->intervals[2].name), "MONTH");
  // Stepping the stored interval by its count from the run date must give the stored cut again:
  // two months from 15JAN2024 is 15MAR2024, 23390 + 31 + 29 = 23450.
  EXPECT_EQ(zintnx3(&s->intervals[2], kRunDate, s->interval_counts[2], "S"), s->cut_points[2]);
}

TEST_F(RunSetup, GridFailures) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, int>> points;
    bool defined;
    int set, number;
  };
  // A message set of 0 marks a failure that is reported as plain log text and not as a numbered
  // message, so the test searches the captured log for it.
  const Case cases[] = {
      {"missing", {}, false, 670, 3524},
      {"empty", {}, true, 670, 3526},
      {"hours", {{1, kUnitDay}, {5, kUnitHour}}, true, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clear_message_events();
    // Each case has a name of its own, F1 to F3, so that the "missing" case cannot find a grid and
    // no case meets the points of another.
    std::string name = "F" + std::to_string(++n);
    if (c.defined)
      grid(name.c_str(), c.points);
    else
      rskname(con, &project.cf_bucket, name.c_str(), static_cast<int>(name.size()));
    std::string log = testing::capture_log([&] { EXPECT_EQ(get_cf_setting(con, &project), 1); });
    if (c.set)
      EXPECT_EQ(count_message(c.set, c.number), 1);
    else
      EXPECT_NE(log.find("Invalid unit in time grid " + name + "."), std::string::npos) << log;
    // No partial result is kept: in the "hours" case the first point, one day, is valid, yet the
    // count of cuts is still 0.
    EXPECT_EQ(state()->cut_count, 0);
  }
}

// ---- Cash-flow buffers ----

TEST_F(RunSetup, CashflowVariableLayout) {
  // The layout is a 16-byte header followed by eight arrays of n doubles. For n = 3 each array
  // takes 24 bytes, so the offsets run 16, 40, 64 and so on to 184, and the end is 184 + 24 = 208
  // = 16 + 64 * 3.
  CashFlowVariableLayout l = cash_flow_variable_layout(3);
  const std::vector<std::int64_t> offsets{l.dates,          l.amounts,         l.bucket_dates,
                                          l.second_amounts, l.fourth,          l.present_values,
                                          l.converted,      l.converted_second};
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{16, 40, 64, 88, 112, 136, 160, 184}));
  EXPECT_EQ(l.size, 16 + 64 * 3);
  // The work area is three arrays of n doubles and the times are one more, kept outside the
  // variable's value.
  EXPECT_EQ(l.work_size, 24 * 3);
  EXPECT_EQ(l.times_size, 8 * 3);
}

TEST_F(RunSetup, BuffersOfTheDefaultLimit) {
  ASSERT_EQ(rskvar1(con), 0);
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  exec.run.cash_flow_output = 1;
  const std::int32_t before = exec.memory[kMemPricing];
  ASSERT_EQ(prepare_cashflow(con), 0);
  RunSetupState* s = state();
  // The project sets no limit in this test, so the default one applies.
  const std::int64_t n = kDefaultFlowLimit;
  EXPECT_EQ(s->capacity, n);
  RSKVAR* v = con->system_vars[kSysCashflow];
  EXPECT_EQ(v->storage_size, 16 + 64 * n);
  // A lower bound for one work record: 16 + 64n for the variable's value, 24n for the work arrays
  // and 8n for the times make 16 + 96n. Further workers and buffers add to it.
  EXPECT_GE(exec.memory[kMemPricing] - before, 16 + 96 * n);
  auto* value = static_cast<unsigned char*>(v->value);
  const CashFlowSaved& saved = s->cash_flows.saved;
  EXPECT_EQ(reinterpret_cast<unsigned char*>(saved.dates), value + 16);
  // The last of the eight arrays starts after seven others, 7 * 8n = 56n bytes past the header.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(saved.converted_second), value + 16 + 56 * n);
  // One record for each worker and one more, so there is a record even when the run has no
  // workers.
  ASSERT_EQ(s->work_count, exec.worker_count + 1);
  EXPECT_EQ(exec.cash_flows->work, s->work);
  for (int i = 0; i < s->work_count; ++i) {
    const CashFlowWork& w = s->work[i];
    EXPECT_EQ(w.capacity, n);
    // The three work arrays lie one after another in a single block, so only present_values marks
    // its start.
    EXPECT_EQ(w.converted, w.present_values + n);
    EXPECT_EQ(w.converted_second, w.present_values + 2 * n);
    EXPECT_NE(w.times, nullptr);
    EXPECT_NE(w.buffer.dates, nullptr);
    EXPECT_EQ(w.buffer.capacity, n);
  }
}

// The flag is left at 0 by get_cf_setting, and prepare_cashflow then succeeds without making any
// work records.
TEST_F(RunSetup, BuffersOnlyWhenTheRunHasCashFlows) {
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  ASSERT_EQ(prepare_cashflow(con), 0);
  EXPECT_EQ(state()->work, nullptr);
  EXPECT_EQ(exec.cash_flows->work, nullptr);
}

TEST_F(RunSetup, OversizedLimitIsAnAllocationFailure) {
  ASSERT_EQ(rskvar1(con), 0);
  // At this limit the variable's value alone would need 16 + 64 * 2147483647 bytes, about 137 GB.
  // That exceeds 32 bits, so the sizes have to be computed in 64 bits for the request to fail as
  // too large and not wrap to a small one.
  project.cf_max_size = 0x7fffffff;
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  exec.run.cash_flow_output = 1;
  EXPECT_EQ(prepare_cashflow(con), 1);
  EXPECT_EQ(count_message(598, 2797), 1);
  EXPECT_EQ(con->out_of_memory, 1);
  EXPECT_EQ(exec.failure, 1);
  // The variable must not claim a storage size that it did not get.
  EXPECT_EQ(con->system_vars[kSysCashflow]->storage_size, 0);
}

// The base case's flows land in the _Cashflow_ variable's value: one flow of 105 a year after
// the state against a price of 100 from the Cash_Flows buffer.
TEST_F(RunSetup, BaseCaseFlowsAreSavedInTheCashflowVariable) {
  ASSERT_EQ(rskvar1(con), 0);
  project.cf_max_size = 4;
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  exec.run.cash_flow_output = 1;
  ASSERT_EQ(prepare_cashflow(con), 0);
  // The expected duration of 1.0 depends on this: a single flow one year away has a Macaulay
  // duration of exactly its time, while the modified duration would be 1 / 1.05, about 0.952. The
  // yield is 105 / 100 - 1 = 0.05.
  exec.macaulay = 1;
  // Must agree with the limit given to cash_flow_layout, since the offsets of the dates and
  // amounts in the buffer depend on it.
  exec.cf_count = 4;
  CashFlowLayout l = cash_flow_layout(4);
  std::vector<unsigned char> buffer(static_cast<std::size_t>(l.size));
  std::int32_t count = 1;
  double date = kRunDate + kCashFlowDaysPerYear, amount = 105;
  // The flow count is a 32-bit integer at the very start of the buffer; the arrays follow at the
  // offsets of the layout.
  std::memcpy(buffer.data(), &count, 4);
  std::memcpy(buffer.data() + l.dates, &date, 8);
  std::memcpy(buffer.data() + l.amounts, &amount, 8);
  exec.cf_copies[0] = buffer.data();
  double price = 100, scale = 0, duration = 0, convexity = 0;
  EXPECT_EQ(process_cashflow(con, nullptr, kRunDate, &price, &scale, &duration, &convexity, nullptr,
                             0, nullptr, nullptr, -1, 0, nullptr, 1, nullptr),
            0);
  EXPECT_NEAR(duration, 1.0, 1e-9);
  const CashFlowSaved& saved = state()->cash_flows.saved;
  EXPECT_EQ(saved.count, 1);
  EXPECT_NEAR(saved.yield, 0.05, 1e-9);
  auto* value = static_cast<unsigned char*>(con->system_vars[kSysCashflow]->value);
  double stored_date = 0;
  // Offset 16 is the first date, directly after the header, so the flow is read back from the
  // variable itself and not through the saved pointers.
  std::memcpy(&stored_date, value + 16, 8);
  EXPECT_EQ(stored_date, date);
  // The buffer is local to this test, so the execution block must not keep its address.
  exec.cf_copies[0] = nullptr;
}

// ---- Legs ----

TEST_F(RunSetup, LegsShareTheBaseCaseBuffer) {
  ASSERT_EQ(rskvar1(con), 0);
  // The last leg is declared first because the list is linked forward: Fixed becomes leg 0 and
  // Float leg 1.
  CashflowLeg second{nullptr, "Float", 5, nullptr, nullptr, nullptr, nullptr};
  CashflowLeg first{&second, "Fixed", 5, nullptr, nullptr, nullptr, nullptr};
  CashflowSymbols symbols{};
  symbols.legs_head = &first;
  symbols.legs_tail = &second;
  auto block = std::make_unique<RSKCMP>();
  block->cashflows = &symbols;
  con->compiler = block.get();

  project.cf_max_size = 6;
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  exec.run.cash_flow_output = 1;
  ASSERT_EQ(prepare_cashflow(con), 0);
  EXPECT_EQ(cash_flow_legs(con), 2);
  // The legs hang on the work records, so prepare_cashflow has to have made those already.
  ASSERT_EQ(prepare_cf_legs(con), 0);
  // The legs are counted from the compiler block, so the count drops to 0 without it, while the
  // prepared state checked below keeps its two legs.
  con->compiler = nullptr;
  EXPECT_EQ(cash_flow_legs(con), 0);

  RunSetupState* s = state();
  ASSERT_EQ(s->leg_count, 2);
  EXPECT_EQ(s->cash_flows.leg_count, 2);
  ASSERT_NE(s->leg_counters, nullptr);
  for (int i = 0; i < s->work_count; ++i) {
    SCOPED_TRACE(i);
    const CashFlowLeg* legs = s->work[i].legs;
    ASSERT_NE(legs, nullptr);
    for (int l = 0; l < 2; ++l) {
      EXPECT_EQ(legs[l].capacity, 6);
      // Each leg saves three arrays of 6 values, 18 in all. Leg 1 starts at 18 and its third array
      // at 18 + 12 = 30. The address does not depend on i: all work records save the base case
      // into the same place.
      EXPECT_EQ(legs[l].saved_dates, s->base_legs + l * 18);
      EXPECT_EQ(legs[l].saved_third, s->base_legs + l * 18 + 12);
      EXPECT_TRUE(is_missing(legs[l].dates[5]));
      if (i > 0) {
        // The working vectors, in contrast to the saved ones, differ from those of record 0, so
        // that workers do not overwrite each other's flows.
        EXPECT_NE(legs[l].dates, s->work[0].legs[l].dates);
      }
    }
  }
  ASSERT_EQ(outputs->leg_count, 2);
  EXPECT_EQ(std::string(outputs->legs[1].name, outputs->legs[1].name_length), "Float");
  // The output takes three values per leg in the order date, amount, note, so the amount of leg 1
  // is at 1 * 3 + 1 = 4.
  EXPECT_EQ(outputs->legs[1].amount, s->leg_values + 4);

  // A CASHFLOW row handed to the output fills the cash-flow fields and each leg's values.
  CashFlowRow row{};
  row.flow = 1;
  row.flow_date = kRunDate + 30;
  row.amount = 105;
  row.present_value = 104;
  row.converted = 95;
  // Two legs of three values in that same order; the checks below find 55 as the amount of leg 1
  // and 1 as the note of leg 0.
  row.legs = {kRunDate + 10, 50, 1, kRunDate + 20, 55, 2};
  s->work[0].rows.rows.push_back(row);
  RSKOUTD closed{};
  closed.kind = kOutCashflow;
  EXPECT_EQ(flush_cashflow_rows(con, s->work, 1, &closed, nullptr), 0);
  EXPECT_EQ(outputs->cash_flow.number, 1);
  EXPECT_EQ(outputs->cash_flow.mat_date, kRunDate + 30);
  EXPECT_EQ(outputs->cash_flow.ret_mat_amount, 105);
  EXPECT_EQ(outputs->cash_flow.disc_amount, 104);
  EXPECT_EQ(outputs->cash_flow.mat_amount, 95);
  EXPECT_EQ(*outputs->legs[1].date, kRunDate + 20);
  EXPECT_EQ(*outputs->legs[1].amount, 55);
  EXPECT_EQ(*outputs->legs[0].note, 1);
  // Flushing empties the record's rows, so a later flush does not write them a second time.
  EXPECT_TRUE(s->work[0].rows.rows.empty());
}

TEST_F(RunSetup, NoLegsNothingToPrepare) {
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  ASSERT_EQ(prepare_cf_legs(con), 0);
  EXPECT_EQ(state()->leg_count, 0);
}

// ---- Cash-flow symbols ----

// The cash-flow symbols a compiled method names, made by hand: the count, dates and amounts
// (6, 4 and 8 elements), the fill flag, and a leg with a count and amounts of its own.
struct CashFlowSymbolsMade {
  // The object holds pointers to its own members, set in the constructor, so it must not be copied
  // or moved, and it must outlive its use through the compiler block.
  double count = 0, fill = 0, leg_count = 0;
  double dates[4], amounts[8], leg_amounts[3];
  CMPMAT date_matrix{}, amount_matrix{}, leg_matrix{}, unstored{};
  CMPSYM num{}, overlap{}, matdate{}, matamt{}, repdate{}, leg_num{}, leg_matamt{};
  CashflowLeg leg{nullptr, "Fixed", 5, &leg_num, nullptr, &leg_matamt, nullptr};
  CashflowSymbols symbols{};

  // Makes a one-dimensional matrix symbol over storage of the caller; null data stands for a
  // matrix that has an extent but no storage.
  static void vector(CMPSYM* s, CMPMAT* m, double* data, int count) {
    m->dims = 1;
    m->extent[0] = m->count = count;
    m->data = data;
    s->cls = 'm';
    s->matrix = m;
  }
  static void cell(CMPSYM* s, double* data) {
    s->cls = 'v';
    s->data = data;
  }
  CashFlowSymbolsMade() {
    cell(&num, &count);
    cell(&overlap, &fill);
    cell(&leg_num, &leg_count);
    vector(&matdate, &date_matrix, dates, 4);
    vector(&matamt, &amount_matrix, amounts, 8);
    vector(&leg_matamt, &leg_matrix, leg_amounts, 3);
    // A matrix whose program copy has no storage yet.
    vector(&repdate, &unstored, nullptr, 5);
    // The index is the symbol's code: 0 dates, 1 amounts, 2 bucket dates, 6 the flow count and 7
    // the fill flag. Codes left null are symbols that the methods do not name.
    symbols.by_code[0] = &matdate;
    symbols.by_code[1] = &matamt;
    symbols.by_code[2] = &repdate;
    symbols.by_code[6] = &num;
    symbols.by_code[7] = &overlap;
    symbols.legs_head = symbols.legs_tail = &leg;
  }
};

TEST_F(RunSetup, EveryWorkRecordIsBoundToTheSymbolsOfItsProgramCopy) {
  ASSERT_EQ(rskvar1(con), 0);
  CashFlowSymbolsMade made;
  auto block = std::make_unique<RSKCMP>();
  block->cashflows = &made.symbols;
  con->compiler = block.get();
  // Set before prepare_cashflow, which sizes the work records from it: two workers give three
  // records.
  exec.worker_count = 2;
  project.cf_max_size = 6;
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  exec.run.cash_flow_output = 1;
  ASSERT_EQ(prepare_cashflow(con), 0);
  ASSERT_EQ(prepare_cf_legs(con), 0);
  EXPECT_EQ(get_cf_sym(con), 0);
  RunSetupState* s = state();
  ASSERT_EQ(s->work_count, 3);
  // Without a program per worker every record takes copy 0's storage.
  for (int i = 0; i < s->work_count; ++i) {
    SCOPED_TRACE(i);
    const CashFlowVectors& f = s->work[i].instrument;
    EXPECT_EQ(f.count, &made.count);
    EXPECT_EQ(f.fill, &made.fill);
    EXPECT_EQ(f.dates, made.dates);
    EXPECT_EQ(f.amounts, made.amounts);
    // Compared with the pointer as it is now, because get_cf_sym gave this matrix its storage;
    // before that call it was null.
    EXPECT_EQ(f.bucket_dates, made.unstored.data);
    EXPECT_EQ(f.interest, nullptr);
    // The vectors have 4, 8 and 5 elements and the flow limit is 6, so the smallest, 4, is the
    // bound that fits them all.
    EXPECT_EQ(f.capacity, 4);  // the shortest vector, below the flow limit of 6
    const CashFlowLeg& leg = s->work[i].legs[0];
    EXPECT_EQ(leg.count, &made.leg_count);
    EXPECT_EQ(leg.amounts, made.leg_amounts);
    // The leg has a bound of its own: its amounts hold 3 elements, fewer than the limit of 6.
    EXPECT_EQ(leg.capacity, 3);
    EXPECT_TRUE(is_missing(leg.dates[2]));  // the leg's own vector: the methods name none
  }
  // The symbol without storage got its own, of missing values.
  ASSERT_NE(made.unstored.data, nullptr);
  EXPECT_TRUE(is_missing(made.unstored.data[4]));
  EXPECT_EQ(instrument_flow_count(con, nullptr), &made.count);

  // The flows the methods set are what the cash-flow processing reads: one flow of 105 a year
  // after the state against a price of 100.
  exec.macaulay = 1;
  // The methods' own variables are written directly, with no Cash_Flows buffer, so the same
  // duration and yield as in the buffer test show that the bound symbols are read.
  made.count = 1;
  made.dates[0] = kRunDate + kCashFlowDaysPerYear;
  made.amounts[0] = 105;
  double price = 100, scale = 0, duration = 0, convexity = 0;
  EXPECT_EQ(process_cashflow(con, nullptr, kRunDate, &price, &scale, &duration, &convexity,
                             nullptr, 0, nullptr, nullptr, -1, 0, nullptr, 0, nullptr),
            0);
  EXPECT_NEAR(duration, 1.0, 1e-9);
  EXPECT_NEAR(state()->cash_flows.saved.yield, 0.05, 1e-9);
  // Then the instrument's vectors are reset for the next one.
  EXPECT_EQ(made.count, 0);
  EXPECT_TRUE(is_missing(made.amounts[0]));
  con->compiler = nullptr;
}

TEST_F(RunSetup, CashFlowSymbolsThatCannotBeBound) {
  ASSERT_EQ(rskvar1(con), 0);
  project.cf_max_size = 6;
  ASSERT_EQ(get_cf_setting(con, &project), 0);
  exec.run.cash_flow_output = 1;
  ASSERT_EQ(prepare_cashflow(con), 0);
  auto block = std::make_unique<RSKCMP>();
  con->compiler = block.get();
  // Methods that name no cash-flow symbol: the flows come from the Cash_Flows buffer.
  EXPECT_EQ(get_cf_sym(con), 0);
  EXPECT_EQ(state()->work[0].instrument.count, nullptr);
  EXPECT_EQ(instrument_flow_count(con, nullptr), nullptr);
  // Dates and amounts without the flow count: the pass cannot count the flows.
  CashFlowSymbolsMade made;
  // Takes away only the count; the dates and amounts stay named, which separates this failure from
  // the case above, where no symbol is named at all.
  made.symbols.by_code[6] = nullptr;
  block->cashflows = &made.symbols;
  EXPECT_EQ(get_cf_sym(con), 1);
  EXPECT_EQ(count_message(670, 3561), 1);
  con->compiler = nullptr;
  // A run without cash-flow areas has nothing to bind them to.
  exec.cash_flows = nullptr;
  EXPECT_EQ(get_cf_sym(con), 1);
  // The messages are not cleared in between, so the total of 2 is one for each of the two
  // failures.
  EXPECT_EQ(count_message(670, 3561), 2);
}

// ---- Exchange rates ----

TEST_F(RunSetup, ForeignRatesAreFlaggedOnce) {
  RSKVAR spot{};
  RSKFX* rate = nullptr;
  ASSERT_EQ(rskfxa(con, rskcur(con, "USD"), rskcur(con, "EUR"), &rate), 0);
  // The rate is marked as defined by hand and given a local variable as its source, so that the
  // marks set on that variable can be checked directly.
  rate->state = kFxDefined;
  rate->rates[0] = &spot;
  flag_fx_spot(con);
  // The second call must change nothing: the list still has one entry, its link is null and not
  // back to itself, and the count stays 1.
  flag_fx_spot(con);
  ASSERT_EQ(exec.rates_head, rate);
  EXPECT_EQ(rate->run_link, nullptr);
  EXPECT_EQ(exec.rate_count, 1);
  EXPECT_EQ(spot.used, 1);
  EXPECT_EQ(spot.rf_mark, 1);
  EXPECT_EQ(spot.needed, 1);
}

TEST_F(RunSetup, IdentityRateIsNotAdded) {
  flag_fx_spot(con);
  EXPECT_EQ(exec.rates_head, nullptr);
  EXPECT_EQ(exec.rate_count, 0);
  // The rate from a currency to itself has a state of its own, and the run's list stays empty when
  // no foreign rate is defined.
  RSKFX* identity = rskfx(con, "USD", "USD");
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->state, kFxIdentity);
}

}  // namespace
}  // namespace qor

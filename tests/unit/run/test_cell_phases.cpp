// The roll-up and completion phases on fixture cells: the completion of a cell's counts and
// totals, the normalisation of value- and exposure-weighted slots, the roll-up arithmetic of
// the head and the slots in the normal and special modes, a crossed run against a group-by of
// its instruments, the post-price and post-var methods run on a cell (compiled methods, one of
// them failing), and the summary copied into the output record.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "records/actions.h"
#include "records/program_blocks.h"
#include "compiler/resolution.h"
#include "records/rskcmp.h"
#include "engine/cross_classes.h"
#include "engine/rskvar.h"
#include "engine/system_variables.h"
#include "host/compiler.h"
#include "host/missing.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"
#include "run/driver/cell_phases.h"
#include "working/processing_structure.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor {
namespace {

using testing::AnalysisRun;
using testing::count_message;

const double M = missing_value();

// Equal as numbers, or both missing.
void expect_same(double got, double want, const std::string& what) {
  // A missing value has no tolerance to compare within, so it is tested by kind. For numbers the
  // tolerance is relative above 1 and absolute below, which keeps expected values of 0 usable.
  if (is_missing(want)) {
    EXPECT_TRUE(is_missing(got)) << what << ": " << got;
  } else {
    EXPECT_TRUE(!is_missing(got)) << what;
    EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want))) << what;
  }
}

// Builds result cells by hand as byte blocks: the head first, then one double for each output
// variable. layout_ describes them and is shared with the phases under test. Slots must be added
// before a cell is built, because cell() takes the size the layout has at that moment.
class CellPhases : public AnalysisRun {
 protected:
  void SetUp() override {
    AnalysisRun::SetUp();
    layout_ = analysis_layout(con);
    ASSERT_NE(layout_, nullptr);
    // The cell begins as a bare head; each add_slot then extends cell_size by one double.
    layout_->cell_head_size = kCellHeadSize;
    layout_->cell_size = kCellHeadSize;
    exec.run.project = &project;
    rskname(con, &exec.run_name, "RUN1", 4);
  }

  // A base-case output variable of a weighting class and an evaluation code, with its slot.
  BaseOutputVariable* add_slot(const char* name, int cls, int code = 0) {
    // The deques own the variable and its record, while the layout links them by raw pointer. Both
    // objects must therefore live as long as the layout is in use.
    auto& v = variables.emplace_back(std::make_unique<RSKVAR>());
    rskname(con, &v->name, name, static_cast<int>(std::strlen(name)));
    v->rollup = cls;
    v->post_pricing = code;
    auto& b = records.emplace_back(std::make_unique<BaseOutputVariable>());
    b->name_length = static_cast<std::int16_t>(std::strlen(name));
    std::memcpy(b->name, name, b->name_length);
    b->variable = v.get();
    // The new slot starts where the cell ended so far, so the offset has to be read before the
    // size grows.
    b->slot_offset = layout_->cell_size;
    b->label = b->label_text;
    layout_->cell_size += 8;
    if (layout_->outvars_tail)
      layout_->outvars_tail->next = b.get();
    else
      layout_->outvars_head = b.get();
    layout_->outvars_tail = b.get();
    ++layout_->outvar_count;
    // Classes 1 and 2 double as bits: one slot of each gives weighting_bits 3. Class 0 leaves the
    // word alone, as its slots are not weighted.
    if (cls == 1 || cls == 2) exec.weighting_bits |= static_cast<std::uint32_t>(cls);
    return b.get();
  }

  // A cell of the layout's size with its head filled.
  std::vector<unsigned char> cell(const ResultCellHead& h) {
    // The slots start at 0 and the head is copied over the front.
    std::vector<unsigned char> c(static_cast<std::size_t>(layout_->cell_size), 0);
    std::memcpy(c.data(), &h, sizeof h);
    return c;
  }
  static ResultCellHead head(const std::vector<unsigned char>& c) {
    // The head is copied out because the cell is plain bytes. Changing the copy does not change
    // the cell, so a test that edits a head must copy it back.
    ResultCellHead h;
    std::memcpy(&h, c.data(), sizeof h);
    return h;
  }
  static double slot(const std::vector<unsigned char>& c, const BaseOutputVariable* b) {
    double v;
    std::memcpy(&v, c.data() + b->slot_offset, sizeof v);
    return v;
  }
  static void set_slot(std::vector<unsigned char>& c, const BaseOutputVariable* b, double v) {
    std::memcpy(c.data() + b->slot_offset, &v, sizeof v);
  }

  AnalysisRunLayout* layout_ = nullptr;
  std::deque<std::unique_ptr<RSKVAR>> variables;
  std::deque<std::unique_ptr<BaseOutputVariable>> records;
};

// Both exposure totals receive the same figure, so a test that needs them to differ must set one
// afterwards. The extremes start at the far ends of the range, where the first real value replaces
// them. Fields not named here are 0.
ResultCellHead make_head(int instruments, int missing, double total, double exposure) {
  ResultCellHead h{};
  h.instruments = instruments;
  h.missing = missing;
  h.value_total = total;
  h.exposure_total = exposure;
  h.positive_exposure_total = exposure;
  h.minimum_value = DBL_MAX;
  h.maximum_value = -DBL_MAX;
  return h;
}

// ---- Completion ----

TEST_F(CellPhases, CompletionTurnsCountsAndSumsIntoTheCellSummary) {
  // With this setting the sum of squared deviations is divided by n - 1. In the second case the
  // deviations give 20 - 6 * 6 / 2 = 2, divided by 1, so the deviation is the square root of 2.
  options().vardef = 2;
  struct Case {
    const char* name;
    // instruments includes those without a value, so n is the difference of the two counts. Four
    // instruments with one missing give n = 3: the mean is 6 / 3 = 2 and the deviation is the root
    // of (14 - 12) / 2 = 1.
    int instruments, missing;
    double exposure, sum, squares, minimum, maximum;
    double mean, deviation, want_minimum, want_maximum, want_exposure;
  } cases[] = {
      {"every instrument lacks a base value", 3, 3, 7, 0, 0, DBL_MAX, -DBL_MAX, M, M, M, M, 7},
      {"a negative exposure total completes as 0", 2, 0, -5, 6, 20, 2, 4, 3, 1.4142135623730951, 2,
       4, 0},
      {"a missing exposure total stays missing", 2, 0, M, 6, 20, 2, 4, 3, 1.4142135623730951, 2, 4,
       M},
      {"n is the instruments with a value", 4, 1, 1, 6, 14, 1, 3, 2, 1, 1, 3, 1},
      {"a vanishing variance gives 0", 3, 0, 1, 6, 12, 2, 2, 2, 0, 2, 2, 1},
      {"one instrument has no deviation", 1, 0, 1, 5, 25, 5, 5, 5, M, 5, 5, 1},
      {"a missing sum leaves both missing", 2, 0, 1, M, 4, 1, 1, M, M, 1, 1, 1},
  };
  for (const Case& c : cases) {
    ResultCellHead h = make_head(c.instruments, c.missing, 10, c.exposure);
    h.value_sum = c.sum;
    h.value_sum_of_squares = c.squares;
    h.minimum_value = c.minimum;
    h.maximum_value = c.maximum;
    auto x = cell(h);
    EXPECT_EQ(complete_analysis(con, x.data()), 0) << c.name;
    ResultCellHead done = head(x);
    // Completion reuses the fields: the sum becomes the mean and the sum of squares the deviation.
    // The sums are gone afterwards, so cells have to be rolled up before they are completed.
    expect_same(done.value_sum, c.mean, std::string(c.name) + ": mean");
    expect_same(done.value_sum_of_squares, c.deviation, std::string(c.name) + ": deviation");
    // When no instrument has a value, the starting extremes must not show as results and turn into
    // missing.
    expect_same(done.minimum_value, c.want_minimum, std::string(c.name) + ": minimum");
    expect_same(done.maximum_value, c.want_maximum, std::string(c.name) + ": maximum");
    expect_same(done.exposure_total, c.want_exposure, std::string(c.name) + ": exposure");
  }
}

TEST_F(CellPhases, StandardDeviationDividesByNOrByNMinusOne) {
  struct Case {
    int vardef;
    // For the values behind sum 6 and squares 14 with n = 3, the squared deviations add up to 14 -
    // 36 / 3 = 2. Divided by 2 this gives 1, divided by 3 it gives 2 / 3.
    double deviation;
  } cases[] = {{2, 1.0}, {1, std::sqrt(2.0 / 3.0)}};
  for (const Case& c : cases) {
    options().vardef = static_cast<unsigned char>(c.vardef);
    double sum = 6, squares = 14;
    // The routine works in place: sum comes back as the mean and squares as the standard
    // deviation, so both are set afresh for each case.
    EXPECT_EQ(rsastd(con, 3, &sum, &squares), 0);
    EXPECT_DOUBLE_EQ(sum, 2);
    EXPECT_DOUBLE_EQ(squares, c.deviation) << "VARDEF " << c.vardef;
  }
  // A mean that vanishes against its deviation becomes 0.
  double sum = 1e-20, squares = 8;
  // The mean would be 5e-21 beside a deviation of about 2, which is rounding residue and not a
  // result. The setting that divides by n is still in force from the loop.
  EXPECT_EQ(rsastd(con, 2, &sum, &squares), 0);
  EXPECT_EQ(sum, 0.0);
}

TEST_F(CellPhases, TheCompletedSummaryReachesTheOutputRecord) {
  ResultCellHead h = make_head(4, 1, 250, 80);
  // The positive total is set apart from the exposure total of 80, so the record's exposure and
  // exp_no_net cannot be mixed up unnoticed.
  h.positive_exposure_total = 90;
  h.mitigation_deduction = -10;
  h.positive_value_total = 300;
  h.negative_value_total = -50;
  h.minimum_value = -50;
  h.maximum_value = 200;
  h.value_sum = 250;
  h.value_sum_of_squares = 250 * 250;
  auto x = cell(h);
  init_output_record(&outputs->record);
  ASSERT_EQ(complete_analysis(con, x.data()), 0);
  const OutputRecord& r = outputs->record;
  EXPECT_EQ(r.ninst, 4);
  EXPECT_EQ(r.nmissing, 1);
  // Three of the four instruments have a value, and the mean below is divided by this 3.
  EXPECT_EQ(r.inst_n, 3);
  EXPECT_EQ(r.mtm, 250);
  EXPECT_EQ(r.exposure, 80);
  EXPECT_EQ(r.exp_no_net, 90);
  EXPECT_EQ(r.collateral, -10);
  EXPECT_EQ(r.positive_mtm, 300);
  EXPECT_EQ(r.negative_mtm, -50);
  EXPECT_DOUBLE_EQ(r.inst_mean, 250.0 / 3);
  EXPECT_EQ(r.inst_min, -50);
  EXPECT_EQ(r.inst_max, 200);
  // The same summary is available in three places: the output record, the run's cell phases and,
  // through cell_summary, the completed cell itself.
  EXPECT_EQ(exec.cell_phases->summary.mean, r.inst_mean);
  EXPECT_EQ(r.inst_std, cell_summary(x.data()).standard_deviation);
}

// ---- Value weighting ----

TEST_F(CellPhases, WeightedSlotsAreDividedByTheirCellTotals) {
  // One slot for each way through the step: class 1 is divided by the value total, class 2 by an
  // exposure total and class 0 by nothing. The last is of class 1 too, but its evaluation code 1
  // makes it an output of the post-var methods, so it has to be passed over.
  BaseOutputVariable* by_value = add_slot("V1", 1);
  BaseOutputVariable* by_exposure = add_slot("E2", 2);
  BaseOutputVariable* plain = add_slot("P0", 0);
  BaseOutputVariable* post_var = add_slot("PV", 1, 1);
  struct Case {
    const char* name;
    // Each slot starts at 100. Class 1 gives 100 / 200 = 0.5, also for a total of -200, as the
    // divisor is its size. Class 2 gives 100 / 50 = 2 from the positive exposure total, or 100 /
    // 40 = 2.5 from the exposure total under netting. A divisor that is missing, vanishing or not
    // positive gives missing.
    double total, exposure, positive_exposure;
    int netting, flag;
    double value_slot, exposure_slot;
  } cases[] = {
      {"positive value total", 200, 40, 50, 0, 0, 0.5, 2},
      {"negative value total divides by its size", -200, 40, 50, 0, 0, 0.5, 2},
      {"a total of 1e-17 gives missing", 1e-17, 40, 50, 0, 0, M, 2},
      {"a missing total gives missing", M, 40, 50, 0, 0, M, 2},
      {"netting divides by the exposure total", 200, 40, 50, 1, 0, 0.5, 2.5},
      {"netting with a negative exposure gives missing", 200, -4, 50, 1, 0, 0.5, M},
      {"no positive exposure gives missing", 200, 40, 0, 0, 0, 0.5, M},
      {"the flag weights the exposure class only", 200, 40, 50, 0, 1, 100, 2},
  };
  for (const Case& c : cases) {
    project.netting = static_cast<unsigned char>(c.netting);
    ResultCellHead h = make_head(2, 0, c.total, c.exposure);
    h.positive_exposure_total = c.positive_exposure;
    auto x = cell(h);
    set_slot(x, by_value, 100);
    set_slot(x, by_exposure, 100);
    set_slot(x, plain, 100);
    set_slot(x, post_var, 100);
    // With the flag set, the class 1 slot keeps its 100 while the class 2 slot is still divided.
    EXPECT_EQ(process_vw(con, x.data(), c.flag), 0) << c.name;
    expect_same(slot(x, by_value), c.value_slot, std::string(c.name) + ": class 1");
    expect_same(slot(x, by_exposure), c.exposure_slot, std::string(c.name) + ": class 2");
    EXPECT_EQ(slot(x, plain), 100) << c.name;
    EXPECT_EQ(slot(x, post_var), 100) << c.name;  // computed by the post-var methods
    // The base value takes the cell's total with its sign, even where the division used its size
    // or was skipped by the flag.
    expect_same(exec.base_value, c.total, std::string(c.name) + ": base value");
  }
}

// ---- Roll-up ----

TEST_F(CellPhases, RollingUpAddsTheHeadAndKeepsMissingTotals) {
  struct Case {
    const char* name;
    double to_total, from_total, to_exposure, from_exposure;
    int netting;
    double want_total, want_exposure, want_positive_exposure;
  } cases[] = {
      {"totals add", 100, 200, 50, 40, 0, 300, 90, 90},
      {"a missing from-total makes the total missing", 100, M, 50, 40, 0, M, 90, 90},
      {"a missing to-total stays missing", M, 200, 50, 40, 0, M, 90, 90},
      {"a negative exposure adds nothing without netting", 100, 200, 50, -40, 0, 300, 50, 10},
      {"a negative exposure adds as it is inside a netting set", 100, 200, 50, -40, 1, 300, 10, 10},
      {"a missing from-exposure makes both exposures missing", 100, 200, 50, M, 0, 300, M, M},
  };
  for (const Case& c : cases) {
    // This switch decides how a negative exposure enters the exposure total: 50 and -40 give 50
    // without it and 50 - 40 = 10 with it.
    exec.net_exposure = static_cast<unsigned char>(c.netting);
    ResultCellHead t = make_head(2, 1, c.to_total, c.to_exposure);
    // make_head puts the exposure into the positive total as well. That field is added as it
    // stands, which is why -40 gives 10 there in both netting cases.
    ResultCellHead f = make_head(3, 0, c.from_total, c.from_exposure);
    // The to-cell's range of 7 to 7 lies inside the from-cell's -3 to 12, so both ends must move.
    t.minimum_value = t.maximum_value = 7;
    f.minimum_value = -3;
    f.maximum_value = 12;
    auto to = cell(t), from = cell(f);
    EXPECT_EQ(roll_up_analysis(con, to.data(), from.data(), 0, 1), 0) << c.name;
    ResultCellHead r = head(to);
    expect_same(r.value_total, c.want_total, std::string(c.name) + ": value total");
    expect_same(r.exposure_total, c.want_exposure, std::string(c.name) + ": exposure");
    expect_same(r.positive_exposure_total, c.want_positive_exposure,
                std::string(c.name) + ": positive exposure");
    EXPECT_EQ(r.instruments, 5) << c.name;
    EXPECT_EQ(r.missing, 1) << c.name;
    EXPECT_EQ(r.minimum_value, -3) << c.name;
    EXPECT_EQ(r.maximum_value, 12) << c.name;
  }
}

TEST_F(CellPhases, ExtremesStartOverInACellWithoutValues) {
  ResultCellHead t = make_head(0, 0, 0, 0);
  // Zeroed extremes would otherwise act as a real value: a minimum of 0 would hide the 1 of the
  // cell rolled up later.
  t.minimum_value = t.maximum_value = 0;  // a fresh cell
  ResultCellHead f = make_head(2, 0, 5, 0);
  f.minimum_value = 1;
  f.maximum_value = 4;
  ResultCellHead g = make_head(1, 1, 0, 0);  // its one instrument has no value
  auto to = cell(t), from = cell(f), empty = cell(g);
  // After this step the to-cell counts one instrument but still no value. Its extremes are set to
  // the starting ends of the range and do not keep their 0.
  ASSERT_EQ(roll_up_analysis(con, to.data(), empty.data(), 0, 0), 0);
  EXPECT_EQ(head(to).minimum_value, DBL_MAX);
  EXPECT_EQ(head(to).maximum_value, -DBL_MAX);
  // One instrument with one missing still means no value, so the extremes are taken from the
  // from-cell alone.
  ASSERT_EQ(roll_up_analysis(con, to.data(), from.data(), 0, 0), 0);
  EXPECT_EQ(head(to).minimum_value, 1);
  EXPECT_EQ(head(to).maximum_value, 4);
  EXPECT_EQ(head(to).instruments, 3);
  EXPECT_EQ(head(to).missing, 1);
}

TEST_F(CellPhases, SlotsRollUpByModeAndWeightingClass) {
  BaseOutputVariable* slots[3] = {add_slot("V1", 1), add_slot("E2", 2), add_slot("P0", 0)};
  // To-cell: value total 100, exposure 50; from-cell: value total 200, exposure 40; every
  // to-slot holds 3 and every from-slot 4. Weighted: the aggregation's value-weighting word is
  // set, as while it combines the asset and liability sides of a cell.
  struct Case {
    // Plain addition gives 3 + 4 = 7. Weighted, class 1 adds 4 / 200 and class 2 adds 4 / 40,
    // giving 3.02 and 3.1. In mode 1 an uninitialised slot starts from 0 and its old 3 is dropped,
    // leaving 0.02 and 0.1; class 0 is not touched. In mode 2 only class 2 changes, to 7, or to 4
    // when uninitialised. In mode 0 the initialised argument makes no difference.
    int mode, initialised;
    bool weighted;
    double want[3];  // classes 1, 2, other
  } cases[] = {
      {0, 1, false, {7, 7, 7}},
      {0, 0, false, {7, 7, 7}},
      {0, 1, true, {3.02, 3.1, 7}},
      {0, 0, true, {3.02, 3.1, 7}},
      {1, 1, true, {3.02, 3.1, 3}},
      {1, 0, true, {0.02, 0.1, 3}},
      // Mode 2 weighs by the to-cell's exposure: the classes it leaves alone stay.
      {2, 1, true, {3, 7, 3}},
      {2, 0, true, {3, 4, 3}},
  };
  // The weighting word is reached through the layout's aggregation, so an otherwise empty
  // aggregation with a run behind it is enough.
  RSKGRP aggregation{};
  AggregationRun run{};
  aggregation.run = &run;
  layout_->aggregation = &aggregation;
  for (const Case& c : cases) {
    run.value_weighting = c.weighted ? 1 : 0;
    // The roll-up changes the to-cell, so each case starts from newly built cells.
    auto to = cell(make_head(1, 0, 100, 50)), from = cell(make_head(1, 0, 200, 40));
    for (auto* b : slots) {
      set_slot(to, b, 3);
      set_slot(from, b, 4);
    }
    ASSERT_EQ(roll_up_analysis(con, to.data(), from.data(), c.mode, c.initialised), 0);
    for (int i = 0; i < 3; ++i)
      expect_same(slot(to, slots[i]), c.want[i],
                  "mode " + std::to_string(c.mode) + " initialised " +
                      std::to_string(c.initialised) + " weighted " + std::to_string(c.weighted) +
                      " class slot " + std::to_string(i));
  }
}

TEST_F(CellPhases, MissingSlotsAndDivisorsMakeRolledSlotsMissing) {
  BaseOutputVariable* by_value = add_slot("V1", 1);
  BaseOutputVariable* by_exposure = add_slot("E2", 2);
  struct Case {
    const char* name;
    int mode;
    // The classes fail separately: a missing or vanishing from-total spoils class 1 only, while
    // class 2 still gives 3 + 4 / 40 = 3.1. A negative from-exposure counts as 0 and leaves class
    // 2 without a divisor, while class 1 still gives 3 + 4 / 200 = 3.02.
    double to_slot, from_slot, from_total, from_exposure;
    double want_value, want_exposure;
  } cases[] = {
      {"a missing to-slot stays missing", 1, M, 4, 200, 40, M, M},
      {"a missing from-slot makes it missing", 1, 3, M, 200, 40, M, M},
      {"a missing from-total", 1, 3, 4, M, 40, M, 3.1},
      {"a from-total of 1e-17", 1, 3, 4, 1e-17, 40, M, 3.1},
      {"a negative from-exposure weighs 0", 1, 3, 4, 200, -40, 3.02, M},
      {"a missing to-slot stays missing in mode 2", 2, M, 4, 200, 40, M, M},
  };
  for (const Case& c : cases) {
    exec.weighting_bits = 3;
    auto to = cell(make_head(1, 0, 100, 50)), from = cell(make_head(1, 0, c.from_total, 40));
    ResultCellHead f = head(from);
    // Only the exposure total is replaced; the positive total keeps its 40. The missing class 2
    // results therefore show that the roll-up divides by the exposure total.
    f.exposure_total = c.from_exposure;
    std::memcpy(from.data(), &f, sizeof f);
    for (auto* b : {by_value, by_exposure}) {
      set_slot(to, b, c.to_slot);
      set_slot(from, b, c.from_slot);
    }
    ASSERT_EQ(roll_up_analysis(con, to.data(), from.data(), c.mode, 1), 0) << c.name;
    expect_same(slot(to, by_value), c.want_value, std::string(c.name) + ": class 1");
    if (c.mode == 1)
      expect_same(slot(to, by_exposure), c.want_exposure, std::string(c.name) + ": class 2");
  }
}

// ---- A cross-classification ----

// Instruments of two regions and grades, each with its base value, exposure and the value of
// a value-weighted output variable.
struct Instrument {
  const char* region;
  double grade, value, exposure, rate;
};
// The negative value tells weighting by size from weighting by sign, and the negative exposure has
// to count as 0. The last instrument has no value, so it may raise the counts of its cells but
// must not bring its rate of 0.05 into them.
const Instrument kBook[] = {
    {"EU", 1, 100, 10, 0.02}, {"EU", 2, 300, -20, 0.04}, {"US", 1, -50, 5, 0.10},
    {"US", 2, 150, 15, 0.01}, {"EU", 1, M, M, 0.05},
};

// The crossings Region and Grade and their total, filled the way pricing adds instruments.
class CrossedCells : public CellPhases {
 protected:
  void SetUp() override {
    CellPhases::SetUp();
    ASSERT_EQ(rskvar1(con), 0);
    ASSERT_EQ(testing::define(con, {.name = "Region",
                                    .kind = kKindInstrument,
                                    .type = kTypeChar,
                                    .role = 201,
                                    .length = 4}),
              0);
    ASSERT_EQ(testing::define(con, {.name = "Grade", .kind = kKindInstrument, .role = 201}), 0);
    // The classification variables read their values from these two members, so storing a region
    // and a grade is all that is needed to select the cells of the next instrument.
    testing::find_var(con, "Region")->value = region;
    testing::find_var(con, "Grade")->value = &grade;
    NameHead n = testing::text("Cross");
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rskccsd(con, &entry, &n, nullptr, nullptr), 0);
    auto* ccs = static_cast<RSKCCS*>(entry->record);
    // Each name gets a hierarchy of its own. That gives the crossings Region and Grade side by
    // side, without cells for a region and grade together.
    for (const char* name : {"Region", "Grade"}) {
      HierarchyNode* h = nullptr;
      ASSERT_EQ(rskccsa(con, ccs, &h), 0);
      NameHead v = testing::text(name);
      ASSERT_EQ(rskhier(con, ccs, h, &v, 0), 0);
    }
    // The slot must exist before the aggregation is defined, because rskgrpd is given the cell
    // size.
    weighted = add_slot("RATE", 1);
    exec.cross_class = ccs;
    ASSERT_EQ(rskgrpd(con, ccs, nullptr, &layout_->aggregation,
                      static_cast<std::uint32_t>(layout_->cell_size)),
              0);
    for (const Instrument& i : kBook) {
      // The member is four characters wide without a terminator, so it is blanked first and the
      // shorter name copied over it.
      std::memset(region, ' ', sizeof region);
      std::memcpy(region, i.region, std::strlen(i.region));
      grade = i.grade;
      // The callback reads the instrument from here, so it must be set before rskgrp0 is called.
      current = &i;
      std::int32_t number = 0;
      ASSERT_EQ(rskgrp0(con, layout_->aggregation, &add_instrument, this, &number), 0);
    }
  }

  // Adds the current instrument to a cell: its counts and totals, and its rate weighted by the
  // size of its value.
  static int add_instrument(RSKCON*, void* argument, unsigned char* result) {
    auto* self = static_cast<CrossedCells*>(argument);
    const Instrument& i = *self->current;
    ResultCellHead h;
    std::memcpy(&h, result, sizeof h);
    // A cell that no instrument has reached yet has zeros for its extremes, which would count as
    // real values in the comparisons below.
    if (h.instruments == 0) {
      h.minimum_value = DBL_MAX;
      h.maximum_value = -DBL_MAX;
    }
    ++h.instruments;
    double rate;
    std::memcpy(&rate, result + self->weighted->slot_offset, sizeof rate);
    // An instrument without a value is counted twice, as an instrument and as missing, and adds to
    // no total. Its missing exposure must stay out as well, or it would make the whole total
    // missing.
    if (is_missing(i.value)) {
      ++h.missing;
    } else {
      h.value_total += i.value;
      // The negative part is cut off for each instrument before adding, so a negative exposure
      // cannot offset another one in the cell.
      h.exposure_total += std::max(i.exposure, 0.0);
      h.positive_exposure_total += std::max(i.exposure, 0.0);
      (i.value < 0 ? h.negative_value_total : h.positive_value_total) += i.value;
      h.minimum_value = std::min(h.minimum_value, i.value);
      h.maximum_value = std::max(h.maximum_value, i.value);
      h.value_sum += i.value;
      h.value_sum_of_squares += i.value * i.value;
      // The slot collects the sum of size times rate; the division by the cell's total is left to
      // the phases. For grade 1 it holds 100 * 0.02 + 50 * 0.10 = 7, and the total of 50 turns
      // that into 0.14.
      rate += std::fabs(i.value) * i.rate;
    }
    std::memcpy(result, &h, sizeof h);
    std::memcpy(result + self->weighted->slot_offset, &rate, sizeof rate);
    return 0;
  }

  // The cell of a region ("" for every region) and a grade (0 for every grade).
  const unsigned char* find(const char* which_region, double which_grade) {
    // Searches the cells page by page. Returns null when no cell has the wanted crossing and key.
    RSKGRP* g = layout_->aggregation;
    for (int p = 0; p < g->page_count; ++p)
      for (AggregationCell* c = g->pages[p]->cells; c; c = c->next) {
        // The mask tells which variables a cell is classified by, with the bits in the order in
        // which the hierarchies were added. A cell of another crossing is passed over before its
        // key is read, since the key is only meaningful for the variables in the mask.
        bool has_region = c->mask & 1u, has_grade = c->mask & 2u;
        if (has_region != (*which_region != 0) || has_grade != (which_grade != 0)) continue;
        if (has_region && std::memcmp(c->key + g->nodes[0].key_position, which_region,
                                      std::strlen(which_region)) != 0)
          continue;
        double key_grade = 0;
        if (has_grade) std::memcpy(&key_grade, c->key + g->nodes[1].key_position, 8);
        if (has_grade && key_grade != which_grade) continue;
        return c->result;
      }
    return nullptr;
  }

  char region[4] = {};
  double grade = 0;
  const Instrument* current = nullptr;
  BaseOutputVariable* weighted = nullptr;
};

TEST_F(CrossedCells, EveryCellCompletesAsAGroupByOfItsInstruments) {
  // The phases run in this order because completion replaces the sums in the cell heads by means
  // and deviations.
  ASSERT_EQ(rskrun3(con), 0);
  ASSERT_EQ(rskrun4(con), 0);
  struct Expected {
    const char* region;
    // The EU cell has three instruments, one without a value: total 100 + 300 = 400, exposure 10 +
    // 0 and mean 400 / 2 = 200. Rates are divided by the size of the net total, not by the sum of
    // sizes: US gives 6.5 / 100 although its sizes add up to 200.
    double grade;
    int instruments, missing;
    double total, exposure, minimum, maximum, mean, rate;
  } cells[] = {
      {"EU", 0, 3, 1, 400, 10, 100, 300, 200, (100 * 0.02 + 300 * 0.04) / 400},
      {"US", 0, 2, 0, 100, 20, -50, 150, 50, (50 * 0.10 + 150 * 0.01) / 100},
      {"", 1, 3, 1, 50, 15, -50, 100, 25, (100 * 0.02 + 50 * 0.10) / 50},
      {"", 2, 2, 0, 450, 15, 150, 300, 225, (300 * 0.04 + 150 * 0.01) / 450},
      {"", 0, 5, 1, 500, 30, -50, 300, 125,
       (100 * 0.02 + 300 * 0.04 + 50 * 0.10 + 150 * 0.01) / 500},
  };
  for (const Expected& e : cells) {
    const unsigned char* c = find(e.region, e.grade);
    ASSERT_NE(c, nullptr) << e.region << " " << e.grade;
    CellSummary s = cell_summary(c);
    std::string what = std::string(e.region) + "/" + std::to_string(e.grade);
    EXPECT_EQ(s.instruments, e.instruments) << what;
    EXPECT_EQ(s.missing, e.missing) << what;
    EXPECT_DOUBLE_EQ(s.value_total, e.total) << what;
    EXPECT_DOUBLE_EQ(s.exposure_total, e.exposure) << what;
    EXPECT_EQ(s.minimum, e.minimum) << what;
    EXPECT_EQ(s.maximum, e.maximum) << what;
    EXPECT_DOUBLE_EQ(s.mean, e.mean) << what;
    double rate;
    std::memcpy(&rate, c + weighted->slot_offset, sizeof rate);
    EXPECT_NEAR(rate, e.rate, 1e-15) << what;
  }
}

// ---- Post-price methods ----

// A run context with a compiled program: program variables bound to test storage and one
// post-price action whose statements run in copy 0.
class PostPrice : public CellPhases {
 protected:
  void SetUp() override {
    CellPhases::SetUp();
    // A compiler session must be open before anything is bound or compiled. Naming a method in the
    // project is a separate step from compiling its action; the phase tests need both.
    con->compiler = rskxcmp();
    ASSERT_EQ(rskicmp(0, 0, con, 1), 0);
    name_method(&project.post_price_methods, "PP");
  }
  void TearDown() override {
    // The lists point at the action member of this object, so they are emptied before the compiler
    // and the context are taken down.
    if (RunResolution* r = run_resolution(con)) r->post_price = r->post_var = ActionList{};
    rskecmp(con);
    CellPhases::TearDown();
  }
  CMPPGM* program() { return con->compiler->session.program; }
  void bind(const char* name, double* storage) {
    // The symbol is defined in the program ahead of compilation, so that statements using the name
    // read and write the test's own variable. Names are bound in capitals while the statements use
    // small letters.
    CMPSYM* s = cmpsymd(name, static_cast<int>(std::strlen(name)), 'v', 'n', program());
    s->data = storage;
    s->binding = 'a';
  }
  // Compiles the statements as the MAIN block of the run's one post-price (or post-var) action.
  void compile(const std::string& body,
               ActionList RunResolution::*list = &RunResolution::post_price) {
    // The order matters: the action's block is opened, the source pushed, the pushed text compiled
    // and the block closed. Only then is the action entered in the list. action is a member
    // because the list keeps its address after this function returns.
    action = RSKACT{};
    rskname(con, &action.method_name, "PP", 2);
    ASSERT_EQ(rsksact(con, &action, kBlockMain), 0);
    ASSERT_EQ(rskpush(con->compiler, (body + " return;").c_str(), 0, 0), 0);
    ASSERT_EQ(rskgcmp(con), 0);
    rskmact(con, nullptr, kBlockMain, 0, 0);
    RunResolution* r = run_resolution(con);
    ASSERT_NE(r, nullptr);
    // The pointer to member selects the list, so the same steps serve post-price and post-var
    // methods. The list is replaced, leaving exactly one action.
    r->*list = ActionList{&action, &action, 1};
  }
  void name_method(ProjectNameList* list, const char* name) {
    auto& node = method_nodes.emplace_back(std::make_unique<NameListNode>());
    rskname(con, &node->name, name, static_cast<int>(std::strlen(name)));
    // Replaces whatever the list held by this single name; the node stays owned by method_nodes.
    list->head = list->tail = node.get();
  }
  RSKACT action{};
  std::deque<std::unique_ptr<NameListNode>> method_nodes;
};

TEST_F(PostPrice, TheMethodsSeeTheCellAndTheirResultsGoBackIntoIt) {
  BaseOutputVariable* input = add_slot("PVX", 0);
  // Evaluation code 2 makes RATIO a result of the post-price methods, to be stored back into the
  // cell. PVX has code 0 and is only an input.
  BaseOutputVariable* ratio = add_slot("RATIO", 0, 2);
  double value = 0, exposure = 0, pvx = 0, out = 0, seen_value = 0, seen_exposure = 0;
  double seen_pvx = 0;
  bind("_VALUE_", &value);
  bind("EXPOSURE", &exposure);
  bind("PVX", &pvx);
  bind("RATIO", &out);
  // The three SEEN variables match no output variable of the cell. They keep what the method saw,
  // whereas the variables bound to the cell are set to missing after the run.
  bind("SEENV", &seen_value);
  bind("SEENE", &seen_exposure);
  bind("SEENP", &seen_pvx);
  compile("seenv = _value_; seene = exposure; seenp = pvx; ratio = pvx / _value_;");
  exec.weighting_bits = 0;
  auto x = cell(make_head(2, 0, 400, -30));
  set_slot(x, input, 100);
  set_slot(x, ratio, 0);
  // Without a cross-classification the run has this one cell, and the phase finds it through the
  // layout.
  layout_->cell = x.data();
  ASSERT_EQ(rskrun3(con), 0);
  EXPECT_EQ(seen_value, 400);
  EXPECT_EQ(seen_exposure, 0);  // a negative exposure total is seen as 0
  EXPECT_EQ(seen_pvx, 100);
  // The method divides the slot value by the cell's value total, 100 / 400.
  EXPECT_EQ(slot(x, ratio), 0.25);
  EXPECT_EQ(slot(x, input), 100);
  // Every bound variable is missing again after the run.
  EXPECT_TRUE(is_missing(value));
  EXPECT_TRUE(is_missing(pvx));
  EXPECT_TRUE(is_missing(out));
  // RATIO alone counts as an output, so the input slot is not written back.
  EXPECT_EQ(exec.cell_phases->price.output_count, 1);
}

TEST_F(PostPrice, PostVarMethodsRunOnEachCompletedCell) {
  name_method(&project.post_var_methods, "PV");
  // SetUp has already named a post-price method. It is removed so that only the post-var methods
  // belong to this run.
  project.post_price_methods = ProjectNameList{};
  BaseOutputVariable* spread = add_slot("SPREAD", 0, 1);
  BaseOutputVariable* input = add_slot("PVX", 0);
  double value = 0, exposure = 0, pvx = 0, out = 0;
  bind("_VALUE_", &value);
  bind("EXPOSURE", &exposure);
  bind("PVX", &pvx);
  bind("SPREAD", &out);
  // With the completed exposure of 0 this gives 40 * 2 + 0 + 1 = 81; the raw exposure of -8 would
  // give 73. The result therefore shows that completion runs before the methods.
  compile("spread = _value_ * 2 + exposure + pvx;", &RunResolution::post_var);
  auto x = cell(make_head(3, 0, 40, -8));
  set_slot(x, input, 1);
  layout_->cell = x.data();
  ASSERT_EQ(rskrun4(con), 0);
  EXPECT_EQ(slot(x, spread), 81);  // the exposure total completed as 0 first
  EXPECT_EQ(exec.cell_phases->post_var, 1);
  EXPECT_TRUE(is_missing(out));
  // The completed summary reaches the output record in the same pass that runs the methods.
  EXPECT_EQ(outputs->record.mtm, 40);
}

TEST_F(PostPrice, AFailingMethodStopsThePhaseForTheCell) {
  BaseOutputVariable* ratio = add_slot("RATIO", 0, 2);
  double out = 0;
  bind("RATIO", &out);
  // The assignment succeeds before the abort, so the method does have a result at the moment it
  // fails.
  compile("ratio = 1; abort 7;");
  exec.weighting_bits = 0;
  auto x = cell(make_head(1, 0, 10, 10));
  // A value other than the method's 1 shows whether anything was stored.
  set_slot(x, ratio, 5);
  layout_->cell = x.data();
  int rc = rskrun3(con);
  EXPECT_GT(rc, 0);
  EXPECT_EQ(count_message(670, 3624), 1);
  EXPECT_EQ(slot(x, ratio), 5);  // nothing is stored back
  // The bound variables are reset on failure too, so the 1 computed for this cell cannot be taken
  // for a result of the next one.
  EXPECT_TRUE(is_missing(out));
  for (const auto& e : platform::message_events()) {
    if (e.set == 670 && e.number == 3624) {
      // The message names the run, set as RUN1 in the base SetUp, and carries the same code that
      // the phase returned.
      EXPECT_EQ(e.args, (std::vector<std::string>{"RUN1", std::to_string(rc)}));
    }
  }
}

// A run whose cells hold no output variable of their own still runs its post-price methods:
// they see the cell's value, and the analyses' post-price outputs are computed from it.
TEST_F(PostPrice, ARunWithoutOutputVariablesStillRunsThePostPriceMethods) {
  double value = 0, seen_value = 0;
  bind("_VALUE_", &value);
  bind("SEENV", &seen_value);
  compile("seenv = _value_;");
  // No slot was added, so the cell is only its head and _VALUE_ comes from the value total of 10.
  auto x = cell(make_head(1, 0, 10, 10));
  layout_->cell = x.data();
  EXPECT_EQ(rskrun3(con), 0);
  // The phase is marked as active on account of the named method, although the layout lists no
  // output variable.
  EXPECT_EQ(exec.cell_phases->post_price, 1);
  EXPECT_EQ(seen_value, 10);
  EXPECT_EQ(count_message(670, 3624), 0);
}

}  // namespace
}  // namespace qor

// The cash-flow analysis: the partial-duration arithmetic (terms, roll-up, ratios), the
// result layout's refusals, the gap rows of a cell and the generated ALGAPS post-processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/cash_flow.h"
#include "analysis/cash_flow_resolution.h"
#include "working/cashflows.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/system_variables.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "results/aggregation.h"
#include "results/output_gaps.h"
#include "run/driver/phase_dispatch.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor {
namespace {

// Checks the cash-flow code from the arithmetic outwards. Plain functions are run over tables of
// small cells, where a cell is a base value followed by a duration and a convexity per factor.
// Fixtures built on AnalysisRun then call the phase routines with hand-made layouts, factors and
// cells, so a phase sees only the state a test has put into exec and aps. Rows that a phase emits
// reach a static collector, which copies them out of the shared output record, so each test clears
// the collected rows before it looks at them.
const double M = missing_value();

// A missing value equals only another missing value, so a number where missing is wanted fails,
// and the reverse too. Numbers are compared with a tolerance scaled by the expected value b, but
// never below 1e-12 absolute, which keeps expectations of 0 usable.
bool same(double a, double b) {
  if (is_missing(a) || is_missing(b)) return is_missing(a) && is_missing(b);
  return a == b || std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}

// The terms are not yet divided by the base value. In the third row the duration is (101.5 - 99) /
// (2 * 0.5) = 2.5, and s = 99 + 101.5 - 2 * 100 = 0.5 gives the convexity 0.5 / 0.25 = 2.
TEST(PartialDurations, TermsOfOneInstrument) {
  struct Case {
    double v0, up, down, h, duration, convexity;
  };
  const Case cases[] = {
      {100, 100, 100, 1e-4, 0, 0},              // an unchanged factor: 0 and 0
      {100, 99, 101, 0.5, 2, 0},                // linear: no curvature
      {100, 99, 101.5, 0.5, 2.5, 0.5 / 0.25},   // (V- - V+) / 2h, s / h^2
      {100, 100, 100 + 5e-14, 1, -2.5e-14, 0},  // s / V0 below 1e-15 counts as 0
      {0, 1e-16, 1e-16, 1, 0, 0},               // V0 = 0: |s| itself is compared
  };
  for (const Case& c : cases) {
    // Both results start as missing, so a term the function fails to write cannot match the number
    // expected.
    double d = M, g = M;
    partial_duration_terms(c.v0, c.up, c.down, c.h, &d, &g);
    EXPECT_TRUE(same(d, c.duration)) << c.up << " " << c.down << ": " << d;
    EXPECT_TRUE(same(g, c.convexity)) << c.up << " " << c.down << ": " << g;
  }
}

// For two factors the cell has 1 + 2 * 2 = 5 entries. The base keeps its sign while the others are
// divided by its absolute value: with -200, 10 becomes 0.05 and not -0.05.
TEST(PartialDurations, RatiosOfACell) {
  struct Case {
    std::vector<double> cell, want;
  };
  const Case cases[] = {
      {{-200, 10, 20, M, 40}, {-200, 0.05, 0.1, M, 0.2}},  // divided by |B|, missing kept
      {{1e-17, 10, 20, 30, 40}, {1e-17, M, M, M, M}},      // a base too small: all missing
      {{M, 10, 20, 30, 40}, {M, M, M, M, M}},
  };
  for (const Case& c : cases) {
    std::vector<double> cell = c.cell;
    // An unusable base is not an error: the code is still 0 and only the entries after the base
    // turn missing.
    EXPECT_EQ(process_dur(cell.data(), 2), 0);
    for (std::size_t i = 0; i < cell.size(); ++i)
      EXPECT_TRUE(same(cell[i], c.want[i])) << c.cell[0] << " entry " << i << ": " << cell[i];
  }
}

// Mode 0 adds the source's base to the target's, while mode 1 leaves the target's base alone. With
// bit 1 set the source's entries are first divided by its own |B|: a source of {-5, 3, 4} adds 3/5
// and 4/5, so 1 and 2 become 1.6 and 2.8, and the base goes from 10 to 5.
TEST(PartialDurations, RollUpByModeAndWeighting) {
  struct Case {
    const char* what;
    std::vector<double> to, from;
    int mode, initialised;
    std::uint32_t bits;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"plain sums", {10, 1, 2}, {5, 3, 4}, 0, 1, 0, {15, 4, 6}},
      {"weighted: divided by the source's |B|", {10, 1, 2}, {-5, 3, 4}, 0, 1, 1, {5, 1.6, 2.8}},
      {"ratio pass starts at 0", {10, 1, 2}, {4, 2, 8}, 1, 0, 1, {10, 0.5, 2}},
      {"ratio pass keeps an initialised target", {10, 1, 2}, {4, 2, 8}, 1, 1, 1, {10, 1.5, 4}},
      {"a missing source makes the target missing", {10, 1, 2}, {5, M, 4}, 0, 1, 0, {15, M, 6}},
      {"a missing target stays missing", {10, M, 2}, {5, 3, 4}, 0, 1, 0, {15, M, 6}},
      {"a tiny source base gives missing", {10, 1, 2}, {1e-17, 3, 4}, 0, 1, 1, {10 + 1e-17, M, M}},
      {"a missing source base", {10, 1, 2}, {M, 3, 4}, 1, 0, 1, {10, M, M}},
  };
  for (const Case& c : cases) {
    // The roll-up writes into its target, so each case works on a copy and the table stays as
    // written.
    std::vector<double> to = c.to;
    roll_up_duration(to.data(), c.from.data(), 1, c.mode, c.initialised, c.bits);
    for (std::size_t i = 0; i < to.size(); ++i)
      EXPECT_TRUE(same(to[i], c.want[i])) << c.what << " entry " << i << ": " << to[i];
  }
}

TEST(AlgapsCode, SortsByTheClassVariablesAndNamesTheTotals) {
  // The class variables keep their order and spelling in the BY list. The relabelling of the '+'
  // rows is fixed text, whatever names are passed.
  GeneratedCode code = algaps_code("GAPOUT", {"Desk", "ALtype"});
  ASSERT_TRUE(code.ok());
  std::vector<std::string> lines;
  for (const GeneratedLine& l : code.lines) lines.push_back(l.text);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"run;", "proc sort data=GAPOUT.algaps; by Desk ALtype; run;",
                                      "data GAPOUT.algaps; set GAPOUT.algaps;",
                                      "if altype ='+' then altype ='ALGap'; run;"}));
  EXPECT_TRUE(code.lines.back().run);
  // A name that is not a name refuses the whole text.
  GeneratedCode bad = algaps_code("GAPOUT", {"Desk", "x; endsas"});
  EXPECT_FALSE(bad.ok());
  EXPECT_TRUE(bad.lines.empty());
  // The refused name is handed back unchanged, so a caller can tell which one stopped the
  // generation.
  EXPECT_EQ(bad.refused, "x; endsas");
}

class CashFlowPhases : public testing::AnalysisRun {
 protected:
  void SetUp() override {
    AnalysisRun::SetUp();
    if (!con->system_vars[kSysMacaulayDur]) { ASSERT_EQ(rskvar1(con), 0); }
    // Clearing comes last, so that messages raised while setting up do not enter the counts a test
    // checks.
    platform::clear_message_events();
  }
  // Fills in both pointers on every call, because tests replace aps with an empty one between
  // layouts.
  int layout_of(RSKANL* a) {
    aps.analysis = a;
    aps.project = &project;
    return rsacfl0(con, &aps, a);
  }
  AnalysisProcessing aps{};
};

// Asking for bucket type 3 with no buckets defined is not fatal. The layout returns 0, reports
// once, sets the bucket mode to 0 and still registers the duration, convexity and income
// variables.
TEST_F(CashFlowPhases, GapsWithoutBucketsAreReportedAndLeftOut) {
  RSKANL* a = define("Trad", 13);
  a->cf_mode = kCashTraditional;
  a->duration = 1;
  a->bucket_type = 3;
  ASSERT_EQ(layout_of(a), 0);
  EXPECT_EQ(testing::count_message(670, 3563), 1);
  EXPECT_EQ(exec.bucket_mode, 0);
  EXPECT_EQ(exec.macaulay, 1);
  EXPECT_EQ(exec.income, 1);
  EXPECT_EQ(aps.label_message, 5613);
  std::vector<std::string> names;
  for (NameListNode* n = a->outvars_head; n; n = n->next)
    names.emplace_back(n->name.text, n->name.length);
  EXPECT_EQ(names, (std::vector<std::string>{"MacaulayDur", "MacaulayCnvx", "IntIncome"}));
  // A second layout (the next run) adds nothing twice.
  AnalysisProcessing again{};
  // Only aps starts afresh here. The analysis keeps its output variable list, which is what could
  // collect duplicates.
  aps = again;
  ASSERT_EQ(layout_of(a), 0);
  EXPECT_EQ(a->outvar_count, 3);
}

TEST_F(CashFlowPhases, PartialDurationsWithoutFactorsAndEffectiveDurationFail) {
  RSKANL* pd = define("Pd", 13);
  pd->cf_mode = kCashPartialDurations;
  EXPECT_EQ(layout_of(pd), 1);
  EXPECT_EQ(testing::count_message(670, 3555), 1);

  RSKANL* eff = define("Eff", 13);
  eff->cf_mode = kCashEffectiveDuration;
  aps = AnalysisProcessing{};
  std::string log = testing::capture_log([&] { EXPECT_EQ(layout_of(eff), 1); });
  EXPECT_NE(log.find("Effective duration not implemented yet"), std::string::npos);
  // The failed layout has left eff in aps, so the later phases see the same mode. They are given
  // null cells and must therefore refuse before reading any.
  for (auto* phase : {&rsacfl1}) EXPECT_EQ(phase(con, &aps), 1);
  EXPECT_EQ(rsacfl2(con, &aps, nullptr, 0, 0), 1);
  EXPECT_EQ(rsacfl3(con, &aps, nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(rsacfl4(con, &aps, nullptr), 1);
}

TEST_F(CashFlowPhases, TheKindsPhasesAreBuilt) {
  // Compares routine addresses, so two phases swapped in the table fail here even if their
  // signatures match.
  const KindPhases* k = kind_phases(13);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->layout.routine, &rsacfl0);
  EXPECT_EQ(k->generate.routine, &rsacfl1);
  EXPECT_EQ(k->per_instrument.routine, &rsacfl2);
  EXPECT_EQ(k->weight.routine, &rsacflw);
  EXPECT_EQ(k->roll_up.routine, &rsacfl3);
  EXPECT_EQ(k->complete.routine, &rsacfl4);
  EXPECT_EQ(k->outputs[0].output_kind, -1);
  EXPECT_EQ(k->outputs[0].step.routine, &rsacfl5);
}

// The roll-up as the run calls it: the run's weighting bits are set by the partial-duration
// layout, but the sums of a cell add up as they are while the aggregation fills a coarser
// crossing or merges saved cells, so that the total's ratios are its own sums over its own
// base value, divided once. Only the asset/liability collapse adds each side's ratios.
TEST_F(CashFlowPhases, CellsRollUpAsSumsOutsideTheAssetLiabilityCollapse) {
  testing::Structure s(13, kCashPartialDurations);
  double work[4] = {0.02, 0, 0, 0};
  s.aps.work = reinterpret_cast<unsigned char*>(work);
  // One factor makes every cell in this test three doubles long: base value, duration, convexity.
  s.aps.run_factors.count = 1;
  AnalysisRunLayout layout{};
  RSKGRP control{};
  AggregationRun run{};
  control.run = &run;
  exec.layout = &layout;
  // The bit stays set for the whole test, so the different results come only from the aggregation
  // pointer and value_weighting.
  exec.weighting_bits = 1;
  auto bytes = [](std::vector<double>& v) { return reinterpret_cast<unsigned char*>(v.data()); };
  struct Case {
    const char* what;
    bool aggregation;
    int value_weighting;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"a run without an aggregation merges saved sums", false, 0, {15, 4, 6}},
      {"the aggregation fills a coarser crossing", true, 0, {15, 4, 6}},
      {"the asset/liability collapse adds the side's ratios", true, 1, {5, 1.6, 2.8}},
  };
  for (const Case& c : cases) {
    layout.aggregation = c.aggregation ? &control : nullptr;
    run.value_weighting = c.value_weighting;
    std::vector<double> to = {10, 1, 2};
    // The collapse case takes a negative base to show the division by |B|: 1 + 3/5 = 1.6, while
    // the bases still add with their signs to 10 - 5 = 5.
    std::vector<double> from = {c.value_weighting ? -5.0 : 5.0, 3, 4};
    EXPECT_EQ(rsacfl3(con, &s.aps, bytes(to), bytes(from), 0, 1), 0);
    for (std::size_t i = 0; i < to.size(); ++i)
      EXPECT_TRUE(same(to[i], c.want[i])) << c.what << " entry " << i << ": " << to[i];
  }

  // Two desks filled into their total while the run's bits stay set, then every cell divided
  // by its own base value: the total's duration is -dV/dx of the book over the book's value.
  layout.aggregation = &control;
  run.value_weighting = 0;
  std::vector<double> desk_a = {20.89, -2, 0.5}, desk_b = {29.78, -3, 1.5};
  std::vector<double> total = {0, 0, 0};
  EXPECT_EQ(rsacfl3(con, &s.aps, bytes(total), bytes(desk_a), 0, 0), 0);
  EXPECT_EQ(rsacfl3(con, &s.aps, bytes(total), bytes(desk_b), 0, 0), 0);
  // The division has to follow both fills. Dividing the desks first would add their ratios, about
  // -0.0957 - 0.1007 = -0.196, where the book's own duration is -5 / 50.67, about -0.0987.
  for (auto* cell : {&desk_a, &desk_b, &total}) EXPECT_EQ(rsacflw(con, &s.aps, bytes(*cell), 0), 0);
  EXPECT_TRUE(same(total[0], 50.67));
  EXPECT_TRUE(same(total[1], -5 / 50.67)) << total[1];
  EXPECT_TRUE(same(total[2], 2 / 50.67)) << total[2];
  EXPECT_TRUE(same(desk_a[1], -2 / 20.89)) << desk_a[1];
  // The layout is a local of this test, so exec must not keep its address.
  exec.layout = nullptr;
}

// The gap rows read the bucket variables' element slots of a cell.
class GapRows : public testing::AnalysisRun {
 protected:
  void SetUp() override {
    AnalysisRun::SetUp();
    if (!con->system_vars[kSysCFBucket]) { ASSERT_EQ(rskvar1(con), 0); }
    exec.layout = &run_layout;
    exec.cash_flows = &flows;
    for (int b = 0; b < 12; ++b) boundaries[b] = 23450 + 30 * b;
    flows.bucket_count = 12;
    flows.fixed_boundaries = boundaries;
  }
  // The layout and the cash flows are members of this fixture, so exec lets go of them before the
  // base class tears down.
  void TearDown() override {
    exec.layout = nullptr;
    exec.cash_flows = nullptr;
    AnalysisRun::TearDown();
  }
  // Element records of a bucket variable, slot b holding base + b.
  void bucket_variable(RSKVAR* v, double base) {
    // Each call uses 12 records and 12 slots, so the arrays hold two variables. Because used is
    // raised before the slot offset is taken, the first variable lies at bytes 8 to 96 and the
    // second at 104 to 192, inside the 208 bytes of the cell. The element offset starts again at 0
    // for each variable.
    for (int b = 0; b < 12; ++b) {
      BaseOutputVariable& o = records[used++];
      o.variable = v;
      o.element_offset = 8 * b;
      o.slot_offset = 8 * static_cast<int>(used);
      const double value = base + b;
      std::memcpy(cell + o.slot_offset, &value, 8);
      // A null tail means an empty list, so the first record becomes the head as well.
      if (run_layout.outvars_tail)
        run_layout.outvars_tail->next = &o;
      else
        run_layout.outvars_head = &o;
      run_layout.outvars_tail = &o;
    }
  }
  static int collect(RSKCON* c, RSKOUTD*) {
    const OutputRecord& r = output_run_state(c)->record;
    rows.push_back({r.bucket_date, r.bucket_amount, r.cumulative_bucket_amount});
    return 0;
  }
  // Static because collect is passed as a plain function pointer and has no fixture object. It
  // outlives a single test, so it must be cleared before each use.
  inline static std::vector<std::vector<double>> rows;
  AnalysisRunLayout run_layout{};
  qor::CashFlowRun flows{};
  double boundaries[12];
  BaseOutputVariable records[24]{};
  std::size_t used = 0;
  unsigned char cell[8 * 26]{};
};

// Row b joins a boundary with slot b of each variable: row 2 is 23510, 102 and 1002.
TEST_F(GapRows, TwelveBucketsGiveTwelveRowsPerCell) {
  exec.bucket_mode = 3;
  bucket_variable(con->system_vars[kSysCFBucket], 100);
  bucket_variable(con->system_vars[kSysCumBucket], 1000);
  rows.clear();
  ASSERT_EQ(gap_rows(con, cell, nullptr, &collect), 0);
  ASSERT_EQ(rows.size(), 12u);
  for (int b = 0; b < 12; ++b)
    EXPECT_EQ(rows[b], (std::vector<double>{23450.0 + 30 * b, 100.0 + b, 1000.0 + b})) << b;
  // Mode 1 leaves the cumulative column missing.
  exec.bucket_mode = 1;
  rows.clear();
  ASSERT_EQ(gap_rows(con, cell, nullptr, &collect), 0);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_TRUE(is_missing(rows[0][2]));
}

// The variables found must fit the mode: mode 3 refuses amounts alone, as does mode 2, and mode 1
// refuses the cumulative variable alone. Having neither gives a message of its own.
TEST_F(GapRows, MissingBucketVariablesAreInternalErrors) {
  struct Case {
    int mode;
    bool amounts, cumulative;
    const char* text;
  };
  const Case cases[] = {
      {1, false, false, "No bucket variables found for simple gap data"},
      {3, true, false, "Inconsistent bucket variables are found."},
      {2, true, false, "Inconsistent bucket variables are found."},
      {1, false, true, "Inconsistent bucket variables are found."},
  };
  for (const Case& c : cases) {
    // Emptying the list and resetting used lets each case start at record 0. The three cases that
    // add a variable would otherwise need 36 records out of 24.
    run_layout = AnalysisRunLayout{};
    used = 0;
    exec.internal_errors = 0;
    exec.bucket_mode = c.mode;
    if (c.amounts) bucket_variable(con->system_vars[kSysCFBucket], 1);
    if (c.cumulative) bucket_variable(con->system_vars[kSysCumBucket], 1);
    rows.clear();
    int rc = 0;
    std::string log = testing::capture_log([&] { rc = gap_rows(con, cell, nullptr, &collect); });
    EXPECT_EQ(rc, 1) << c.text;
    EXPECT_NE(log.find(c.text), std::string::npos) << log;
    // The check runs before any row is sent, so a refusal leaves no partial output.
    EXPECT_TRUE(rows.empty());
  }
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// The level rows of stored partial durations, collected as "name|name2|type" strings.
class StoredLevels : public testing::AnalysisRun {
 protected:
  // The record's texts are padded with blanks to a fixed width. For an all-blank field
  // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is erased and the
  // result is empty.
  static std::string field(const char* f, int n) {
    std::string s(f, static_cast<std::size_t>(n));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  static int collect(RSKCON* c, RSKOUTD*) {
    const OutputRecord& r = output_run_state(c)->record;
    rows.push_back(field(r.name, 32) + "|" + field(r.name2, 32) + "|" + field(r.type_word, 32));
    return 0;
  }
  inline static std::vector<std::string> rows;
};

TEST_F(StoredLevels, PartialDurationLevelsByOutput) {
  RSKVAR a{}, b{};
  rskname(con, &a.name, "rshort", 6);
  rskname(con, &b.name, "rlong", 5);
  // The nodes are linked by hand, rshort before rlong, and the expected factor rows follow that
  // order.
  VariableListNode nb{nullptr, &b, {}}, na{&nb, &a, {}};
  testing::Structure s(13, kCashPartialDurations);
  s.aps.run_factors.head = &na;
  s.aps.run_factors.tail = &nb;
  s.aps.run_factors.count = 2;
  struct Case {
    int kind;
    std::vector<std::string> rows;
  };
  // The partial-duration output gives two rows without a factor name and then one convexity row
  // per factor. The combined output repeats each factor's name in both name fields, then puts
  // DURATION and CONVEXITY into the second with the type left blank.
  const Case cases[] = {
      {kOutPartialdur, {"||DURATION", "||CONVEXITY", "rshort||CONVEXITY", "rlong||CONVEXITY"}},
      {kOutCombine, {"rshort|rshort|", "rlong|rlong|", "|DURATION|", "|CONVEXITY|"}},
  };
  for (const Case& c : cases) {
    // The record is shared between calls, so it is reset to keep one output's names out of the
    // next one's rows.
    init_output_record(&output_run_state(con)->record);
    RSKOUTD d{};
    d.kind = c.kind;
    rows.clear();
    ASSERT_EQ(rsacfll(con, &s.aps, nullptr, &collect, &d), 0);
    EXPECT_EQ(rows, c.rows) << c.kind;
  }
  // The scenario mode's rows are the scenario kind's; effective duration fails.
  s.a.cf_mode = kCashScenario;
  RSKOUTD d{};
  // This output gave four rows above, so the empty result comes from the changed mode alone.
  d.kind = kOutCombine;
  rows.clear();
  EXPECT_EQ(rsacfll(con, &s.aps, nullptr, &collect, &d), 0);
  EXPECT_TRUE(rows.empty());
  s.a.cf_mode = kCashEffectiveDuration;
  EXPECT_EQ(rsacfll(con, &s.aps, nullptr, &collect, &d), 1);
}

}  // namespace
}  // namespace qor

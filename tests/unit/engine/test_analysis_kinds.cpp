// Analysis families, output-variable and category counts, exposure-type variables.
#include <gtest/gtest.h>

#include "engine/analysis_kinds.h"
#include "engine/rskvar.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

// Every row fills a zeroed RSKANL and lists the answer of each predicate. Kind 13 is classified by
// its underlying kind, kind 17 by its underlying kind and sub-kind together. Row 17/4/3 belongs to
// two families at once: 17/4 makes it Monte Carlo, 17/3 scenario simulation. Row 3/7/1 belongs to
// none, because kind 3 ignores the other two fields.
TEST(AnalysisKinds, FamiliesFromKindUnderlyingKindAndSubKind) {
  struct Case {
    int kind, underlying, sub;
    int mc, scen_sim, sens, scen, mtm;
  } cases[] = {
      {6, 0, 0, 1, 0, 0, 0, 0},  {7, 0, 0, 1, 0, 0, 0, 0},  {15, 0, 0, 1, 0, 0, 0, 0},
      {8, 0, 0, 0, 1, 0, 0, 0},  {9, 0, 0, 0, 1, 0, 0, 0},  {2, 0, 0, 0, 0, 1, 0, 0},
      {5, 0, 0, 0, 0, 0, 1, 0},  {13, 0, 0, 0, 0, 0, 0, 1}, {13, 1, 0, 0, 0, 0, 1, 0},
      {13, 2, 0, 0, 0, 0, 0, 0}, {13, 3, 0, 0, 0, 1, 0, 0}, {13, 4, 0, 1, 0, 0, 0, 0},
      {13, 7, 0, 1, 0, 0, 0, 0}, {13, 5, 0, 0, 1, 0, 0, 0}, {13, 6, 0, 0, 1, 0, 0, 0},
      {17, 7, 0, 1, 0, 0, 0, 0}, {17, 0, 1, 1, 0, 0, 0, 0}, {17, 0, 2, 1, 0, 0, 0, 0},
      {17, 0, 3, 0, 1, 0, 0, 0}, {17, 5, 4, 0, 1, 0, 0, 0}, {17, 5, 0, 0, 1, 0, 0, 0},
      {17, 4, 3, 1, 1, 0, 0, 0}, {17, 0, 0, 0, 0, 0, 0, 0}, {3, 7, 1, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    RSKANL a{};
    a.kind = c.kind;
    a.underlying_kind = c.underlying;
    a.sub_kind = c.sub;
    EXPECT_EQ(is_montecarlo_based_simulation(&a), c.mc)
        << c.kind << "/" << c.underlying << "/" << c.sub;
    EXPECT_EQ(is_scenario_based_simulation(&a), c.scen_sim)
        << c.kind << "/" << c.underlying << "/" << c.sub;
    // The expected value is a logical OR, so row 17/4/3, with both columns set, must give exactly
    // 1 and not 2.
    EXPECT_EQ(is_simulation(&a), c.mc || c.scen_sim) << c.kind;
    EXPECT_EQ(is_sensitivity(&a), c.sens) << c.kind << "/" << c.underlying;
    EXPECT_EQ(is_scenario(&a), c.scen) << c.kind << "/" << c.underlying;
    EXPECT_EQ(is_mtm(&a), c.mtm) << c.kind << "/" << c.underlying;
  }
  EXPECT_EQ(is_simulation(nullptr), 0);
  EXPECT_EQ(is_mtm(nullptr), 0);
}

TEST(AnalysisKinds, OutputVariableAndCategoryCounts) {
  testing::EngineContext ctx;
  RSKANL a{};
  a.kind = 7;
  a.outvar_count = 4;
  a.stat_counts[0] = 1;
  a.stat_counts[1] = 2;
  a.stat_counts[2] = 3;
  a.category_counts[0] = 5;
  a.category_counts[1] = 6;
  // 10 is the 4 output variables plus the statistic counts 1 + 2 + 3.
  EXPECT_EQ(number_of_outvars(ctx.con, &a), 10);
  // 12 is one more than the sum 5 + 6 of the two category counts.
  EXPECT_EQ(number_of_categories(&a), 12);
  AnalysisProcessing run{};
  run.extra_output = 1;
  ctx.con->analysis = &run;
  // The extra output of the current analysis adds one to the 10.
  EXPECT_EQ(number_of_outvars(ctx.con, &a), 11);
  // Kind 5 leaves the statistic counts out, so 4 variables and the extra output make 5, and the
  // category counts still set in the record are ignored.
  a.kind = 5;
  EXPECT_EQ(number_of_outvars(ctx.con, &a), 5);
  EXPECT_EQ(number_of_categories(&a), 0);
}

TEST(AnalysisKinds, ExposureTypeVariables) {
  testing::EngineContext ctx;
  struct Case {
    const char* name;
    int comptype;
    int expected;
  } cases[] = {{"Exposure", 0, 1},    {"exposure", 0, 0},
               {"exposure", 3, 1},    {"MacaulayCnvx", 0, 1},
               {"ModifiedDur", 1, 1}, {"ModifiedDuration", 0, 0},
               {"Exposure  ", 0, 1},  {"", 0, 0}};
  // With comptype 0 the name must match in full and in case: "exposure" and "ModifiedDuration"
  // fail, while trailing blanks do no harm. With comptype 3 "exposure" is accepted.
  for (const auto& c : cases) {
    RSKVAR v{};
    rskname(ctx.con, &v.name, c.name, -1);
    v.comptype = c.comptype;
    EXPECT_EQ(is_exposure_type_variable(ctx.con, &v), c.expected) << c.name << " " << c.comptype;
  }
}

}  // namespace
}  // namespace qor

// Post-variable and post-price methods over a simulation run through the kernel's test
// generator (a stand-in program bound to test cells computes the outputs), the cumulative cash
// flow of the post-variable methods, and the arithmetic of the scenario analysis: perturbations,
// the six sums of an instrument and their roll-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <vector>

#include "analysis/post_methods.h"
#include "analysis/scenario.h"
#include "analysis/simulation_statistics.h"
#include "working/processing_structure.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "tests/unit/analysis/simulation_run_fixture.h"

namespace qor {
namespace {

using namespace sim_test;

const double M = missing_value();

// The stand-in program: cells the bindings point at, and what each run computes from them.
double g_value, g_mtm, g_date, g_horizon, g_loss, g_ratio;
int g_runs, g_fail_at;
int stand_in(RSKCON*, char kind) {
  ++g_runs;
  if (kind == 'V') g_loss = is_missing(g_value) ? M : -g_value;
  if (kind == 'R') g_ratio = is_missing(g_value) ? M : g_value / g_mtm;
  return g_runs == g_fail_at ? 3 : 0;
}

class PostMethods : public SimulationRun {
 protected:
  void SetUp() override {
    SimulationRun::SetUp();
    g_runs = 0;
    g_fail_at = -1;
    g_value = g_mtm = g_date = g_horizon = g_loss = g_ratio = M;
  }
  // An output variable computed by a post method (kind 1 post-variable, 2 post-price), of
  // type code 3 (its values are kept as the program gives them).
  void post_output(const char* name, int kind) {
    RSKVAR* v = nullptr;
    ASSERT_EQ(testing::define(con, {.name = name, .kind = kKindOutput, .role = kRoleComputed}, &v),
              0);
    v->post_pricing = kind;
    v->comptype = 3;
    append_outvar(names, name);
  }
  // Lays out 40 replications of two outputs, generates the states and fills P/L with r.
  unsigned char* run(int horizons = 1) {
    factor("F1", 10);
    post_output("LOSS", 1);
    post_output("RATIO", 2);
    std::vector<int> h;
    for (int i = 1; i <= horizons; ++i) h.push_back(i);
    EXPECT_EQ(lay_out(40, h), 0);
    s = sim();
    EXPECT_EQ(s->outvar_count, 3);
    EXPECT_EQ(rsasim1(con, &structure.aps, &test_generator), 0);
    structure.aps.area_offset = kCellHeadSize;
    cell.assign(static_cast<std::size_t>(kCellHeadSize + structure.aps.area_size), 0);
    ResultCellHead head{};
    head.instruments = 1;
    head.value_total = 500;
    std::memcpy(cell.data(), &head, sizeof head);
    unsigned char* area = cell.data() + kCellHeadSize;
    for (int t = 0; t < s->horizon_count; ++t)
      for (int r = 0; r < 40; ++r) values(area, 0, t)[r] = r;
    // Bind the stand-in program: P/L's value and MtM, the two outputs, date and horizon.
    s->post_runner = &stand_in;
    PostBindings* b = init_postvar(con, &structure.aps);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(b->count, 1);
    b->entries[0].at[kPostValue] = &g_value;
    b->entries[0].at[kPostMtm] = &g_mtm;
    b->outputs[1] = &g_loss;
    b->outputs[2] = &g_ratio;
    b->date = &g_date;
    b->horizon = &g_horizon;
    return area;
  }
  double* values(unsigned char* area, int t, int h, int j = 0) {
    return simulation_values(s, simulation_block(s, area, t, h, &s->outvars[j]));
  }
  const SimulationStatistics& stats(unsigned char* area, int j) {
    return *reinterpret_cast<const SimulationStatistics*>(
        simulation_block(s, area, 0, 0, &s->outvars[j]));
  }

  SimulationLayout* s = nullptr;
  std::vector<unsigned char> cell;
  std::vector<std::unique_ptr<NameListNode>> names;
};

TEST_F(PostMethods, PostVariableAndPostPriceOutputsGetTheirOwnStatistics) {
  unsigned char* area = run();
  // The post-price methods run in the roll-up: ratio = (P/L + base) / base per replication.
  ASSERT_EQ(postprice_sim_run(con, &structure.aps, area), 0);
  EXPECT_EQ(g_runs, 40);
  // Completion: the ordinary statistics, the post-variable methods (loss = -(P/L + base)) and
  // the second pass over the outputs of both kinds.
  ASSERT_EQ(rsasim4(con, &structure.aps, area), 0);
  EXPECT_EQ(g_runs, 80);
  std::vector<double> loss, ratio;
  for (int r = 0; r < 40; ++r) {
    loss.push_back(-(r + 500.0));
    ratio.push_back((r + 500.0) / 500.0);
    EXPECT_DOUBLE_EQ(values(area, 0, 0, 1)[r], loss.back());
    EXPECT_DOUBLE_EQ(values(area, 0, 0, 2)[r], ratio.back());
  }
  struct Case {
    int outvar;
    std::vector<double>* v;
  } cases[] = {{1, &loss}, {2, &ratio}};
  for (const Case& c : cases) {
    const SimulationStatistics& st = stats(area, c.outvar);
    double mean = 0;
    for (double x : *c.v) mean += x / 40;
    EXPECT_EQ(st.valid, 40);
    EXPECT_NEAR(st.mean, mean, 1e-12 * std::fabs(mean));
    EXPECT_DOUBLE_EQ(st.min, *std::min_element(c.v->begin(), c.v->end()));
    EXPECT_DOUBLE_EQ(st.max, *std::max_element(c.v->begin(), c.v->end()));
  }
  // After the cell every bound input is missing again.
  EXPECT_TRUE(is_missing(g_value));
  EXPECT_TRUE(is_missing(g_mtm));
}

TEST_F(PostMethods, AFailingStateIsReportedAndTheRunGoesOn) {
  unsigned char* area = run();
  g_fail_at = 5;
  EXPECT_EQ(postvar_run(con, &structure.aps, area), 3);
  EXPECT_EQ(g_runs, 40);
  EXPECT_EQ(testing::count_message(670, 3623), 1);
  EXPECT_DOUBLE_EQ(values(area, 0, 0, 1)[39], -539);
}

TEST_F(PostMethods, WithoutPostVariableActionsTheCellIsUnchanged) {
  unsigned char* area = run();
  s->post_runner = nullptr;  // and the run resolved no post-variable actions
  const std::vector<unsigned char> before = cell;
  EXPECT_EQ(postvar_run(con, &structure.aps, area), 0);
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(cell, before);
}

TEST_F(PostMethods, EachHorizonBindsItsIntervalCount) {
  unsigned char* area = run(2);
  ASSERT_EQ(postvar_run(con, &structure.aps, area), 0);
  EXPECT_EQ(g_runs, 80);
  EXPECT_EQ(g_horizon, 2);  // the last state: the second horizon
}

TEST(CumulativeCashFlow, PerBucketAndCumulativeModes) {
  const double d[] = {100, 130, 160, 220};
  const double per[] = {10, 20, M, 40};
  const double cum[] = {10, 30, 30, 70};
  struct Case {
    bool cumulative;
    double v, want;
  } cases[] = {
      {false, 100, 10},                       // on the first bucket
      {false, 145, 10 + 20 + 0},              // (145 - 130) / 30 of a missing amount: nothing
      {false, 115, 10 + 0.5 * 20},            // half way to the second bucket
      {false, 190, 30 + 0.5 * 40},            // past a missing bucket
      {true, 130, 30},                        // exactly on a bucket date: its cumulative amount
      {true, 115, (115.0 - 100) / 30 * 30},   // inside the first interval
      {true, 250, M},                         // beyond the last bucket
  };
  for (const Case& c : cases) {
    const double got = cumulative_cash_flow(c.cumulative, c.v, d, c.cumulative ? cum : per, 4);
    if (is_missing(c.want))
      EXPECT_TRUE(is_missing(got)) << c.v;
    else
      EXPECT_DOUBLE_EQ(got, c.want) << c.cumulative << " " << c.v;
  }
}

TEST(ScenarioArithmetic, PerturbationTypes) {
  struct Case {
    int type;
    double v, a, sigma;
    bool interval;
    double want;
    int status;
  } cases[] = {
      {2, 100, 5, M, false, 105, 0},                      // abs
      {3, 100, 0.05, M, false, 105, 0},                   // rel
      {1, 100, 5, M, false, 5, 0},                        // val
      {4, 100, 2, 0.1, false, 100 * std::exp(0.2), 0},    // std, lognormal
      {4, 100, 2, 0.1, true, 100.2, 0},                   // std on an interval scale
      {4, 100, 2, 400, false, M, 0},                      // e^800 overflows: missing
      {4, 100, 2, 0, false, 100, 1},                      // no standard deviation: kept
      {4, 100, 2, M, false, 100, 1},
      {7, 100, 2, M, false, 100, 2},                      // unknown type
  };
  for (const Case& c : cases) {
    int status = -1;
    const double got = perturbed_value(c.type, c.v, c.a, c.sigma, c.interval, &status);
    EXPECT_EQ(status, c.status) << c.type;
    if (is_missing(c.want))
      EXPECT_TRUE(is_missing(got));
    else
      EXPECT_NEAR(got, c.want, 1e-12 * std::fabs(c.want)) << c.type << " " << c.sigma;
  }
}

TEST(ScenarioArithmetic, SixSumsOfInstrumentsAndTheirRollUp) {
  double a[kScenSlots], b[kScenSlots], w[kScenSlots];
  set_scenval(a, 0);
  set_scenval(b, 0);
  set_scenval(w, 0);
  addValueToResult(a, 110, 100, false);  // a gain of 10
  addValueToResult(a, -30, -20, false);  // a loss of 10 on a negative value
  addValueToResult(a, 50, 50, false);    // unchanged: 0 to PL and to NegativePL
  const double want_a[] = {0, 10, 10, 130, 160, 30};
  for (int k = 0; k < kScenSlots; ++k) EXPECT_DOUBLE_EQ(a[k], want_a[k]) << k;
  // A weighted variable keeps only the value sums.
  addValueToResult(w, 4, 1, true);
  for (int k : {kScenPl, kScenPositivePl, kScenNegativePl}) EXPECT_TRUE(is_missing(w[k]));
  EXPECT_DOUBLE_EQ(w[kScenValue], 4);
  // The roll-up adds plainly; a missing source makes the destination missing for good.
  addValueToResult(b, 5, 8, false);
  aggregateResults(b, a, 0, nullptr);
  const double want_b[] = {-3, 10, 13, 135, 165, 30};
  for (int k = 0; k < kScenSlots; ++k) EXPECT_DOUBLE_EQ(b[k], want_b[k]) << k;
  double gone[kScenSlots];
  set_scenval(gone, M);
  aggregateResults(b, gone, 0, nullptr);
  aggregateResults(b, a, 0, nullptr);
  for (int k = 0; k < kScenSlots; ++k) EXPECT_TRUE(is_missing(b[k])) << k;
  // A missing value or base makes the instrument's whole block missing.
  addValueToResult(a, M, 1, false);
  for (int k = 0; k < kScenSlots; ++k) EXPECT_TRUE(is_missing(a[k])) << k;
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

using namespace sim_test;

// The scenario's post methods over one cell: P/L's scenario value is bound as _VALUE_.value and
// the cell's value total as _VALUE_.MtM; what the methods compute fills the output's block.
TEST_F(PostMethods, ScenarioPostMethodsFillTheBlocksOfTheirOutputs) {
  testing::Structure scn{5};
  SimOutVarInfo pl_info{}, loss_info{}, ratio_info{};
  pl_info.flags = kOutVarPl | kOutVarPerInstrument;
  SimOutVar outs[3]{};
  outs[0].info = &pl_info;
  outs[1].info = &loss_info;
  outs[1].post_kind = 1;
  outs[2].info = &ratio_info;
  outs[2].post_kind = 2;
  for (int j = 0; j < 3; ++j) outs[j].block_offset = 8 * kScenSlots * j;
  SimulationLayout layout{};
  layout.outvars = outs;
  layout.outvar_count = 3;
  layout.exposure_vector_offset = -1;
  layout.post_runner = &stand_in;
  PostVarEntry entry{};
  entry.outvar = 0;
  entry.at[kPostValue] = &g_value;
  entry.at[kPostMtm] = &g_mtm;
  double* outputs[3] = {nullptr, &g_loss, &g_ratio};
  PostBindings bindings{};
  bindings.entries = &entry;
  bindings.count = 1;
  bindings.outputs = outputs;
  layout.post_bindings = &bindings;
  scn.aps.simulation = &layout;
  scn.aps.area_offset = kCellHeadSize;
  std::vector<unsigned char> scell(kCellHeadSize + 8 * kScenSlots * 3, 0);
  ResultCellHead head{};
  head.value_total = 400;
  std::memcpy(scell.data(), &head, sizeof head);
  auto* blocks = reinterpret_cast<double*>(scell.data() + kCellHeadSize);
  const double pl_block[] = {-40, 10, 50, 360, 380, 20};
  std::copy(pl_block, pl_block + kScenSlots, blocks);

  ASSERT_EQ(postprice_scn_run(con, &scn.aps, scell.data() + kCellHeadSize), 0);
  ASSERT_EQ(rsascn4(con, &scn.aps, scell.data() + kCellHeadSize), 0);
  // loss = -360: Value -360, no positive part, the negative part signed; without a base value
  // in the cell the P/L slots stay missing. ratio = 360 / 400.
  const double* loss = blocks + kScenSlots;
  const double* ratio = blocks + 2 * kScenSlots;
  EXPECT_EQ(loss[kScenValue], -360);
  EXPECT_EQ(loss[kScenPositiveValue], 0);
  EXPECT_EQ(loss[kScenNegativeValue], -360);
  EXPECT_TRUE(is_missing(loss[kScenPl]));
  EXPECT_DOUBLE_EQ(ratio[kScenValue], 0.9);
  EXPECT_EQ(g_runs, 2);
  g_fail_at = 3;
  EXPECT_EQ(rsascn4(con, &scn.aps, scell.data() + kCellHeadSize), 3);
  EXPECT_EQ(testing::count_message(670, 3623), 1);
}

}  // namespace
}  // namespace qor

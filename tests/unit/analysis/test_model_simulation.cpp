// Model simulation: the rules of the generator (decay, error setting, draw positions, the
// replications of run parts), the arithmetic of the bridge (normal distribution, triangular
// products, correlated errors, parameter shocks, draws spread over series of nonzero
// variance, memory report lines), and an engine over a fitted VAR(1): history with a skipped
// date, the lag snapshot, periods equal to the recursion, the Wishart switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/model_bridge.h"
#include "analysis/model_simulation.h"
#include "host/lists.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "platform/models/model_entry.h"
#include "platform/program/driver.h"
#include "support/numeric/calendar_intervals.h"
#include "tests/unit/analysis/simulation_run_fixture.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/models/model_programs.h"

namespace qor {
namespace {

using platform::models::has_event;

TEST(ModelGenerator, RulesOfTheDefinition) {
  struct Lambda {
    double given, used;
  };
  for (const Lambda& c : {Lambda{0.00005, 1.0}, Lambda{2, 1.0}, Lambda{0.5, 0.5},
                          Lambda{missing_value(), 1.0}, Lambda{1.0, 1.0}, Lambda{0.0001, 0.0001}})
    EXPECT_EQ(model_lambda(c.given), c.used) << c.given;

  EXPECT_EQ(model_error_setting(1, 7), 1);
  EXPECT_EQ(model_error_setting(2, 7), 7);
  EXPECT_EQ(model_error_setting(0, 7), 0);

  // Horizons 1 and 3 with m = 2: periods 0, 1, 2 take draws 0-1, 2-3, 4-5; parameter shocks
  // (k = 3) follow the first period's draws.
  struct Draw {
    int p, m, k;
    std::int64_t first;
  };
  for (const Draw& c : {Draw{0, 2, 0, 0}, Draw{1, 2, 0, 2}, Draw{2, 2, 0, 4}, Draw{0, 2, 3, 0},
                        Draw{1, 2, 3, 5}, Draw{2, 2, 3, 7}})
    EXPECT_EQ(model_period_draw(c.p, c.m, c.k), c.first) << c.p << ' ' << c.k;

  struct RunPart {
    std::int64_t n;
    int part, parts;
    std::int64_t first, end;
  };
  for (const RunPart& c : {RunPart{10, 1, 3, 0, 3}, RunPart{10, 2, 3, 3, 6}, RunPart{10, 3, 3, 6, 10},
                           RunPart{10, 2, 4, 2, 5}, RunPart{10, 1, 1, 0, 10},
                           RunPart{10, 0, 0, 0, 10}}) {
    ReplicationRange r = model_replication_range(c.n, c.part, c.parts);
    EXPECT_EQ(r.first, c.first) << c.part << '/' << c.parts;
    EXPECT_EQ(r.end, c.end) << c.part << '/' << c.parts;
  }
}

TEST(ModelBridge, NormalDistributionAndReportLines) {
  EXPECT_EQ(probnorm(0), 0.5);
  EXPECT_NEAR(probnorm(-1.959963984540054), 0.025, 1e-15);
  EXPECT_NEAR(probnorm(1.959963984540054), 0.975, 1e-15);
  EXPECT_NEAR(probnorm(-8), 6.220960574271785e-16, 1e-28);

  struct Line {
    long bytes;
    int message;
  };
  for (const Line& c : {Line{0, 0}, Line{-5, 0}, Line{1, 944}, Line{1023, 944}, Line{1024, 914},
                        Line{1536, 914}, Line{1537, 914}}) {
    platform::clear_message_events();
    EXPECT_EQ(model_table(914, c.bytes), c.message) << c.bytes;
    if (c.message) {
      EXPECT_TRUE(has_event(235, c.message)) << c.bytes;
    }
  }
  // Kilobytes: (bytes + 511) / 1024.
  platform::clear_message_events();
  model_table(914, 1536);
  model_table(914, 1537);
  auto events = platform::message_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].args.at(0), "1");
  EXPECT_EQ(events[1].args.at(0), "2");
}

TEST(ModelBridge, CorrelatedErrorsAndParameterShocks) {
  // L = [[2], [1, 3], [0.5, -1, 4]] packed by rows.
  const double L[6] = {2, 1, 3, 0.5, -1, 4};
  double v[3] = {1, 2, 3};
  mult_chol(3, L, v);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], 7);
  EXPECT_EQ(v[2], 0.5 - 2 + 12);

  // A block with r = q copies its draws; one with r = 1, q = 2 loads the one draw on both.
  double loading[2] = {0.5, -2};
  MODBLOCK blocks[2]{};
  blocks[0].q = blocks[0].r = 2;
  blocks[1].q = 2;
  blocks[1].r = 1;
  blocks[1].loading = loading;
  const double I3[6] = {1, 0, 1, 0, 0, 1};
  double z[3] = {0.1, -0.2, 3};
  double e[4] = {};
  gen_ran(I3, z, 3, blocks, 2, e, nullptr);
  EXPECT_EQ(e[0], 0.1);
  EXPECT_EQ(e[1], -0.2);
  EXPECT_EQ(e[2], 1.5);
  EXPECT_EQ(e[3], -6);
  // With an index map the factor works in series order and the draws go back in place.
  const int map[3] = {2, 0, 1};
  double zm[3] = {1, 2, 3};
  double em[3] = {};
  MODBLOCK one{};
  one.q = one.r = 3;
  gen_ran(L, zm, 3, &one, 1, em, map);
  // series order: (z[2], z[0], z[1]) = (3, 1, 2) -> L * = (6, 3 + 3, 1.5 - 1 + 8)
  EXPECT_EQ(zm[2], 6);
  EXPECT_EQ(zm[0], 6);
  EXPECT_EQ(zm[1], 8.5);

  // Two blocks of 2 and 3 parameters take w[0..1] and w[2..4]; a block without a parameter
  // covariance keeps its place.
  MODPARM p2[2]{}, p3[3]{};
  for (auto& p : p2) p.estimate = p.value = 10;
  for (auto& p : p3) p.estimate = p.value = 20;
  double f2[3] = {2, 0, 1};  // diag(2, 1)
  MODBLOCK pb[2]{};
  pb[0].k = 2;
  pb[0].parms = p2;
  pb[0].parm_cov = f2;
  pb[1].k = 3;
  pb[1].parms = p3;
  double f3[6] = {1, 1, 1, 0, 0, 1};
  double w[5] = {1, 2, 3, 4, 5};
  shock_parameters(pb, 2, w);
  EXPECT_EQ(p2[0].value, 12);
  EXPECT_EQ(p2[1].value, 12);
  EXPECT_EQ(p3[0].value, 20) << "no covariance: the estimate stays";
  pb[1].parm_cov = f3;
  double w2[5] = {1, 2, 3, 4, 5};
  shock_parameters(pb, 2, w2);
  EXPECT_EQ(p3[0].value, 23);
  EXPECT_EQ(p3[1].value, 27);
  EXPECT_EQ(p3[2].value, 25);

  // n = 3 series, the middle one of zero variance, m = 2: the draws go to series 0 and 2.
  MODENGINE engine{};
  double factor[6] = {1, 0.5, 0, 0.2, 0, 2};
  double scatter[3] = {9, 9, 9};
  engine.n = 3;
  engine.m = 2;
  engine.factor = factor;
  engine.scatter = scatter;
  double draws[2] = {0.7, -1.1};
  double* spread = scatter_draws(&engine, draws);
  EXPECT_EQ(spread, scatter);
  EXPECT_EQ(scatter[0], 0.7);
  EXPECT_EQ(scatter[1], 0);
  EXPECT_EQ(scatter[2], -1.1);
  engine.m = 3;
  EXPECT_EQ(scatter_draws(&engine, draws), draws);

  // The distribution of a series: its block's record, else none; outside the list none.
  MODDIST d[2]{};
  MODBLOCK db[2]{};
  db[0].q = 2;
  db[1].q = 1;
  db[1].dist = d;
  int at = 0;
  EXPECT_EQ(get_cdf(1, db, 2, 3, &at), nullptr);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(get_cdf(2, db, 2, 3, &at), &d[0]);
  EXPECT_EQ(get_cdf(3, db, 2, 3, &at), nullptr);
  EXPECT_EQ(at, -1);
}

// An engine over the fitted VAR(1) of the model tests, bound to cells of the test.
struct EngineRun {
  std::map<std::string, double> cells;
  std::vector<double> dates_asked;
  std::vector<double> skip;
  static EngineRun* current;
  ModelEngineParms p{};
  const char* names[1] = {"MLIB.MODS.VAR1.MODPARMS"};
  ZINTERVAL month{};
  MODENGINE* engine = nullptr;

  static int data(double date, RSKCON*) {
    current->dates_asked.push_back(date);
    for (double s : current->skip)
      if (s == date) return -1;
    current->cells["X"] = 1.0;
    current->cells["Y1"] = 0.1 * static_cast<double>(current->dates_asked.size());
    current->cells["Y2"] = -0.2;
    return 0;
  }
  static void* address(const char* name, int length, void*, RSKCON*) {
    return &current->cells[std::string(name, static_cast<std::size_t>(length))];
  }
  EngineRun(double first_date, double start_date, double wishart = 0) {
    current = this;
    EXPECT_EQ(zintstr("MONTH", 5, &month), 0);
    p.names = names;
    p.count = 1;
    p.data = &data;
    p.start_date = start_date;
    p.first_date = first_date;
    p.interval = &month;
    p.wishart = wishart;
    p.lambda = 1.0;
    engine = rskamti(&p);
  }
  ~EngineRun() {
    if (engine) rskamtd(engine, nullptr, 0);
    current = nullptr;
  }
  ModelRunRecord* record() { return static_cast<ModelRunRecord*>(engine->workspace->spare[0]); }
};
EngineRun* EngineRun::current = nullptr;

std::map<std::string, double> fitted(const char* entry) {
  platform::models::EntryName name;
  EXPECT_TRUE(platform::models::parse_entry_name(entry, "MODPARMS", &name));
  std::unique_ptr<SLPOOL, void (*)(SLPOOL*)> pool(slpool_new(4), slpool_free);
  SLIST* l = nullptr;
  slnewl(pool.get(), 0, &l);
  EXPECT_TRUE(platform::models::read_parms_member(name, l));
  platform::models::FittedModel f;
  EXPECT_EQ(platform::models::read_results(l, &f), 0);
  std::map<std::string, double> out;
  for (const auto& e : f.parms) out[e.parameter] = e.estimate;
  return out;
}

double date_of(int y, int m, int d) {
  // Days since 1 January 1960.
  auto days = [](int y2, int m2, int d2) {
    y2 -= m2 <= 2;
    const int era = (y2 >= 0 ? y2 : y2 - 399) / 400;
    const int yoe = y2 - era * 400;
    const int doy = (153 * (m2 + (m2 > 2 ? -3 : 9)) + 2) / 5 + d2 - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  return days(y, m, d) - days(1960, 1, 1);
}

TEST(ModelBridge, HistorySnapshotAndPeriodsOfAFittedVar) {
  testing::TempLibrary lib("MLIB");
  ASSERT_EQ(platform::run_program_text(platform::models::kVarProgram), 0);
  auto b = fitted("MLIB.MODS.VAR1");
  const double jan = date_of(2025, 1, 1), apr = date_of(2025, 4, 1);
  EngineRun run(jan, apr);
  ASSERT_NE(run.engine, nullptr);
  EXPECT_EQ(run.p.m, 2);
  EXPECT_EQ(run.p.dependent.count, 2);
  EXPECT_EQ(run.p.exogenous.count, 1);
  EXPECT_EQ(run.p.other.count, 0);
  EXPECT_EQ(run.engine->wishart_generator, nullptr);
  ASSERT_EQ(rskamte(&EngineRun::address, run.engine), 0);
  EXPECT_EQ(run.engine->history_needed, 1);
  EXPECT_EQ(run.record()->history_periods, 3);
  int k = 0;
  ASSERT_EQ(rskainf(run.engine, 1, &k), 0);
  EXPECT_EQ(k, 8);
  EXPECT_NE(rskainf(run.engine, 2, &k), 0);

  // History of three dates, the second skipped: observation count 3, lags from the third.
  run.skip = {date_of(2025, 2, 1)};
  ASSERT_EQ(rskamtr(run.engine), 0);
  EXPECT_EQ(run.dates_asked, (std::vector<double>{jan, date_of(2025, 2, 1), date_of(2025, 3, 1)}));
  EXPECT_EQ(run.record()->observations, 3);
  EXPECT_NE(run.engine->lag_snapshot, 0);
  EXPECT_EQ(run.engine->current_date, apr);
  const double y1_lag = run.cells["Y1"], y2_lag = run.cells["Y2"];
  EXPECT_EQ(y1_lag, 0.1 * 3);

  // One period: y = c + A y(-1) + B x + L z.
  const double* L = run.engine->factor;
  std::vector<double> z = {0.4, -1.3};
  run.dates_asked.clear();
  const double date = rskamts(run.engine, z.data());
  EXPECT_EQ(date, apr);
  EXPECT_EQ(run.engine->current_date, date_of(2025, 5, 1));
  const double x = run.cells["X"];
  EXPECT_NEAR(run.cells["Y1"], b["C1"] + b["A11"] * y1_lag + b["A12"] * y2_lag + b["B1"] * x +
                                   L[0] * 0.4,
              1e-12);
  EXPECT_NEAR(run.cells["Y2"], b["C2"] + b["A21"] * y1_lag + b["A22"] * y2_lag + b["B2"] * x +
                                   L[1] * 0.4 + L[2] * -1.3,
              1e-12);

  // A later reset restores the snapshot: observation number 4, no history asked.
  run.dates_asked.clear();
  ASSERT_EQ(rskamtr(run.engine), 0);
  EXPECT_TRUE(run.dates_asked.empty());
  EXPECT_EQ(run.record()->observation, 4.0);
  std::vector<double> z2 = {0.4, -1.3};
  run.cells["Y1"] = 99;  // the working value does not feed the lags
  ASSERT_EQ(rskamts(run.engine, z2.data()), apr);
  EXPECT_NEAR(run.cells["Y1"], b["C1"] + b["A11"] * y1_lag + b["A12"] * y2_lag + b["B1"] * x +
                                   L[0] * 0.4,
              1e-12);
  EXPECT_TRUE(std::isnan(rskamts(nullptr, z2.data())));

  // A snapshot the workspace no longer holds: the reset runs the history again instead of
  // starting from the lags the last period stepped, and the first period is as before.
  run.engine->lag_snapshot += 1000;
  run.dates_asked.clear();
  ASSERT_EQ(rskamtr(run.engine), 0);
  EXPECT_EQ(run.dates_asked, (std::vector<double>{jan, date_of(2025, 2, 1), date_of(2025, 3, 1)}));
  EXPECT_EQ(run.record()->observations, 3);
  std::vector<double> z3 = {0.4, -1.3};
  ASSERT_EQ(rskamts(run.engine, z3.data()), apr);
  EXPECT_NEAR(run.cells["Y1"],
              b["C1"] + b["A11"] * y1_lag + b["A12"] * y2_lag + b["B1"] * x + L[0] * 0.4, 1e-12);

  // The error distributions of the Gaussian series: Phi(x / s) and s * probit(p).
  const double s1 = run.engine->factor[2];
  EXPECT_EQ(rskacdf(run.engine, 0, 0), 0.5);
  EXPECT_NEAR(rskacdf(run.engine, 1, s1), probnorm(1), 1e-15);
  EXPECT_NEAR(rskacdfi(run.engine, 1, probnorm(1)), s1, 1e-12);
  EXPECT_TRUE(std::isnan(rskacdf(run.engine, 2, 0)));
  EXPECT_TRUE(std::isnan(rskacdfi(nullptr, 0, 0.5)));
}

TEST(ModelBridge, NoHistoryAndTheWishartSwitch) {
  testing::TempLibrary lib("MLIB");
  ASSERT_EQ(platform::run_program_text(platform::models::kVarProgram), 0);
  const double apr = date_of(2025, 4, 1);
  {
    // The first date equal to the start: no history, no snapshot, observation number 1.
    EngineRun run(apr, apr, 2.0);
    ASSERT_NE(run.engine, nullptr);
    EXPECT_EQ(run.engine->wishart_generator, nullptr) << "a scale equal to m";
    ASSERT_EQ(rskamte(&EngineRun::address, run.engine), 0);
    EXPECT_EQ(run.record()->history_periods, 0);
    ASSERT_EQ(rskamtr(run.engine), 0);
    EXPECT_TRUE(run.dates_asked.empty());
    EXPECT_EQ(run.engine->lag_snapshot, 0);
    EXPECT_EQ(run.record()->observation, 1.0);
  }
  {
    EngineRun run(apr, apr, 2.5);
    ASSERT_NE(run.engine, nullptr);
    EXPECT_NE(run.engine->wishart_generator, nullptr) << "a scale above m";
  }
  // Models that cannot be read: message 598/8000 and no engine.
  platform::clear_message_events();
  ModelEngineParms p{};
  const char* none[1] = {"MLIB.MODS.NOSUCH.MODPARMS"};
  p.names = none;
  p.count = 1;
  EXPECT_EQ(rskamti(&p), nullptr);
  EXPECT_TRUE(has_event(598, 8000));
  EXPECT_EQ(rskamtd(nullptr, nullptr, 0), 0);
  EXPECT_EQ(rskamtr(nullptr), 1);
}

class ModelSimulationRun : public sim_test::SimulationRun {};

// A project without models fails the layout with 598/2631 and leaves no simulation layout.
TEST_F(ModelSimulationRun, ProjectWithoutModels) {
  structure.aps.project = &project;
  rskname(con, &structure.a.name, "MSIM", 4);
  platform::clear_message_events();
  EXPECT_EQ(rsamsm0(con, &structure.aps, &structure.a), 1);
  EXPECT_TRUE(has_event(598, 2631));
  EXPECT_EQ(simulation_layout(&structure.aps), nullptr);
  EXPECT_EQ(structure.aps.model, nullptr);
  EXPECT_EQ(structure.aps.label_message, 5610);
  EXPECT_EQ(rsapex0(con, &structure.aps, &structure.a), 1);
  EXPECT_EQ(structure.aps.label_message, 5615);
}

}  // namespace
}  // namespace qor

// The simulation kinds whose states come from data: the change of a factor over a historical
// window and a factor's value in a user-supplied state (tables), and both generators driven by
// the simulation kernel over series and state lists given by the test: windows with and
// without overlap, segments after a gap, the end date, failed ratios with and without
// ADJUSTMIS, the replications of one analysis part, and the matching of states by position,
// date and horizon.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/historical_simulation.h"
#include "analysis/user_states.h"
#include "engine/market_data_registry.h"
#include "engine/names.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "tests/unit/analysis/simulation_run_fixture.h"

namespace qor {
namespace {

using sim_test::g_seen;
using sim_test::SimulationRun;

const double M = missing_value();

bool same(double a, double b) {
  if (is_missing(a) || is_missing(b)) return is_missing(a) && is_missing(b);
  return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}

TEST(HistoricalChange, AbsoluteAndRelativeChangesWithStress) {
  struct Case {
    double b, x, y;
    bool interval;
    double stress;
    double expected;
    ChangeFailure why;
  };
  const Case cases[] = {
      {100, 10, 13, true, 1, 103, ChangeFailure::kNone},
      {100, 10, 13, true, 2, 106, ChangeFailure::kNone},  // stress doubles absolute changes
      {100, 10, 12, false, 1, 120, ChangeFailure::kNone},
      {100, 10, 12, false, 2, 144, ChangeFailure::kNone},  // and squares relative ones
      {100, 0, 12, false, 1, M, ChangeFailure::kNotPositive},
      {100, 10, -1, false, 1, M, ChangeFailure::kNotPositive},
      {100, 10, 0, false, 1, M, ChangeFailure::kNotPositive},
      {-5, 10, 12, false, 1, M, ChangeFailure::kNotPositive},
      {-5, 10, 12, true, 1, -3, ChangeFailure::kNone},  // an INTERVAL factor may be negative
      {100, M, 12, false, 1, M, ChangeFailure::kMissing},
      {100, 10, M, true, 1, M, ChangeFailure::kMissing},
      {M, 10, 12, false, 1, M, ChangeFailure::kNone},  // no base: missing, never adjusted
      {100, 1e-10, 1e150, false, 1, M, ChangeFailure::kOverflow},
      {1e300, 1, 1e10, false, 1, M, ChangeFailure::kOverflow},
  };
  for (const Case& c : cases) {
    ChangeFailure why = ChangeFailure::kMissing;
    double got = historical_value(c.b, c.x, c.y, c.interval, c.stress, &why);
    EXPECT_TRUE(same(got, c.expected)) << c.b << " " << c.x << " " << c.y << ": " << got;
    EXPECT_EQ(why, c.why) << c.b << " " << c.x << " " << c.y;
  }
}

TEST(UserStateValue, LevelsAndChangesOfIntervalAndRatioFactors) {
  struct Case {
    double b, v;
    bool changes, interval;
    double stress;
    int adjustmis;
    double expected;
    bool adjusted;
  };
  const Case cases[] = {
      {100, 120, false, false, 1, 0, 120, false},  // a level replaces the value at stress 1
      {100, 120, false, true, 1, 0, 120, false},
      {100, 0.1, true, false, 1, 0, 110, false},   // a RATIO change of 0.1: b x 1.1
      {100, 0.1, true, false, 2, 0, 121, false},
      {100, 3, true, true, 1, 0, 103, false},      // an INTERVAL change adds
      {100, 3, true, true, 2, 0, 106, false},
      {100, 120, false, true, 2, 0, 140, false},   // a level at stress 2: b + (v - b) x 2
      {100, 121, false, false, 0.5, 0, 110, false},
      {100, -1, true, false, 1, 0, M, false},      // a change of -100 %
      {100, -1, true, false, 1, 1, 100, true},
      {100, M, false, false, 1, 0, M, false},
      {100, M, false, false, 1, 1, 100, true},
      {0, 0.1, true, false, 1, 1, M, false},       // no positive base: never adjusted
      {M, 0.1, true, false, 1, 1, M, false},
      {1e300, 1e10, true, false, 1, 1, 1e300, true},
  };
  for (const Case& c : cases) {
    bool adjusted = false;
    double got = user_state_value(c.b, c.v, c.changes, c.interval, c.stress, c.adjustmis,
                                  &adjusted);
    EXPECT_TRUE(same(got, c.expected)) << c.b << " " << c.v << ": " << got;
    EXPECT_EQ(adjusted, c.adjusted) << c.b << " " << c.v;
  }
}

// ---- The generators over data given by the test -------------------------------------------

// A series or state list: a date (and horizon) and the factors' values of each observation.
struct Observation {
  double date;
  std::vector<double> values;
  double horizon = M;
};
struct FakeData {
  std::vector<Observation> rows;
  std::vector<RSKVAR*> factors;
  std::size_t position = 0;
  double previous = M;
  int rewinds = 0;
};
FakeData g_data;

void put_row(const Observation& o) {
  for (std::size_t i = 0; i < g_data.factors.size(); ++i)
    *static_cast<double*>(g_data.factors[i]->value) = o.values[i];
}

int fake_rewind(RSKCON*, RSKMDS*, double date) {
  ++g_data.rewinds;
  g_data.position = 0;
  g_data.previous = M;
  while (!is_missing(date) && g_data.position < g_data.rows.size() &&
         g_data.rows[g_data.position].date < date)
    ++g_data.position;
  return g_data.position < g_data.rows.size() ? 0 : 2;
}

// The next observation; a step of more than four days is a gap (code 3), as the reader of a
// daily series reports it.
int fake_next(RSKCON*, RSKMDS*, double* date) {
  if (g_data.position >= g_data.rows.size()) return 1;
  const Observation& o = g_data.rows[g_data.position++];
  put_row(o);
  *date = o.date;
  const bool gap = !is_missing(g_data.previous) && o.date - g_data.previous > 4;
  g_data.previous = o.date;
  return gap ? 3 : 0;
}

int fake_restart(RSKCON*, RSKMDS*) {
  --g_data.position;
  g_data.previous = M;
  return 0;
}

int fake_state(RSKCON*, RSKMDS*, double* date, double* horizon) {
  if (g_data.position >= g_data.rows.size()) return 1;
  const Observation& o = g_data.rows[g_data.position++];
  put_row(o);
  *date = o.date;
  *horizon = o.horizon;
  return 0;
}

// A state the kernel completed: replication, horizon and the factors' values.
struct Seen {
  int replication, horizon;
  std::vector<double> values;
};

class DataSimulation : public SimulationRun {
 protected:
  void SetUp() override {
    SimulationRun::SetUp();
    g_data = FakeData{};
  }
  void TearDown() override {
    exec.run_options = nullptr;
    SimulationRun::TearDown();
  }
  // Factors F (INTERVAL, base 100) and G (RATIO, base 50).
  void two_factors() {
    RSKVAR* f = factor("F", 100);
    f->measurement = 2;
    RSKVAR* g = factor("G", 50);
    g->measurement = 1;
    g_data.factors = {f, g};
  }
  // The working values back at the base before a layout (the fixture keeps no base copy).
  void reset_bases() {
    if (g_data.factors.size() != 2) return;
    *static_cast<double*>(g_data.factors[0]->value) = 100;
    *static_cast<double*>(g_data.factors[1]->value) = 50;
  }
  // This run is part p of P.
  void split(int part, int parts) {
    options_record.analysis_part = part;
    options_record.analysis_parts = parts;
    options_record.compute = 1;
    exec.run_options = &options_record;
  }
  std::vector<Seen> seen() const {
    std::vector<Seen> out;
    for (const sim_test::SeenState& s : g_seen)
      out.push_back({s.replication, s.horizon, s.factors});
    return out;
  }
  // Lays out a historical simulation over g_data and runs its generator.
  HistoricalLayout* historical(std::vector<int> horizons, int replications, bool overlap,
                               double end_date = M) {
    structure.a.kind = 8;
    reset_bases();
    HistoricalLayout* h = take_historical_layout(con, &structure.aps);
    EXPECT_NE(h, nullptr);
    if (!h) return nullptr;
    h->reading = {&fake_rewind, &fake_next, &fake_restart};
    h->window = horizons.back();
    h->factor_count = static_cast<int>(g_data.factors.size());
    h->overlap = overlap;
    h->start_date = M;
    h->end_date = end_date;
    EXPECT_TRUE(allocate_ring(con, h));
    EXPECT_EQ(lay_out(replications, horizons), 0);
    return h;
  }
  UserStatesLayout* user_states(std::vector<int> horizons, int replications, int match,
                                bool changes = false) {
    structure.a.kind = 9;
    reset_bases();
    UserStatesLayout* u = take_user_states_layout(con, &structure.aps);
    EXPECT_NE(u, nullptr);
    if (!u) return nullptr;
    u->rewind = &fake_rewind;
    u->next = &fake_state;
    u->match = match;
    u->changes = changes;
    u->factor_count = static_cast<int>(g_data.factors.size());
    EXPECT_TRUE(allocate_observation(con, u));
    EXPECT_EQ(lay_out(replications, horizons), 0);
    return u;
  }
  std::int32_t run_states() const { return exec.layout ? exec.layout->run_states : 0; }

  RunOptionsRecord options_record{};
};

// Days 1 ... n (F = 10 x day, G = day), and after a gap of ten days more.
std::vector<Observation> daily(int first, int count, int from = 1) {
  std::vector<Observation> rows;
  for (int i = 0; i < count; ++i) {
    const double day = first + i;
    rows.push_back({day, {10.0 * (from + i), static_cast<double>(from + i)}});
  }
  return rows;
}

TEST_F(DataSimulation, OverlappingWindowsAndASegmentAfterAGap) {
  two_factors();
  g_data.rows = daily(1, 5);  // days 1 .. 5: values 1 .. 5
  auto second = daily(20, 4, 6);  // the gap: days 20 .. 23, values 6 .. 9
  g_data.rows.insert(g_data.rows.end(), second.begin(), second.end());
  structure.a.sim.stress = 2;
  HistoricalLayout* h = historical({1, 3}, 9, true);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(rsasim1(con, &structure.aps, &rsahsmg), 0);
  // Segment 1 (values 1..5): bases 1 and 2; segment 2 starts with the observation after the
  // gap (values 6..9): base 6. Horizon 1 ends one observation later, horizon 3 three.
  struct Want {
    int replication, horizon;
    double x, y;
  };
  const Want want[] = {{0, 0, 1, 2}, {0, 1, 1, 4}, {1, 0, 2, 3}, {1, 1, 2, 5},
                       {2, 0, 6, 7}, {2, 1, 6, 9}};
  const std::vector<Seen> got = seen();
  ASSERT_EQ(got.size(), std::size(want));
  for (std::size_t k = 0; k < got.size(); ++k) {
    const Want& w = want[k];
    EXPECT_EQ(got[k].replication, w.replication) << k;
    EXPECT_EQ(got[k].horizon, w.horizon) << k;
    EXPECT_TRUE(same(got[k].values[0], 100 + 2 * 10 * (w.y - w.x))) << k;
    EXPECT_TRUE(same(got[k].values[1], 50 * std::pow(w.y / w.x, 2))) << k;
  }
  EXPECT_EQ(sim()->replications, 3);  // N - M per segment: 2 + 1
  EXPECT_EQ(structure.aps.replications, 3);
}

TEST_F(DataSimulation, WindowsWithoutOverlapFollowEachOther) {
  two_factors();
  g_data.rows = daily(1, 8);
  ASSERT_NE(historical({1, 3}, 8, false), nullptr);
  ASSERT_EQ(rsasim1(con, &structure.aps, &rsahsmg), 0);
  // Bases 1 and 4: each window's last observation is the next window's base.
  const std::vector<Seen> got = seen();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1].values[0], 100 + 10 * (4 - 1));
  EXPECT_EQ(got[2].replication, 1);
  EXPECT_EQ(got[2].values[0], 100 + 10 * (5 - 4));
  EXPECT_EQ(got[3].values[0], 100 + 10 * (7 - 4));
  EXPECT_EQ(sim()->replications, 2);
}

TEST_F(DataSimulation, TheEndDateAndTheReplicationLimit) {
  struct Case {
    double end_date;
    int limit;
    int replications;
    int last_day;  // the last window's end point
  };
  const Case cases[] = {
      {M, 0, 7, 8},   // every window
      {6, 0, 5, 6},   // the observation on the end date is the last one used
      {5.5, 0, 4, 5}, // one after the end date is never used
      {M, 3, 3, 4},   // the replication limit
  };
  for (const Case& c : cases) {
    g_seen.clear();
    structure.aps.simulation = nullptr;
    structure.aps.area_size = 0;
    if (g_data.factors.empty()) two_factors();
    // F doubles day by day, so that each window's change names its end point.
    g_data.rows = daily(1, 8);
    for (Observation& o : g_data.rows) o.values[0] = std::pow(2.0, o.date);
    ASSERT_NE(historical({1}, c.limit > 0 ? c.limit : 8, true, c.end_date), nullptr);
    if (c.limit > 0) sim()->replications = c.limit;
    ASSERT_EQ(rsasim1(con, &structure.aps, &rsahsmg), 0);
    const std::vector<Seen> got = seen();
    ASSERT_EQ(static_cast<int>(got.size()), c.replications) << c.end_date;
    EXPECT_EQ(got.back().values[0], 100 + std::pow(2.0, c.last_day - 1)) << c.end_date;
    EXPECT_EQ(sim()->replications, c.replications) << c.end_date;
  }
}

TEST_F(DataSimulation, RatioHistoryOfZeroOrNegativeValues) {
  for (int adjust : {0, 1}) {
    g_seen.clear();
    structure.aps.simulation = nullptr;
    structure.aps.area_size = 0;
    if (g_data.factors.empty()) two_factors();
    structure.a.adjustmis = adjust;
    g_data.rows = daily(1, 4);
    g_data.rows[2].values[1] = 0;   // G is 0 on day 3
    g_data.rows[3].values[1] = -2;  // and negative on day 4
    HistoricalLayout* h = historical({1}, 3, true);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(rsasim1(con, &structure.aps, &rsahsmg), 0);
    const std::vector<Seen> got = seen();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].values[1], 50 * 2.0);  // 1 -> 2
    for (int k : {1, 2}) {
      EXPECT_TRUE(same(got[k].values[1], adjust ? 50 : M)) << adjust << " " << k;
      EXPECT_EQ(got[k].values[0], 110) << adjust;  // F changes as usual
    }
    EXPECT_EQ(h->adjusted[1], adjust ? 2 : 0);
    ASSERT_NE(sim()->passes, nullptr);
    EXPECT_EQ(sim()->passes->horizon_counts[0], adjust ? 2 : 0);
  }
  // Any other ADJUSTMIS fails the case, and phase 1 passes the generator's result on so that
  // the analysis is marked failed; phase 1 of a case that could be read gives 0.
  for (int adjust : {2, 0}) {
    g_seen.clear();
    structure.aps.simulation = nullptr;
    structure.aps.area_size = 0;
    structure.a.adjustmis = adjust;
    g_data.rows = daily(1, 4);
    ASSERT_NE(historical({1}, 3, true), nullptr);
    EXPECT_EQ(rsahsm1(con, &structure.aps), adjust == 2 ? 1 : 0);
    EXPECT_EQ(g_seen.empty(), adjust == 2);
  }
}

TEST_F(DataSimulation, APartProducesEveryPthReplication) {
  two_factors();
  split(2, 3);
  g_data.rows = daily(1, 10);
  ASSERT_NE(historical({1, 2}, 8, true), nullptr);
  ASSERT_EQ(rsasim1(con, &structure.aps, &rsahsmg), 0);
  std::vector<int> replications;
  for (const Seen& s : seen())
    if (s.horizon == 0) replications.push_back(s.replication);
  EXPECT_EQ(replications, (std::vector<int>{1, 4, 7}));
  // The other parts' states only advance the state counter.
  EXPECT_EQ(run_states(), 8 * 2);
  EXPECT_EQ(sim()->produced, 8);
}

TEST_F(DataSimulation, UserStatesByPositionEndWithMissingStates) {
  two_factors();
  for (int i = 1; i <= 7; ++i) g_data.rows.push_back({M, {10.0 * i, 1.0 * i}});
  ASSERT_NE(user_states({1, 2, 3}, 3, kMatchNone), nullptr);
  ASSERT_EQ(rsasim1(con, &structure.aps, &rsassmg), 0);
  const std::vector<Seen> got = seen();
  ASSERT_EQ(got.size(), 9u);
  // {1,2,3}, {4,5,6}, {7, missing, missing}: levels replace the values.
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(got[k].replication, k / 3);
    EXPECT_EQ(got[k].horizon, k % 3);
    EXPECT_EQ(got[k].values[0], 10.0 * (k + 1));
  }
  for (int k : {7, 8}) {
    EXPECT_EQ(got[k].replication, 2);
    EXPECT_TRUE(is_missing(got[k].values[0]));
    EXPECT_TRUE(is_missing(got[k].values[1]));
  }
}

TEST_F(DataSimulation, UserStatesByDateAndByHorizon) {
  two_factors();
  ASSERT_EQ(zintstr("DAY", 3, &structure.a.interval), 0);
  exec.base_date = 100;
  // Horizon dates 101, 102, 103: the first replication has no state of 102.
  g_data.rows = {{101, {1, 1}}, {103, {3, 3}}, {101, {4, 4}}, {102, {5, 5}}, {103, {6, 6}}};
  ASSERT_NE(user_states({1, 2, 3}, 2, kMatchDate), nullptr);
  ASSERT_EQ(rsasim1(con, &structure.aps, &rsassmg), 0);
  std::vector<double> f;
  for (const Seen& s : seen()) f.push_back(s.values[0]);
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0], 1);
  EXPECT_TRUE(is_missing(f[1]));
  EXPECT_EQ(f[2], 3);
  EXPECT_EQ((std::vector<double>{f[3], f[4], f[5]}), (std::vector<double>{4, 5, 6}));

  // By horizon 1, 5, 10 with states of horizons 1, 2, 10: 2 serves none, 5 is missing.
  g_seen.clear();
  structure.aps.simulation = nullptr;
  structure.aps.area_size = 0;
  g_data = FakeData{{{M, {1, 1}, 1}, {M, {2, 2}, 2}, {M, {3, 3}, 10}}, g_data.factors};
  ASSERT_NE(user_states({1, 5, 10}, 1, kMatchHorizon), nullptr);
  ASSERT_EQ(rsasim1(con, &structure.aps, &rsassmg), 0);
  const std::vector<Seen> got = seen();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].values[0], 1);
  EXPECT_TRUE(is_missing(got[1].values[0]));
  EXPECT_EQ(got[2].values[0], 3);
}

int fault_state(RSKCON*, RSKMDS*, double*, double*) { return 99; }

TEST_F(DataSimulation, AStateThatCannotBeReadFailsPhaseOne) {
  two_factors();
  RSKIDS source{};
  rskname(con, &source.name, "SRC", 3);
  g_data.rows = {{M, {1, 1}}, {M, {2, 2}}};
  UserStatesLayout* u = user_states({1}, 2, kMatchNone);
  ASSERT_NE(u, nullptr);
  u->reader.inputds = &source;
  u->next = &fault_state;
  platform::clear_message_events();
  EXPECT_EQ(rsassm1(con, &structure.aps), 1);
  EXPECT_EQ(testing::count_message(598, 2669), 1);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(DataSimulation, UserStatesOfOnePartAndChanges) {
  two_factors();
  split(2, 2);
  for (int i = 1; i <= 6; ++i) g_data.rows.push_back({M, {1.0 * i, 0.1}});
  ASSERT_NE(user_states({1}, 6, kMatchNone, true), nullptr);
  ASSERT_EQ(rsasim1(con, &structure.aps, &rsassmg), 0);
  std::vector<int> replications;
  for (const Seen& s : seen()) {
    replications.push_back(s.replication);
    EXPECT_TRUE(same(s.values[1], 55));  // a RATIO change of 0.1: 50 x 1.1
    EXPECT_EQ(s.values[0], 100 + s.replication + 1);  // an INTERVAL change adds
  }
  EXPECT_EQ(replications, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(run_states(), 6);
}

}  // namespace
}  // namespace qor

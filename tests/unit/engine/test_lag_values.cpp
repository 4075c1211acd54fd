// Lagged risk-factor values: the lag vectors of a completed state (straight line, recorded
// path, history), the value at any lag, the recording of simulated paths per analysis kind,
// and the history read before the base date with its date tolerances and faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analysis_kinds.h"
#include "engine/context_blocks.h"
#include "host/dates.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/engine/market_states.h"

namespace qor {
namespace {

using testing::TestRow;

constexpr double kBase = testing::kJan1;  // 1 January 2024
constexpr double kYear = 365.25;
const double kMissing = missing_value();

// A lagged factor X over the grid 0.125, 0.25, 0.4375, 0.5, 1 and 2 years, with the history
// 100, 95, 90, 88, 85, 70, 60 in the base case.
class LagVectors : public testing::MarketStateTest {
 protected:
  void SetUp() override {
    MarketStateTest::SetUp();
    grid_in_years("Lags", {0.125, 0.25, 0.4375, 0.5, 1, 2});
    build({{.name = "X", .lag = "Lags"}});
    lay_out(2);
    x = var("X");
    const double history[] = {100, 95, 90, 88, 85, 70, 60};
    std::copy(std::begin(history), std::end(history), hist("X"));
    exec.base_date = kBase;
  }
  // Records a path of kind 1 for X: the dates (years after the base) and values.
  void record(const std::vector<std::pair<double, double>>& path) {
    RSKANL monte_carlo{};
    monte_carlo.kind = 7;
    AnalysisProcessing p{};
    p.analysis = &monte_carlo;
    p.factors = con->lists.lags.head;
    p.horizons = 2;
    p.model_time_points = 1 + static_cast<int>(path.size());
    ASSERT_EQ(rsklagh(con, &p), 0);
    for (auto [years, value] : path) {
      exec.state_date = kBase + years * kYear;
      cur("X")[0] = value;
      ASSERT_EQ(rsklagi(con, kLagSimulated), 0);
    }
  }
  void simulation_time(double value) {
    *static_cast<double*>(con->system_vars[kSysSimulationTime]->value) = value;
  }
  RSKVAR* x = nullptr;
};

TEST_F(LagVectors, CompletedStateRecomputesTheLagVector) {
  struct Case {
    const char* what;
    double elapsed;  // years from the base date to the state
    std::vector<std::pair<double, double>> path;
    double simulation_time;
    int missing_history;         // a point of the history made missing, or -1
    std::vector<double> points;  // points 1 to 6; -1 is the value before the update
  } cases[] = {
      {"on the base date nothing changes", 0, {}, 0, -1, {-1, -1, -1, -1, -1, -1}},
      {"before the base date nothing changes", -0.25, {}, 0, -1, {-1, -1, -1, -1, -1, -1}},
      {"no recorded path: straight line to the base date, then the history",
       0.5,
       {},
       0,
       -1,
       {107.5, 105, 101.25, 100, 85, 65}},
      {"recorded path older than the first lag",
       0.5,
       {{0.125, 102}, {0.375, 104}},
       0,
       -1,
       {104, 103, 101, 100, 85, 65}},
      {"latest record beyond the first lag: from the current value to it",
       0.5,
       {{0.125, 102}, {0.25, 104}},
       0,
       -1,
       {107, 104, 101, 100, 85, 65}},
      {"SimulationTime 1 keeps the straight line",
       0.5,
       {{0.125, 102}, {0.375, 104}},
       1,
       -1,
       {107.5, 105, 101.25, 100, 85, 65}},
      {"a year on: a lag of the elapsed time is the base value, longer lags the history",
       1,
       {},
       0,
       -1,
       {108.75, 107.5, 105.625, 105, 100, 70}},
      {"a missing history point makes the lags it bounds missing",
       0.5,
       {},
       0,
       5,
       {107.5, 105, 101.25, 100, 85, kMissing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rsklagc(con);
    if (!c.path.empty()) record(c.path);
    double* v = cur("X");
    v[0] = 110;
    for (int i = 1; i < 7; ++i) v[i] = -1;
    double kept = hist("X")[5];
    if (c.missing_history >= 0) hist("X")[c.missing_history] = kMissing;
    simulation_time(c.simulation_time);
    exec.state_date = kBase + c.elapsed * kYear;
    EXPECT_EQ(rsklagu(con), 0);
    hist("X")[5] = kept;
    EXPECT_EQ(v[0], 110);
    for (int i = 1; i < 7; ++i) {
      if (is_missing(c.points[i - 1]))
        EXPECT_TRUE(is_missing(v[i])) << "point " << i << ": " << v[i];
      else
        EXPECT_DOUBLE_EQ(v[i], c.points[i - 1]) << "point " << i;
    }
  }
}

TEST_F(LagVectors, LaggedValueInterpolatesOverTheGrid) {
  const double now[] = {110, 108, 106, 104, 102, 101, 99};
  std::copy(std::begin(now), std::end(now), cur("X"));
  // A stored state a year on whose point at 0.5 years differs from the state being built.
  std::memcpy(buffer.data(), current.data(), exec.area_size);
  auto* block = reinterpret_cast<unsigned char*>(buffer.data());
  double stored_point = 77, stored_date = kBase + kYear;
  std::memcpy(block + x->buffer_offset + 8 * 4, &stored_point, 8);
  std::memcpy(block + con->system_vars[kSysDate]->buffer_offset, &stored_date, 8);
  struct Case {
    const char* what;
    double date;  // of the state being built
    bool stored;  // read the stored block instead
    double lag;
    int rc;
    double value;
  } cases[] = {
      {"a grid point within the elapsed time", kBase + 0.5 * kYear, false, 0.25, 0, 106},
      {"between two grid points", kBase + 0.5 * kYear, false, 0.3, 0,
       106 + (0.3 - 0.25) * (104 - 106) / (0.4375 - 0.25)},
      {"the elapsed time itself: the base value", kBase + 0.5 * kYear, false, 0.5, 0, 100},
      {"beyond the elapsed time: the history at the lag less it", kBase + 0.5 * kYear, false, 0.75,
       0, 90},
      {"the last grid point of the history", kBase + 0.5 * kYear, false, 2.5, 0, 60},
      {"beyond the grid: missing", kBase + 0.5 * kYear, false, 2.6, 0, kMissing},
      {"a negative lag: missing", kBase + 0.5 * kYear, false, -0.1, 1, kMissing},
      {"a state before the base date reads the history", kBase - 10, false, 0.25, 0, 90},
      {"no date: missing", kMissing, false, 0.25, 1, kMissing},
      {"no lag: missing", kBase + 0.5 * kYear, false, kMissing, 1, kMissing},
      {"a stored state's date and vector", kBase, true, 0.5, 0, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *exec.date_cell = c.date;
    double out = -1;
    EXPECT_EQ(rsklagv(con, x, c.stored ? block : nullptr, c.lag, &out), c.rc);
    if (is_missing(c.value))
      EXPECT_TRUE(is_missing(out)) << out;
    else
      EXPECT_DOUBLE_EQ(out, c.value);
  }
}

// Lagged factors S (moved by the analysis), D (changed otherwise) and Q (unchanged), and a
// plain factor F that the analysis moves.
class LagRecording : public testing::MarketStateTest {
 protected:
  void SetUp() override {
    MarketStateTest::SetUp();
    grid_in_years("Lags", {1, 2});
    build({{.name = "S", .lag = "Lags"},
           {.name = "D", .lag = "Lags"},
           {.name = "Q", .lag = "Lags"},
           {.name = "F"}});
    lay_out(1);
    moved[0] = {&moved[1], var("S"), {}};
    moved[1] = {nullptr, var("F"), {}};
    analysis.factors = &moved[0];
    analysis.analysis = &definition;
  }
  void set_up(int kind, int underlying, int horizons, int model_points) {
    for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) n->var->shift = 0;
    var("D")->shift = 2;
    definition.kind = kind;
    definition.underlying_kind = underlying;
    analysis.horizons = horizons;
    analysis.model_time_points = model_points;
  }
  VariableListNode moved[2];
  RSKANL definition{};
  AnalysisProcessing analysis{};
};

TEST_F(LagRecording, PathLengthsFollowTheAnalysisKind) {
  struct Case {
    const char* what;
    int kind, underlying, horizons, model_points;
    bool simulated, derived;
    int doubles;  // of the lag working vector
  } cases[] = {
      {"Monte Carlo: model time points and horizons", 7, 0, 3, 5, true, true, 2 * 4 + 2 * 2},
      {"potential exposure", 15, 0, 4, 2, true, true, 2 * 1 + 2 * 3},
      {"cash flow over Monte Carlo", 13, 7, 3, 4, true, true, 2 * 3 + 2 * 2},
      {"cash flow over another simulation: horizons", 13, 5, 3, 9, true, true, 2 * 2 + 2 * 2},
      {"another analysis: horizons", 5, 0, 2, 9, true, true, 2 * 1 + 2 * 1},
      {"a path of length 1 records nothing", 5, 0, 1, 9, false, false, 0},
      {"Monte Carlo with one model time point records derived lags only", 7, 0, 3, 1, false, true,
       2 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_up(c.kind, c.underlying, c.horizons, c.model_points);
    std::size_t before = exec.working_memory;
    ASSERT_EQ(rsklagh(con, &analysis), 0);
    EXPECT_EQ(exec.working_memory - before, sizeof(double) * c.doubles);
    const LagBookkeeping& lag = exec.lag;
    EXPECT_EQ(lag.factors[0], 1);
    EXPECT_EQ(lag.factors[1], 1);
    EXPECT_EQ(var("S")->lag_kind, kLagSimulated);
    EXPECT_EQ(var("D")->lag_kind, kLagDerived);
    EXPECT_EQ(var("Q")->lag_kind, kLagNotRecorded);
    EXPECT_EQ(var("F")->shift, 1);
    EXPECT_EQ(lag.recording[0], c.simulated);
    EXPECT_EQ(lag.recording[1], c.derived);
    // Time list 1, the row of S, time list 2, the row of D: one block.
    if (c.simulated) {
      EXPECT_EQ(var("S")->lag_row, lag.times[0] + lag.row_length[0]);
      if (c.derived) {
        EXPECT_EQ(lag.times[1], lag.times[0] + 2 * lag.row_length[0]);
      }
    }
    if (c.derived) {
      EXPECT_EQ(var("D")->lag_row, lag.times[1] + lag.row_length[1]);
    }
    EXPECT_EQ(var("Q")->lag_row, nullptr);
  }
}

TEST_F(LagRecording, StepsAreRecordedPerKindUpToThePathLength) {
  set_up(7, 0, 2, 3);
  ASSERT_EQ(rsklagh(con, &analysis), 0);
  struct Step {
    int kind;
    double date, s, d;
  } steps[] = {{1, kBase + 10, 1, -1},
               {2, kBase + 20, -1, 2},
               {1, kBase + 30, 3, -1},
               {0, kBase + 40, 4, -1}};  // any kind but 2 is kind 1: one too many
  testing::capture_log([&] {
    platform::reset_internal_error_count();
    for (const Step& s : steps) {
      exec.state_date = s.date;
      cur("S")[0] = s.s;
      cur("D")[0] = s.d;
      EXPECT_EQ(rsklagi(con, s.kind), 0);
    }
  });
  const LagBookkeeping& lag = exec.lag;
  EXPECT_EQ(lag.recorded[0], 2);
  EXPECT_EQ(lag.recorded[1], 1);
  EXPECT_EQ(std::vector<double>(lag.times[0], lag.times[0] + 2),
            (std::vector<double>{kBase + 10, kBase + 30}));
  const auto* s = static_cast<const double*>(var("S")->lag_row);
  EXPECT_EQ(std::vector<double>(s, s + 2), (std::vector<double>{1, 3}));
  EXPECT_EQ(lag.times[1][0], kBase + 20);
  EXPECT_EQ(static_cast<const double*>(var("D")->lag_row)[0], 2);
  // The next analysis starts from nothing.
  EXPECT_EQ(rsklagc(con), 0);
  EXPECT_EQ(exec.lag.times[0], nullptr);
  EXPECT_EQ(exec.lag.recorded[0], 0);
  EXPECT_EQ(var("S")->lag_kind, kLagNotRecorded);
  EXPECT_EQ(var("S")->lag_row, nullptr);
}

TEST_F(LagRecording, NoRoomForTheWorkingVector) {
  set_up(7, 0, 3, 3);
  QORPOOL* pool = con->project_pool;
  con->project_pool = nullptr;
  EXPECT_EQ(rsklagh(con, &analysis), 1);
  con->project_pool = pool;
  EXPECT_EQ(testing::count_message(598, 2797), 1);
  EXPECT_EQ(platform::message_events().back().args.back(), "lag working vector");
  EXPECT_EQ(con->out_of_memory, 1);
  EXPECT_FALSE(exec.lag.recording[0]);
}

// The history of lagged factors read from a time series before the base date.
class LagHistory : public testing::MarketStateTest {
 protected:
  void TearDown() override {
    rskmdsc(con, &mds);
    MarketStateTest::TearDown();
  }
  // Opens the history reader over MD.HIST (columns DATE and the factors).
  void open(const char* interval, const std::vector<const char*>& columns,
            const std::vector<TestRow>& rows) {
    std::vector<testing::TestColumn> cols{{"DATE"}};
    for (const char* c : columns) cols.emplace_back(c);
    ASSERT_EQ(write("HIST", cols, rows), 0);
    source("History", kMdTimeSeries, "HIST", interval);
    run_list("History");
    ZINTERVAL own = interval ? this->interval(interval) : ZINTERVAL{};
    ASSERT_EQ(rskmdso(con, &mds, kOpenSeriesForward, nullptr, nullptr, interval ? &own : nullptr,
                      nullptr),
              0);
    exec.lag_reader = &mds;
    exec.lag_history = 1;
    exec.base_date = kBase;
  }
  std::vector<double> vector_of(const char* name) {
    return std::vector<double>(cur(name), cur(name) + static_cast<int>(var(name)->dimension));
  }
  static void expect_points(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (is_missing(want[i]))
        EXPECT_TRUE(is_missing(got[i])) << "point " << i << ": " << got[i];
      else
        EXPECT_EQ(got[i], want[i]) << "point " << i;
    }
  }
  std::vector<double> time_line() {
    std::vector<double> years;
    for (TimeGridElement* e = con->market->time_line_head; e; e = e->next)
      years.push_back(e->years);
    return years;
  }
  RSKMDS mds{};
};

TEST_F(LagHistory, EachPointTakesTheFirstObservationOnOrAfterItsDate) {
  grid_in_years("Years", {1, 2});
  grid("Mixed", {{6, kUnitMonth}, {1, kUnitYear}});
  build({{.name = "A", .lag = "Years"}, {.name = "B", .lag = "Mixed"}, {.name = "C"}});
  lay_out(1);
  // The dates: two years back is day -731, one year -366, six months -183.
  open(nullptr, {"A", "B", "C"},
       {{{kBase - 800, 1, 1, 1}, {}},
        {{kBase - 731, 20, 0, 0}, {}},
        {{kBase - 366, 10, 11, 0}, {}},
        {{kBase - 180, 0, 5, 0}, {}}});
  *cur("A") = 7;
  *cur("B") = 8;
  *cur("C") = 9;
  ASSERT_EQ(rsklagr(con), 0);
  // One year is on the time line once; both factors fill their point from the same
  // observation. Six months finds an observation 3 days later: the point stays missing.
  EXPECT_EQ(time_line(), (std::vector<double>{2, 1, 0.5}));
  expect_points(vector_of("A"), {7, 10, 20});
  expect_points(vector_of("B"), {8, kMissing, 11});
  EXPECT_EQ(*cur("C"), 9);
  // The base case carries the history.
  EXPECT_EQ(std::memcmp(current.data(), base.data(), exec.area_size), 0);
  EXPECT_EQ(mds.isopen, 0);
  // A second run builds its time line anew.
  var("B")->attributes[kAttrUsed.byte] = 0;
  mds = RSKMDS{};
  exec.lag_history = 0;
  ASSERT_EQ(rsklagr(con), 0);
  EXPECT_EQ(time_line(), (std::vector<double>{2, 1}));
}

TEST_F(LagHistory, MonthlyDataIsTakenWithinTwoDaysForPointsInMonthsOrYears) {
  grid("Mixed", {{63, kUnitDay}, {6, kUnitMonth}, {1, kUnitYear}});
  build({{.name = "M", .lag = "Mixed"}});
  lay_out(1);
  std::vector<TestRow> rows;
  for (int i = 0; i < 13; ++i) {  // the first of each month from December 2022
    int month = (11 + i) % 12 + 1, year = 2022 + (11 + i) / 12;
    rows.push_back({{ziddmdy(month, 1, year), static_cast<double>(i)}, {}});
  }
  open("MONTH", {"M"}, rows);
  // 63 days back is 30 October, 2 days before 1 November: too far for a point in days.
  // 6 months back is 2 July (1 July is taken), a year back is 31 December (1 January).
  ASSERT_EQ(rsklagr(con), 0);
  expect_points(vector_of("M"), {0, kMissing, 7, 1});
}

TEST_F(LagHistory, ReaderFaultsAreReported) {
  grid_in_years("Years", {1});
  build({{.name = "A", .lag = "Years"}});
  lay_out(1);
  // Nothing on or after the date one year back.
  open(nullptr, {"A"}, {{{kBase - 800, 1}, {}}});
  int rc = rsklagr(con);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(testing::message_ids(), (std::vector<std::pair<int, int>>{{598, 1962}, {598, 1961}}));
  EXPECT_EQ(platform::message_events()[0].args[0], "31DEC2022");
  EXPECT_EQ(mds.isopen, 0);
  // A reader that is not open.
  platform::clear_message_events();
  EXPECT_EQ(rsklagr(con), 1);
  EXPECT_EQ(testing::message_ids(), (std::vector<std::pair<int, int>>{{598, 1960}, {598, 1961}}));
  // Without history the lag vectors stay as they are.
  platform::clear_message_events();
  exec.lag_history = 0;
  EXPECT_EQ(rsklagr(con), 0);
  EXPECT_TRUE(platform::message_events().empty());
}

TEST(LagDates, YearsBackRoundDownWithASecondOfTolerance) {
  struct Case {
    double base, years, date;
  } cases[] = {{kBase, 1, kBase - 366},
               {kBase, 2, kBase - 731},
               {kBase, 4, kBase - 1461},
               {kBase, 0.5, kBase - 183},
               {kBase, 0, kBase},
               {kBase, 10 / kYear, kBase - 10},
               {kBase, 1.0 / kYear / 86400 / 2, kBase}};
  for (const Case& c : cases) EXPECT_EQ(find_date_by_year(c.base, c.years), c.date) << c.years;
}

}  // namespace
}  // namespace qor

// The state phase: which analyses stay usable without states of their own, kinds not built
// yet failing their analysis, reading states back (the analysis-number check, the kinds that
// read nothing) and the phase's result.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "results/output_objects.h"
#include "host/missing.h"
#include "engine/market_data_readers.h"
#include "run/driver/phase_dispatch.h"
#include "working/processing_structure.h"
#include "records/run_options.h"
#include "run/driver/state_phase.h"
#include "tests/unit/run/analysis_run_context.h"
#include "tests/unit/run/state_rows.h"

namespace qor {
namespace {

using testing::AnalysisRun;
using testing::count_message;

TEST_F(AnalysisRun, AnalysesWithoutStatesOfTheirOwnStayUsable) {
  // Mark-to-market and current exposure value in the base state only: no state is no
  // failure, so a project of only these kinds runs.
  define("MTM", 1);
  define("CEXP", 14);
  ASSERT_EQ(rskruna(con, &project), 0);
  EXPECT_EQ(analysis_states(con, &project), 0);
  for (AnalysisProcessing* aps = layout()->head; aps; aps = aps->next) {
    EXPECT_EQ(aps->failed, 0) << aps->number;
    EXPECT_EQ(aps->state_count, 0);
    EXPECT_EQ(aps->slot_count, 0);
  }
  EXPECT_EQ(count_message(598, 2811), 0);
  EXPECT_EQ(count_message(598, 2739), 0);
  EXPECT_EQ(con->analysis, nullptr);
}

TEST_F(AnalysisRun, ThePhaseNotesItsStatesAndWorkers) {
  struct Case {
    unsigned char runsummary;
    int generic, processors;
    std::vector<int> notes;
  } cases[] = {
      {1, 1, 0, {2814}},
      {0, 0, 0, {7812}},
      {0, 0, 2, {7812, 2817}},
      {1, 0, 2, {2814, 7812, 2817}},
  };
  define("MTM", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  for (const auto& c : cases) {
    platform::clear_message_events();
    options().runsummary = c.runsummary;
    set_generic(c.generic);
    con->processors = c.processors;
    EXPECT_EQ(analysis_states(con, &project), 0);
    EXPECT_EQ(testing::message_ids().size(), c.notes.size());
    for (int n : c.notes) EXPECT_EQ(count_message(598, n), 1) << n;
  }
}

TEST(StatePhase, WhichAnalysesAcceptNoStates) {
  struct Case {
    int kind, cf_mode;
    bool accepted;
  } cases[] = {{1, 0, true},   {14, 0, true},  {13, 0, true}, {13, 1, false},
               {2, 0, false},  {5, 0, false},  {8, 0, false}, {12, 0, false}};
  for (const auto& c : cases) {
    testing::Structure s(c.kind, c.cf_mode);
    EXPECT_EQ(accepts_no_states(&s.aps), c.accepted) << c.kind << " mode " << c.cf_mode;
  }
}

// An optimisation whose simulation was never laid out makes no market state: only it fails.
TEST_F(AnalysisRun, AnAnalysisWithoutStatesFailsOnlyItself) {
  define_optimisation("OPT");
  define("MTM", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  EXPECT_EQ(analysis_states(con, &project), 1);
  AnalysisProcessing* peq = layout()->head;
  EXPECT_EQ(peq->failed, 1);
  EXPECT_EQ(peq->next->failed, 0);
  EXPECT_EQ(count_message(598, 2898), 0);
  EXPECT_EQ(count_message(598, 2811), 1);
}

TEST_F(AnalysisRun, AStateOutputThatCannotBeDefinedEndsThePhaseWith100) {
  define("MTM", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  RSKOUT output{};
  std::memcpy(output.libref, "NOLIB   ", 8);
  rskname(con, &output.name, "results", -1);
  exec.output = &output;
  options().states = 1;
  EXPECT_EQ(rskrun1(con, &project), 100);
  exec.output = nullptr;
}

TEST_F(AnalysisRun, ABaseCaseThatCannotBeComputedEndsThePhaseWith100) {
  // The current-values reader is not open (a source that could not be read): the base case
  // fails.
  define("MTM", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  RSKMDS unreadable{};
  exec.base_pricing.current_values = &unreadable;
  EXPECT_EQ(rskrun1(con, &project), 100);
  EXPECT_EQ(count_message(598, 1322), 1);
  EXPECT_EQ(layout()->head->first_state, 0);  // no analysis was reached
  EXPECT_EQ(con->analysis, nullptr);
}

using Rows = testing::StateRows;

TEST_F(AnalysisRun, StatesReadBackMustCarryTheAnalysisNumber) {
  AnalysisRunLayout* l = analysis_layout(con);
  testing::Structure s(2, 0, &project);
  AnalysisProcessing& aps = s.aps;
  aps.number = 3;
  aps.stored_first = 10;
  aps.stored_end = 12;
  double m = missing_value();
  struct Case {
    const char* what;
    std::vector<StateRow> rows;
    bool reader;
    int message;  // 598/n issued, 0 none
  } cases[] = {
      {"another analysis' row", {{4, 0, 0, 0, 0, m}}, true, 0},
      {"a row without a number", {{m, 0, 0, 0, 0, m}}, true, 2852},
      {"the end of the data set", {}, true, 0},
      {"no open reader", {}, false, 0},
  };
  for (const auto& c : cases) {
    platform::clear_message_events();
    Rows rows{c.rows};
    StateRowReader reader{&Rows::read, &rows, "WORK", "STATES", nullptr};
    l->state_reader = c.reader ? &reader : nullptr;
    EXPECT_EQ(read_nonsim_states(con, &aps), 1) << c.what;
    EXPECT_EQ(platform::message_events().size(), c.message ? 1u : 0u) << c.what;
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1) << c.what;
    }
  }
  l->state_reader = nullptr;
}

TEST_F(AnalysisRun, ReadingBackDispatchesByKind) {
  analysis_layout(con);
  struct Case {
    int kind, cf_mode;
    int rc;
    int internal_errors;  // added by the call
  } cases[] = {
      {1, 0, 0, 0},    // mark-to-market reads nothing
      {14, 0, 0, 0},   // current exposure reads nothing
      {13, 0, 0, 0},   // cash flow in mode 0 reads nothing
      {13, 9, 1, 1},   // unknown cash-flow tool
      {12, 0, 1, 0},   // position equivalents: deterministic states, no open reader
      {11, 0, 1, 1},   // not an analysis kind
      {2, 0, 1, 0},    // deterministic states: no open reader
  };
  for (const auto& c : cases) {
    testing::Structure s(c.kind, c.cf_mode, &project);
    s.aps.stored_end = 1;
    int before = exec.internal_errors;
    EXPECT_EQ(read_states(con, &s.aps), c.rc) << c.kind << " mode " << c.cf_mode;
    EXPECT_EQ(exec.internal_errors - before, c.internal_errors) << c.kind;
  }
}

TEST_F(AnalysisRun, PhaseRoutinesThatFailFailTheirAnalysisNotTheOthers) {
  define("MTM", 1);
  define_optimisation("OPT");
  ASSERT_EQ(rskruna(con, &project), 0);
  std::vector<unsigned char> cell(256);
  AnalysisProcessing* scen = layout()->tail;
  // Per-instrument work: mark-to-market has none, the optimisation's simulation was never laid
  // out (an internal error).
  EXPECT_EQ(analyses_per_instrument(con, cell.data(), 0, 0), 1);
  EXPECT_EQ(layout()->head->failed, 0);
  EXPECT_EQ(scen->failed, 1);
  EXPECT_EQ(count_message(1, 9), 1);
  EXPECT_EQ(count_message(598, 2739), 1);
  // A failed structure is skipped by every later phase.
  platform::clear_message_events();
  EXPECT_EQ(analyses_complete(con, cell.data()), 0);
  EXPECT_EQ(analyses_roll_up(con, cell.data(), cell.data(), 0, 1), 0);
  EXPECT_TRUE(platform::message_events().empty());
}

}  // namespace
}  // namespace qor

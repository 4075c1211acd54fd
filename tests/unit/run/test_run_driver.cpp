// The project run driver over a small book: the checks that end a run before anything is
// opened, the failure of each step (its message, its code, the final message and the
// clean-up), the phases whose failure ends the run only under the failure flag, the run part
// modes and the option they force for the run only, and the empty portfolio.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "analysis/mark_to_market.h"
#include "engine/options.h"
#include "engine/projects.h"
#include "host/log.h"
#include "records/analysis_define.h"
#include "records/run_options.h"
#include "run/driver/run_driver.h"
#include "tests/unit/run/price_fixture.h"

namespace qor {
namespace {

using testing::text;

const std::vector<std::string> kSpotMinusStrike = {"_Value_ = Spot - Strike;"};

int probe_message = 0;
int probe_code = 0;
RSKEXEC* probe_failure = nullptr;  // when set, the probed step also sets the failure flag
int probe_bugs = 0;                // internal errors the probed step reports
int probe(int message) {
  if (message != probe_message) return 0;
  if (probe_failure) probe_failure->failure = 1;
  for (int i = 1; i <= probe_bugs; ++i) xebug("probe %i", i);
  return probe_code;
}

class RunDriver : public testing::PricedBook {
 protected:
  void SetUp() override {
    PricedBook::SetUp();
    probe_message = probe_code = probe_bugs = 0;
    probe_failure = nullptr;
    set_run_step_probe(probe);
  }
  void TearDown() override {
    set_run_step_probe(nullptr);
    PricedBook::TearDown();
  }

  // A book of two instruments, the current values and project PRJ over them.
  void book(const std::vector<double>& strikes = {90, 100}) {
    declare(kSpotMinusStrike);
    write_book(strikes);
    market({120});
    NameHead n = text("PRJ");
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rskprjd(con, &entry, &n, nullptr, nullptr), 0);
    project = static_cast<RSKPRJ*>(entry->record);
    rskname(con, &project->portfolio_file, "Book", 4);
    project->market_sources.head = project->market_sources.tail = &source_node;
    record.mode = kRunComplete;
    record.analysis_part = record.analysis_parts = 1;
    record.portfolio_part = record.portfolio_parts = 1;
    record.results_not_read = 1;
    record.compute = 1;
    std::memset(record.part_library, ' ', 8);
    std::memset(record.state_library, ' ', 8);
    first = PortfolioEntry{};
    first.analysis_parts = first.portfolio_parts = 1;
    record.entries = &first;
    record.entry_count = 1;
    record.portfolio_file_count = 1;
  }

  // Defines a mark-to-market and a current-exposure analysis and names them in the project.
  void analyses() {
    for (auto [name, kind] :
         {std::pair{"MTM", kKindMarkToMarket}, std::pair{"EXPOSURE", kKindCurrentExposure}}) {
      NameHead n = text(name);
      RSKOBJF* out = nullptr;
      ASSERT_EQ(rskanld(con, &out, &n, nullptr, nullptr), 0);
      static_cast<RSKANL*>(out->record)->kind = kind;
      nodes.emplace_back();
      rskname(con, &nodes.back().name, name, static_cast<int>(std::strlen(name)));
    }
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
    project->analyses.head = &nodes.front();
    project->analyses.tail = &nodes.back();
  }

  int run(const char* currency = nullptr) {
    platform::clear_message_events();
    char libref[8];
    std::memcpy(libref, kLibref, 8);
    return rskrun(con, project, 23376, currency, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                  &record, libref);
  }

  RSKPRJ* project = nullptr;
  RunOptionsRecord record{};
  PortfolioEntry first{};
  std::deque<NameListNode> nodes;
};

TEST_F(RunDriver, TooFewRiskFactorsEndTheRunBeforeItsWorkingMemory) {
  NameHead n = text("PRJ");
  RSKOBJF* entry = nullptr;
  ASSERT_EQ(rskprjd(con, &entry, &n, nullptr, nullptr), 0);
  project = static_cast<RSKPRJ*>(entry->record);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(messages(598, 1250), 1);
  EXPECT_EQ(messages(598, 1262), 1);
  EXPECT_EQ(messages(598, 2708), 0);
}

// Checks without a routine of their own fail with 1, before any portfolio file is opened.
TEST_F(RunDriver, EarlyChecksFailWithOneBeforeAPortfolioIsOpened) {
  struct Case {
    const char* name;
    const char* currency;
    const char* entry_name;
    const char* project_portfolio;
    int message;
  };
  const Case cases[] = {
      {"unknown currency", "xyz", nullptr, "Book", 1267},
      {"unknown portfolio of an entry", nullptr, "Nope", "Book", 1263},
      {"no portfolio and no state outputs", nullptr, nullptr, "", 1284},
  };
  book();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    first = PortfolioEntry{};
    first.analysis_parts = first.portfolio_parts = 1;
    if (c.entry_name) {
      first.name = c.entry_name;
      first.name_length = static_cast<std::int16_t>(std::strlen(c.entry_name));
    }
    rskname(con, &project->portfolio_file, c.project_portfolio,
            static_cast<int>(std::strlen(c.project_portfolio)));
    EXPECT_EQ(run(c.currency), 1);
    EXPECT_EQ(messages(598, c.message), 1);
    EXPECT_EQ(messages(598, 2705), 0);
    EXPECT_EQ(messages(598, 1262), 1);
    EXPECT_EQ(messages(598, 1259), 0);
  }
}

// Each step that fails ends the run with its own code after its message; the run's
// option record is the session's again afterwards.
TEST_F(RunDriver, AFailingStepEndsTheRunWithItsCodeAndMessage) {
  const int steps[] = {2704, 2708, 2710, 2713, 2707, 2711, 2703,
                       2722, 2714, 2716, 2717, 2824, 2820, 2825};
  book();
  for (int step : steps) {
    SCOPED_TRACE(step);
    probe_message = step;
    probe_code = 7;
    con->options->records[1].allprice = 0;
    record.mode = kRunToValues;  // forces ALLPRICE on for the run only
    EXPECT_EQ(run(), 7);
    EXPECT_GE(messages(598, step), 1);
    EXPECT_EQ(messages(598, 1262), 1);
    EXPECT_EQ(messages(598, 1259), 0);
    EXPECT_EQ(con->options->records[1].allprice, 0);
    EXPECT_EQ(exec.run.state, nullptr);
  }
}

// A failed phase is reported; only the failure flag (or, for the states, a code above 99)
// makes it end the run there. A state, completion or output phase that failed without ending
// the run (an analysis left out, say) still makes it end 1 once its outputs are written. The
// analyses have no states of their own, so a failed state phase does not end the run for want
// of states.
TEST_F(RunDriver, AFailedPhaseEndsTheRunOnlyWhenItIsFatal) {
  struct Case {
    int message;
    int code;
    int result;
  };
  const Case cases[] = {
      {2725, 100, 100}, {2725, 1, 1}, {2726, -1, -1}, {2726, 3, 0},
      {2727, 2, 0},     {2728, 2, 1}, {2729, 2, 1},
  };
  book();
  analyses();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.message << " code " << c.code);
    probe_message = c.message;
    probe_code = c.code;
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(messages(598, c.message), 1);
    EXPECT_EQ(messages(598, c.result == 0 ? 1259 : 1262), 1);
  }
}

// Without an analysis that may go without states, a failed state phase that left no market
// state ends the run with its code.
TEST_F(RunDriver, AFailedStatePhaseWithoutMarketStatesEndsTheRun) {
  book();
  probe_message = 2725;
  probe_code = 1;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(messages(598, 2725), 1);
  EXPECT_EQ(messages(598, 2838) + messages(598, 2738) + messages(598, 9502), 0);
  EXPECT_EQ(messages(598, 1262), 1);
}

// Each run part mode stops after its stage: the state phase, the pricing, the aggregation.
TEST_F(RunDriver, RunPartModesStopAfterTheirStage) {
  struct Case {
    int mode;
    bool priced, aggregated, completed;
  };
  const Case cases[] = {
      {kRunToStates, false, false, false},
      {kRunToValues, true, false, false},
      {kRunToAggregations, true, true, false},
      {kRunComplete, true, true, true},
  };
  book();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    record.mode = c.mode;
    // The pricing note follows every pricing; 2827 and 2828 time the aggregation and the
    // completion when STIMER is on.
    con->no_timer = 0;
    EXPECT_EQ(run(), 0);
    con->no_timer = 1;
    EXPECT_EQ(messages(598, 2838) + messages(598, 2738) + messages(598, 9502), c.priced ? 1 : 0);
    EXPECT_EQ(messages(598, 2827), c.aggregated ? 1 : 0);
    EXPECT_EQ(messages(598, 2828), c.completed ? 1 : 0);
    EXPECT_EQ(messages(598, 2816), 1);
    EXPECT_EQ(messages(598, 2815), 1);
    EXPECT_EQ(messages(598, 1259), 1);
    EXPECT_EQ(con->options->records[1].states, 0);
    EXPECT_EQ(con->options->records[1].ags, 0);
  }
}

// A failure that ends the run after the pricing still closes the outputs: those with rows are
// kept, the others are not left behind.
TEST_F(RunDriver, AFatalFailureAfterPricingKeepsTheOutputsThatHaveRows) {
  book();
  project->options.instvals = 1;
  probe_message = 2727;  // the roll-up, with the failure flag set
  probe_code = 5;
  probe_failure = &exec;
  EXPECT_EQ(run(), 5);
  EXPECT_EQ(messages(598, 2727), 1);
  EXPECT_EQ(messages(598, 1262), 1);
  EXPECT_EQ(column("INSTVALS", "Value"), (std::vector<double>{30, 20}));
  EXPECT_TRUE(column("SUMMARY", "MtM").empty());
}

// Mark-to-market and current exposure have no market states of their own: a project of only
// such analyses is not ended by the state phase for want of states.
TEST_F(RunDriver, AnalysesWithoutStatesRunToTheOutputs) {
  book();
  analyses();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(messages(598, 2725), 0);
  EXPECT_EQ(column("SUMMARY", "MtM"), (std::vector<double>{50}));
  EXPECT_EQ(column("SUMMARY", "Exposure"), (std::vector<double>{50}));
}

// Two runs in one step (RUNPROJECT twice), each meeting twelve internal errors: each shows the
// first ten of its own and then says that further ones are not shown, whatever the run before
// it met.
TEST_F(RunDriver, EachRunShowsItsOwnFirstInternalErrors) {
  book();
  analyses();
  probe_message = 2729;  // the outputs step
  probe_bugs = 12;
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE(run_number);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(messages(1, 9), 10);
    EXPECT_EQ(messages(1, 10), 1);
  }
}

TEST_F(RunDriver, AnEmptyPortfolioEndsTheRunWithCodeZeroAfterTheStates) {
  book({});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(messages(598, 1266), 1);
  EXPECT_EQ(messages(598, 2816) + messages(598, 2725), 0);  // STIMER is off; the states ran
  EXPECT_EQ(messages(598, 2838) + messages(598, 2738) + messages(598, 9502), 0);
  EXPECT_EQ(messages(598, 1259), 1);
}

}  // namespace
}  // namespace qor

// The run's risk-factor lists of the analyses: named factors with the not-used note and the
// skipped analysis, every used factor with the positions that arrays and market states take,
// the selections by market data and model code, market-data order, and the factors attached
// from stored results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/analysis_define.h"
#include "analysis/analysis_factors.h"
#include "engine/arrays.h"
#include "engine/rskcon.h"
#include "engine/run_lists.h"
#include "host/pool.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "tests/unit/analysis/analysis_args.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::define;
using testing::find_var;
using testing::lit;

class AnalysisFactors : public testing::EnvironmentTest {
 protected:
  // Sets up four rates, an array with R2 as its element and a state variable, then the execution
  // block and pool the list routines work with. The base class comes first because it supplies
  // con.
  void SetUp() override {
    EnvironmentTest::SetUp();
    for (const char* name : {"R1", "R2", "R3", "R4"})
      ASSERT_EQ(define(con, {.name = name, .role = kRoleIr, .currency = "EUR", .maturity = 1}), 0);
    ASSERT_EQ(define(con, {.name = "Curve", .type = kTypeArray, .role = kRoleIr,
                           .currency = "EUR"}),
              0);
    // R2 becomes an element of Curve and remains a variable in its own right, which lets a test
    // mark the element as used while the array is not.
    NameHead element = lit("R2");
    ASSERT_EQ(rskarya(con, var("Curve"), &element), 0);
    ASSERT_EQ(define(con, {.name = "Shock", .kind = kKindState, .role = 241}), 0);
    ASSERT_EQ(rskvar0(con), 0);
    rskname(con, &exec.project_name, "Book", 4);
    con->exec = &exec;
    con->project_pool = xmpoolc(16384, 16384, 2);
    // Drops the messages of the set-up, so that the tests count their own.
    platform::clear_message_events();
  }
  void TearDown() override {
    // exec is a member of the fixture, so the context must let go of it before the fixture is
    // destroyed.
    con->exec = nullptr;
    xmpoold(con->project_pool);
    con->project_pool = nullptr;
  }
  RSKVAR* var(const char* name) { return find_var(con, name); }
  // Marks the variables as used by the run. Those not listed keep the unused state they were
  // defined with.
  void use(std::initializer_list<const char*> names) {
    for (const char* n : names) var(n)->used = 1;
  }
  // A definition naming the factors, on an object entry of the fixture.
  RSKANL* named(const char* name, std::initializer_list<const char*> factors) {
    NameHead n = lit(name);
    RSKOBJF* out = nullptr;
    EXPECT_EQ(rskanld(con, &out, &n, nullptr, &objects[used_objects++]), 0);
    auto* a = static_cast<RSKANL*>(out->record);
    EXPECT_EQ(rsadela(con, a, 0, 0, 0, 0, nullptr, nullptr), 0);
    for (const char* f : factors) {
      NameHead fn = lit(f);
      EXPECT_EQ(rsafaca(con, a, &fn), 0);
    }
    return a;
  }
  // A processing structure of the analysis in a run of the fixture's project.
  static AnalysisProcessing structure(RSKANL* a) {
    // Starts from zero: an empty factor list and failed at 0, as a later check of failed needs.
    AnalysisProcessing aps{};
    aps.analysis = a;
    return aps;
  }
  // The run list as "name@position" entries.
  static std::vector<std::string> entries(const VariableList& list) {
    // The position is read from the node, not counted here, because list order and position can
    // differ.
    std::vector<std::string> out;
    for (const VariableListNode* n = list.head; n; n = n->next)
      out.push_back(std::string(n->var->name.text, n->var->name.length) + "@" +
                    std::to_string(run_factor_position(n)));
    return out;
  }
  RSKEXEC exec{};
  RSKOBJF objects[4] = {};
  int used_objects = 0;
};

TEST_F(AnalysisFactors, NamedFactorsAreTakenAndTheUnusedOnesNotedOnce) {
  // R2 is defined but left unused and Nope is not defined at all, so the three names of the first
  // analysis cover the three outcomes.
  use({"R1"});
  RSKANL* first = named("First", {"R1", "Nope", "R2"});
  AnalysisProcessing aps = structure(first);
  const VariableList& list = aps.run_factors;
  // The result 1 stems from Nope, which has no variable; an unused factor such as R2 does not
  // change the result, as the second analysis shows.
  EXPECT_EQ(rsafacx(con, &aps, first->factors_head, first->factor_count), 1);
  EXPECT_EQ(testing::count_message(598, 1350), 1);
  // The unused R2 is listed all the same, and the unknown name takes up no position.
  EXPECT_EQ(entries(list), (std::vector<std::string>{"R1@0", "R2@0"}));
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.tail->next, nullptr);
  // One used factor among the names is enough to keep the analysis.
  EXPECT_EQ(aps.failed, 0);
  EXPECT_EQ(testing::count_message(598, 2611), 1);
  ASSERT_EQ(testing::count_message(598, 2610), 1);
  // This mark on the variable outlives the analysis and is what suppresses a second note.
  EXPECT_EQ(var("R2")->unused_note, 1);

  // A second analysis naming only the unused factor: no second note, and it is skipped.
  RSKANL* second = named("Second", {"r2"});
  AnalysisProcessing other = structure(second);
  platform::clear_message_events();
  // The name is found, hence the result 0, yet the analysis is marked as failed because none of
  // its factors is used.
  EXPECT_EQ(rsafacx(con, &other, second->factors_head, 1), 0);
  EXPECT_EQ(testing::count_message(598, 2611), 0);
  EXPECT_EQ(testing::count_message(598, 2612), 1);
  EXPECT_EQ(other.failed, 1);

  // In a full-state run the analysis stays, and rebuilding the list replaces it.
  exec.full_state = 1;
  // Cleared by hand, so that the check below sees what this call decides and not the earlier
  // failure.
  other.failed = 0;
  EXPECT_EQ(rsafacx(con, &other, second->factors_head, 1), 0);
  EXPECT_EQ(other.failed, 0);
  // One entry after two builds: the list was started afresh and not extended.
  EXPECT_EQ(other.run_factors.count, 1);
}

TEST_F(AnalysisFactors, AnArrayWithAUsedElementCountsAsUsed) {
  // The element alone is marked; the flag of Curve itself stays 0.
  use({"R2"});
  RSKANL* a = named("Arr", {"Curve"});
  AnalysisProcessing aps = structure(a);
  EXPECT_EQ(rsafacx(con, &aps, a->factors_head, 1), 0);
  EXPECT_EQ(aps.failed, 0);
  EXPECT_EQ(testing::count_message(598, 2611), 0);
}

TEST_F(AnalysisFactors, EveryUsedFactorTakesAPositionArraysAndStatesWithoutAnEntry) {
  use({"R1", "R3", "R4", "Curve", "Shock"});
  var("R3")->market_data = 1;
  // R1, R3 and R4 get three different model codes, and R3 is market data as well. The model-code
  // selection keeps R1 and R4 and leaves R3 out.
  var("R1")->model_code = 3;
  var("R3")->model_code = 2;
  var("R4")->model_code = 1;
  RSKANL* a = named("All", {});
  struct Case {
    int selection;
    std::vector<std::string> expected;
  } cases[] = {
      {kFactorsUsed, {"R1@1", "R3@2", "R4@3"}},  // Curve takes 0, Shock 4
      {kFactorsMarketData, {"R3@0"}},
      {kFactorsModelCode, {"R1@0", "R4@1"}},
  };
  // The run's list puts the array first and the state last.
  std::vector<std::string> order;
  // Confirms the order that the expected positions rest on. R2 is absent because being an element
  // of a used array does not set its own flag.
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next)
    if (n->var->used) order.emplace_back(n->var->name.text, n->var->name.length);
  ASSERT_EQ(order, (std::vector<std::string>{"Curve", "R1", "R3", "R4", "Shock"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    AnalysisProcessing aps = structure(a);
    // A variable counts towards the positions only if the selection accepts it: for kFactorsUsed
    // Curve takes 0 and R1 gets 1, while for kFactorsModelCode Curve is passed over and R1 gets 0.
    EXPECT_EQ(rsafacb(con, &aps, c.selection), 0);
    EXPECT_EQ(entries(aps.run_factors), c.expected);
    EXPECT_EQ(aps.run_factors.count, static_cast<int>(c.expected.size()));
    EXPECT_EQ(aps.failed, 0);
  }
}

TEST_F(AnalysisFactors, NoQualifyingFactorSkipsTheAnalysis) {
  RSKANL* a = named("None", {});
  AnalysisProcessing aps = structure(a);
  // No variable was marked as used, so the list stays empty and the analysis is skipped with a
  // message, but the call itself still returns 0.
  EXPECT_EQ(rsafacb(con, &aps, kFactorsUsed), 0);
  EXPECT_EQ(testing::count_message(598, 2613), 1);
  EXPECT_EQ(aps.failed, 1);
  aps.failed = 0;
  // The routine that sorts by market-data position treats an empty selection the same way.
  EXPECT_EQ(rsafacd(con, &aps, kFactorsMarketData), 0);
  EXPECT_EQ(aps.failed, 1);
}

TEST_F(AnalysisFactors, ReadBackResultsKeepTheReadersList) {
  use({"R1"});
  RunOptionsRecord options{};
  // Zero says that stored results were read, in which case the list already attached must survive.
  options.results_not_read = 0;
  exec.run_options = &options;
  RSKANL* a = named("Kept", {});
  AnalysisProcessing aps = structure(a);
  NameHead r3 = lit("R3");
  // Stands in for the reader: R3 is attached at position 7, a place that a rebuilt list would not
  // give it.
  ASSERT_EQ(rsaface(con, &aps, &r3, 7), 0);
  // R1 is the used factor and would be chosen by a rebuild, so finding R3@7 afterwards shows that
  // the list was left alone.
  EXPECT_EQ(rsafacb(con, &aps, kFactorsUsed), 0);
  EXPECT_EQ(entries(aps.run_factors), (std::vector<std::string>{"R3@7"}));
  options.results_not_read = 1;
  // With nothing read back, the list is built from the used factors and the attached entry is
  // gone.
  EXPECT_EQ(rsafacb(con, &aps, kFactorsUsed), 0);
  EXPECT_EQ(entries(aps.run_factors), (std::vector<std::string>{"R1@0"}));
  // options is a local of this test, while exec lives on in the fixture.
  exec.run_options = nullptr;
}

TEST_F(AnalysisFactors, MarketDataOrderKeepsEqualPositionsInArrivalOrder) {
  use({"R1", "R2", "R3", "R4"});
  // Matched by index to the names below; R2 and R4 share position 2 to exercise the tie.
  const int positions[] = {5, 2, 7, 2};
  const char* names[] = {"R1", "R2", "R3", "R4"};
  for (int i = 0; i < 4; ++i) {
    var(names[i])->market_data = 1;
    var(names[i])->market_data_position = positions[i];
  }
  RSKANL* a = named("Cov", {});
  AnalysisProcessing aps = structure(a);
  const VariableList& list = aps.run_factors;
  EXPECT_EQ(rsafacd(con, &aps, kFactorsMarketData), 0);
  // Sorted by market-data position 2, 2, 5, 7, while the number after each name is still its place
  // in arrival order, R1 to R4 as 0 to 3. Sorting moves the nodes and must not renumber them.
  EXPECT_EQ(entries(list), (std::vector<std::string>{"R2@1", "R4@3", "R1@0", "R3@2"}));
  EXPECT_EQ(list.tail->next, nullptr);
  // The tail has to be set again after sorting; here it is R3, with the highest position, and not
  // R4, which arrived last.
  EXPECT_EQ(std::string(list.tail->var->name.text, 2), "R3");
  // A head insertion and a middle insertion.
  var("R1")->market_data_position = 1;
  // R3 now ties with R2, whose position is still 2, so the order becomes R4 (0), R1 (1), R2 (2),
  // R3 (2), with R2 first as the earlier arrival.
  var("R3")->market_data_position = 2;
  var("R4")->market_data_position = 0;
  EXPECT_EQ(rsafacd(con, &aps, kFactorsMarketData), 0);
  EXPECT_EQ(entries(list), (std::vector<std::string>{"R4@3", "R1@0", "R2@1", "R3@2"}));
  EXPECT_EQ(aps.failed, 0);
}

TEST_F(AnalysisFactors, StoredFactorsAreAttachedOnceWithTheirStoredSpelling) {
  // No analysis is set: attaching a stored factor needs just the list in this structure.
  AnalysisProcessing aps{};
  NameHead r1 = lit("r1"), again = lit("R1"), nope = lit("Nope");
  // The lookup ignores case, and the spelling from the stored results then replaces the one the
  // variable was defined with.
  EXPECT_EQ(rsaface(con, &aps, &r1, 4), 0);
  // Already attached under another spelling: the result is -1, and position 4 stays instead of 5.
  EXPECT_EQ(rsaface(con, &aps, &again, 5), -1);
  // A stored name without a variable gives 1 and adds nothing.
  EXPECT_EQ(rsaface(con, &aps, &nope, 6), 1);
  EXPECT_EQ(entries(aps.run_factors), (std::vector<std::string>{"r1@4"}));
  EXPECT_EQ(var("R1")->name.length, 2);
  EXPECT_EQ(std::string(var("R1")->name.text, 2), "r1");
}

}  // namespace
}  // namespace qor

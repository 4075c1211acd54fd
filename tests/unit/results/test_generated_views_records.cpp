// The analysis and state records of kept prices: one state record per state, one analysis
// record per change of analysis, category or names, the category labels of analyses with
// categories (and the system variables that take them, except for a delta-normal analysis).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "results/output_objects.h"
#include "engine/rskvar.h"
#include "host/missing.h"
#include "results/generated_views_records.h"
#include "records/execution_block.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/results/member_rows.h"

namespace qor {
namespace {

TEST(PriceRecordLabels, CategoryNumbersGiveTheirModes) {
  const char* expected[] = {"Unconditional", "Conditional", "Conditional", "Marginal",
                            "**Error**"};
  for (int c = 0; c <= 4; ++c) EXPECT_STREQ(category_text(c, 2, 1), expected[c]) << c;
  EXPECT_STREQ(category_text(-1, 2, 1), "**Error**");
}

class PriceRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    con->exec = exec.get();
    exec->output_state = state.get();
    init_output_record(&state->record);
    state->initial = state->record;
    state->valuation_date = 20000;
    state->valuation_datetime = missing_value();
    state->classification = 1;
    state->factor_name_width = 8;
    std::memcpy(output.libref, "WORK    ", 8);
    rskname(con, &output.name, "prices", -1);
    for (RSKVAR* v : {&mode, &category}) {
      std::memset(static_cast<void*>(v), 0, sizeof *v);
      v->value_length = 16;
    }
    mode.value = mode_value;
    category.value = category_value;
    con->system_vars[kSysSimulationMode] = &mode;
    con->system_vars[kSysSimulationCategory] = &category;
    std::memset(mode_value, 'x', sizeof mode_value);
    std::memset(category_value, 'x', sizeof category_value);
    table.initial = state->state;
    table.initial.analysis_number = 0;
    table.initial_date = 20000;
    table.analyses = analyses;
    table.analysis_count = 2;
  }
  void TearDown() override {
    for (int k : {kOutAllpriceA, kOutAllpriceS})
      EXPECT_EQ(close_output_dataset(con, output_descriptor(state.get(), k), 0), 0);
    con->exec = nullptr;
  }

  PriceStateEntry at(int analysis, int category_number, double date) {
    PriceStateEntry p{};
    p.record = table.initial;
    p.record.analysis_number = analysis;
    p.category = category_number;
    p.date = date;
    return p;
  }
  // Defines the two data sets, writes the records and reads them back.
  void write(const std::vector<PriceStateEntry>& states) {
    RSKOUTD* d = nullptr;
    ASSERT_EQ(rskputd(con, &d, &output, kOutAllpriceA), 0);
    ASSERT_EQ(rskputd(con, &d, &output, kOutAllpriceS), 0);
    table.states = states.data();
    table.count = static_cast<int>(states.size());
    EXPECT_EQ(create_values_a_s(con, table), 0);
    for (int k : {kOutAllpriceA, kOutAllpriceS})
      EXPECT_EQ(close_output_dataset(con, output_descriptor(state.get(), k), 0), 0);
    a_rows = testing::rows_of("WORK", "ALLPRICE_A");
    s_rows = testing::rows_of("WORK", "ALLPRICE_S");
  }
  std::string system(const char* value) { return std::string(value, 16); }

  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  std::unique_ptr<RSKEXEC> exec = std::make_unique<RSKEXEC>();
  std::unique_ptr<OutputRunState> state = std::make_unique<OutputRunState>();
  RSKOUT output{};
  RSKVAR mode, category;
  char mode_value[16], category_value[16];
  const char simulation_names[3][32] = {"Cond A", "Cond B", "Marg C"};
  const char normal_names[1][32] = {"DN cond"};
  CategorizedAnalysis analyses[2] = {{6, 0, 2, 1, simulation_names}, {10, 0, 1, 0, normal_names}};
  PriceStateTable table{};
  std::string a_rows, s_rows;
};

TEST_F(PriceRecords, AnAnalysisRecordStartsWithEachNewAnalysisCategoryOrName) {
  write({at(1, 0, 20001), at(1, 0, 20002), at(1, 1, 20003), at(1, 3, 20004), at(2, 1, 20005)});
  EXPECT_EQ(std::count(s_rows.begin(), s_rows.end(), '\n'), 6) << s_rows;
  EXPECT_EQ(std::count(a_rows.begin(), a_rows.end(), '\n'), 5) << a_rows;
  EXPECT_NE(s_rows.find("_date_=20004"), std::string::npos) << s_rows;
  for (const char* label : {"SimulationMode=Unconditional SimulationCategory=\n",
                            "SimulationMode=Conditional SimulationCategory=Cond A\n",
                            "SimulationMode=Marginal SimulationCategory=Marg C\n",
                            "SimulationMode=Conditional SimulationCategory=DN cond\n"})
    EXPECT_NE(a_rows.find(label), std::string::npos) << label << a_rows;
  // The delta-normal analysis came last: its labels stay out of the system variables.
  EXPECT_EQ(system(mode_value), std::string(16, ' '));
  EXPECT_EQ(system(category_value), std::string(16, ' '));
  EXPECT_EQ(state->state.analysis_number, 0);
  EXPECT_EQ(state->valuation_date, 20000);
}

TEST_F(PriceRecords, ASimulationAnalysisSetsTheSystemVariablesAndNamesSplitRecords) {
  PriceStateEntry named = at(1, 3, 20002);
  std::memcpy(named.record.name, "IR1", 3);
  write({at(1, 0, 20001), named});
  EXPECT_EQ(system(mode_value), "Marginal        ");
  EXPECT_EQ(system(category_value), "Marg C          ");
  EXPECT_EQ(std::count(a_rows.begin(), a_rows.end(), '\n'), 3) << a_rows;

  // Same analysis and category, other names: a record of its own, without labels for an
  // analysis whose kind has none.
  analyses[0].kind = 2;
  PriceStateEntry renamed = at(1, 0, 20003);
  std::memcpy(renamed.record.name, "IR2", 3);
  write({at(1, 0, 20001), renamed});
  EXPECT_EQ(std::count(a_rows.begin(), a_rows.end(), '\n'), 3) << a_rows;
  EXPECT_EQ(a_rows.find("Unconditional"), std::string::npos) << a_rows;
}

}  // namespace
}  // namespace qor

// Generated views and merges of a run's outputs: the text of STATES, ALLPRICE and ALLCASHFLOW
// under the run's requests, names checked before they reach the text, and the generated code
// run for real: the views read back over part data sets, merges of portfolio and analysis
// parts against the unsplit data sets, and the market-state reader bound to the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/code_submission.h"
#include "engine/rskvar.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "results/aggregation.h"
#include "results/generated_views.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "results/part_merges.h"
#include "records/execution_block.h"
#include "records/run_options.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/results/member_rows.h"

namespace qor {
namespace {

using testing::TempLibrary;
using testing::TestColumn;
using testing::TestRow;
using testing::rows_of;

// The lines of a program, one per line, "[run] " before those that run the queue.
std::string text_of(const GeneratedCode& code) {
  std::string out;
  for (const GeneratedLine& l : code.lines) out += (l.run ? "[run] " : "") + l.text + "\n";
  return out;
}

bool has_line(const GeneratedCode& code, const std::string& line) {
  for (const GeneratedLine& l : code.lines)
    if (l.text == line) return true;
  return false;
}

// The index of a line, or -1.
int line_at(const GeneratedCode& code, const std::string& line) {
  for (std::size_t i = 0; i < code.lines.size(); ++i)
    if (code.lines[i].text == line) return static_cast<int>(i);
  return -1;
}

ViewSettings base_settings(const std::string& libref = "OUT") {
  ViewSettings s;
  s.libref = libref;
  return s;
}

TEST(GeneratedViewText, StatesViewSelectsAndJoinsTheNamesTheRunAsksFor) {
  struct Case {
    const char* what;
    int names;
    bool join;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"plcurve only", kViewName, false, {"\ta.name,"}, {"\ta.name = v.name AND", "\ta.name, a.name2,"}},
      {"plsurf only", kViewNameAndName2, false, {"\ta.name, a.name2,"}, {"\ta.name = v.name AND"}},
      {"sens", kViewNameAndName2, true,
       {"\ta.name, a.name2,", "\ta.name = v.name AND", "\ta.name2 = v.name2 AND"}, {"\ta.name,"}},
      {"none", kViewNoNames, false, {}, {"\ta.name,", "\ta.name, a.name2,"}},
  };
  for (const Case& c : cases) {
    ViewSettings s = base_settings();
    s.names = c.names;
    s.join_names = c.join;
    GeneratedCode code = states_view_code(s, "STATES");
    ASSERT_TRUE(code.ok()) << c.what;
    for (const std::string& l : c.present) EXPECT_TRUE(has_line(code, l)) << c.what << ": " << l;
    for (const std::string& l : c.absent) EXPECT_FALSE(has_line(code, l)) << c.what << ": " << l;
    EXPECT_TRUE(has_line(code, "\ta.analysispart = v.analysispart;")) << c.what;
  }
}

TEST(GeneratedViewText, StatesViewLayout) {
  ViewSettings s = base_settings();
  s.classification = s.simulation = s.datetime = true;
  s.state_columns = {"IR1", "curve_1", "curve_2"};
  GeneratedCode code = states_view_code(s, "STATES_1_2");
  EXPECT_EQ(text_of(code),
            "[run] run;\n"
            "proc sql;\n\tcreate view OUT.STATES_1_2 as\n"
            "select statenumber, a.analysisnumber, analysisname, a.analysispart,\n"
            "\tv.simulationcase,\n"
            "\tsimulationmode, simulationcategory,\n"
            "\tsimulationtime, simulationreplication,\n"
            "\tIR1,\n\tcurve_1,\n\tcurve_2,\n"
            "\tdatetime,\n"
            "\t_date_\n"
            "from STATES_1_2_a a, STATES_1_2_v v\n"
            "where a.analysisnumber = v.analysisnumber AND\n"
            "\ta.analysispart = v.analysispart;\n"
            "[run] quit;\n");
}

TEST(GeneratedViewText, MarketVariablesGiveTheirColumns) {
  testing::EngineContext ctx;
  auto var = [&](const char* name, int kind, int type, double dim, bool separate, bool internal) {
    auto v = std::make_unique<RSKVAR>();
    rskname(ctx.con, &v->name, name, -1);
    v->kind = kind;
    v->data_type = type;
    v->dimension = dim;
    if (separate) v->array_flag = 0x02;
    if (internal) set_attr(v.get(), kAttrInternal);
    return v;
  };
  struct Case {
    std::unique_ptr<RSKVAR> v;
    bool all;
    std::vector<std::string> columns;
  };
  std::vector<Case> cases;
  cases.push_back({var("IR1", kKindFactor, kTypeNum, 1, false, false), false, {"IR1"}});
  cases.push_back({var("IR2", kKindFactor, kTypeNum, missing_value(), false, false), false, {"IR2"}});
  cases.push_back({var("factor", kKindFactor, kTypeArray, 3, true, false), false,
                   {"factor_1", "factor_2", "factor_3"}});
  cases.push_back({var("curve", kKindFactor, kTypeArray, 3, false, false), false, {}});
  cases.push_back({var("ST", kKindState, kTypeNum, 1, false, false), false, {"ST"}});
  cases.push_back({var("PT", kKindState, kTypePtr, 1, false, false), false, {}});
  cases.push_back({var("_date_", kKindState, kTypeDate, 1, false, false), false, {}});
  cases.push_back({var("INST", kKindInstrument, kTypeNum, 1, false, false), false, {}});
  cases.push_back({var("HID", kKindFactor, kTypeNum, 1, false, true), false, {}});
  cases.push_back({var("HID", kKindFactor, kTypeNum, 1, false, true), true, {"HID"}});
  for (const Case& c : cases)
    EXPECT_EQ(state_columns_of(c.v.get(), c.all), c.columns)
        << std::string(c.v->name.text, c.v->name.length);
}

TEST(GeneratedViewText, ClassColumnsAreTheInstrumentVariablesAndTheTwoSystemOnes) {
  testing::EngineContext ctx;
  struct Var {
    const char* name;
    int kind;
  } vars[] = {{"Region", kKindInstrument}, {"IR1", kKindFactor}, {"ALtype", kKindSystem},
              {"NettingSetID", kKindSystem}, {"InstType", kKindSystem}};
  std::vector<RSKVAR> records(std::size(vars));
  std::vector<AggregationClassNode> nodes(std::size(vars));
  for (std::size_t i = 0; i < std::size(vars); ++i) {
    std::memset(static_cast<void*>(&records[i]), 0, sizeof(RSKVAR));
    rskname(ctx.con, &records[i].name, vars[i].name, -1);
    records[i].kind = vars[i].kind;
    nodes[i] = AggregationClassNode{};
    nodes[i].variable = &records[i];
    if (i > 0) nodes[i - 1].next = &nodes[i];
  }
  EXPECT_EQ(allprice_class_columns(nodes.data()),
            (std::vector<std::string>{"Region", "ALtype", "NettingSetID"}));
}

TEST(GeneratedViewText, SettingsFollowTheRunsRequestsFlagsAndValueFormat) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  auto exec = std::make_unique<RSKEXEC>();
  auto state = std::make_unique<OutputRunState>();
  con->exec = exec.get();
  exec->output_state = state.get();
  RSKOUT output{};
  std::memcpy(output.libref, "RESULTS ", 8);
  ViewSettings s = view_settings(con, &output);
  EXPECT_EQ(s.libref, "RESULTS");
  EXPECT_EQ(s.names, kViewNoNames);
  EXPECT_EQ(s.value_format + std::to_string(s.value_width) + "." + std::to_string(s.value_decimals),
            "COMMA16.2");
  struct Case {
    int kind;
    int names;
    bool join;
  } cases[] = {{kOutPlcurve, kViewName, false},
               {kOutPlsurf, kViewNameAndName2, false},
               {kOutSens, kViewNameAndName2, true},
               {kOutPartialdur, kViewNameAndName2, true}};
  for (const Case& c : cases) {
    for (int k : {kOutPlcurve, kOutPlsurf, kOutSens, kOutPartialdur})
      output_descriptor(state.get(), k)->requested = k == c.kind;
    s = view_settings(con, &output);
    EXPECT_EQ(s.names, c.names) << c.kind;
    EXPECT_EQ(s.join_names, c.join) << c.kind;
  }
  state->simulation = state->classification = state->datetime_run = state->collateral = 1;
  exec->exposure = 1;
  con->debug = 1;
  s = view_settings(con, &output);
  EXPECT_TRUE(s.simulation && s.classification && s.datetime && s.current_exposure &&
              s.exposure && s.debug);
  con->exec = nullptr;
}

TEST(GeneratedViewText, StateMergeTakesThePartsInOrder) {
  ViewSettings s = base_settings();
  GeneratedCode code = states_merge_code(s, "IN", 2);
  ASSERT_TRUE(code.ok());
  int merge = line_at(code, "data OUT.states_v; merge");
  ASSERT_GE(merge, 0);
  EXPECT_EQ(code.lines[merge + 1].text, "\tIN.states_1_2_v");
  EXPECT_EQ(code.lines[merge + 2].text, "\tIN.states_2_2_v");
  EXPECT_EQ(code.lines[merge + 3].text, "\t;\n\tby StateNumber;");
  // The first part's numbering runs the merge of the values with it.
  int first = line_at(code, "data \tIN.states_1_2_a;");
  ASSERT_GT(first, merge);
  for (int i = merge; i < first; ++i) EXPECT_FALSE(code.lines[i].run) << i;
  EXPECT_EQ(code.lines[first + 2].text, "\tif (_n_ = 1 ) then analysisnumber = 0.;");
  EXPECT_TRUE(code.lines[first + 3].run);
  EXPECT_TRUE(has_line(code, "data OUT.states_a; merge"));
  EXPECT_FALSE(has_line(code, "\tname"));
  EXPECT_EQ(code.lines.back().text, "\trun;");
  EXPECT_EQ(code.lines[code.lines.size() - 4].text, "data OUT.states_a;");
  s.join_names = true;
  EXPECT_TRUE(has_line(states_merge_code(s, "IN", 2), "\tname"));
}

TEST(GeneratedViewText, AllpriceViewOverThePartDataSets) {
  ViewSettings s = base_settings();
  GeneratedCode code = allprice_view_code(s, "ALLPRICE");
  ASSERT_TRUE(code.ok());
  EXPECT_TRUE(has_line(code, "from ALLPRICE_p p , ALLPRICE_v v,"));
  EXPECT_TRUE(has_line(code, "\tALLPRICE_a a , ALLPRICE_s s"));
  EXPECT_TRUE(has_line(
      code,
      "\tvalue/(fx_rate*holding*(1-2*shortposition)*alposition) as ReturnedValue format=COMMA16.2,"));
  EXPECT_TRUE(has_line(code, "\tvalue/fx_rate as NativeValue format=COMMA16.2,"));
  EXPECT_FALSE(has_line(code, "\tcollateral,"));

  s.current_exposure = s.exposure = true;
  s.value_format = "DOLLAR";
  s.value_width = 12;
  s.value_decimals = 0;
  s.class_columns = {"Region", "ALtype"};
  s.price_columns = {"Duration"};
  code = allprice_view_code(s, "ALLPRICE_1_2_1_1");
  EXPECT_TRUE(has_line(code, "\tmax(value, 0.) as Exposure format=DOLLAR12.0,"));
  EXPECT_TRUE(has_line(code, "\tcollateral,"));
  EXPECT_TRUE(has_line(code, "\tcase when (collateral>0) then collateral/fx_rate else "
                             "value/fx_rate end as NativeValue format=DOLLAR12.0,"));
  EXPECT_LT(line_at(code, "\tRegion,"), line_at(code, "\tALtype,"));
  EXPECT_EQ(line_at(code, "\tfx_rate") + 1, line_at(code, "\t,Duration"));
  EXPECT_TRUE(has_line(code, "from ALLPRICE_1_2_1_1_p p , ALLPRICE_1_2_1_1_v v,"));

  GeneratedCode cfs = allcashflow_view_code(base_settings(), "");
  EXPECT_TRUE(has_line(cfs, "proc sql;\n\tcreate view OUT.ALLCASHFLOW as"));
  EXPECT_TRUE(has_line(cfs, "from ALLPRICE p, CASHFLOW c"));
  cfs = allcashflow_view_code(base_settings(), "_1_2_1_1");
  EXPECT_TRUE(has_line(cfs, "from ALLPRICE_1_2_1_1 p, CASHFLOW_1_2_1_1 c"));
}

TEST(GeneratedViewText, PortfolioMergeOfThreePartsWithCashFlows) {
  GeneratedCode code = portfolio_parts_merge_code(base_settings(), "IN", 3, true);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(text_of(code),
            "[run] run;\n"
            "data OUT.allprice_v; merge\n"
            "\tIN.allprice_1_1_1_3_v\n\tIN.allprice_1_1_2_3_v\n\tIN.allprice_1_1_3_3_v\n"
            "\t;\tby InstNumber StateNumber\n\t; run;\n"
            "data OUT.allprice_s; set\n\tIN.allprice_1_1_1_3_s\n\t; run;\n"
            "data OUT.allprice_a; set\n\tIN.allprice_1_1_1_3_a;\n\t;\n\trun;\n"
            "data OUT.allprice_p; merge\n"
            "\tIN.allprice_1_1_1_3_p\n\tIN.allprice_1_1_2_3_p\n\tIN.allprice_1_1_3_3_p\n"
            "\t;\tby InstNumber\n[run] \t; run;\n"
            "data OUT.cashflow; merge\n"
            "\tIN.cashflow_1_1_1_3\n\tIN.cashflow_1_1_2_3\n\tIN.cashflow_1_1_3_3\n"
            "\t;\tby InstNumber StateNumber CFNumber\n[run] \t; run;\n");
  EXPECT_FALSE(has_line(portfolio_parts_merge_code(base_settings(), "IN", 3, false),
                        "data OUT.cashflow; merge"));
}

TEST(GeneratedViewText, AnalysisMergeTakesThePositionsOfPartOne) {
  GeneratedCode code = analysis_parts_merge_code(base_settings(), "IN", 2, true);
  ASSERT_TRUE(code.ok());
  EXPECT_TRUE(has_line(code, "\t;\tby InstNumber StateNumber"));
  EXPECT_TRUE(has_line(code, "\tIN.allprice_2_2_1_1_s"));
  int p = line_at(code, "data OUT.allprice_p; set");
  ASSERT_GE(p, 0);
  EXPECT_EQ(code.lines[p + 1].text, "\tIN.allprice_1_2_1_1_p");
  EXPECT_TRUE(has_line(code, "\tIN.cashflow_2_2_1_1"));
}

TEST(GeneratedViewText, NamesAreCheckedBeforeTheyReachTheText) {
  struct Case {
    const char* what;
    ViewSettings s;
    std::string view;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change, std::string view = "STATES") {
    ViewSettings s = base_settings();
    change(s);
    cases.push_back({what, s, view});
  };
  add("libref with a semicolon", [](ViewSettings& s) { s.libref = "O;X"; });
  add("long libref", [](ViewSettings& s) { s.libref = "LIBRARY12"; });
  add("blank libref", [](ViewSettings& s) { s.libref = ""; });
  add("view with a blank", [](ViewSettings&) {}, "ST ATES");
  add("view ending a statement", [](ViewSettings&) {}, "x; run; data y");
  add("column with a quote", [](ViewSettings& s) { s.state_columns = {"IR1", "a'b"}; });
  add("class column", [](ViewSettings& s) { s.class_columns = {"%sysexec"}; });
  add("price column", [](ViewSettings& s) { s.price_columns = {"1ST"}; });
  add("value format", [](ViewSettings& s) { s.value_format = "COMMA,"; });
  for (const Case& c : cases) {
    bool refused = !states_view_code(c.s, c.view).ok() || !allprice_view_code(c.s, c.view).ok() ||
                   !states_merge_code(c.s, "IN", 2).ok() ||
                   !portfolio_parts_merge_code(c.s, "IN", 2, true).ok();
    EXPECT_TRUE(refused) << c.what;
  }
  GeneratedCode refused = states_view_code(base_settings("O;X"), "STATES");
  EXPECT_TRUE(refused.lines.empty());
  EXPECT_EQ(refused.refused, "O;X");
  EXPECT_FALSE(states_merge_code(base_settings(), "IN X", 2).ok());
  EXPECT_FALSE(analysis_parts_merge_code(base_settings(), "", 2, false).ok());
  EXPECT_FALSE(allcashflow_view_code(base_settings(), "_1;").ok());
}

// ---- Generated code run for real ----

const std::vector<TestColumn> kPositionColumns = {
    {"InstNumber"}, {"InstID", 12}, {"InstType", 8}, {"InstSource", 8},
    {"Holding"},    {"ShortPosition"}, {"ALPosition"}, {"Currency", 3}};
const std::vector<TestColumn> kValueColumns = {
    {"InstNumber"}, {"StateNumber"}, {"Value"}, {"FX_Rate"}};
const std::vector<TestColumn> kAnalysisColumns = {
    {"AnalysisNumber"}, {"AnalysisName", 12}, {"AnalysisPart"}};
const std::vector<TestColumn> kStateColumns = {
    {"StateNumber"}, {"AnalysisNumber"}, {"AnalysisPart"}, {"SimulationTime"}, {"_date_"}};

TestRow position(double n, const char* id, double holding) {
  return {{n, holding, 0, 1}, {id, "Bond", "PORT", "USD"}};
}
TestRow value(double inst, double state, double v) { return {{inst, state, v, 1.25}, {}}; }

class GeneratedCodeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    con->submission = zsubini(con);
    ASSERT_NE(con->submission, nullptr);
    platform::clear_message_events();
    platform::reset_error_line_count();
  }
  void TearDown() override { zsubend(con->submission); }

  // Writes the four price data sets of one run part (prefix e.g. "allprice_1_1_2_2") with the
  // instruments given (each priced in states 1 and 2, value = 100 * number + state).
  void write_part(const std::string& prefix, const std::vector<int>& instruments) {
    std::vector<TestRow> positions, values;
    for (int i : instruments) {
      positions.push_back(position(i, ("B" + std::to_string(i)).c_str(), 10.0 * i));
      for (int st : {1, 2}) values.push_back(value(i, st, 100.0 * i + st));
    }
    ASSERT_EQ(testing::write_test_dataset(in.libref(), prefix + "_p", kPositionColumns, positions), 0);
    ASSERT_EQ(testing::write_test_dataset(in.libref(), prefix + "_v", kValueColumns, values), 0);
    ASSERT_EQ(testing::write_test_dataset(in.libref(), prefix + "_a", kAnalysisColumns,
                                          {{{missing_value(), 0}, {""}}, {{1, 1}, {"Shift"}}}),
              0);
    ASSERT_EQ(testing::write_test_dataset(in.libref(), prefix + "_s", kStateColumns,
                                          {{{1, 1, 1, 0, 21000}, {}}, {{2, 1, 1, 0, 21000}, {}}}),
              0);
  }

  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  TempLibrary in{"PARTS"};
  TempLibrary out{"MERGED"};
};

TEST_F(GeneratedCodeRun, AMergeOfTwoPortfolioPartsEqualsTheUnsplitDataSets) {
  write_part("allprice_1_1_1_2", {1, 3});
  write_part("allprice_1_1_2_2", {2, 4});
  write_part("allprice", {1, 2, 3, 4});  // the unsplit run, in the input library
  auto entry = std::make_unique<PortfolioEntry>();
  std::memcpy(entry->library, "PARTS   ", 8);
  entry->portfolio_parts = 2;
  RSKOUT output{};
  std::memcpy(output.libref, "MERGED  ", 8);
  ASSERT_EQ(merge_allprice_from_portparts(con, &output, entry.get(), 0), 0);
  for (const char* kind : {"p", "v", "a", "s"}) {
    std::string merged = rows_of("MERGED", std::string("allprice_") + kind);
    EXPECT_EQ(merged, rows_of("PARTS", std::string("allprice_") + kind)) << kind;
    EXPECT_FALSE(merged.empty()) << kind;
  }
  EXPECT_EQ(platform::error_line_count(), 0);
}

TEST_F(GeneratedCodeRun, AnAnalysisMergeNumbersTheFirstAnalysisRecordMissing) {
  write_part("allprice_1_2_1_1", {1, 2});
  write_part("allprice_2_2_1_1", {1, 2});
  GeneratedCode code = analysis_parts_merge_code(base_settings("MERGED"), "PARTS", 2, false);
  ASSERT_EQ(submit_generated(con, code, false), 0);
  std::string a = rows_of("MERGED", "allprice_a");
  EXPECT_EQ(a.substr(0, a.find('\n')), "AnalysisNumber=. AnalysisName= AnalysisPart=0") << a;
  EXPECT_EQ(rows_of("PARTS", "allprice_1_2_1_1_a").substr(0, 16), "AnalysisNumber=.");
  EXPECT_EQ(rows_of("MERGED", "allprice_p"), rows_of("PARTS", "allprice_1_2_1_1_p"));
  std::string v = rows_of("MERGED", "allprice_v");
  EXPECT_NE(v.find("InstNumber=1 StateNumber=1 Value=101"), std::string::npos) << v;
}

TEST_F(GeneratedCodeRun, TheAllpriceViewReadsBackThePartDataSets) {
  write_part("ALLPRICE", {1, 2});
  ASSERT_EQ(submit_generated(con, allprice_view_code(base_settings("PARTS"), "ALLPRICE"), false),
            0);
  std::string rows = rows_of("PARTS", "ALLPRICE");
  EXPECT_NE(rows.find("InstNumber=1 InstID=B1 InstType=Bond InstSource=PORT StateNumber=1 "
                      "AnalysisNumber=1 AnalysisName=Shift AnalysisPart=1 _date_=21000 "
                      "Value=101 ReturnedValue=8.08 "),
            std::string::npos)
      << rows;
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 4) << rows;
}

TEST_F(GeneratedCodeRun, ARefusedNameRunsNothing) {
  GeneratedCode code = portfolio_parts_merge_code(base_settings("MERGED"), "PA;RTS", 2, false);
  EXPECT_EQ(submit_generated(con, code, false), 1);
  EXPECT_EQ(testing::count_message(598, 3617), 1);
  int rc = 0;
  EXPECT_EQ(testing::open_member("MERGED", "allprice_v", kXoModeInput, &rc), nullptr);
}

// The market-state reader of a run over STATES in library MKT: risk factors IR1 and curve (an
// array with separate columns) bound to their values.
class MarketStates : public GeneratedCodeRun {
 protected:
  void SetUp() override {
    GeneratedCodeRun::SetUp();
    con->exec = exec.get();
    con->project_pool = xmpoolc(16384, 16384, 2);
    exec->run_options = &request;
    request.analysis_parts = 1;
    std::memcpy(request.state_library, "MKT     ", 8);
    factor(&ir1, "IR1", 1, &ir1_value);
    factor(&curve, "curve", 2, curve_value);
    curve.array_flag = 0x02;
    ir1.next = &curve;
    con->variables_head = &ir1;
    ASSERT_EQ(testing::write_test_dataset("MKT", "STATES_a", kAnalysisColumns,
                                          {{{missing_value(), 0}, {""}}, {{1, 1}, {"Shift"}}}),
              0);
    ASSERT_EQ(testing::write_test_dataset(
                  "MKT", "STATES_v",
                  {{"StateNumber"}, {"AnalysisNumber"}, {"AnalysisPart"}, {"IR1"}, {"curve_1"},
                   {"curve_2"}, {"_date_"}},
                  {{{1, 1, 1, 0.05, 0.01, 0.02, 21001}, {}}, {{2, 1, 1, 0.06, 0.03, 0.04, 21002}, {}}}),
              0);
  }
  void TearDown() override {
    (void)rskgdsc_ms(con);  // a reader the test left open, or none
    con->variables_head = nullptr;
    con->exec = nullptr;
    xmpoold(con->project_pool);
    con->project_pool = nullptr;
    GeneratedCodeRun::TearDown();
  }
  void factor(RSKVAR* v, const char* name, double dimension, double* value) {
    std::memset(static_cast<void*>(v), 0, sizeof *v);
    rskname(con, &v->name, name, -1);
    v->kind = kKindFactor;
    v->data_type = dimension > 1 ? kTypeArray : kTypeNum;
    v->dimension = dimension;
    v->value = value;
  }

  TempLibrary mkt{"MKT"};
  std::unique_ptr<RSKEXEC> exec = std::make_unique<RSKEXEC>();
  RunOptionsRecord request{};
  RSKVAR ir1, curve;
  double ir1_value = 0, curve_value[2] = {0, 0};
};

TEST_F(MarketStates, TheReaderFillsTheRunsFieldsAndFactorsFromTheStatesView) {
  // Defining the output kind STATES generates the view over the run's market variables.
  auto outputs = std::make_unique<OutputRunState>();
  init_output_record(&outputs->record);
  exec->output_state = outputs.get();
  RSKOUT output{};
  std::memcpy(output.libref, "MKT     ", 8);
  rskname(con, &output.name, "states", -1);
  RSKOUTD* d = nullptr;
  ASSERT_EQ(rskputd(con, &d, &output, kOutStates), 0);
  EXPECT_EQ(d, nullptr);
  exec->output_state = nullptr;
  ASSERT_EQ(rskgdso_ms(con), 0);
  MarketStateReader* ms = exec->state_reader;
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(std::string(ms->reader.request_memtype, 8), "DATAVIEW");
  EXPECT_EQ(std::string(ms->reader.request_libref, 8), "MKT     ");
  ASSERT_EQ(xoget(ms->reader.dataset), 0);
  EXPECT_EQ(xyvget(ms->reader.record, 0), 0);
  ASSERT_EQ(xoget(ms->reader.dataset), 0);
  EXPECT_EQ(xyvget(ms->reader.record, 0), 0);
  EXPECT_EQ(ms->state_number, 2);
  EXPECT_EQ(ms->analysis_number, 1);
  EXPECT_EQ(ms->date, 21002);
  EXPECT_EQ(ir1_value, 0.06);
  EXPECT_EQ(curve_value[0], 0.03);
  EXPECT_EQ(curve_value[1], 0.04);
  ASSERT_EQ(ms->element_count, 2);
  EXPECT_GT(ms->element_positions[0], 0);
  EXPECT_EQ(rskgdsc_ms(con), 0);
  EXPECT_EQ(ms->reader.dataset, nullptr);
}

TEST_F(MarketStates, OpeningAndSetUpFailures) {
  // No STATES view at all: the open fails.
  EXPECT_EQ(rskgdso_ms(con), 1);
  EXPECT_EQ(exec->state_reader->reader.error, 1);
  // A STATES view without _date_: the set-up fails and the run is marked failed.
  ASSERT_EQ(zsubmit("proc sql; create view MKT.STATES as select StateNumber, AnalysisNumber, "
                    "AnalysisPart, IR1, curve_1, curve_2 from STATES_v; quit;",
                    -1, con->submission, 1, 0, nullptr),
            0);
  EXPECT_EQ(rskgdso_ms(con), 2);
  EXPECT_EQ(exec->failure, 1);
  EXPECT_EQ(testing::count_message(598, 3618), 1);
  // A split run reads its own part's view.
  request.analysis_part = 2;
  request.analysis_parts = 3;
  EXPECT_EQ(rskgdso_ms(con), 1);
  const GeneratedDatasetReader& r = exec->state_reader->reader;
  EXPECT_EQ(std::string(r.member, r.member_length), "STATES_2_3");
}

TEST_F(MarketStates, SplitStatesAreMergedAndTheLibraryBecomesTheOutputs) {
  TempLibrary merged{"OUTLIB"};
  for (int i = 1; i <= 2; ++i) {
    std::string part = "states_" + std::to_string(i) + "_2";
    ASSERT_EQ(testing::write_test_dataset("MKT", part + "_a", kAnalysisColumns,
                                          {{{missing_value(), 0}, {""}}, {{1, static_cast<double>(i)}, {"Shift"}}}),
              0);
    ASSERT_EQ(testing::write_test_dataset(
                  "MKT", part + "_v", {{"StateNumber"}, {"AnalysisNumber"}, {"AnalysisPart"}},
                  {{{2.0 * i - 1, 1, 1.0 * i}, {}}, {{2.0 * i, 1, 1.0 * i}, {}}}),
              0);
  }
  request.state_pieces = 2;
  RSKOUT output{};
  std::memcpy(output.libref, "OUTLIB  ", 8);
  ASSERT_EQ(create_states_v(con, &output), 0);
  EXPECT_EQ(std::string(request.state_library, 8), "OUTLIB  ");
  EXPECT_EQ(rows_of("OUTLIB", "states_v"),
            "StateNumber=1 AnalysisNumber=1 AnalysisPart=1\n"
            "StateNumber=2 AnalysisNumber=1 AnalysisPart=1\n"
            "StateNumber=3 AnalysisNumber=1 AnalysisPart=2\n"
            "StateNumber=4 AnalysisNumber=1 AnalysisPart=2\n");
  std::string a = rows_of("OUTLIB", "states_a");
  EXPECT_EQ(a.substr(0, a.find('\n')), "AnalysisNumber=. AnalysisName= AnalysisPart=0") << a;
  EXPECT_NE(a.find("AnalysisNumber=1 AnalysisName=Shift AnalysisPart=2"), std::string::npos) << a;
}

// The program test results_views_print includes the code the system generates for its
// output directory (tests/programs/golden/results_views_generated.qor); it is kept equal to
// the generator's text here.
TEST(GeneratedViewText, TheProgramTestIncludesTheGeneratedCode) {
  ViewSettings s = base_settings("OUT");
  s.state_columns = {"IR1", "IR2"};
  std::string text =
      "/* Generated by the results unit tests (GeneratedViewText): the views ALLPRICE,\n"
      "   ALLCASHFLOW and STATES of an output library OUT. */\n";
  for (const GeneratedCode& code : {allprice_view_code(s, "ALLPRICE"), allcashflow_view_code(s, ""),
                                    states_view_code(s, "STATES")})
    for (const GeneratedLine& l : code.lines) text += l.text + "\n";
  testing::compare_golden("results_views_generated.qor", text, "../programs");
}

}  // namespace
}  // namespace qor

// Output data sets: names of the kinds in plain and split runs, the columns with their labels
// and formats that several kinds get (listed from the written data sets against a golden
// listing), result names, and the rows rskput writes per kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "records/code_submission.h"
#include "results/output_objects.h"
#include "engine/file_naming.h"
#include "engine/options.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "host/status.h"
#include "results/output_columns.h"
#include "results/output_datasets.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/rskvar.h"
#include "results/aggregation.h"
#include "results/hcub_output.h"
#include "host/library.h"
#include "host/log.h"
#include "host/pool.h"
#include "support/value_sets.h"
#include "records/execution_block.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

void set_text(char* field, int room, const std::string& text) {
  std::memset(field, ' ', room);
  std::memcpy(field, text.data(), text.size());
}

class OutputDatasets : public ::testing::Test {
 protected:
  void SetUp() override {
    con->exec = exec.get();
    exec->output_state = state.get();
    init_output_record(&state->record);
    state->initial = state->record;
    std::memcpy(state->currency, "EUR", 3);
    state->valuation_date = 21000;
    state->base_date = 20999;
    state->valuation_datetime = missing_value();
    state->inst_id_width = 12;
    state->inst_type_width = 6;
    state->inst_source_width = 10;
    state->factor_name_width = 10;
    state->factor_label_width = 20;
    set_text(analyses[0].name, 32, "MyAnal");
    analyses[0].number = 1;
    analyses[0].result_message = 5605;
    set_text(analyses[1].name, 32, "MonteCarlo");
    analyses[1].number = 2;
    analyses[1].result_message = 5610;
    analyses[1].simulation = 1;
    analyses[1].categories = 12;
    analyses[1].replications = 1000;
    analyses[1].longest_output_variable = 2;
    state->analyses = analyses;
    state->analysis_count = 2;
    std::memcpy(output.libref, "WORK    ", 8);
    rskname(con, &output.name, "risk_results", -1);
    state->instrument.id_length = 4;
    set_text(state->instrument.id, 256, "BND1");
    set_text(state->instrument.type, 32, "Bond");
    set_text(state->instrument.source, 32, "PORT");
    std::memcpy(state->instrument.currency, "USD", 3);
  }

  // Defines the kind, writes nothing and closes it; the column listing of the data set.
  std::string contents(int kind) {
    RSKOUTD* d = nullptr;
    EXPECT_EQ(rskputd(con, &d, &output, kind), 0);
    if (!d) return "(no descriptor)\n";
    std::string name(d->name, d->name_length);
    EXPECT_EQ(close_output_dataset(con, d, 0), 0);
    return listing(name);
  }

  // Sends the log to a temporary file until text() gives back what was logged meanwhile;
  // errors() counts the ERROR lines logged since the capture started.
  class LogCapture {
   public:
    LogCapture() : file_(std::tmpfile()), errors_(xperrors()) { platform::set_log_stream(file_); }
    ~LogCapture() { finish(); }
    long errors() const { return xperrors() - errors_; }
    std::string text() {
      finish();
      return text_;
    }

   private:
    void finish() {
      if (!file_) return;
      platform::set_log_stream(stderr);
      std::rewind(file_);
      for (int c; (c = std::fgetc(file_)) != EOF;) text_.push_back(static_cast<char>(c));
      std::fclose(file_);
      file_ = nullptr;
    }
    std::FILE* file_;
    long errors_;
    std::string text_;
  };

  static std::string listing(const std::string& member) {
    XOOPENREQ request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.libref, "WORK    ", 8);
    std::memcpy(request.member, member.data(), member.size());
    request.member_length = static_cast<int>(member.size());
    std::memset(request.memtype, ' ', 8);
    request.mode = kXoModeInput;
    XODS* h = nullptr;
    if (xoopen(&h, &request) != 0 || !h) return member + ": not written\n";
    char label[kXoLabelMax + 1] = {};
    EXPECT_EQ(xoinfo(h, kXoInfoLabel, label), 0);
    std::string out = member + " \"" + label + "\"\n";
    int count = 0;
    EXPECT_EQ(xvallvr(h, &count), 0);
    for (int i = 1; i <= count; ++i) {
      XVDESC v;
      EXPECT_EQ(xvname(h, i, &v), 0);
      char line[600];
      std::snprintf(line, sizeof line, "  %-22s %s %3d %s%s%s \"%s\"\n", v.name,
                    v.type == kXoNumeric ? "num " : "char", v.length, v.format,
                    v.format_width ? std::to_string(v.format_width).c_str() : "",
                    v.format_length ? ("." + (v.format_decimals ? std::to_string(v.format_decimals)
                                                                : std::string()))
                                          .c_str()
                                    : "",
                    v.label);
      out += line;
    }
    std::int64_t obs = 0;
    EXPECT_EQ(xoinfo(h, kXoInfoObservations, &obs), 0);
    out += "  observations: " + std::to_string(obs) + "\n";
    (void)xoclose(h, 0);
    return out;
  }

  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  std::unique_ptr<RSKEXEC> exec = std::make_unique<RSKEXEC>();
  std::unique_ptr<OutputRunState> state = std::make_unique<OutputRunState>();
  OutputAnalysisInfo analyses[2]{};
  RSKOUT output{};
};

TEST(OutputKindNames, PlainSplitAndAnalysisNames) {
  OutputRunParts analysis_split{1, 2, 1, 1};
  OutputRunParts portfolio_split{2, 3, 1, 4};
  struct Case {
    int kind;
    const OutputRunParts* parts;
    int analysis;
    const char* analysis_name;
    const char* expected;
  } cases[] = {
      {kOutValues, &analysis_split, 0, "", "VALUES_1_2_1_1"},
      {kOutMktstate, &analysis_split, 0, "", "MKTSTATE_1_2"},
      {kOutMktstate, &portfolio_split, 0, "", "MKTSTATE_2_3"},
      {kOutStatesA, &analysis_split, 0, "", "STATES_1_2_A"},
      {kOutAllpriceV, &portfolio_split, 0, "", "ALLPRICE_2_3_1_4_V"},
      {kOutInstvals, nullptr, 0, "", "INSTVALS"},
      {kOutErrors, nullptr, 0, "", "ERRORS"},
      {kOutSummary, &portfolio_split, 0, "", "SUMMARY"},
      {kOutModcov, nullptr, 1, "", "MODCOV"},
      {kOutModcov, nullptr, 3, "", "MODCOV3 "},
      {kOutModcov, nullptr, 12, "", "MODCOV12"},
      {kOutFixed, nullptr, 2, "CovSim  ", "FIXED_CovSim"},
      {kOutCholesky, nullptr, 2, "CovSim", "CHOLESKY_CovSim"},
      {77, nullptr, 0, "", ""},
  };
  for (const Case& c : cases) {
    char name[33];
    output_dataset_name(c.kind, c.parts, c.analysis, c.analysis_name, name);
    EXPECT_STREQ(name, c.expected) << c.kind;
  }
  EXPECT_EQ(writes_result_name(kOutSimstat), 1);
  EXPECT_EQ(writes_result_name(kOutSummary), 0);
}

TEST(OutputKindNames, PercentileNames) {
  std::string all;
  for (int i = 0; i < 19; ++i) all += std::string(percentile_name(i)) + " ";
  EXPECT_EQ(all,
            "P_005 P_01 P_025 P_05 P_10 P_20 P_25 P_30 P_40 P_50 P_60 P_70 P_75 P_80 P_90 P_95 "
            "P_975 P_99 P_995 ");
}

// The columns, labels and formats of several kinds, with a FORMATS override of VaR and PL.
TEST_F(OutputDatasets, ColumnsLabelsAndFormatsOfSeveralKinds) {
  OptionRecord& o = con->options->records[1];
  o.detailed = 1;
  rskpnam(con, &o.format_path, "VaR=COMMA20.4,PL=F8.1,NoSuch=F3.", -1);
  state->simulation = 1;
  state->classification = 1;
  RSKOUTD* summary = output_descriptor(state.get(), kOutSummary);
  summary->requested = 1;
  summary->requests.var = 1;
  output_descriptor(state.get(), kOutSimstat)->requests.pl = 1;
  output_descriptor(state.get(), kOutSens)->requested = 1;
  output_descriptor(state.get(), kOutAllpriceV)->requests.pl = 1;
  std::string all;
  for (int kind : {kOutInstvals, kOutErrors, kOutSummary, kOutSens2, kOutSimstat, kOutMktstate,
                   kOutValues, kOutAllpriceV, kOutPlcurve})
    all += contents(kind);
  testing::compare_golden("output_contents.lst", all, "results");
}

TEST_F(OutputDatasets, ReopeningAndViews) {
  RSKOUTD* first = nullptr;
  RSKOUTD* second = nullptr;
  ASSERT_EQ(rskputd(con, &first, &output, kOutInstvals), 0);
  ASSERT_EQ(rskputd(con, &second, &output, kOutInstvals), 0);
  EXPECT_EQ(first, second);
  RSKOUTD* view = nullptr;
  EXPECT_EQ(rskputd(con, &view, &output, kOutAllprice), 0);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(output.file_count, 2);
  EXPECT_EQ(rskputd(con, &view, &output, 77), 1);
  EXPECT_EQ(close_output_dataset(con, first, 1), 0);
}

TEST_F(OutputDatasets, ResultNames) {
  RSKOUTD d{};
  d.result_number = 3;
  OutputRecord& r = state->record;
  struct Case {
    int part;
    double simulation_case, time;
    const char* variable;
    const char* expected;
  } cases[] = {
      {2, missing_value(), missing_value(), "", "  3. MyAnal 2"},
      {1, missing_value(), missing_value(), "", "  3. MyAnal"},
      {1, 0, 1, "PV", "  3. MyAnal: 1. PV"},
      {1, 4, missing_value(), "PV", "  3. MyAnal: (4) PV"},
  };
  for (const Case& c : cases) {
    state->current_part = c.part;
    set_text(r.analysis_name, 32, "MyAnal");
    set_text(r.output_variable, 32, c.variable);
    r.simulation_case = c.simulation_case;
    r.simulation_time = c.time;
    rskputr(con, &d);
    EXPECT_EQ(std::string(r.result_name, std::strlen(c.expected) + 1),
              std::string(c.expected) + " ");
  }
  // Widths: MyAnal 6 + 5; MonteCarlo 10 + 7 + (2 + 3) + (4 + 2) + 2 = 30; plus 5.
  EXPECT_EQ(get_max_result_name_length(con, &d), 35);
}

// Rows per kind: MKTSTATE writes VALUES and CHANGES and counts one; ALLPRICE_V leaves failed
// prices out; a descriptor never opened is a no-op; a state without replication writes it
// missing.
TEST_F(OutputDatasets, RowsPerKind) {
  state->simulation = 1;
  RSKOUTD* unopened = output_descriptor(state.get(), kOutSimvalue);
  EXPECT_EQ(rskput(con, unopened), 0);
  EXPECT_EQ(unopened->observations, 0);

  RSKOUTD* mkt = nullptr;
  ASSERT_EQ(rskputd(con, &mkt, &output, kOutMktstate), 0);
  state->state = OutputStateRecord{};
  state->state.index = 4;
  state->state.replication = -1;
  state->state.simulation_case = -1;
  state->state.simulation_time = 0;
  set_text(state->state.analysis_name, 32, "MyAnal");
  state->state.analysis_number = 1;
  state->state.type_message = 5605;
  set_text(state->state.name, 32, "");
  set_text(state->state.name2, 32, "");
  EXPECT_EQ(rskput(con, mkt), kRcOk);
  EXPECT_EQ(mkt->observations, 1);
  EXPECT_TRUE(is_missing(state->record.simulation_replication));
  EXPECT_EQ(state->record.state_number, 5);
  EXPECT_EQ(close_output_dataset(con, mkt, 0), 0);

  RSKOUTD* v = nullptr;
  ASSERT_EQ(rskputd(con, &v, &output, kOutAllpriceV), 0);
  state->instrument.number = 7;
  state->record.value = 101.5;
  EXPECT_EQ(rskput(con, v), kRcOk);
  state->instrument.pricing_failed = 1;
  state->record.value = missing_value();
  EXPECT_EQ(rskput(con, v), kRcOk);
  EXPECT_EQ(v->observations, 1);
  EXPECT_EQ(close_output_dataset(con, v, 0), 0);

  RSKOUTD bad{};
  bad.open = 1;
  bad.kind = 77;
  EXPECT_EQ(rskput(con, &bad), kRcOk);  // reported as an internal error, nothing written
  EXPECT_EQ(bad.observations, 0);
  EXPECT_EQ(listing("MKTSTATE").find("observations: 2") != std::string::npos, true);
  EXPECT_EQ(listing("ALLPRICE_V").find("observations: 1") != std::string::npos, true);
}


// A variable record as the column families read it, with its own value storage.
struct TestVariable {
  RSKVAR v{};
  double numbers[4]{};
  char chars[16]{};
  TestVariable(RSKCON* con, const char* name, int kind, int type_class, const char* label = "",
               int length = 8) {
    rskname(con, &v.name, name, -1);
    v.kind = kind;
    v.type_class = static_cast<std::int16_t>(type_class);
    v.data_type = type_class == 2 ? kTypeChar : kTypeNum;
    v.value_length = static_cast<std::int16_t>(length);
    v.properties.description = NameHead{0, static_cast<std::uint16_t>(std::strlen(label)),
                                        const_cast<char*>(label)};
    std::memset(v.format_base, ' ', sizeof v.format_base);
    v.value = type_class == 2 ? static_cast<void*>(chars) : static_cast<void*>(numbers);
    std::memset(chars, ' ', sizeof chars);
    v.used = 1;
  }
  void format(const char* name, int width, int decimals) {
    std::memcpy(v.format_base, name, std::strlen(name));
    v.format_width = width;
    v.format_decimals = decimals;
  }
};

// The families of columns: class variables (InstID among them in ALLPRICE_P), instrument and
// output variables with element columns, statistics, risk factors by mode (with the delta
// labels and a pointer factor refused), the factors of an analysis, the simulation outputs
// with their at-risk companions and the cash-flow items with their legs.
class OutputFamilies : public OutputDatasets {
 protected:
  void SetUp() override {
    OutputDatasets::SetUp();
    coupon.format("PERCENT", 8, 2);
    pv01.v.role = kRoleComputed;
    flows.v.data_type = kTypeArray;
    flows.v.dimension = 3;
    unused.v.used = 0;
    inst_id.v.next = &coupon.v;
    coupon.v.next = &pv01.v;
    pv01.v.next = &flows.v;
    flows.v.next = &unused.v;
    saved_variables = con->variables_head;
    con->variables_head = &inst_id.v;
    con->options->records[1].instarrays = 1;

    nodes[0] = AggregationClassNode{&nodes[1], &desk.v, 0, desk.chars, 8, kStoreChar};
    nodes[1] = AggregationClassNode{nullptr, &inst_id.v, 8, inst_id.chars, 12, kStoreChar};
    aggregation.class_variables = &nodes[0];
    state->aggregation = &aggregation;
    state->class_active = 1;

    factors[0] = OutputFactor{&rate1.v, 1u << 2};
    factors[1] = OutputFactor{&rate2.v, 1u << 3};
    pointer.v.type_class = 3;
    factors[2] = OutputFactor{&pointer.v, ~0u};
    state->factors = factors;
    state->factor_count = 3;
    analysis_factors[0] = &rate2.v;
    analysis_factors[1] = &rate1.v;
    state->analysis_factors = analysis_factors;
    state->analysis_factor_count = 2;

    auto entry = [&](OutputSimulationEntry& e, const char* name, const char* label, RSKVAR* v) {
      e = OutputSimulationEntry{};
      std::memcpy(e.name, name, std::strlen(name));
      e.name_length = static_cast<int>(std::strlen(name));
      std::memcpy(e.label, label, std::strlen(label));
      e.label_length = static_cast<int>(std::strlen(label));
      e.variable = v;
      e.summary = e.state_dependent = 1;
      e.at_risk = &at_risk;
    };
    entry(entries[0], "PV", "Present value", &pv01.v);
    entry(entries[1], "Return", "Return", &pv01.v);
    entry(entries[2], "Excl", "", &pv01.v);
    entries[2].excluded = 1;
    state->simulation_entries = entries;
    state->simulation_entry_count = 3;
    state->state_outputs = 1;

    for (int i = 0; i < 2; ++i) {
      const char* name = i == 0 ? "Fix" : "Flt";
      std::memcpy(legs[i].name, name, 3);
      legs[i].name_length = 3;
      legs[i].date = &leg_values[i][0];
      legs[i].amount = &leg_values[i][1];
      legs[i].note = &leg_values[i][2];
    }
    state->legs = legs;
    state->leg_count = 2;

    std::memcpy(statistic.name, "Avg", 3);
    statistic.name_length = 3;
    std::memcpy(statistic.kind_name, "Mean", 4);
    statistic.kind_length = 4;
    statistic.value = &statistic_value;
    state->statistic_list = &statistic;
    state->statistic_count = 1;
    state->statistics = 1;
  }
  void TearDown() override { con->variables_head = saved_variables; }

  // Row row (from 1) of a written member: the number of a column, or its text when text is
  // given room.
  static double stored(const char* member, int row, const char* column, char* text = nullptr,
                       int room = 0) {
    XOOPENREQ request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.libref, "WORK    ", 8);
    std::memcpy(request.member, member, std::strlen(member));
    request.member_length = static_cast<int>(std::strlen(member));
    std::memset(request.memtype, ' ', 8);
    request.mode = kXoModeInput;
    XODS* h = nullptr;
    if (xoopen(&h, &request) != 0) return -1;
    double x = -1;
    int number = 0;
    bool found = xvfind(h, column, -1, &number, 0) == 0;
    for (int i = 0; i < row; ++i) found = found && xoget(h) == 0;
    if (found && text) {
      EXPECT_EQ(xvget1c(h, number, text, room), 0);
    } else if (found) {
      EXPECT_EQ(xvget1f(h, number, &x), 0);
    }
    (void)xoclose(h, 0);
    return x;
  }

  TestVariable inst_id{con, "InstID", kKindSystem, 2, "Instrument identifier", 12};
  TestVariable coupon{con, "Coupon", kKindInstrument, 1, "Coupon rate"};
  TestVariable pv01{con, "PV01", kKindOutput, 1, "Price value of a basis point"};
  TestVariable flows{con, "Flows", kKindInstrument, 1, "Flows"};
  TestVariable unused{con, "Unused", kKindInstrument, 1};
  TestVariable desk{con, "Desk", kKindInstrument, 2, "Trading desk", 8};
  TestVariable rate1{con, "Rate1", kKindFactor, 1, "One-year rate"};
  TestVariable rate2{con, "Rate2", kKindFactor, 1};
  TestVariable pointer{con, "Curve", kKindFactor, 1};
  RSKVAR* saved_variables = nullptr;
  AggregationClassNode nodes[2]{};
  RSKGRP aggregation{};
  OutputFactor factors[3]{};
  RSKVAR* analysis_factors[2]{};
  OutputSimulationEntry entries[3]{};
  double at_risk = 0;
  OutputCashFlowLeg legs[2]{};
  double leg_values[2][3]{};
  OutputStatisticColumn statistic{};
  double statistic_value = 0;
};

TEST_F(OutputFamilies, ColumnsOfTheFamilies) {
  state->current_analysis = &analyses[0];
  output_descriptor(state.get(), kOutSens)->requested = 1;
  RSKOUTD* summary = output_descriptor(state.get(), kOutSummary);
  summary->requested = 1;
  summary->requests.var = 1;
  std::string all;
  for (int kind : {kOutInstvals, kOutInstcfs, kOutMktrates, kOutAllpriceP, kOutSummary,
                   kOutSimvalue, kOutFixed})
    all += contents(kind);
  testing::compare_golden("output_families.lst", all, "results");
  // INSTVALS, MKTRATES and SUMMARY each meet the pointer factor.
  EXPECT_EQ(testing::count_message(598, 2851), 3);
}

// MKTSTATE writes the factor values, then their changes from the base case: a difference, the
// unchanged mark, missing when the base is missing, a current missing value left as it is, a
// character factor blanked; the values are put back after.
TEST_F(OutputFamilies, MarketStateChanges) {
  TestVariable rate3{con, "Rate3", kKindFactor, 1};
  TestVariable rate4{con, "Rate4", kKindFactor, 1};
  TestVariable name{con, "Region", kKindFactor, 2, "", 4};
  double base[4] = {0.04, 0.03, missing_value(), 1.0};
  rate1.numbers[0] = 0.05;
  rate2.numbers[0] = 0.03;
  rate3.numbers[0] = 0.07;
  rate4.numbers[0] = missing_value();
  std::memcpy(name.chars, "EURO", 4);
  rate1.v.copy = &base[0];
  rate2.v.copy = &base[1];
  rate3.v.copy = &base[2];
  rate4.v.copy = &base[3];
  OutputFactor list[5] = {{&rate1.v, 0}, {&rate2.v, 0}, {&rate3.v, 0}, {&rate4.v, 0},
                          {&name.v, 0}};
  state->factors = list;
  state->factor_count = 5;
  RSKOUTD* d = nullptr;
  ASSERT_EQ(rskputd(con, &d, &output, kOutMktstate), 0);
  state->state = OutputStateRecord{};
  state->state.replication = state->state.simulation_case = state->state.simulation_time = -1;
  EXPECT_EQ(rskput(con, d), kRcOk);
  EXPECT_EQ(rate1.numbers[0], 0.05);
  EXPECT_EQ(std::string(name.chars, 4), "EURO");
  EXPECT_EQ(close_output_dataset(con, d, 0), 0);

  EXPECT_EQ(stored("MKTSTATE", 1, "Rate1"), 0.05);
  char type[8] = {};
  stored("MKTSTATE", 2, "_Type_", type, 7);
  EXPECT_EQ(std::string(type, 7), "CHANGES");
  EXPECT_NEAR(stored("MKTSTATE", 2, "Rate1"), 0.01, 1e-12);
  EXPECT_EQ(missing_code(stored("MKTSTATE", 2, "Rate2")), kMissingUnderscore);
  EXPECT_EQ(missing_code(stored("MKTSTATE", 2, "Rate3")), kMissingDot);
  EXPECT_EQ(missing_code(stored("MKTSTATE", 2, "Rate4")), kMissingDot);
  char region[5] = {};
  stored("MKTSTATE", 2, "Region", region, 4);
  EXPECT_EQ(std::string(region, 4), "    ");
  EXPECT_EQ(stored("MKTSTATE", 3, "Rate1"), -1);  // two rows only
}

// With sensitivities requested, the factor columns of INSTVALS ("Delta wrt ...") show the
// instrument's delta of each factor, missing where no analysis gave one; each factor's current
// value is put back after the write, and the delta is spent with the row.
TEST_F(OutputFamilies, InstrumentValuesShowTheInstrumentsDeltas) {
  output_descriptor(state.get(), kOutSens)->requested = 1;
  double base = 0.04;
  rate1.numbers[0] = 0.05;
  rate1.v.copy = &base;
  rate1.v.delta_result = -12.5;
  RSKOUTD* d = nullptr;
  ASSERT_EQ(rskputd(con, &d, &output, kOutInstvals), 0);
  state->instrument.number = 3;
  EXPECT_EQ(rskput(con, d), kRcOk);
  EXPECT_EQ(rate1.numbers[0], 0.05);
  EXPECT_TRUE(is_missing(rate1.v.delta_result));
  state->instrument.number = 4;
  EXPECT_EQ(rskput(con, d), kRcOk);
  EXPECT_EQ(close_output_dataset(con, d, 0), 0);
  EXPECT_EQ(stored("INSTVALS", 1, "Rate1"), -12.5);
  EXPECT_EQ(stored("INSTVALS", 1, "InstNumber"), 3);
  EXPECT_EQ(missing_code(stored("INSTVALS", 2, "Rate1")), kMissingDot);
  EXPECT_EQ(stored("INSTVALS", 2, "InstNumber"), 4);
}


// Closing the run's outputs: one that received no observation is deleted with its form entry,
// one with rows and a MODCOV without rows stay; the descriptors are cleared after.
TEST_F(OutputDatasets, ClosingDeletesEmptyOutputs) {
  RSKOUTD* values = nullptr;
  RSKOUTD* optvalue = nullptr;
  RSKOUTD* modcov = nullptr;
  ASSERT_EQ(rskputd(con, &values, &output, kOutInstvals), 0);
  ASSERT_EQ(rskputd(con, &optvalue, &output, kOutOptvalue), 0);
  state->current_analysis = &analyses[0];
  ASSERT_EQ(rskputd(con, &modcov, &output, kOutModcov), 0);
  EXPECT_EQ(output.file_count, 3);
  state->instrument.number = 1;
  EXPECT_EQ(rskput(con, values), kRcOk);
  EXPECT_EQ(rskoutc(con, &output), 0);
  EXPECT_EQ(output.file_count, 2);
  for (RSKOUTFILE* f = output.files_head; f; f = f->link) EXPECT_NE(f->kind, kOutOptvalue);
  EXPECT_NE(listing("INSTVALS").find("observations: 1"), std::string::npos);
  EXPECT_EQ(listing("OPTVALUE"), "OPTVALUE: not written\n");
  EXPECT_NE(listing("MODCOV").find("observations: 0"), std::string::npos);
  EXPECT_EQ(output_descriptor(state.get(), kOutInstvals)->open, 0);
  EXPECT_EQ(output_descriptor(state.get(), kOutInstvals)->kind, 0);
}

// A close that cannot store an output's rows (here a folder stands where its member goes) is
// reported by number as an ERROR, naming the data set, and what stood there is left alone.
TEST_F(OutputDatasets, AnOutputThatCannotBeStoredIsReportedByItsClose) {
  namespace fs = std::filesystem;
  RSKOUTD* values = nullptr;
  ASSERT_EQ(rskputd(con, &values, &output, kOutInstvals), 0);
  state->instrument.number = 1;
  EXPECT_EQ(rskput(con, values), kRcOk);
  const char* path = nullptr;
  int length = 0;
  ASSERT_EQ(zlib2ph("WORK", &path, &length), 0);
  const fs::path member = fs::path(std::string(path, static_cast<std::size_t>(length))) /
                          "instvals.qor7bdat";
  fs::remove_all(member);
  fs::create_directories(member / "in_the_way");
  LogCapture log;
  rskputc(con, nullptr, values);
  const long logged = log.errors();
  const std::string text = log.text();
  EXPECT_GE(logged, 1);
  EXPECT_NE(text.find("ERROR: The output data set INSTVALS could not be stored"), std::string::npos)
      << text;
  EXPECT_TRUE(fs::is_directory(member / "in_the_way"));
  EXPECT_EQ(values->open, 0);
  fs::remove_all(member);
}

// A row that cannot be written (the disk full) makes rskput answer kRcWrite, is reported once,
// and the data set is dropped at its close, reported as not stored: what was stored before
// stays, never a data set missing rows.
TEST_F(OutputDatasets, AnOutputThatLostARowIsNotStored) {
  RSKOUTD* values = nullptr;
  ASSERT_EQ(rskputd(con, &values, &output, kOutInstvals), 0);
  state->instrument.number = 1;
  ASSERT_EQ(rskput(con, values), kRcOk);
  rskputc(con, nullptr, values);
  ASSERT_NE(listing("INSTVALS").find("observations: 1"), std::string::npos);

  ASSERT_EQ(rskputd(con, &values, &output, kOutInstvals), 0);
  LogCapture log;
  int written = 0, code = kRcOk;
  {
    testing::FileSizeLimit limit(256 * 1024);  // below one buffer of rows
    while (written < 100000 && (code = rskput(con, values)) == kRcOk) ++written;
  }
  const long at_first = log.errors();
  const int after = rskput(con, values);  // room again: the data set still takes no rows
  const long at_rows = log.errors();
  rskputc(con, nullptr, values);
  const long logged = log.errors();
  const std::string text = log.text();
  EXPECT_GT(written, 0);
  EXPECT_EQ(code, kRcWrite);
  EXPECT_EQ(after, kRcWrite);
  EXPECT_GE(at_first, 1) << text;
  EXPECT_EQ(at_rows, at_first) << text;  // the lost rows are reported once
  EXPECT_EQ(logged, at_first + 1) << text;
  EXPECT_NE(text.find("ERROR: The output data set INSTVALS could not be stored"), std::string::npos)
      << text;
  EXPECT_EQ(values->open, 0);
  EXPECT_NE(listing("INSTVALS").find("observations: 1"), std::string::npos);
}

// An ALGAPS that received no row is deleted by the close like every empty output, and nothing
// is submitted to post-process it; one with rows is post-processed through code submission.
TEST_F(OutputDatasets, AnEmptyGapDataSetIsDeletedAndNotPostProcessed) {
  SubmissionArea* area = zsubini(con);
  ASSERT_NE(area, nullptr);
  con->submission = area;
  RSKOUTD* gaps = nullptr;
  ASSERT_EQ(rskputd(con, &gaps, &output, kOutAlgaps), 0);
  EXPECT_EQ(rskoutc(con, &output), 0);
  EXPECT_EQ(listing("ALGAPS"), "ALGAPS: not written\n");
  EXPECT_EQ(area->state, 0);
  ASSERT_EQ(rskputd(con, &gaps, &output, kOutAlgaps), 0);
  EXPECT_EQ(rskput(con, gaps), kRcOk);
  EXPECT_EQ(rskoutc(con, &output), 0);
  EXPECT_NE(listing("ALGAPS").find("observations: 1"), std::string::npos);
  EXPECT_NE(area->state, 0);
  con->submission = nullptr;
  zsubend(area);
}

// Opening an output for a run resets the observation record and takes the run's date-time, or
// the time of the open when the run set none.
TEST_F(OutputDatasets, OpeningTakesTheRunDateTime) {
  state->record.value = 5;
  state->run_datetime = 2.0e9;
  ASSERT_EQ(rskouto(con, &output, 0), 0);
  EXPECT_EQ(output.run_time, 2.0e9);
  EXPECT_TRUE(is_missing(state->record.value));
  state->run_datetime = 0;
  ASSERT_EQ(rskouto(con, &output, 0), 0);
  EXPECT_GT(output.run_time, 2.0e9);
}


// Option HCUBS on a run without a cross-classification: INSTVALS gains its _Total_ column and
// no cube; SUMMARY's cube table is the single table RESULTS, led by its _Total_ dimension
// (cube only, one level) and written beside the data set.
TEST_F(OutputDatasets, CubeWithoutAggregationIsLedByItsTotal) {
  con->options->records[1].hcubs = 1;
  con->options->records[1].datasets = 1;
  RSKOUTD* values = nullptr;
  RSKOUTD* summary = nullptr;
  ASSERT_EQ(rskputd(con, &values, &output, kOutInstvals), 0);
  EXPECT_EQ(values->cube_handle, nullptr);
  ASSERT_EQ(rskputd(con, &summary, &output, kOutSummary), 0);
  EXPECT_EQ(testing::count_message(598, 2517), 0);
  EXPECT_EQ(testing::count_message(598, 2512), 0);
  EXPECT_EQ(summary->cube, 1);
  ASSERT_NE(summary->cube_handle, nullptr);
  auto* h = static_cast<HcubOutput*>(summary->cube_handle);
  ASSERT_EQ(h->leading.size(), 1u);
  EXPECT_EQ(std::string(h->leading[0].symbol->name, 7), "_Total_");
  EXPECT_EQ(h->leading[0].symbol->level_count, 1);
  EXPECT_EQ(h->hierarchies.size(), 1u);
  EXPECT_NE(h->table, nullptr) << "RESULTS is selected at open";
  EXPECT_EQ(summary->mode, kOutModeDataset);
  EXPECT_EQ(close_output_dataset(con, values, 0), 0);
  EXPECT_EQ(rskhcbc(con, h, 1), 0);
  summary->cube_handle = nullptr;
  EXPECT_EQ(close_output_dataset(con, summary, 0), 0);
  EXPECT_NE(listing("INSTVALS").find("_Total_"), std::string::npos);
  EXPECT_EQ(listing("SUMMARY").find("_Total_"), std::string::npos) << "a cube-only column";
}

// An output data set that ends with no rows goes with its cube table: the cube being written is
// dropped and the member an earlier run left in the output's library is removed with the data
// set; an output with rows keeps both.
TEST_F(OutputDatasets, AnEmptyOutputLosesItsCubeMember) {
  XHLINFO work{};
  ASSERT_EQ(xhlinf2("WORK    ", &work), 0);
  std::string directory(work.path, static_cast<std::size_t>(work.path_len));
  rskpnam(con, &output.path, directory.data(), static_cast<int>(directory.size()));
  QORPOOL* pool = xmpoolc(4096, 4096, 2);
  ZVALSET* desks = nullptr;
  ASSERT_EQ(zvinit(&desks, pool, kZvCharacter, 1, 0), 0);
  ASSERT_EQ(zvadd(desks, "A"), 0);
  char desk = 'A';
  double value = 1;
  for (int rows : {0, 1}) {
    (void)xddel2("WORK    ", "SUMMARY", 7, "DATA    ");  // another test's data set of that name, if there is one
    std::string old_member = directory + "/summary.qor7bhcb";
    std::FILE* f = std::fopen(old_member.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("an earlier run's cube", f);
    std::fclose(f);
    RSKOUTD* d = nullptr;
    ASSERT_EQ(rskputd(con, &d, &output, kOutSummary), 0);
    HcubOutput* h = nullptr;
    ASSERT_EQ(rskhcbo(con, &h, nullptr, "WORK    ", "SUMMARY", 7, "", 0, "WORK    ", "SUMMARY", 7),
              0);
    ASSERT_EQ(rskhcbv(con, h, kHcubLeadingClass, "DESK", -1, 2, "", 0, &desk, 1, desks, "$", 1, 0),
              0);
    ASSERT_EQ(rskhcbv(con, h, kHcubAnalysis, "MTM", -1, 1, "", 0, &value, 2, nullptr, "", 0, 0),
              0);
    ASSERT_EQ(rskhcbe(con, h), 0);
    ASSERT_EQ(rskhcbw(con, h), 0);
    d->cube_handle = h;
    d->observations = rows;
    rskputc(con, nullptr, d);
    EXPECT_EQ(d->cube_handle, nullptr);
    EXPECT_EQ(std::filesystem::exists(old_member), rows > 0) << rows;
    EXPECT_EQ(listing("SUMMARY").find("not written") == std::string::npos, rows > 0) << rows;
    std::filesystem::remove(old_member);
  }
  xmpoold(pool);
  output.path.length = 0;
}


// The output columns that variables need: the members of the used instrument types (InstID
// left out, an array by its elements, each variable once), then the requested computed outputs
// that no type holds.
TEST_F(OutputFamilies, SetupCountsTheColumnsOfVariables) {
  auto type = std::make_unique<RSKCLS>();
  type->in_use = 1;
  VariableListNode members[5]{};
  RSKVAR* list[5] = {&inst_id.v, &coupon.v, &flows.v, &pv01.v, &coupon.v};
  for (int i = 0; i < 5; ++i) {
    members[i].var = list[i];
    members[i].next = i < 4 ? &members[i + 1] : nullptr;
  }
  type->members_head = &members[0];
  TestVariable extra{con, "Extra", kKindOutput, 1};
  extra.v.role = kRoleComputed;
  unused.v.next = &extra.v;
  void* saved_types = con->instrument_block->types_head;
  RSKVAR* saved_id = con->system_vars[kSysInstID];
  con->instrument_block->types_head = type.get();
  con->system_vars[kSysInstID] = &inst_id.v;
  EXPECT_EQ(setup_output(con), 0);
  con->instrument_block->types_head = saved_types;
  con->system_vars[kSysInstID] = saved_id;
  unused.v.next = nullptr;
  EXPECT_EQ(state->other_scalars, 1);    // Coupon
  EXPECT_EQ(state->other_elements, 3);   // Flows
  EXPECT_EQ(state->output_scalars, 2);   // PV01, Extra
  EXPECT_EQ(state->output_elements, 0);
}

}  // namespace
}  // namespace qor

// The output phase of a run: the "Analysis Summary" row of the whole portfolio and of each cell
// of a cross-classification in crossing order, the fixed order of the output definitions and
// what a failed definition leaves unwritten, the kinds' dispatch by output kind, the dates the
// rows carry; and the results utility file that a run part writes and that later parts read
// back and check against their own analyses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/file_naming.h"
#include "analysis/analysis_factors.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "results/aggregation.h"
#include "results/hcub_output.h"
#include "results/output_objects.h"
#include "run/driver/output_phase.h"
#include "working/processing_structure.h"
#include "run/driver/results_file.h"
#include "records/run_options.h"
#include "run/driver/run_setup.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/results/member_rows.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor {
namespace {

// A result cell: its head holds the summary of the instruments of the cell.
struct Cell {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(512);
  Cell(int instruments, int missing, double value, double exposure) {
    ResultCellHead h{};
    h.instruments = instruments;
    h.missing = missing;
    h.value_total = value;
    h.exposure_total = exposure;
    h.positive_exposure_total = exposure;
    h.positive_value_total = value > 0 ? value : 0;
    h.negative_value_total = value < 0 ? value : 0;
    h.minimum_value = h.maximum_value = value;
    h.value_sum = value;
    h.value_sum_of_squares = 0;
    std::memcpy(bytes.data(), &h, sizeof h);
  }
  unsigned char* data() { return bytes.data(); }
};

class OutputPhase : public testing::AnalysisRun {
 protected:
  void SetUp() override {
    AnalysisRun::SetUp();
    init_output_record(&outputs->record);
    outputs->initial = outputs->record;
    outputs->valuation_datetime = missing_value();
    outputs->base_date = outputs->valuation_date = 22000;
    exec.base_date = 22000;
    std::memset(output.libref, ' ', 8);
    std::memcpy(output.libref, library.libref().data(), library.libref().size());
    rskname(con, &output.name, "results", -1);
    exec.output = &output;
  }
  void TearDown() override {
    close_all();
    exec.output = nullptr;
    AnalysisRun::TearDown();
  }

  // Closes every open descriptor so that its rows can be read.
  void close_all() {
    for (RSKOUTD& d : outputs->descriptors)
      if (d.open) {
        EXPECT_EQ(close_output_dataset(con, &d, 0), 0);
      }
  }
  std::string rows(const char* member) {
    close_all();
    return testing::rows_of(library.libref(), member);
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
  static bool has(const std::string& line, const std::string& pair) {
    return (" " + line + " ").find(" " + pair + " ") != std::string::npos;
  }

  testing::TempLibrary library{"OUTPH"};
  RSKOUT output{};
};

TEST_F(OutputPhase, AWholePortfolioRunWritesExactlyOneSummaryRow) {
  define("MTM", 1);
  define("CEX", 14);
  ASSERT_EQ(rskruna(con, &project), 0);
  Cell cell(3, 1, 250.5, 40);
  layout()->cell = cell.data();
  // A base-case output variable: its cell slot becomes its value for the row.
  double slot = 7.5, value = 0;
  std::memcpy(cell.data() + 200, &slot, sizeof slot);
  RSKVAR variable{};
  variable.value = &value;
  BaseOutputVariable outvar{};
  outvar.variable = &variable;
  outvar.slot_offset = 200;
  layout()->outvars_head = &outvar;

  EXPECT_EQ(rskrun5(con), 0);
  EXPECT_EQ(value, 7.5);
  layout()->outvars_head = nullptr;
  EXPECT_EQ(exec.output_phase->cells, 1);
  // The row as written: named "Analysis Summary", result number 1.
  const OutputRecord& r = outputs->record;
  EXPECT_EQ(std::string(r.analysis_name, 16), "Analysis Summary");
  EXPECT_EQ(std::string(r.analysis_type, 16), "Analysis Summary");
  EXPECT_EQ(std::string(r.result_name, 21), "  1. Analysis Summary");
  std::vector<std::string> summary = lines(rows("SUMMARY"));
  ASSERT_EQ(summary.size(), 1u);
  for (const char* pair : {"NInst=3", "NMissing=1", "MtM=250.5", "Exposure=40"})
    EXPECT_TRUE(has(summary[0], pair)) << pair << " in " << summary[0];
  // Mark-to-market and current exposure write nothing of their own and stay usable.
  for (AnalysisProcessing* aps = layout()->head; aps; aps = aps->next) EXPECT_EQ(aps->failed, 0);
  EXPECT_EQ(testing::count_message(598, 2898), 0);
}

// A cross-classification of two crossings: the first with two cells, the second with one.
// An optimisation analysis that was never optimised fails its first row once; the cells go on.
TEST_F(OutputPhase, ACrossClassificationWritesOneSummaryRowPerCellInCrossingOrder) {
  define("MTM", 1);
  define_optimisation("OPT");
  ASSERT_EQ(rskruna(con, &project), 0);
  Cell cells[] = {{1, 0, 10, 1}, {2, 0, 20, 2}, {3, 0, 30, 3}};
  AggregationRun run{};
  RSKGRP g{};
  g.run = &run;
  AggregationCell c[3]{};
  unsigned char key[4] = {};
  g.key = key;
  for (int i = 0; i < 3; ++i) {
    c[i].result = cells[i].data();
    c[i].key = key;
  }
  c[0].next = &c[1];
  AggregationPage first{&g, 1, &c[0], 0, 1}, second{&g, 2, &c[2], 0, 1};
  AggregationPage* pages[] = {&first, &second};
  g.pages = pages;
  g.page_count = 2;
  layout()->aggregation = &g;

  EXPECT_EQ(rskrun5(con), 1);
  EXPECT_EQ(exec.output_phase->cells, 3);
  EXPECT_EQ(run.visited, 3);
  std::vector<std::string> summary = lines(rows("SUMMARY"));
  ASSERT_EQ(summary.size(), 3u);
  const char* values[] = {"MtM=10", "MtM=20", "MtM=30"};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(has(summary[i], values[i])) << summary[i];
  EXPECT_EQ(layout()->tail->failed, 1);
  EXPECT_EQ(testing::count_message(598, 2739), 1);
  layout()->aggregation = nullptr;
}

TEST_F(OutputPhase, AnEnabledOutputWhoseDefinitionFailedIsNotWritten) {
  define("MTM", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  Cell cell(1, 0, 5, 0);
  layout()->cell = cell.data();
  std::memcpy(output.libref, "NOLIB   ", 8);

  EXPECT_EQ(rskrun5(con), 1);
  EXPECT_EQ(testing::count_message(598, 2511), 1);
  RSKOUTD* summary = descriptor(kOutSummary);
  EXPECT_EQ(summary->open, 0);
  EXPECT_EQ(summary->observations, 0);
  EXPECT_EQ(exec.output_phase->definition_failed[summary - outputs->descriptors], 1);
  EXPECT_EQ(exec.output_phase->cells, 1);
}

TEST_F(OutputPhase, OutputsAreDefinedInTheirFixedOrder) {
  analysis_layout(con);
  struct Case {
    const char* what;
    std::vector<int> enabled;
    bool failure;
    std::vector<int> defined;
    bool asset_liability = true;
    int bucket_mode = 1;  // the run's gap flag
  } cases[] = {
      {"every data set kind",
       {kOutDvar, kOutScen, kOutPlsurf, kOutPlcurve, kOutPartialdur, kOutSens2, kOutSens,
        kOutAlgaps, kOutSummary, kOutCombine, kOutSimstat, kOutSimdens, kOutSimvalue, kOutOptsum,
        kOutOptvalue},
       false,
       {kOutCombine, kOutSummary, kOutAlgaps, kOutSens, kOutSens2, kOutPartialdur, kOutPlcurve,
        kOutPlsurf, kOutScen, kOutDvar, kOutSimstat, kOutSimdens, kOutSimvalue, kOutOptsum,
        kOutOptvalue, kOutOptreslt}},
      {"the generated views follow their data sets",
       {kOutOptvalue, kOutOptsum, kOutSimstate, kOutSimvalue},
       false,
       {kOutSimvalue, kOutSimreps, kOutOptsum, kOutOptvalue, kOutOptreslt}},
      {"a set failure flag stops after the first", {kOutSummary, kOutCombine}, true, {kOutCombine}},
      {"SIMSTATE alone defines nothing", {kOutSimstate}, false, {}},
      {"gaps without asset/liability cash flows",
       {kOutAlgaps, kOutSummary},
       false,
       {kOutSummary},
       false},
      {"gaps without a gap setting", {kOutAlgaps, kOutSummary}, false, {kOutSummary}, true, 0},
  };
  RunSetupState setup{};
  exec.run_setup = &setup;
  for (const Case& c : cases) {
    for (RSKOUTD& d : outputs->descriptors) {
      if (d.open) {
        EXPECT_EQ(close_output_dataset(con, &d, 1), 0);
      }
      d = RSKOUTD{};
    }
    output.files_head = output.files_tail = nullptr;
    output.file_count = 0;
    for (int kind : c.enabled) descriptor(kind)->requested = 1;
    exec.failure = c.failure ? 1 : 0;
    setup.asset_liability = c.asset_liability ? 1 : 0;
    exec.bucket_mode = c.bucket_mode;
    (void)open_analysis_output(con);  // the data sets it defines are what the case checks
    std::vector<int> defined;
    for (RSKOUTFILE* f = output.files_head; f; f = f->link) defined.push_back(f->kind);
    EXPECT_EQ(defined, c.defined) << c.what;
  }
  exec.failure = 0;
  exec.bucket_mode = 0;
  exec.run_setup = nullptr;
}

// The outputs size AnalysisName and ResultName from the run's analyses: opening them describes
// every analysis of the run, in order, with its name in full.
TEST_F(OutputPhase, OpeningTheOutputsDescribesTheRunsAnalyses) {
  define("DELTAGAMMA_LONG_NAME", 2);
  define("PLC", 10);
  ASSERT_EQ(rskruna(con, &project), 0);
  ASSERT_EQ(open_analysis_output(con), 0);
  ASSERT_EQ(outputs->analysis_count, 2);
  EXPECT_EQ(std::string(outputs->analyses[0].name, 20), "DELTAGAMMA_LONG_NAME");
  EXPECT_EQ(std::string(outputs->analyses[1].name, 4), "PLC ");
  EXPECT_EQ(outputs->analyses[0].number, layout()->head->number);
  EXPECT_EQ(outputs->analyses[0].simulation, 0);
}

TEST_F(OutputPhase, ADeltaGammaAnalysisWritesNothingIntoDvar) {
  define("DG", 2);
  define("PLC", 10);
  ASSERT_EQ(rskruna(con, &project), 0);
  Cell cell(1, 0, 5, 0);
  RSKOUTD* plcurve = nullptr;
  ASSERT_EQ(rskputd(con, &plcurve, &output, kOutDvar), 0);

  EXPECT_EQ(output_datafile(con, cell.data(), plcurve), 0);
  AnalysisProcessing* dg = layout()->head;
  AnalysisProcessing* plc = dg->next;
  EXPECT_EQ(dg->failed, 0);
  // The delta-normal analysis was never laid out in this run: it has no row to write either.
  EXPECT_EQ(plc->failed, 0);
  ASSERT_EQ(testing::count_message(598, 2898), 0);
  EXPECT_EQ(plcurve->observations, 0);
  EXPECT_EQ(con->analysis, nullptr);
  EXPECT_EQ(outputs->current_analysis, nullptr);
}

TEST_F(OutputPhase, RowsCarryTheAnalysisDateOrTheBaseDate) {
  const double m = missing_value();
  struct Case {
    int kind, cf_mode;
    double eval_date;
    double expected;
  } cases[] = {
      {2, 0, 22100, 22100},  {5, 0, 22100, 22100},  {3, 0, m, 22000},
      {13, 1, 22200, 22200}, {13, 3, 22200, 22200}, {13, 0, 22200, 22000},
      {13, 5, 22200, 22000}, {1, 0, 22300, 22000},  {7, 0, 22300, 22000},
  };
  for (const Case& c : cases) {
    testing::Structure s(c.kind, c.cf_mode, &project);
    s.a.eval_date = c.eval_date;
    EXPECT_EQ(output_state_date(con, &s.aps), c.expected) << c.kind << " mode " << c.cf_mode;
  }
}

TEST(CubeMarks, OnlyOpenOutputsWithACubeWriterAreMarked) {
  // A cube block that defined no table: an open output's mark looks for its hierarchy and
  // finds none (1); a closed output is not marked at all.
  testing::EngineContext ctx;
  RSKEXEC exec{};
  auto state = std::make_unique<OutputRunState>();
  exec.output_state = state.get();
  ctx.con->exec = &exec;
  HcubOutput* h = nullptr;
  ASSERT_EQ(rskhcbo(ctx.con, &h, nullptr, "WORK    ", "SUMMARY", 7, "", 0, "WORK    ", "SUMMARY", 7),
            0);
  RSKOUTD* d = output_descriptor(state.get(), kOutSummary);
  d->cube_handle = h;
  EXPECT_EQ(hcub_mark1(ctx.con), 0);
  d->open = 1;
  EXPECT_EQ(hcub_mark1(ctx.con), 1);
  EXPECT_EQ(hcub_mark2(ctx.con), 0);
  EXPECT_EQ(rskhcbc(ctx.con, h, 1), 0);
  ctx.con->exec = nullptr;
}

// The results utility file of a run part, written after its state phase and read back by a
// later part that takes its states from this run's library.
class ResultsUtility : public OutputPhase {
 protected:
  void SetUp() override {
    OutputPhase::SetUp();
    std::memset(&options_record, 0, sizeof options_record);
    options_record.analysis_part = options_record.analysis_parts = 1;
    options_record.portfolio_part = options_record.portfolio_parts = 1;
    std::memcpy(options_record.state_library, output.libref, 8);
    std::memcpy(options_record.state_library_copy, output.libref, 8);
    entry.kind = kEntryPortfolioFile;
    entry.name = "PORT";
    entry.name_length = 4;
    options_record.entries = &entry;
    options_record.entry_count = 1;
    exec.run_options = &options_record;
  }
  void TearDown() override {
    exec.run_options = nullptr;
    OutputPhase::TearDown();
  }

  // The structures of the project's analyses as a state phase leaves them.
  void state_phase_figures() {
    int i = 0;
    for (AnalysisProcessing* aps = layout()->head; aps; aps = aps->next, ++i) {
      aps->area_offset = 88 + 32 * i;
      aps->area_size = 32;
      aps->first_state = 1 + 3 * i;
      aps->state_count = 3;
      aps->stored_first = 3 * i;
      aps->stored_end = 3 * i + 3;
      aps->first_conditional = -1;
    }
    layout()->run_states = 3 * i;
    exec.state_count = 3 * i;
  }

  RunOptionsRecord options_record;
  PortfolioEntry entry{};
};

TEST_F(ResultsUtility, WrittenThenReadBackIntoTheStructures) {
  define("DG", 2);
  define("MTM", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  state_phase_figures();
  unsigned char work[16], loaded[16] = {};
  for (int i = 0; i < 16; ++i) work[i] = static_cast<unsigned char>(i + 1);
  AnalysisProcessing* dg = layout()->head;
  dg->work_length = 16;
  dg->work = work;
  // The delta-gamma analysis works on two risk factors of the run.
  for (const char* name : {"R2", "R1"}) {
    ASSERT_EQ(
        testing::define(con, {.name = name, .role = kRoleIr, .currency = "EUR", .maturity = 1}), 0);
    NameHead n = testing::text_name(name);
    ASSERT_EQ(rsaface(con, dg, &n, 0), 0);
  }
  ASSERT_EQ(rskresw(con), 0);
  release_run_factors(con, &dg->run_factors);
  EXPECT_TRUE(std::filesystem::exists(library_member_path(output.libref, "SUTIL", "PUTILITY")));

  // A later run reads the figures back: sizing adopts them, loading checks them and takes the
  // work vector.
  options_record.read_states = 1;
  for (AnalysisProcessing* aps = layout()->head; aps; aps = aps->next) {
    aps->area_offset = aps->area_size = aps->state_count = aps->work_length = 0;
    aps->stored_first = aps->stored_end = 0;
  }
  dg->work = loaded;
  layout()->run_states = 0;
  exec.state_count = 0;
  ASSERT_EQ(rskresr(con, 1), 0);
  ASSERT_EQ(rskresr(con, 0), 0);
  int i = 0;
  for (AnalysisProcessing* aps = layout()->head; aps; aps = aps->next, ++i) {
    EXPECT_EQ(aps->area_offset, 88 + 32 * i);
    EXPECT_EQ(aps->area_size, 32);
    EXPECT_EQ(aps->state_count, 3);
    EXPECT_EQ(aps->stored_end, 3 * i + 3);
    EXPECT_EQ(aps->first_conditional, -1);
  }
  EXPECT_EQ(dg->work_length, 16);
  EXPECT_EQ(std::memcmp(work, loaded, 16), 0);
  std::vector<std::string> factors;
  for (VariableListNode* n = dg->run_factors.head; n; n = n->next)
    factors.push_back(std::string(n->var->name.text, n->var->name.length) + "@" +
                      std::to_string(run_factor_position(n)));
  EXPECT_EQ(factors, (std::vector<std::string>{"R2@0", "R1@1"}));
  EXPECT_EQ(layout()->run_states, 6);
  EXPECT_EQ(exec.state_count, 6);
  EXPECT_EQ(rskress(con), 0);
}

TEST_F(ResultsUtility, APartWritesTheMemberOfItsPartAndAnUnassignedLibraryNone) {
  define("MTM", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  state_phase_figures();
  options_record.analysis_part = 2;
  options_record.analysis_parts = 3;
  ASSERT_EQ(rskresw(con), 0);
  EXPECT_TRUE(
      std::filesystem::exists(library_member_path(output.libref, "SUTIL_2_3_1_1", "PUTILITY")));
  std::memcpy(output.libref, "NOLIB   ", 8);
  EXPECT_EQ(rskresw(con), 1);
}

// The parts of a split run wrote their files for analyses A, B; a run that lists them as B, A
// is refused by every file it depends on.
TEST_F(ResultsUtility, ReorderedAnalysesFailTheChecksumOfEveryPartFile) {
  define("AAA", 1);
  define("BBB", 1);
  ASSERT_EQ(rskruna(con, &project), 0);
  state_phase_figures();
  for (int part = 1; part <= 3; ++part) {
    options_record.analysis_part = part;
    options_record.analysis_parts = 3;
    ASSERT_EQ(rskresw(con), 0);
  }
  // A later run reading the earlier run's values, itself not split.
  options_record.analysis_part = options_record.analysis_parts = 1;
  entry.kind = kEntryEarlierValues;
  entry.analysis_parts = 3;
  std::memcpy(entry.library, output.libref, 8);
  platform::clear_message_events();
  EXPECT_EQ(rskress(con), 0);
  EXPECT_TRUE(platform::message_events().empty());

  // The same analyses in the other order.
  exec.layout = nullptr;
  project.analyses = {};
  name_in_project("BBB");
  name_in_project("AAA");
  ASSERT_EQ(rskruna(con, &project), 0);
  state_phase_figures();
  EXPECT_EQ(rskress(con), 1);
  EXPECT_EQ(testing::count_message(598, 1339), 2);  // parts 1 and 2; the last part is the run's own
  EXPECT_EQ(testing::count_message(598, 1337), 1);

  // A state data set of 3 pieces is checked first, in its own library.
  platform::clear_message_events();
  options_record.read_states = 1;
  options_record.state_pieces = 3;
  EXPECT_EQ(rskress(con), 1);
  EXPECT_EQ(testing::count_message(598, 1339), 2);
  EXPECT_EQ(testing::count_message(598, 1336), 1);
  EXPECT_EQ(testing::count_message(598, 1337), 0);

  // Without any portfolio entry there is nothing to name the files by.
  platform::clear_message_events();
  options_record.read_states = 0;
  options_record.entry_count = 0;
  EXPECT_EQ(rskress(con), 1);
  EXPECT_EQ(testing::count_message(598, 1330), 1);
}

}  // namespace
}  // namespace qor

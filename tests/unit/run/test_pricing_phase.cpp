// The pricing pass over fixture instruments: run-part ranges, the same-instrument cache taking
// prices over, zero positions, passes without any instrument handled, the roll-in of a cell
// (head arithmetic, base-case output-variable slots, analyses without states), missing class
// variables, and the progress notes driven by a test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <cstring>
#include <vector>

#include "records/analysis_record.h"
#include "records/credit_config.h"
#include "engine/cross_classes.h"
#include "engine/instrument_types.h"
#include "engine/rskcon.h"
#include "engine/run_lists.h"
#include "engine/system_variables.h"
#include "host/missing.h"
#include "host/status.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/run/pricing_buffers.h"
#include "results/aggregation.h"
#include "results/output_datasets.h"
#include "results/output_objects.h"
#include "records/execution_block.h"
#include "run/portfolio/portfolio_access.h"
#include "run/pricing/pricing_execution.h"
#include "run/driver/pricing_phase.h"
#include "working/processing_structure.h"
#include "records/run_options.h"
#include "run/driver/state_phase.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/results/stored_values_output.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor {
namespace {

using testing::count_message;
using testing::Structure;

const double kMissing = missing_value();

// ---- Run-part instrument ranges ----

TEST(RunPartRange, PartsCoverTheFileInOrder) {
  struct Case {
    double in_file;
    int part, parts;
    unsigned char restricted;
    std::int64_t first, last;
  };
  const Case cases[] = {
      {5, 2, 2, 1, 3, 5}, {5, 1, 2, 1, 1, 2},  {5, 1, 1, 0, 1, 5},
      {10, 3, 3, 1, 7, 10}, {10, 1, 3, 1, 1, 3}, {2, 3, 3, 1, 2, 2},
      {0, 1, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    RunPartRange r = run_part_range(c.in_file, c.part, c.parts);
    SCOPED_TRACE(std::to_string(c.part) + " of " + std::to_string(c.parts));
    EXPECT_EQ(r.restricted, c.restricted);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.last, c.last);
    EXPECT_EQ(r.before_first, c.first - 1);
  }
}

TEST(RunPartRange, RunPartsComeBeforeTheEntrysParts) {
  RSKEXEC x{};
  PricingPass pass{};
  RSKTRA handle{};
  handle.instruments = 5;
  x.pricing = &pass;
  x.run.portfolio = &handle;
  RunOptionsRecord options{};
  PortfolioEntry entry{};
  x.run_options = &options;

  options.portfolio_part = 2;
  options.portfolio_parts = 2;
  entry.current_part = 1;
  entry.portfolio_parts = 5;
  reset_positions(&x, &entry);
  EXPECT_EQ(handle.run_part, 1);
  EXPECT_EQ(handle.first, 3);
  EXPECT_EQ(handle.last, 5);
  EXPECT_EQ(pass.range.part, 2);

  options.portfolio_parts = 1;  // the entry's own parts decide
  reset_positions(&x, &entry);
  EXPECT_EQ(handle.first, 1);
  EXPECT_EQ(handle.last, 1);
  EXPECT_EQ(pass.range.parts, 5);

  entry.portfolio_parts = 1;
  reset_positions(&x, &entry);
  EXPECT_EQ(handle.run_part, 0);
  EXPECT_EQ(handle.first, 1);
  EXPECT_EQ(handle.last, 5);
}

// ---- Local state ranges ----

TEST(LocalStateRange, InsideTheRunsStates) {
  RSKCON con{};
  RSKEXEC x{};
  AnalysisRunLayout layout{};
  layout.run_states = 10;
  x.layout = &layout;
  con.exec = &x;
  struct Case {
    int first_state, count, result, first, last;
  };
  const Case cases[] = {{0, 0, 0, -1, -1}, {0, 4, 0, 0, 3}, {6, 4, 0, 0, 3},
                        {10, 2, 1, -1, -1}, {-5, 3, 1, -1, -1}};
  for (const Case& c : cases) {
    Structure s(5);
    s.aps.first_state = c.first_state;
    s.aps.state_count = c.count;
    int first = 7, last = 7;
    EXPECT_EQ(get_range(&con, &s.aps, &first, &last), c.result) << c.first_state;
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

// ---- Rolling an instrument into a cell ----

class CellRollIn : public testing::AnalysisRun {
 protected:
  void SetUp() override {
    AnalysisRun::SetUp();
    exec.pricing = pricing_pass(con);
    ASSERT_NE(exec.pricing, nullptr);
    records.assign(8, 0.0);
    exec.results = reinterpret_cast<unsigned char*>(records.data());
    exec.record_size = 8 * 8;
    run_layout.cell_size = kCellHeadSize + 5 * 8;
    cell.assign(static_cast<std::size_t>(run_layout.cell_size), 0);
    exec.layout = &run_layout;
  }
  ResultCellHead& head() { return *reinterpret_cast<ResultCellHead*>(cell.data()); }
  double slot(int i) {
    double d = 0;
    std::memcpy(&d, cell.data() + kCellHeadSize + 8 * i, 8);
    return d;
  }
  // One base-case output variable on slot i with its value at record-0 offset 8 * at.
  void outvar(int i, RSKVAR* v, int at, int rollup, int post = 0) {
    v->slot_state = 2;
    v->result_offset = 8 * at;
    v->rollup = rollup;
    v->post_pricing = post;
    BaseOutputVariable& o = outvars[static_cast<std::size_t>(i)];
    o.variable = v;
    o.slot_offset = kCellHeadSize + 8 * i;
    if (i > 0) outvars[static_cast<std::size_t>(i) - 1].next = &o;
    run_layout.outvars_head = &outvars[0];
  }
  void instrument(double value, double exposure) {
    exec.base_pricing.stored_base_price = value;
    exec.setup.base_exposure = exposure;
  }
  void add(Structure& s) {
    if (run_layout.tail)
      run_layout.tail->next = &s.aps;
    else
      run_layout.head = &s.aps;
    run_layout.tail = &s.aps;
    ++run_layout.count;
  }

  AnalysisRunLayout run_layout{};
  std::vector<double> records;
  std::vector<unsigned char> cell;
  BaseOutputVariable outvars[5]{};
};

TEST_F(CellRollIn, HeadCountsTotalsAndExtremes) {
  struct Instrument {
    double value, exposure;
    bool mitigant;
  };
  const Instrument book[] = {{10, 3, false}, {kMissing, 1, false}, {-4, kMissing, true},
                             {7, -2, true}, {2.5, 0.5, false}};
  head().mitigation_deduction = 0;
  head().negative_value_total = kMissing;  // a missing field is not accumulated
  for (const Instrument& i : book) {
    instrument(i.value, i.exposure);
    exec.pricing->mitigant = i.mitigant ? 1 : 0;
    EXPECT_EQ(perform_analysis(con, nullptr, cell.data()), 0);
  }
  const ResultCellHead& h = head();
  EXPECT_EQ(h.instruments, 5);
  EXPECT_EQ(h.missing, 1);
  EXPECT_DOUBLE_EQ(h.value_total, 15.5);
  EXPECT_DOUBLE_EQ(h.positive_value_total, 19.5);
  EXPECT_TRUE(is_missing(h.negative_value_total));
  EXPECT_DOUBLE_EQ(h.value_sum, 15.5);
  EXPECT_DOUBLE_EQ(h.value_sum_of_squares, 100 + 16 + 49 + 6.25);
  EXPECT_DOUBLE_EQ(h.minimum_value, -4);
  EXPECT_DOUBLE_EQ(h.maximum_value, 10);
  EXPECT_DOUBLE_EQ(h.exposure_total, 3 - 2 + 0.5);
  EXPECT_DOUBLE_EQ(h.positive_exposure_total, 3.5);  // floored at 0
  EXPECT_DOUBLE_EQ(h.mitigation_deduction, 2);       // the mitigant's exposure subtracted
  EXPECT_EQ(exec.pricing->exposure_sign, 1);         // a mitigant rolls up with its sign
  EXPECT_EQ(count_message(598, 2733), 1);            // the missing base value
}

TEST_F(CellRollIn, FirstValueSetsBothExtremesAfterMissingOnes) {
  head().minimum_value = -100;  // whatever the cell held before
  head().maximum_value = 100;
  instrument(kMissing, 1);
  EXPECT_EQ(perform_analysis(con, nullptr, cell.data()), 0);
  instrument(5, 1);
  EXPECT_EQ(perform_analysis(con, nullptr, cell.data()), 0);
  EXPECT_DOUBLE_EQ(head().minimum_value, 5);
  EXPECT_DOUBLE_EQ(head().maximum_value, 5);
}

TEST_F(CellRollIn, BaseCaseOutputVariableSlotsByWeightingClass) {
  RSKVAR by_value{}, by_exposure{}, plain{}, by_post{}, ret{};
  con->system_vars[kSysReturn] = &ret;
  outvar(0, &by_value, 2, 1);
  outvar(1, &by_exposure, 3, 2);
  outvar(2, &plain, 4, 0);
  outvar(3, &by_post, 5, 0, 1);
  outvar(4, &ret, 6, 0);
  records[2] = 0.5, records[3] = 2, records[4] = 7, records[5] = 1, records[6] = 99;
  instrument(-10, 4);
  EXPECT_EQ(perform_analysis(con, nullptr, cell.data()), 0);
  EXPECT_DOUBLE_EQ(slot(0), 5);   // |value| x
  EXPECT_DOUBLE_EQ(slot(1), 8);   // x exposure
  EXPECT_DOUBLE_EQ(slot(2), 7);   // x
  EXPECT_TRUE(is_missing(slot(3)));  // computed by the post methods
  EXPECT_DOUBLE_EQ(slot(4), 0);   // Return
  instrument(3, kMissing);       // a missing exposure makes the exposure-weighted slot missing
  records[4] = kMissing;         // and a missing value its own slot
  EXPECT_EQ(perform_analysis(con, nullptr, cell.data()), 0);
  EXPECT_DOUBLE_EQ(slot(0), 6.5);
  EXPECT_TRUE(is_missing(slot(1)));
  EXPECT_TRUE(is_missing(slot(2)));
  instrument(1, 1);
  records[4] = 1;
  EXPECT_EQ(perform_analysis(con, nullptr, cell.data()), 0);
  EXPECT_TRUE(is_missing(slot(1)));  // a missing slot stays missing
  EXPECT_TRUE(is_missing(slot(2)));
  con->system_vars[kSysReturn] = nullptr;
}

TEST_F(CellRollIn, NothingBeforeTheAggregationsRunPart) {
  RunOptionsRecord options{};
  options.mode = kRunToValues;
  exec.run_options = &options;
  instrument(10, 1);
  EXPECT_EQ(perform_analysis(con, nullptr, cell.data()), 0);
  EXPECT_EQ(head().instruments, 0);
  exec.run_options = nullptr;
}

// Analyses without states: mark-to-market, current exposure and cash flows of mode 0 need
// none; any other kind without states is an internal error and fails, unless the pass reads
// values back.
TEST_F(CellRollIn, AnalysesWithoutStates) {
  struct Case {
    int kind, cf_mode;
    bool reading;
    int internal_error, not_available;
  };
  const Case cases[] = {{1, 0, false, 0, 0}, {14, 0, false, 0, 0}, {13, 0, false, 0, 0},
                        {13, 1, false, 1, 0}, {17, 0, false, 1, 0}, {17, 0, true, 1, 0}};
  for (const Case& c : cases) {
    run_layout = AnalysisRunLayout{};
    run_layout.cell_size = static_cast<std::int32_t>(cell.size());
    Structure s(c.kind, c.cf_mode);
    rskname(con, &s.a.name, "A1", 2);
    add(s);
    exec.pricing->values_read = c.reading ? 1 : 0;
    exec.internal_errors = 0;
    platform::reset_internal_error_count();
    platform::clear_message_events();
    instrument(10, 1);
    int rc = perform_analysis(con, nullptr, cell.data());
    SCOPED_TRACE(c.kind);
    const int failed = c.internal_error + c.not_available;
    EXPECT_EQ(s.aps.failed, failed);
    EXPECT_EQ(rc, failed);
    EXPECT_EQ(count_message(1, 9), c.internal_error);
    EXPECT_EQ(count_message(598, 2898), c.not_available);
  }
}

// ---- Missing class variables ----

class ClassVariables : public testing::AnalysisRun {
 protected:
  void SetUp() override {
    AnalysisRun::SetUp();
    exec.pricing = pricing_pass(con);
    ASSERT_EQ(rskvar1(con), 0);
    for (const char* name : {"C1", "C2", "C3", "C4", "C5", "C6"})
      ASSERT_EQ(testing::define(con, {.name = name, .kind = kKindInstrument, .type = kTypeChar,
                                      .role = 201, .length = 8}),
                0);
    ASSERT_EQ(testing::define(con, {.name = "N1", .kind = kKindInstrument, .role = 201}), 0);
    a = make_type("TA");
    b = make_type("TB");
    ASSERT_EQ(rskclbi(con), 0);
    ASSERT_EQ(rskvar0(con), 0);
    ASSERT_EQ(rskccsa(con, &ccs, &hierarchy), 0);
    for (const char* name : {"C1", "C2", "C3", "N1", "C4", "C5", "C6"}) {
      NameHead n = testing::text(name);
      ASSERT_EQ(rskhier(con, &ccs, hierarchy, &n, 1), 0);
    }
    exec.cross_class = &ccs;
    run_layout.cell_size = kCellHeadSize;
    cell.assign(kCellHeadSize, 0);
    run_layout.cell = cell.data();
    exec.layout = &run_layout;
    exec.base_pricing.stored_base_price = 1;
  }
  void TearDown() override {
    exec.cross_class = nullptr;
    AnalysisRun::TearDown();
  }
  RSKCLS* make_type(const char* name) {
    NameHead n = testing::text(name), base = testing::text(""), d = testing::text("");
    RSKCLS* t = nullptr;
    EXPECT_EQ(rskclsd(con, &t, &n, &base, &d, 0, 0, con->environment), 0);
    return t;
  }

  RSKCCS ccs{};
  HierarchyNode* hierarchy = nullptr;
  RSKCLS* a = nullptr;
  RSKCLS* b = nullptr;
  AnalysisRunLayout run_layout{};
  std::vector<unsigned char> cell;
};

TEST_F(ClassVariables, TheEleventhIsCountedNotReported) {
  std::int32_t errors = 0;
  (void)run_analysis(con, a, &errors);  // six missing: reported
  EXPECT_EQ(errors, 6);
  EXPECT_EQ(count_message(598, 1165), 6);
  (void)run_analysis(con, a, &errors);  // the type was reported in this pass
  EXPECT_EQ(errors, 6);
  // 7 to 10 reported, the 10th with the note, 11 and 12 counted
  (void)run_analysis(con, b, &errors);
  EXPECT_EQ(errors, 12);
  EXPECT_EQ(count_message(598, 1165), 10);
  EXPECT_EQ(count_message(598, 1166), 1);
  auto events = platform::message_events();
  ASSERT_GE(events.size(), 2u);
  int last_1165 = -1, note = -1;
  for (int i = 0; i < static_cast<int>(events.size()); ++i) {
    if (events[i].set == 598 && events[i].number == 1165) last_1165 = i;
    if (events[i].set == 598 && events[i].number == 1166) note = i;
  }
  EXPECT_EQ(note, last_1165 + 1);
}

std::vector<std::pair<int, double>> g_cells;
int collect_cell(RSKCON*, unsigned char* result) {
  const auto* h = reinterpret_cast<const ResultCellHead*>(result);
  g_cells.emplace_back(h->instruments, h->value_total);
  return 0;
}

TEST_F(ClassVariables, EachInstrumentRollsIntoTheCellsOfItsClass) {
  RSKCCS by_c1{};
  HierarchyNode* node = nullptr;
  ASSERT_EQ(rskccsa(con, &by_c1, &node), 0);
  NameHead c1 = testing::text("C1");
  ASSERT_EQ(rskhier(con, &by_c1, node, &c1, 0), 0);
  char value[8];
  RSKVAR* var = testing::find_var(con, "C1");
  var->value = value;
  RSKGRP* g = nullptr;
  ASSERT_EQ(rskgrpd(con, &by_c1, nullptr, &g, kCellHeadSize), 0);
  exec.cross_class = &by_c1;
  run_layout.aggregation = g;
  struct Instrument {
    const char* c1;
    double value;
    double cell;
  };
  std::int32_t errors = 0;
  for (const Instrument& i : {Instrument{"A", 10, 1}, Instrument{"B", 5, 2}, Instrument{"A", 1, 1}}) {
    std::memset(value, ' ', 8);
    value[0] = i.c1[0];
    exec.base_pricing.stored_base_price = i.value;
    EXPECT_EQ(run_analysis(con, a, &errors), 0);
    EXPECT_EQ(exec.pricing->cell_number, i.cell);
  }
  g_cells.clear();
  ASSERT_EQ(rskgrp1(con, g, collect_cell, nullptr, nullptr, 1), 0);
  std::sort(g_cells.begin(), g_cells.end());
  ASSERT_EQ(g_cells.size(), 2u);
  EXPECT_EQ(g_cells[0], std::make_pair(1, 5.0));
  EXPECT_EQ(g_cells[1], std::make_pair(2, 11.0));
}

// ---- Progress notes ----

double g_now = 0;
double test_clock() { return g_now; }

class ProgressNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    PricingPassServices s{};
    s.clock = &test_clock;
    set_pricing_pass_services(&s);
    con.exec = &x;
    g_now = 0;
    platform::clear_message_events();
  }
  void TearDown() override { set_pricing_pass_services(nullptr); }
  // n instruments handled, the clock moving by step seconds each.
  void handle(int n, double step) {
    for (int i = 0; i < n; ++i) {
      ++pass.handled;
      g_now += step;
      progress_note(&con, &pass);
    }
  }
  RSKCON con{};
  RSKEXEC x{};
  PricingPass pass{};
};

TEST_F(ProgressNotes, AtEveryMultipleOfTheStep) {
  con.generic = 1;  // time never counts
  pass.step = 2;
  pass.in_file = 100;
  handle(40, 1000);
  // Notes at 2, 4 ... 40: the step stays as it is.
  EXPECT_EQ(count_message(598, 2735), 20);
  EXPECT_EQ(pass.step, 2);
  EXPECT_EQ(pass.since_note, 0);
}

TEST_F(ProgressNotes, SlowInstrumentsWriteNotesByTheTimeLimit) {
  con.generic = 0;
  pass.step = 1000;
  pass.in_file = 1000;
  handle(12, 6);  // 5 seconds while fewer than 10 notes: every instrument
  EXPECT_EQ(count_message(598, 2735), 10);
  EXPECT_EQ(pass.step, 1000);
  handle(5, 29);  // 30 seconds from then on
  EXPECT_EQ(count_message(598, 2735), 10);
  handle(1, 30);
  EXPECT_EQ(count_message(598, 2735), 11);
}

TEST_F(ProgressNotes, NoNoteOnceEveryInstrumentIsHandledOrWithoutAStep) {
  con.generic = 1;
  pass.step = 1;
  pass.in_file = 3;
  handle(3, 0);
  EXPECT_EQ(count_message(598, 2735), 2);
  pass = PricingPass{};
  pass.in_file = 10;
  handle(5, 0);
  EXPECT_EQ(count_message(598, 2735), 2);
}

// ---- Pricing passes over scripted instruments ----

// One instrument of the script: its type, quantity, pricing input, base price, and whether
// reading or completing it fails.
struct Scripted {
  int type;
  double quantity;
  double input;
  double price;
  bool read_fails = false;
  bool complete_fails = false;
};

std::vector<Scripted> g_script;
std::size_t g_next = 0;
RSKCLS* g_types[2];
RSKVAR* g_input;
RSKCON* g_con;

int scripted_rewind(RSKCON*, RSKTRA*) {
  g_next = 0;
  return 0;
}
int scripted_read(RSKCON*, RSKTRA*, RSKCLS** type) {
  if (g_next >= g_script.size()) return kPfEnd;
  const Scripted& s = g_script[g_next++];
  if (s.read_fails) return 2;
  *type = g_types[s.type];
  std::memcpy(g_input->value, &s.input, 8);
  // The instrument's number in the file and its identifier "I<number>", where the run has them.
  RSKVAR* number = g_con->system_vars[kSysInstNumber];
  RSKVAR* id = g_con->system_vars[kSysInstID];
  if (number && number->value) {
    const double n = static_cast<double>(g_next);
    std::memcpy(number->value, &n, 8);
  }
  if (id && id->value) {
    std::string text = "I" + std::to_string(g_next);
    std::memset(id->value, ' ', static_cast<std::size_t>(id->storage_size));
    std::memcpy(id->value, text.data(), text.size());
  }
  return 0;
}
int scripted_complete(RSKCON* con) {
  const Scripted& s = g_script[g_next - 1];
  con->exec->setup.position.quantity = s.quantity;
  return s.complete_fails ? 1 : 0;
}
int scripted_actions(RSKCON*, RSKCLS*, int) { return 0; }
int scripted_base(RSKCON* con) {
  const Scripted& s = g_script[g_next - 1];
  con->exec->base_pricing.stored_base_price = s.price * s.quantity;
  con->exec->setup.base_exposure = std::max(s.price * s.quantity, 0.0);
  return 0;
}
// A state's price: the instrument's pricing input + the state's number.
int price_by_number(RSKCON*, ThreadControlBlock* block, std::int64_t state) {
  double input = 0;
  std::memcpy(&input, g_input->value, 8);
  double value = input + static_cast<double>(state);
  std::memcpy(block->results.cursor, &value, 8);
  return 0;
}

constexpr int kStates = 6;
constexpr int kArea = 64;

class PricingPasses : public testing::AnalysisRun, protected testing::PricingBuffers {
 protected:
  void SetUp() override {
    AnalysisRun::SetUp();
    PricingPassServices s{};
    s.rewind = &scripted_rewind;
    s.read_instrument = &scripted_read;
    s.complete_instrument = &scripted_complete;
    s.run_actions = &scripted_actions;
    s.price_base = &scripted_base;
    set_pricing_pass_services(&s);
    set_state_runner(&price_by_number);
    g_con = con;
    for (int i = 0; i < 2; ++i) {
      types[i] = RSKCLS{};
      rskname(con, &types[i].name, i == 0 ? "Bond" : "Swap", 4);
      types[i].price.set = 1;
      members[i] = VariableListNode{nullptr, &input, {}};
      types[i].members_head = &members[i];
      g_types[i] = &types[i];
    }
    input = RSKVAR{};
    input.used_price = 1;
    input.storage_type.code = kStoreDouble;
    input.value = &input_value;
    g_input = &input;
    handle.instruments = 5;
    exec.run.portfolio = &handle;
    lay_out_states();
    run_layout.cell_size = kCellHeadSize;
    cell.assign(kCellHeadSize, 0);
    run_layout.cell = cell.data();
    exec.layout = &run_layout;
    rskname(con, &exec.project_name, "PRJ", 3);
  }
  void TearDown() override {
    set_pricing_pass_services(nullptr);
    set_state_runner(nullptr);
    exec.run.portfolio = nullptr;
    AnalysisRun::TearDown();
  }
  void lay_out_states() {
    lay_out_buffers(exec, kStates, 1, kArea, 36);
    masks.assign(8, 0);
    const std::uint32_t dependency = 1;
    std::memcpy(masks.data(), &dependency, 4);
    exec.change_masks = masks.data();
    exec.mask_words = 1;
    exec.mask_bytes = exec.change_flag_bytes = 4;
    for (int s = 0; s < kStates; ++s) set_state_mask(s, kArea, 36, 1);
    ASSERT_EQ(assign_threads(con), 0);
  }
  void optimize(bool on) { con->options->records[1].optimize = on ? 1 : 0; }
  const ResultCellHead& head() { return *reinterpret_cast<ResultCellHead*>(cell.data()); }

  RSKCLS types[2];
  VariableListNode members[2];
  RSKVAR input{};
  double input_value = 0;
  RSKTRA handle{};
  AnalysisRunLayout run_layout{};
  std::vector<unsigned char> cell, masks;
};

TEST_F(PricingPasses, AnIdenticalNextInstrumentIsPricedFromTheCache) {
  optimize(true);
  g_script = {{0, 2, 100, 5}, {0, 3, 100, 5}, {0, 0.5, 100, 5}};
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), 0);
  EXPECT_EQ(exec.pricing->cache_takeovers, 2);
  EXPECT_EQ(exec.run.states_taken_over, 2 * kStates);
  EXPECT_EQ(exec.run.states_priced, kStates);
  // The cached prices, post-processed for the last instrument's position.
  EXPECT_DOUBLE_EQ(records[4], 0.5 * 100);
  EXPECT_DOUBLE_EQ(records[4 + 2 * (kStates - 1)], 0.5 * (100 + kStates - 1));
  EXPECT_EQ(exec.base_pricing.cache_mode, 0);
}

TEST_F(PricingPasses, AChangedInputOrTypeIsPricedAgain) {
  optimize(true);
  g_script = {{0, 1, 100, 5}, {0, 2, 100, 5}, {0, 1, 101, 5}, {1, 1, 101, 5}};
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), 0);
  // The second is the first again (only its quantity differs); the third changes an input
  // of pricing and the fourth its type.
  EXPECT_EQ(exec.pricing->cache_takeovers, 1);
  EXPECT_EQ(exec.run.states_taken_over, kStates);
  EXPECT_EQ(exec.run.states_priced, 3 * kStates);
  EXPECT_EQ(exec.run.instruments_handled, 4);
  EXPECT_EQ(head().instruments, 4);
  EXPECT_DOUBLE_EQ(head().value_total, 5 + 10 + 5 + 5);
}

// An instrument whose base pricing fails is priced in the states but not cached: the cached
// prices are overwritten, so the next instrument equal to the cached one is priced anew.
TEST_F(PricingPasses, AFailedBasePricingEmptiesTheCache) {
  optimize(true);
  g_script = {{0, 1, 100, 5}, {0, 1, 200, kMissing}, {0, 1, 100, 5}};
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), 0);
  EXPECT_EQ(exec.pricing->cache_takeovers, 0);
  EXPECT_EQ(exec.run.states_priced, 3 * kStates);
  EXPECT_DOUBLE_EQ(records[4], 100);
}

TEST_F(PricingPasses, WithoutOptimizeEveryInstrumentIsPriced) {
  optimize(false);
  g_script = {{0, 1, 100, 5}, {0, 1, 100, 5}};
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), 0);
  EXPECT_EQ(exec.pricing->cache_takeovers, 0);
  EXPECT_EQ(exec.run.states_priced, 2 * kStates);
  EXPECT_EQ(exec.run.states_taken_over, 0);
}

TEST_F(PricingPasses, AZeroQuantityIsSkippedButCountedHandled) {
  optimize(false);
  g_script = {{0, 1e-17, 100, 5}, {0, 1, 100, 5}};
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), 0);
  EXPECT_EQ(exec.pricing->handled, 2);
  EXPECT_EQ(head().instruments, 1);  // only the second is rolled in
  EXPECT_EQ(exec.run.states_priced, kStates);
  EXPECT_EQ(count_message(598, 2731), 0);
  EXPECT_EQ(count_message(598, 2732), 0);
}

TEST_F(PricingPasses, NoInstrumentHandledGivesMinusOne) {
  optimize(false);
  Scripted bad{0, 1, 100, 5};
  bad.read_fails = true;
  Scripted incomplete{0, 1, 100, 5};
  incomplete.complete_fails = true;
  g_script = {bad, incomplete, bad};
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), -1);
  EXPECT_EQ(exec.pricing->errors, 3);
  EXPECT_EQ(count_message(598, 2731), 1);
  EXPECT_EQ(head().instruments, 0);
}

TEST_F(PricingPasses, ErrorsBesideHandledInstrumentsAreReported) {
  optimize(false);
  Scripted bad{0, 1, 100, 5};
  bad.read_fails = true;
  g_script = {bad, {0, 1, 100, 5}, {0, 1, 100, kMissing}};
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), 0);
  EXPECT_EQ(exec.pricing->handled, 1);
  EXPECT_EQ(exec.pricing->errors, 2);
  // "2 instruments ... and 1 was handled": the wording for a count of one.
  EXPECT_EQ(count_message(598, 2732), 0);
  EXPECT_EQ(count_message(598, 9501), 1);
  EXPECT_EQ(count_message(598, 2733), 1);  // the missing base value, rolled in as missing
  EXPECT_EQ(head().instruments, 2);
  EXPECT_EQ(head().missing, 1);
}

// Instrument types without a class variable of the cross-classification are reported, but
// their instruments are priced and rolled in: none of them is counted as an instrument that
// could not be read or priced.
TEST_F(PricingPasses, MissingClassVariablesAreNoInstrumentErrors) {
  optimize(false);
  ASSERT_EQ(testing::define(con, {.name = "Desk", .kind = kKindInstrument, .type = kTypeChar,
                                  .role = 201, .length = 8}),
            0);
  RSKVAR* desk = testing::find_var(con, "Desk");
  ASSERT_NE(desk, nullptr);
  desk->type_class = 2;
  RSKCCS ccs{};
  HierarchyNode* hierarchy = nullptr;
  ASSERT_EQ(rskccsa(con, &ccs, &hierarchy), 0);
  NameHead name = testing::text("Desk");
  ASSERT_EQ(rskhier(con, &ccs, hierarchy, &name, 1), 0);
  exec.cross_class = &ccs;
  g_script = {{0, 1, 100, 5}, {1, 1, 100, 5}, {0, 1, 101, 5}};
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), 0);
  exec.cross_class = nullptr;
  EXPECT_EQ(exec.pricing->handled, 3);
  EXPECT_EQ(exec.pricing->errors, 0);
  EXPECT_EQ(exec.pricing->missing_class_variables, 2);  // once per type
  EXPECT_EQ(count_message(598, 1165), 2);
  EXPECT_EQ(count_message(598, 2732), 0);
  EXPECT_EQ(count_message(598, 9501), 0);
}

// A counterparty configuration that has no input source for the portfolio scores nothing:
// the instruments are priced and rolled in as without it, and nothing is noted as missing.
TEST_F(PricingPasses, ACounterpartyConfigurationWithoutTheInputSourceScoresNothing) {
  optimize(false);
  cptycon config{};
  con->counterparty = &config;
  con->counterparty_marker = 55;
  g_script = {{0, 1, 100, 5}, {0, 1, 100, 5}};
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), 0);
  EXPECT_EQ(count_message(598, 7759), 0);
  EXPECT_EQ(count_message(598, 7756), 0);
  EXPECT_EQ(head().instruments, 2);
  EXPECT_EQ(config.current, nullptr);
  con->counterparty = nullptr;
  con->counterparty_marker = 0;
}

TEST_F(PricingPasses, ProgressNotesAndTheClosingNote) {
  optimize(false);
  con->options->records[1].prgsnote = 2;
  handle.instruments = 5;
  g_script.assign(5, Scripted{0, 1, 100, 5});
  PortfolioEntry entry{};
  EXPECT_EQ(rskrun2(con, &entry), 0);
  EXPECT_EQ(count_message(598, 2735), 2);  // after 2 and 4 of 5
  EXPECT_EQ(count_message(598, 2736), 1);  // the fifth came after the last note
  // A large file keeps to about twenty notes at a multiple of the step: 100 instruments with
  // PRGSNOTE 2 note at 6, 12 ... 96.
  platform::clear_message_events();
  handle.instruments = 100;
  g_script.assign(100, Scripted{0, 1, 100, 5});
  PortfolioEntry large{};
  EXPECT_EQ(rskrun2(con, &large), 0);
  EXPECT_EQ(count_message(598, 2735), 16);
  con->options->records[1].prgsnote = 0;
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// A pass over an entry that holds the values of an earlier run: the base values are read
// back from its ALLPRICE_P and ALLPRICE_V data sets instead of being priced; an instrument
// without stored values is skipped.
class EarlierValues : public PricingPasses {
 protected:
  void SetUp() override {
    PricingPasses::SetUp();
    NameHead name = testing::text("Bond"), none = testing::text("");
    RSKCLS* bond = nullptr;
    ASSERT_EQ(rskclsd(con, &bond, &name, &none, &none, 0, 0, con->environment), 0);
    saved_number = con->system_vars[kSysInstNumber];
    saved_id = con->system_vars[kSysInstID];
    number.storage_type.code = kStoreDouble;
    number.value = &number_value;
    id.storage_type.code = kStoreChar;
    id.storage_size = 12;
    id.value = id_text;
    con->system_vars[kSysInstNumber] = &number;
    con->system_vars[kSysInstID] = &id;
    OutputRunState* state = outputs.get();
    qor::testing::prepare_stored_values_output(con, state, &output);
  }
  void TearDown() override {
    con->system_vars[kSysInstNumber] = saved_number;
    con->system_vars[kSysInstID] = saved_id;
    PricingPasses::TearDown();
  }
  // Stores the base value of each (number, value) through the run's own price outputs.
  void store(const std::vector<std::pair<int, double>>& instruments) {
    OutputRunState* state = outputs.get();
    state->collateral = 1;  // the run has exposures: the values carry the collateral
    RSKOUTD* p = nullptr;
    RSKOUTD* v = nullptr;
    ASSERT_EQ(rskputd(con, &p, &output, kOutAllpriceP), 0);
    ASSERT_EQ(rskputd(con, &v, &output, kOutAllpriceV), 0);
    for (auto [n, value] : instruments) {
      std::string text = "I" + std::to_string(n);
      state->instrument.number = n;
      std::memset(state->instrument.id, ' ', 256);
      std::memcpy(state->instrument.id, text.data(), text.size());
      state->instrument.id_length = static_cast<int>(text.size());
      std::memset(state->instrument.type, ' ', 32);
      std::memcpy(state->instrument.type, "Bond", 4);
      EXPECT_EQ(rskput(con, p), kRcOk);
      state->state = OutputStateRecord{};
      state->state.index = -1;
      state->state.replication = state->state.simulation_time = -1;
      state->record.value = value;
      EXPECT_EQ(rskput(con, v), kRcOk);
    }
    EXPECT_EQ(close_output_dataset(con, p, 0), 0);
    EXPECT_EQ(close_output_dataset(con, v, 0), 0);
  }

  RSKOUT output{};
  RSKVAR number{}, id{};
  RSKVAR* saved_number = nullptr;
  RSKVAR* saved_id = nullptr;
  double number_value = 0;
  char id_text[12]{};
};

TEST_F(EarlierValues, BaseValuesAreReadBackInsteadOfPriced) {
  store({{1, 100}, {3, 300}});
  g_script.assign(3, Scripted{0, 1, 0, kMissing});  // pricing would give missing values
  PortfolioEntry entry{};
  entry.kind = kEntryEarlierValues;
  std::memcpy(entry.library, "WORK    ", 8);
  std::memcpy(entry.values_name, "ALLPRICE", 8);
  entry.values_name_length = 8;
  entry.analysis_parts = 1;
  EXPECT_EQ(rskrun2(con, &entry), 0);
  EXPECT_EQ(exec.pricing->handled, 2);
  EXPECT_EQ(head().instruments, 2);
  EXPECT_EQ(head().missing, 0);
  EXPECT_DOUBLE_EQ(head().value_total, 400);
  EXPECT_EQ(exec.run.states_priced, 0);  // nothing was priced
}

}  // namespace
}  // namespace qor

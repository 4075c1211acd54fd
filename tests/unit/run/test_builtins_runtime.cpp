// The run-time routines of the built-ins of user methods, called as the compiled program calls
// them: each built-in's main path, its errors with their limited messages, and what each
// program copy keeps to itself when an execution block has one or two worker records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "records/analysis_record.h"
#include "compiler/builtins.h"
#include "compiler/resolution.h"
#include "compiler/run_routines.h"
#include "engine/names.h"
#include "records/rskcmp.h"
#include "records/run_structures.h"
#include "engine/analysis_kinds.h"
#include "engine/code_tables.h"
#include "engine/currencies.h"
#include "engine/instrument_types.h"
#include "engine/market_state_buffer.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/run_lists.h"
#include "engine/symbol_table.h"
#include "host/missing.h"
#include "run/cashflows/builtins_support.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"
#include "working/working_memory.h"
#include "tests/unit/compiler/compiler_context.h"
#include "tests/unit/engine/market_states.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::count_message;

// Bytes before the first value of a market state block. The tests place their own values from this
// offset on, so they never overwrite the header.
constexpr int kHeader = static_cast<int>(sizeof(MarketStateHeader));

// One call of a built-in: numeric or character arguments with their own storage, and a
// numeric or character result.
struct Call {
  // Deques, because args keeps the addresses of the elements and push_back on a deque leaves
  // existing elements where they are. A vector could move them and leave earlier arguments
  // dangling.
  std::deque<double> numbers;
  std::deque<std::string> texts;
  std::vector<CMPARG> args;
  double result = 0;
  std::string text_result;
  CMPARGS block{};
  CMPCALL call{};

  // The argument points at the stored copy of v, so a routine can write its output there and a
  // test can read it back through numbers.back(). A test can also change numbers[k] between two
  // runs of the same call.
  Call& number(double v, bool by_name = true) {
    numbers.push_back(v);
    args.push_back(CMPARG{2, static_cast<unsigned char>(by_name), &numbers.back(), 8});
    return *this;
  }
  // The length is the string's size without a terminator, so a routine has to go by the length.
  // Output arguments are passed the same way, filled with characters that the routine is to
  // overwrite.
  Call& text(const std::string& v, bool by_name = false) {
    texts.push_back(v);
    args.push_back(CMPARG{3, static_cast<unsigned char>(by_name), texts.back().data(),
                          static_cast<int>(v.size())});
    return *this;
  }
  Call& matrix(CMPMAT* m) {
    args.push_back(CMPARG{2, 1, m, m->count});
    return *this;
  }
  // Keeps the position in the argument list but has a null address, so the arguments after it do
  // not shift and n still counts it.
  Call& omitted() {
    args.push_back(CMPARG{2, 0, nullptr, 0});
    return *this;
  }
  // Runs the routine for a program copy with the user data and call site given.
  int run(CMPRUN routine, void* user, void* site = nullptr, int copy = 0, CMPPGM* program = nullptr,
          int result_length = 0) {
    // The list is taken at the time of the call, since adding arguments may have moved the
    // vector's storage. This also lets one Call be run again after its arguments were changed.
    block.n = static_cast<int>(args.size());
    block.args = args.data();
    block.site = site;
    if (result_length) {
      // The result is filled with question marks, or with 12345 when numeric, so that a routine
      // that returns without setting it does not pass for one that gave blanks or a missing value.
      text_result.assign(static_cast<std::size_t>(result_length), '?');
      block.result = CMPARG{3, 0, text_result.data(), result_length};
    } else {
      result = 12345;
      block.result = CMPARG{2, 0, &result, 8};
    }
    call.user = user;
    call.copy = copy;
    call.program = program;
    return routine(&call, &block, program, nullptr, nullptr);
  }
};

// A missing value is recognised as a NaN, which is why the case tables below can write NAN for an
// expected missing result.
bool missing(double v) { return std::isnan(v); }

// The action slot of a generated _DGVAL or _LINTRANS call: the run context and the object.
ActionSlot action_slot(RSKCON* con, void* object) {
  ActionSlot slot{};
  slot.con = con;
  slot.variable = object;
  return slot;
}

// A run context with a compile session and an execution block whose thread control vector has
// a main block and two worker blocks, each with its own market state block.
struct Runtime : testing::CompilerContext {
  RSKEXEC exec{};
  ThreadControlBlock blocks[3]{};
  std::vector<unsigned char> states[3];
  unsigned char pdv1 = 0;

  // Block 0 is the main block, and the tests treat block n + 1 as that of program copy n once
  // two_workers has been called. Before that, copy 0 works on block 0.
  Runtime() {
    con->exec = &exec;
    exec.worker_blocks = blocks;
    exec.main_block = &blocks[0];
    exec.worker_count = 1;
    for (int i = 0; i < 3; ++i) {
      // Room for eight doubles after the header, all zero at the start.
      states[i].assign(kHeader + 64, 0);
      blocks[i].states.cursor = states[i].data();
    }
    EXPECT_EQ(rskicmp(0, 0, con, 1), 0);
    // Drops what opening the compile session may have reported, so that the message counts of a
    // test start from nothing.
    platform::clear_message_events();
  }
  // exec is a member and is destroyed before the base class that owns con, so con must let go of
  // it first.
  ~Runtime() { con->exec = nullptr; }
  // Two workers, each with its own program copy.
  void two_workers() {
    // The flag per_worker goes with the two counts: with it set, a copy works on its own block and
    // its own call-site record instead of the main block.
    exec.worker_count = 2;
    exec.workers_in_use = 2;
    exec.per_worker = 1;
  }
  void put(int block, int offset, double v) {
    // Copied bytewise into the block. The offset is not checked, so offset + 8 must stay within
    // kHeader + 64.
    std::memcpy(states[block].data() + offset, &v, sizeof v);
  }
  // Defines the name through the engine and then overwrites role, kind and type directly, so a
  // test gets the combination it asks for without a full declaration.
  RSKVAR* variable(const char* name, int kind, int type, int role = kRoleVar) {
    RSKVAR* v = nullptr;
    EXPECT_EQ(testing::define(con, {.name = name}, &v), 0) << name;
    v->role = role;
    v->kind = kind;
    v->data_type = type;
    return v;
  }
};

// ---- _DGVAL -----------------------------------------------------------------------------

// A delta-gamma buffer of two factors whose values lie in the state blocks at offsets
// kHeader and kHeader + 8: c = 10, f = (2, 3), G = [[4], [1, 6]], centres (1, 2).
struct DeltaGamma {
  std::vector<unsigned char> buffer;
  RSKVAR quad{};
  DeltaGamma() {
    DeltaGammaLayout d = delta_gamma_layout(2);
    buffer.assign(static_cast<std::size_t>(d.size), 0);
    // The buffer begins with the number of factors as a four-byte integer; the places of the other
    // parts come from the layout for that number.
    std::int32_t n = 2;
    std::memcpy(buffer.data(), &n, 4);
    for (int i = 0; i < 2; ++i) {
      // An entry takes 40 bytes: a name padded with blanks to 32, then two four-byte words, the
      // factor's index and the byte offset of its value in a state block. Factor 1 is named B and
      // has the words 1 and kHeader + 8.
      unsigned char* entry = buffer.data() + d.entries + 40 * i;
      std::memset(entry, ' ', 32);
      entry[0] = static_cast<unsigned char>('A' + i);
      std::int32_t words[2] = {i, kHeader + 8 * i};
      std::memcpy(entry + 32, words, 8);
    }
    set(d.centres, {1, 2});
    set(d.base, {10});
    set(d.first, {2, 3});
    set(d.second, {4, 1, 6});
    // quad points into this object's own buffer, so a copy of the object would still refer to the
    // buffer of the original.
    quad.value = buffer.data();
  }
  // Writes doubles at a byte offset of the layout. The second-order part is a packed lower
  // triangle, so two factors need three values, not four: 4 for the first factor, 1 for the pair
  // and 6 for the second.
  void set(std::int64_t at, std::vector<double> values) {
    std::memcpy(buffer.data() + at, values.data(), values.size() * 8);
  }
};

// The value is c + f'd + d'Gd / 2 with d the distance from the centres. For the state (2, 4), d is
// (1, 2) and the result 10 + 2 + 6 + 2 + 2 + 12 = 34. The pair term is not halved, because it
// stands for both symmetric entries of G.
TEST(BuiltinsRuntime, DeltaGammaValueOfTheCallingCopysState) {
  struct Case {
    const char* what;
    double x1, x2, expected;  // expected NaN: missing
  } cases[] = {
      {"at the expansion point", 1, 2, 10},
      {"both factors move", 2, 4, 10 + 2 * 1 + 3 * 2 + 0.5 * 4 * 1 + 1 * 2 * 1 + 0.5 * 6 * 4},
      {"a tiny move keeps only the linear term", 1 + 1e-14, 2, 10 + 2 * ((1 + 1e-14) - 1)},
      {"a factor out of range", 2e152, 2, NAN},
      {"a missing factor", missing_value(), 2, NAN},
  };
  for (const auto& c : cases) {
    Runtime r;
    DeltaGamma dg;
    r.exec.base_case = 1;
    r.put(0, kHeader, c.x1);
    r.put(0, kHeader + 8, c.x2);
    ActionSlot slot{};
    slot.con = r.con;
    slot.variable = &dg.quad;
    // The routine gets the address of the pointer to the slots, one level more than the slot
    // itself.
    ActionSlot* table = &slot;
    Call call;
    call.number(0).number(1);
    ASSERT_EQ(call.run(&rskdgv, &table), 0) << c.what;
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(missing(call.result)) << c.what;
    } else {
      EXPECT_DOUBLE_EQ(call.result, c.expected) << c.what;
    }
  }
}

TEST(BuiltinsRuntime, DeltaGammaWorkersReadTheirOwnStatesAndWorkSlices) {
  Runtime r;
  DeltaGamma dg;
  r.two_workers();
  // Two doubles for each of the two copies. Copy n keeps its distances from the centres at work +
  // 2n, so workers pricing at the same time do not disturb each other.
  double work[4] = {};
  r.exec.work_vector = work;
  r.exec.work_factors = 2;
  r.put(1, kHeader, 2);  // worker 1 (copy 0): d = (1, 0)
  r.put(1, kHeader + 8, 2);
  r.put(2, kHeader, 1);  // worker 2 (copy 1): d = (0, 1)
  r.put(2, kHeader + 8, 3);
  ActionSlot slots[2]{};
  // One slot per copy, both naming the same buffer: the matrix is shared, and what differs is the
  // state each copy reads.
  for (auto& s : slots) s = action_slot(r.con, &dg.quad);
  ActionSlot* table = slots;
  Call first, second;
  first.number(0).number(1);
  second.number(0).number(1);
  ASSERT_EQ(first.run(&rskdgv, &table, nullptr, 0), 0);
  ASSERT_EQ(second.run(&rskdgv, &table, nullptr, 1), 0);
  EXPECT_DOUBLE_EQ(first.result, 10 + 2 + 0.5 * 4);
  EXPECT_DOUBLE_EQ(second.result, 10 + 3 + 0.5 * 6);
  // Comparing the whole vector after both calls shows that the second call left the slice of the
  // first alone: (1, 0) from copy 0, then (0, 1) from copy 1.
  EXPECT_EQ(std::vector<double>(work, work + 4), (std::vector<double>{1, 0, 0, 1}));
}

// With d = (1, 2) nothing drops out of the sum, and the five messages 3340 match its two linear
// and three second-order terms. A missing factor is reported instead of the terms, under a number
// that depends on the level.
TEST(BuiltinsRuntime, DeltaGammaTraceListsEachStep) {
  struct Case {
    int level;
    double x1;
    std::vector<std::pair<int, int>> counts;  // message, count
  } cases[] = {
      {0, 2, {{3338, 0}, {3340, 0}, {3336, 0}}},
      {1, 2, {{3338, 2}, {3340, 5}, {3336, 0}, {3339, 0}}},
      {2, 2, {{3336, 2}, {3339, 2}, {3340, 5}, {3341, 2}, {3342, 1}, {3343, 2}, {3338, 0}}},
      {1, missing_value(), {{3335, 1}, {3340, 0}}},
      {2, missing_value(), {{3334, 1}, {3335, 0}}},
  };
  for (const auto& c : cases) {
    Runtime r;
    DeltaGamma dg;
    r.exec.base_case = 1;
    r.con->run_trace.level = static_cast<unsigned char>(c.level);
    // The trace covers iterations 0 to 0, and the program's state is set to 0 below so that this
    // call falls inside that range. The program is passed to the call for the same reason.
    r.con->run_trace.iter_from = r.con->run_trace.iter_to = 0;
    r.program()->runtime.state = 0;
    r.put(0, kHeader, c.x1);
    r.put(0, kHeader + 8, 4);
    ActionSlot slot = action_slot(r.con, &dg.quad);
    ActionSlot* table = &slot;
    Call call;
    call.number(0).number(1);
    ASSERT_EQ(call.run(&rskdgv, &table, nullptr, 0, r.program()), 0);
    for (auto [number, count] : c.counts)
      EXPECT_EQ(count_message(598, number), count) << "level " << c.level << " message " << number;
  }
}

// ---- _LINTRANS --------------------------------------------------------------------------

TEST(BuiltinsRuntime, LinearTransformationWritesItsOutputs) {
  // Output k is the sum of y(i) * M(i, k), times STD(k), plus MEAN(k). This gives (1 + 8) * 1 + 10
  // = 19 for the first and (2 + 10) * 2 + 20 = 44 for the second. The results land in z through
  // the variables' value pointers.
  Runtime r;
  // Inputs are the rows (y1, y2), outputs the columns (z1, z2, z3).
  double y[2] = {1, 2}, z[3] = {};
  RSKVAR in[2]{}, out[3]{};
  VariableListNode in_nodes[2]{}, out_nodes[3]{};
  VariableListNode* rows[2] = {&in_nodes[0], &in_nodes[1]};
  VariableListNode* cols[3] = {&out_nodes[0], &out_nodes[1], &out_nodes[2]};
  // The matrix reaches its variables through list nodes, and each variable points at its cell in y
  // or z. Changing y between the calls is therefore enough to change the input.
  for (int i = 0; i < 2; ++i) in[i].value = &y[i], in_nodes[i].var = &in[i];
  for (int k = 0; k < 3; ++k) out[k].value = &z[k], out_nodes[k].var = &out[k];
  // M (2 x 3), then MEAN (3) and STD (3).
  double values[] = {1, 2, 3, 4, 5, 6, 10, 20, 30, 1, 2, missing_value()};
  RSKPMX pmx{};
  pmx.rows.count = 2;
  pmx.cols.count = 3;
  pmx.values = values;
  pmx.rowvars = rows;
  pmx.colvars = cols;
  ActionSlot slot = action_slot(r.con, &pmx);
  ActionSlot* table = &slot;
  Call call;
  call.number(0);
  ASSERT_EQ(call.run(&rskltv, &table), 0);
  EXPECT_DOUBLE_EQ(z[0], (1 * 1 + 2 * 4) * 1 + 10);
  EXPECT_DOUBLE_EQ(z[1], (1 * 2 + 2 * 5) * 2 + 20);
  EXPECT_TRUE(missing(z[2]));  // its scale is missing
  // The second input has a nonzero weight in every column, so one missing input makes the outputs
  // missing that were valid before.
  y[1] = missing_value();
  ASSERT_EQ(call.run(&rskltv, &table), 0);
  EXPECT_TRUE(missing(z[0]) && missing(z[1]));
}

// ---- RLAG -------------------------------------------------------------------------------

TEST(BuiltinsRuntime, RlagRefusesWhatIsNoLaggedFactorWithLimitedMessages) {
  Runtime r;
  Call call;
  call.number(0).number(1);
  // Without a call-site record the lagged variable is unknown: the call fails, and the result
  // becomes missing rather than keeping its old content.
  EXPECT_EQ(call.run(&rsklgn, r.block()), 1);
  EXPECT_EQ(count_message(598, 3928), 1);
  EXPECT_TRUE(missing(call.result));

  // SPOT has no lag grid, which is what the calls below are refused for: 45 refusals give 40
  // messages 1973 and a single 1974 that ends them.
  RSKVAR* spot = r.variable("SPOT", kKindFactor, kTypeNum);
  RSKLPARGH record{};
  record.con = r.con;
  record.code = 53;
  record.variable = spot;
  record.object = spot;
  for (int i = 0; i < 45; ++i) EXPECT_EQ(call.run(&rsklgn, r.block(), &record), 1);
  EXPECT_EQ(count_message(598, 1973), 40);
  EXPECT_EQ(count_message(598, 1974), 1);

  // A character lag is refused whatever the variable.
  RSKTGD grid{};
  // The grid removes the earlier reason for refusal, so what is left to refuse is the character
  // argument. Its message still appears although the 40 messages of 1973 are used up.
  spot->lag_grid = &grid;
  Call text_lag;
  text_lag.number(0).text("1Y");
  EXPECT_EQ(text_lag.run(&rsklgn, r.block(), &record), 1);
  EXPECT_EQ(count_message(598, 1975), 1);
  // The grid is a local that ends before the run context does, so the variable must not keep its
  // address.
  spot->lag_grid = nullptr;

  // With the failure flag set nothing more is said.
  r.exec.failure = 1;
  platform::clear_message_events();
  EXPECT_EQ(call.run(&rsklgn, r.block(), &record), 1);
  EXPECT_TRUE(testing::message_ids().empty());
}

// A lagged factor X over the grid 0.5, 1 and 2 years with the history 100, 90, 80, 70, and
// the state being built half a year after the base date.
class RlagValues : public testing::MarketStateTest {
 protected:
  // Three grid points give four stored values, because lag 0 comes first: history 90 and current
  // 110 belong to lag 0.5. The grid is set up before the factor that names it, and the values are
  // filled in once the state has been laid out.
  void SetUp() override {
    MarketStateTest::SetUp();
    grid_in_years("Lags", {0.5, 1, 2});
    build({{.name = "X", .lag = "Lags"}});
    lay_out(2);
    x = var("X");
    const double history[] = {100, 90, 80, 70};
    std::copy(std::begin(history), std::end(history), hist("X"));
    const double now[] = {120, 110, 105, 95};
    std::copy(std::begin(now), std::end(now), cur("X"));
    // The state lies 0.5 * 365.25 = 182.625 days after the base date. A lag shorter than that is
    // answered from the state's own vector, a longer one from the history.
    exec.base_date = testing::kJan1;
    *exec.date_cell = testing::kJan1 + 0.5 * 365.25;
    for (auto& record : records) {
      record.con = con;
      record.code = 53;
      record.object = record.variable = x;
    }
  }
  // Passes the start of both records, from which the routine takes the one of the given copy. The
  // return code must be 0 even for a lag beyond the grid, which gives a missing value and is no
  // failure.
  double rlag(double lag, int copy = 0) {
    Call call;
    call.number(0).number(lag);
    EXPECT_EQ(call.run(&rsklgn, nullptr, records, copy), 0);
    return call.result;
  }
  RSKVAR* x = nullptr;
  RSKLPARGH records[2]{};  // one per program copy
};

TEST_F(RlagValues, TheLaggedValueOfTheCallingCopysState) {
  // The variables' storage: the state being built.
  EXPECT_DOUBLE_EQ(rlag(0.25), 115);  // within the elapsed half year: the state's vector
  // Half a year of the lag is covered by the elapsed time, so the remaining 0.5 is looked up in
  // the history, which holds 90 there.
  EXPECT_EQ(rlag(1), 90);             // beyond it: the history
  EXPECT_TRUE(missing(rlag(3)));      // beyond the grid
  // Two workers: each reads its own stored state block (dates and vectors of its own).
  ThreadControlBlock blocks[3]{};
  std::vector<double> stored[2];
  for (int w = 0; w < 2; ++w) {
    stored[w] = current;
    auto* block = reinterpret_cast<unsigned char*>(stored[w].data());
    double point = 50 + w;
    // Overwrites the second double of the vector, the value at lag 0.5, with 50 for copy 0 and 51
    // for copy 1. Halfway from 120 this gives 85 and 85.5, so reading the other copy's block would
    // show.
    std::memcpy(block + x->buffer_offset + 8, &point, 8);
    blocks[w + 1].states.cursor = block;
  }
  exec.worker_blocks = blocks;
  exec.main_block = &blocks[0];
  exec.worker_count = exec.workers_in_use = 2;
  exec.per_worker = 1;
  EXPECT_DOUBLE_EQ(rlag(0.25, 0), 85);
  EXPECT_DOUBLE_EQ(rlag(0.25, 1), 85.5);
  // blocks ends with this test while exec belongs to the fixture, so the pointers are cleared
  // before the fixture is taken down.
  exec.per_worker = 0;
  exec.worker_blocks = nullptr;
  exec.main_block = nullptr;
}

// ---- SET_DER ----------------------------------------------------------------------------

// A curve set CSET whose EUR curve has three element variables.
struct DerivativeCurve {
  RSKVAR curve{};
  RSKVAR elements[3]{};
  VariableListNode nodes[3]{};
  VariableListNode* vector[3] = {&nodes[0], &nodes[1], &nodes[2]};
  // The curve itself is not defined in the run: only CSET is, and the curve is found through the
  // hook installed below. pdv1 must be set as well, since nothing is stored without it.
  DerivativeCurve(Runtime& r) {
    r.variable("CSET", kKindReference, kTypeArray);
    rskname(r.con, &curve.name, "EURCURVE", -1);
    curve.data_type = kTypeArray;
    curve.points = 3;
    curve.dimension = 3;
    curve.element_vector = vector;
    for (int i = 0; i < 3; ++i) {
      nodes[i].var = &elements[i];
      // The not-set mark lets a test tell an untouched slot from one that received a value, zero
      // included.
      elements[i].first_derivative = elements[i].second_derivative = not_set_value();
    }
    r.exec.pdv1 = &r.pdv1;
    // The hook is shared by the whole process and captures this object, so two of these must not
    // be alive at once and the object must not be moved. The set name comes with a length, and the
    // code is compared by its three characters.
    dependency_services().curve = [this](RSKCON*, const char* set, int length, const char* code) {
      return std::string(set, length) == "CSET" && std::string(code, 3) == "EUR" ? &curve : nullptr;
    };
  }
  ~DerivativeCurve() { dependency_services().curve = nullptr; }
};

TEST(BuiltinsRuntime, SetDerStoresOrAccumulatesIntoTheCurvePoint) {
  Runtime r;
  DerivativeCurve c(r);
  // A NaN for accumulate leaves the sixth argument out altogether, which is a different call from
  // passing 0. The index counts from 1, so index 2 reaches elements[1].
  auto set_der = [&](double order, double value, double index, double accumulate = NAN,
                     const char* set = "CSET") {
    Call call;
    call.number(order).number(value).text("EUR").text(set).number(index);
    if (!std::isnan(accumulate)) call.number(accumulate);
    return call.run(&rskderc, r.block());
  };
  EXPECT_EQ(set_der(1, 2.5, 2, 1), 0);  // accumulating onto a not-set slot stores the value
  EXPECT_EQ(c.elements[1].first_derivative, 2.5);
  // The flag is nonzero and the slot already holds 2.5, so 1.0 is added to it and 3.5 remains.
  EXPECT_EQ(set_der(1, 1.0, 2, 1), 0);
  EXPECT_EQ(c.elements[1].first_derivative, 3.5);
  EXPECT_EQ(set_der(2, 7, 3), 0);
  EXPECT_EQ(c.elements[2].second_derivative, 7);
  EXPECT_EQ(set_der(2, 8, 3, 0), 0);  // a zero flag replaces
  EXPECT_EQ(c.elements[2].second_derivative, 8);
  // One above the dimension: 3417, nothing changes; an unknown set: 3416.
  EXPECT_EQ(set_der(1, 9, 4), 0);
  EXPECT_EQ(count_message(598, 3417), 1);
  EXPECT_EQ(set_der(1, 9, 1, NAN, "NOSET"), 0);
  EXPECT_EQ(count_message(598, 3416), 1);
  EXPECT_TRUE(is_not_set(c.elements[0].first_derivative));
  // The array has no derivative vector of its own: nothing more is stored.
  EXPECT_EQ(c.curve.first_derivatives, nullptr);
  // Outside a run nothing is stored.
  r.exec.pdv1 = nullptr;
  // The call returns 0 here too, so a program sees no error when its derivative is not stored.
  EXPECT_EQ(set_der(1, 100, 1), 0);
  EXPECT_TRUE(is_not_set(c.elements[0].first_derivative));
}

TEST(BuiltinsRuntime, SetDerStoresOnlyWhileTheBaseCaseIsPriced) {
  // Workers price the states and leave the shared derivatives alone; the task that prices the
  // base case (PRICE and GETRATES set base_case, a project run's base pricing base_case_mode)
  // stores into the element's derivative slot of the working state and its own field.
  struct Case {
    const char* what;
    unsigned char base_case;
    std::int32_t base_case_mode;
    bool stored;
  };
  const Case cases[] = {
      {"a worker pricing a state", 0, 0, false},
      {"the PRICE statement's base case", 1, 0, true},
      {"a project run's base pricing", 0, 1, true},
  };
  for (const Case& c : cases) {
    Runtime r;
    DerivativeCurve curve(r);
    // Needed for the first case: in the test above a single program copy stores although base_case
    // is 0, whereas here a copy per worker does not.
    r.two_workers();
    double slots[2] = {not_set_value(), not_set_value()};
    // Cell 0 takes the first derivative and cell 1 the second. Separate values, 5 and 7, show a
    // mix-up of the two.
    curve.elements[0].pair_cells[0] = &slots[0];
    curve.elements[0].pair_cells[1] = &slots[1];
    r.exec.base_case = c.base_case;
    r.exec.base_pricing.base_case_mode = c.base_case_mode;
    Call first, second;
    first.number(1).number(5).text("EUR").text("CSET").number(1);
    second.number(2).number(7).text("EUR").text("CSET").number(1);
    // Success is expected whether or not the value is stored, so skipping the store never fails a
    // worker's program.
    EXPECT_EQ(first.run(&rskderc, r.block(), nullptr, 0), 0) << c.what;
    EXPECT_EQ(second.run(&rskderc, r.block(), nullptr, 0), 0) << c.what;
    if (c.stored) {
      EXPECT_EQ(slots[0], 5) << c.what;
      EXPECT_EQ(slots[1], 7) << c.what;
      EXPECT_EQ(curve.elements[0].first_derivative, 5) << c.what;
      EXPECT_EQ(curve.elements[0].second_derivative, 7) << c.what;
    } else {
      EXPECT_TRUE(is_not_set(slots[0]) && is_not_set(slots[1])) << c.what;
      EXPECT_TRUE(is_not_set(curve.elements[0].first_derivative)) << c.what;
    }
  }
}

// ---- OUTV_ELEM --------------------------------------------------------------------------

TEST(BuiltinsRuntime, OutvElemSelectsAStatisticOfAnElement) {
  Runtime r;
  RSKVAR* outa = r.variable("OUTA", kKindOutput, kTypeArray);
  outa->dimension = 3;
  r.variable("NPV", kKindOutput, kTypeNum);
  OutputElementStatistics stats[2]{};
  // Lower case on purpose, as the element must be found whatever the case of its stored name.
  std::strcpy(stats[0].name, "outa_2");
  stats[0].length = 6;
  // The hundreds tell the element and the rest the position of the statistic: 109 is position 9 of
  // element 2, and 200 is position 0 of element 1. The index is cut to a whole number, so 2.9
  // selects element 2.
  for (int k = 0; k < kOutputStatistics; ++k) stats[0].values[k] = 100 + k;
  std::strcpy(stats[1].name, "OUTA_1");
  stats[1].length = 6;
  for (int k = 0; k < kOutputStatistics; ++k) stats[1].values[k] = 200 + k;
  OutputStatisticsTable table{stats, 2};
  // One table serves as both sources. The last case is therefore missing because of the run state
  // R, not because the table lacks the value.
  r.exec.output_statistics = &table;
  r.exec.post_price_values = &table;
  struct Case {
    const char* keyword;
    const char* name;
    double index;  // NaN: omitted
    char state;
    double expected;  // NaN: missing
    int message;      // of set 670, 0 none
  } cases[] = {
      {"var", "OUTA", 2, 0, 101, 0},  // any case
      {"MEDIAN", "OUTA", 2.9, 0, 109, 0},
      {"MTM", "OUTA", NAN, 0, 200, 0},  // omitted: element 1
      {"VA", "OUTA", 2, 0, NAN, 0},     // exact length
      {"MTM", "OUTA", 0, 0, NAN, 3620},
      {"MTM", "OUTA", 4, 0, NAN, 3620},
      {"MTM", "OUTA", 3, 0, NAN, 0},  // no statistics of element 3
      {"MTM", "NOSUCH", 1, 0, NAN, 3618},
      {"MTM", "NPV", 1, 0, NAN, 0},  // not an array
      {"VALUE", "OUTA", 2, 'R', 106, 0},
      {"STD", "OUTA", 2, 'R', NAN, 0},  // the post-price values hold MTM and VALUE only
  };
  for (const auto& c : cases) {
    platform::clear_message_events();
    r.exec.run_state = c.state;
    Call call;
    call.text(c.keyword).text(c.name);
    if (std::isnan(c.index))
      call.omitted();
    else
      call.number(c.index);
    ASSERT_EQ(call.run(&rskoutve, r.block()), 0) << c.keyword << " " << c.name;
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(missing(call.result)) << c.keyword << " " << c.name << " " << c.index;
    } else {
      EXPECT_EQ(call.result, c.expected) << c.keyword << " " << c.name;
    }
    // Counts every message, not just the expected number, so that a case that should give a
    // missing value quietly is held to that.
    EXPECT_EQ(testing::message_ids().size(), c.message ? 1u : 0u) << c.keyword << " " << c.name;
    if (c.message) {
      EXPECT_EQ(count_message(670, c.message), 1);
    }
  }
}

// ---- PMXELEM ----------------------------------------------------------------------------

// A parameter matrix of rows R1, R2 and columns C1, C2, C3 holding 11 .. 23.
struct Matrix {
  // Stored row by row: row r and column c, both from 0, lie at 3 * r + c, so R2 and C3 give
  // position 5, the value 23.
  double values[6] = {11, 12, 13, 21, 22, 23};
  RSKPMX pmx{};
  Matrix(RSKCON* con) {
    // Both directories are given their size before names are entered at their positions.
    EXPECT_EQ(rskpidm(con, &pmx.rows, 2, 0), 0);
    EXPECT_EQ(rskpidm(con, &pmx.cols, 3, 0), 0);
    EXPECT_EQ(rskpida(con, &pmx.rows, "R1", 2, 0), 0);
    EXPECT_EQ(rskpida(con, &pmx.rows, "R2", 2, 1), 0);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(rskpida(con, &pmx.cols, ("C" + std::to_string(c + 1)).c_str(), 2, c), 0);
    // Points into this object, so a copy would still read the original's values.
    pmx.values = values;
  }
};

// The call-site records of a PMXELEM call, one per copy.
std::vector<RSKLPARGH> pmx_records(RSKCON* con, RSKPMX* pmx, int code, std::int32_t row,
                                   std::int32_t column, int copies = 1) {
  // Here code 50 asks for a row, 51 for a column and 52 for one element. The names are left blank,
  // which makes the routine take a name from the argument; a name in the record takes precedence
  // over it.
  std::vector<RSKLPARGH> records(static_cast<std::size_t>(copies));
  for (auto& r : records) {
    r.con = con;
    r.code = code;
    r.object = pmx;
    std::memset(r.name1, ' ', 32);
    std::memset(r.name2, ' ', 32);
    r.row_selector = row;
    r.column_selector = column;
  }
  return records;
}

// Names match in any case and without surrounding blanks, and numbers are cut to whole ones, so
// column 1.7 is column 1. A position outside the matrix or a missing one gives a message and a
// missing value, but the call succeeds.
TEST(BuiltinsRuntime, PmxelemElementByNameOrNumber) {
  Runtime r;
  Matrix m(r.con);
  struct Case {
    bool row_by_name, column_by_name;
    const char* row_name;
    const char* column_name;
    double row, column;
    double expected;  // NaN: missing
    int message;      // of set 598
  } cases[] = {
      {true, true, "R2", "c3", 0, 0, 23, 0},
      {true, true, " R1  ", "C2", 0, 0, 12, 0},
      {false, false, "", "", 2, 1.7, 21, 0},
      {false, false, "", "", 0, 1, NAN, 3329},
      {false, false, "", "", 3, 1, NAN, 3329},
      {false, false, "", "", missing_value(), 1, NAN, 3329},
      {true, true, "R9", "C1", 0, 0, NAN, 3322},
  };
  for (const auto& c : cases) {
    platform::clear_message_events();
    auto records = pmx_records(r.con, &m.pmx, 52, c.row_by_name ? kSelectByName : kSelectByNumber,
                               c.column_by_name ? kSelectByName : kSelectByNumber);
    Call call;
    call.text("W");
    if (c.row_by_name)
      call.text(c.row_name, true);
    else
      call.number(c.row);
    if (c.column_by_name)
      call.text(c.column_name, true);
    else
      call.number(c.column);
    call.number(-1);
    ASSERT_EQ(call.run(&rskpme, r.block(), records.data()), 0) << c.row_name << c.row;
    // The last argument is the output. It was passed as -1, which is not in the matrix, so an
    // output left alone cannot match.
    double out = call.numbers.back();
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(missing(out)) << c.row_name << c.row;
    } else {
      EXPECT_EQ(out, c.expected) << c.row_name << c.row;
    }
    EXPECT_EQ(c.message ? count_message(598, c.message) : 0, c.message ? 1 : 0);
  }
  // A constant name comes from the call-site record.
  auto records = pmx_records(r.con, &m.pmx, 52, kSelectByName, kSelectByName);
  std::memcpy(records[0].name1, "R1", 2);
  std::memcpy(records[0].name2, "C3", 2);
  Call call;
  call.text("W").text("ignored").text("ignored").number(-1);
  ASSERT_EQ(call.run(&rskpme, r.block(), records.data()), 0);
  EXPECT_EQ(call.numbers.back(), 13);
}

TEST(BuiltinsRuntime, PmxelemRowsAndColumnsAreEachCopysOwn) {
  Runtime r;
  r.two_workers();
  Matrix m(r.con);
  for (int code : {50, 51}) {
    bool row = code == 50;
    // The unused direction is marked kSelectAll and its argument is omitted in the call. Number 2
    // selects the second row, and number 3 the third column.
    auto records = pmx_records(r.con, &m.pmx, code, row ? kSelectByNumber : kSelectAll,
                               row ? kSelectAll : kSelectByNumber, 2);
    CMPMAT outs[2]{};
    std::vector<double> seen[2];
    for (int copy = 0; copy < 2; ++copy) {
      outs[copy].dims = 1;
      // This extent with a null data pointer stands for an array without storage of its own. The
      // routine supplies the vector and replaces the count, to 3 for a row and 2 for a column.
      outs[copy].count = outs[copy].extent[0] = kReferenceArrayExtent;
      Call call;
      call.text("W");
      if (row)
        call.number(2).omitted();
      else
        call.omitted().number(3);
      call.matrix(&outs[copy]);
      ASSERT_EQ(call.run(&rskpme, r.block(), records.data(), copy), 0);
      ASSERT_NE(outs[copy].data, nullptr);
      seen[copy].assign(outs[copy].data, outs[copy].data + outs[copy].count);
    }
    EXPECT_EQ(seen[0], row ? (std::vector<double>{21, 22, 23}) : (std::vector<double>{13, 23}));
    EXPECT_EQ(seen[0], seen[1]);
    // Each copy has its own vector, none of them inside the matrix.
    EXPECT_NE(outs[0].data, outs[1].data);
    for (auto& o : outs) {
      EXPECT_TRUE(o.data < m.values || o.data >= m.values + 6);
      o.data[0] = -1;  // a program writing into its output changes nothing shared
    }
    EXPECT_EQ(std::vector<double>(m.values, m.values + 6),
              (std::vector<double>{11, 12, 13, 21, 22, 23}));
    // The vector hangs on the copy's own call-site record, which is what keeps the two outputs
    // apart.
    EXPECT_EQ(records[0].vector, outs[0].data);
    EXPECT_EQ(records[1].vector, outs[1].data);
  }
}

TEST(BuiltinsRuntime, PmxelemFixedOutputsAndFailures) {
  Runtime r;
  Matrix m(r.con);
  // A declared output of two elements for a row of three: 2850, and the first two values.
  double fixed[2] = {};
  CMPMAT out{1, {2, 0}, 2, fixed, 'n', nullptr};
  auto rows = pmx_records(r.con, &m.pmx, 50, kSelectByNumber, kSelectAll);
  Call row;
  row.text("W").number(1).omitted().matrix(&out);
  ASSERT_EQ(row.run(&rskpme, r.block(), rows.data()), 0);
  EXPECT_EQ(count_message(598, 2850), 1);
  EXPECT_EQ(std::vector<double>(fixed, fixed + 2), (std::vector<double>{11, 12}));
  // The data pointer is unchanged: a declared array is filled in place and not given another
  // vector.
  EXPECT_EQ(out.data, fixed);
  // A declared output longer than a column is filled with missing values beyond it; a failed
  // position gives missing values throughout.
  double longer[3] = {};
  CMPMAT column_out{1, {3, 0}, 3, longer, 'n', nullptr};
  auto columns = pmx_records(r.con, &m.pmx, 51, kSelectAll, kSelectByNumber);
  Call column;
  column.text("W").omitted().number(1).matrix(&column_out);
  ASSERT_EQ(column.run(&rskpme, r.block(), columns.data()), 0);
  EXPECT_EQ(longer[0], 11);
  EXPECT_EQ(longer[1], 21);
  EXPECT_TRUE(missing(longer[2]));
  // The argument points at this number, so changing it makes the next run ask for column 9, which
  // does not exist.
  column.numbers[0] = 9;
  ASSERT_EQ(column.run(&rskpme, r.block(), columns.data()), 0);
  EXPECT_TRUE(missing(longer[0]) && missing(longer[1]));
  // No call-site record: 3928 and failure. No matrix: 1971, limited to 40 and a note.
  platform::clear_message_events();
  EXPECT_EQ(column.run(&rskpme, r.block(), nullptr), 1);
  EXPECT_EQ(count_message(598, 3928), 1);
  columns[0].object = nullptr;
  // Messages of the built-in share one counter, so it goes back to 0 to let the 42 calls below
  // give the full 40 messages before the note.
  r.exec.builtin_messages[kCountPmxelem] = 0;  // the 3329 above counted once
  for (int i = 0; i < 42; ++i) EXPECT_EQ(column.run(&rskpme, r.block(), columns.data()), 1);
  EXPECT_EQ(count_message(598, 1971), 40);
  EXPECT_EQ(count_message(598, 1974), 1);
}

TEST(BuiltinsRuntime, PmxelemResolvesAReferenceForTheCurrentType) {
  Runtime r;
  Matrix m(r.con);
  RSKVAR* pref = r.variable("PREF", kKindReference, kTypeParameter);
  RSKVAR* target = r.variable("WMAT", kKindParameterMatrix, kTypeParameter);
  target->value = &m.pmx;
  RSKCLS type{};
  TypeReference reference{};
  reference.var = pref;
  reference.target = target;
  // The record has no matrix of its own. It is marked as a reference, so the matrix must come from
  // the target that the current type gives for PREF.
  auto records = pmx_records(r.con, nullptr, 52, kSelectByNumber, kSelectByNumber);
  records[0].variable = pref;
  records[0].is_reference = 1;
  Call call;
  call.text("PREF").number(2).number(2).number(-1);
  // No current type: the reference cannot be resolved and the run is failed.
  EXPECT_EQ(call.run(&rskpme, r.block(), records.data()), 1);
  EXPECT_EQ(r.exec.failure, 1);
  // A set failure flag would carry over into the next call, so it is cleared before the reference
  // can be resolved.
  r.exec.failure = 0;
  type.references = &reference;
  r.exec.current_type = &type;
  ASSERT_EQ(call.run(&rskpme, r.block(), records.data()), 0);
  EXPECT_EQ(call.numbers.back(), 22);
}

TEST(BuiltinsRuntime, PmxelemTakesNoNameFromAnotherTypesInstrumentVariable) {
  Runtime r;
  Matrix m(r.con);
  RSKVAR* selector = r.variable("ROWSEL", kKindInstrument, kTypeChar);
  // Seven characters and a terminator; the call passes the length 7, blanks included.
  char text[8] = "R2     ";
  CMPSYM* sym = cmpsymd("ROWSEL", 6, 'v', 'c', r.program());
  ASSERT_NE(sym, nullptr);
  // The symbol and the argument below share this address, which ties the argument to the variable
  // ROWSEL and not just to its text.
  sym->data = text;
  sym->binding = 'a';
  auto records = pmx_records(r.con, &m.pmx, 52, kSelectByName, kSelectByNumber);
  auto element = [&] {
    Call call;
    call.text("W");
    call.args.push_back(CMPARG{3, 1, text, 7});
    call.number(1).number(-1);
    EXPECT_EQ(call.run(&rskpme, r.block(), records.data(), 0, r.program()), 0);
    return call.numbers.back();
  };
  // The current type does not have the variable: refused like an unknown name.
  RSKCLS type{};
  r.exec.current_type = &type;
  EXPECT_TRUE(missing(element()));
  EXPECT_EQ(count_message(598, 3322), 1);
  // With the variable among the members of the type the same call is accepted, and R2 with column
  // 1 gives 21.
  VariableListNode member{};
  member.var = selector;
  type.members_head = &member;
  EXPECT_EQ(element(), 21);
}

// ---- REGISTER_FX and GET_FX_SPOT --------------------------------------------------------

TEST(BuiltinsRuntime, RegisterFxRegistersForTheCallingTaskOnly) {
  Runtime r;
  r.two_workers();
  RSKVAR* fx = r.variable("FXCURVE", kKindFactor, kTypeNum, kRoleFxRole);
  RSKVAR* ir = r.variable("IRCURVE", kKindFactor, kTypeNum, kRoleIr);
  // Builds one record per copy and puts the variable's name over the blanks of name1, as for a
  // name known at the call site.
  auto record_of = [&](RSKVAR* v) {
    std::vector<RSKLPARGH> records(2);
    for (auto& rec : records) {
      rec.con = r.con;
      rec.code = 53;
      rec.object = rec.variable = v;
      std::memset(rec.name1, ' ', 32);
      std::memcpy(rec.name1, v->name.text, v->name.length);
    }
    return records;
  };
  auto fx_records = record_of(fx);
  Call call;
  call.text("FXCURVE");
  // Without the registration flag nothing happens.
  ASSERT_EQ(call.run(&rskregfx, r.block(), fx_records.data(), 1), 0);
  // Copy 1 would register in block 2. Without the flag the call succeeds and leaves the block
  // empty.
  EXPECT_EQ(r.blocks[2].registered_fx, nullptr);
  r.exec.fx_registration = 1;
  ASSERT_EQ(call.run(&rskregfx, r.block(), fx_records.data(), 1), 0);
  EXPECT_EQ(r.blocks[2].registered_fx, fx);
  EXPECT_EQ(r.blocks[1].registered_fx, nullptr);
  EXPECT_EQ(r.blocks[0].registered_fx, nullptr);
  EXPECT_EQ(r.exec.base_pricing.fx_registered, 0);  // a worker's registration stays its own
  EXPECT_EQ(registered_fx_curve(&r.exec, 1), fx);
  EXPECT_EQ(registered_fx_curve(&r.exec, 0), nullptr);
  // Empties the worker's registration, so a curve registered for one pricing does not remain for
  // another.
  clear_registered_fx(&r.exec);
  EXPECT_EQ(r.blocks[2].registered_fx, nullptr);
  // A rate variable of another role: 3604, limited.
  auto ir_records = record_of(ir);
  for (int i = 0; i < 41; ++i) EXPECT_EQ(call.run(&rskregfx, r.block(), ir_records.data(), 0), 1);
  EXPECT_EQ(count_message(670, 3604), 40);
  EXPECT_EQ(count_message(598, 1974), 1);
  // No call-site record: 3928 and no failure; a wrong argument count: 3601.
  EXPECT_EQ(call.run(&rskregfx, r.block(), nullptr, 0), 0);
  EXPECT_EQ(count_message(598, 3928), 1);
  Call three;
  three.text("A").text("B").text("C");
  EXPECT_EQ(three.run(&rskregfx, r.block(), nullptr, 0), 0);
  EXPECT_EQ(count_message(670, 3601), 1);
}

TEST(BuiltinsRuntime, RegisterFxByCurveSetAndCurrency) {
  Runtime r;
  r.exec.fx_registration = 1;
  // The position's currency and the reporting currency together make the key EUR:USD under which
  // the curve is entered below.
  std::memcpy(r.exec.setup.position.currency, "EUR", 3);
  std::memcpy(r.exec.setup.reporting, "USD", 3);
  RSKVAR* set = r.variable("FXSET", kKindReference, kTypeArray);
  RSKVAR* curve = r.variable("EURUSDC", kKindFactor, kTypeNum, kRoleFxRole);
  RSKTBL table{};
  ASSERT_EQ(rsktbla(r.con, &table, 8, nullptr, r.con->env_pool, &r.con->free->symbols, 0), 0);
  NameHead key = testing::text("EUR:USD");
  ASSERT_EQ(rsksymd(r.con, &table, &key, curve), 0);
  set->value = &table;
  // The code is given in lower case and still finds the entry.
  Call call;
  call.text("FXSET").text("eur");
  ASSERT_EQ(call.run(&rskregfx, r.block()), 0);
  // With no separate workers, copy 0 registers in the main block, and then the base pricing is
  // told as well. Compare the worker's case above, where its flag stays 0.
  EXPECT_EQ(r.blocks[0].registered_fx, curve);
  EXPECT_EQ(r.exec.base_pricing.fx_registered, 1);  // the base pricing sees the registration
  Call other;
  other.text("FXSET").text("GBP");
  EXPECT_EQ(other.run(&rskregfx, r.block()), 1);
  EXPECT_EQ(count_message(670, 3614), 1);
  Call unknown;
  unknown.text("NOSET").text("EUR");
  EXPECT_EQ(unknown.run(&rskregfx, r.block()), 1);
  EXPECT_EQ(count_message(598, 3432), 1);
  // The table has no entry for EUR:JPY, so the call that succeeded before now fails, with its own
  // message 3615.
  std::memcpy(r.exec.setup.reporting, "JPY", 3);
  EXPECT_EQ(call.run(&rskregfx, r.block()), 1);
  EXPECT_EQ(count_message(670, 3615), 1);
}

TEST(BuiltinsRuntime, GetFxSpotReadsTheRateAndLeavesItsArgumentAlone) {
  Runtime r;
  std::memcpy(r.exec.setup.reporting, "USD", 3);
  RSKVAR* spot = nullptr;
  ASSERT_EQ(
      testing::define(
          r.con, {.name = "USDEUR", .role = kRoleFxSpot, .currency = "USD", .from = "EUR"}, &spot),
      0);
  // One EUR is worth 1.25 USD here. The reporting currency itself needs no variable and gives 1.
  // GBP is a known currency without a rate, so it is reported, unlike an unknown code.
  double rate = 1.25;
  spot->value = &rate;
  ASSERT_EQ(rskvar0(r.con), 0);
  struct Case {
    const char* code;
    double expected;  // NaN: missing
    int message;      // of set 670
  } cases[] = {
      {"usd", 1.0, 0},    {"eur", 1.25, 0},
      {"EUR", 1.25, 0},   {"XQZ", NAN, 0},  // an unknown currency: missing, quietly
      {"GBP", NAN, 3808},
  };
  for (const auto& c : cases) {
    platform::clear_message_events();
    Call call;
    call.text(c.code, true);
    ASSERT_EQ(call.run(&rskgetfx, r.block()), 0) << c.code;
    EXPECT_EQ(call.texts.back(), c.code);  // the argument is never rewritten
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(missing(call.result)) << c.code;
    } else {
      EXPECT_DOUBLE_EQ(call.result, c.expected) << c.code;
    }
    EXPECT_EQ(count_message(670, 3808), c.message ? 1 : 0) << c.code;
  }
  // The 3808 messages stop after 40 with one note.
  platform::clear_message_events();
  // Clearing the messages does not reset the counter in the execution block. It stands at 1, so 39
  // more messages fit under the limit of 40 and the rest are dropped after the note.
  for (int i = 0; i < 50; ++i) {
    Call call;
    call.text("GBP");
    call.run(&rskgetfx, r.block());
  }
  EXPECT_EQ(count_message(670, 3808), 39);  // one was given above
  EXPECT_EQ(count_message(598, 1739), 1);
  r.exec.failure = 1;
  Call failed;
  failed.text("EUR");
  EXPECT_EQ(failed.run(&rskgetfx, r.block()), 1);
}

// ---- ANALYSIS_INFO and MLEVEL -----------------------------------------------------------

TEST(BuiltinsRuntime, AnalysisInfoGivesTheCurrentAnalysis) {
  Runtime r;
  Call call;
  // Both arguments are outputs, 12 and 40 characters long. Their lengths decide whether a text is
  // cut or padded with blanks.
  call.text(std::string(12, 'x'), true).text(std::string(40, 'x'), true);
  EXPECT_EQ(call.run(&rskant, r.block()), 1);
  EXPECT_EQ(count_message(598, 3928), 1);
  RSKANL analysis{};
  rskname(r.con, &analysis.name, "MONTECARLO_ONE", -1);
  analysis.kind = 7;
  AnalysisProcessing processing{};
  processing.analysis = &analysis;
  r.con->analysis = &processing;
  ASSERT_EQ(call.run(&rskant, r.block()), 0);
  EXPECT_EQ(call.texts[0], "MONTECARLO_O");  // truncated to the argument
  const char* label = nullptr;
  // The label comes back with a length and is compared by it; the rest of the 40 characters must
  // be blank, with none of the x left.
  int length = rskcsat(r.con, 7, &label);
  ASSERT_GT(length, 0);
  EXPECT_EQ(call.texts[1], std::string(label, length) + std::string(40 - length, ' '));
  // processing is a local that ends before the run context does.
  r.con->analysis = nullptr;
}

TEST(BuiltinsRuntime, MlevelNamesTheMeasurementLevel) {
  struct Case {
    int measurement;
    const char* expected;
  } cases[] = {{1, "Ratio    "}, {2, "Interval "}, {0, "Undefined"}};
  for (const auto& c : cases) {
    Runtime r;
    testing::EngineContext::bare_environment(r.con);
    RSKVAR* rate = nullptr;
    ASSERT_EQ(testing::define(r.con, {.name = "RATE1"}, &rate), 0);
    ASSERT_EQ(rskvar0(r.con), 0);
    rate->measurement = c.measurement;
    double cell = 0, other = 0;
    r.bind("RATE1", &cell);
    r.bind("LOCAL", &other);
    Call call;
    call.number(0);
    // The variable is recognised by the address of the argument, not by its value. The argument is
    // therefore pointed at the cell that is bound to RATE1.
    call.args[0].addr = &cell;
    // A result of nine characters, so the shorter words are padded with blanks to the length of
    // Undefined.
    ASSERT_EQ(call.run(&rskmlvl, r.block(), nullptr, 0, r.program(), 9), 0);
    EXPECT_EQ(call.text_result, c.expected);
    call.args[0].addr = &other;  // no variable of the run: blanks
    ASSERT_EQ(call.run(&rskmlvl, r.block(), nullptr, 0, r.program(), 9), 0);
    EXPECT_EQ(call.text_result, std::string(9, ' '));
  }
}

// ---- Two workers at once ----------------------------------------------------------------

TEST(BuiltinsRuntime, TwoWorkersAtOnceKeepTheirOwnResultsAndTheMessageLimit) {
  Runtime r;
  r.two_workers();
  Matrix m(r.con);
  std::memcpy(r.exec.setup.reporting, "USD", 3);
  r.exec.fx_registration = 1;
  RSKVAR* fx = r.variable("FXCURVE", kKindFactor, kTypeNum, kRoleFxRole);
  auto columns = pmx_records(r.con, &m.pmx, 51, kSelectAll, kSelectByNumber, 2);
  std::vector<RSKLPARGH> fx_records(2);
  for (auto& rec : fx_records) {
    rec.con = r.con;
    rec.code = 53;
    rec.object = rec.variable = fx;
  }
  CMPMAT outs[2]{};
  std::vector<double> last[2];
  // Each thread adds to its own element and the test macros are used after the join, so the test
  // itself adds no data race.
  int failures[2] = {};
  auto worker = [&](int copy) {
    outs[copy].dims = 1;
    outs[copy].count = outs[copy].extent[0] = kReferenceArrayExtent;
    for (int i = 0; i < 200; ++i) {
      Call column;
      // The copies ask for different columns in the same round, so a shared output vector would
      // show the other copy's values. The column runs through 1, 2 and 3.
      column.text("W").omitted().number(1 + (i + copy) % 3).matrix(&outs[copy]);
      failures[copy] += column.run(&rskpme, r.block(), columns.data(), copy);
      // Copied at once, because the vector belongs to the call-site record and the next round may
      // fill it again.
      last[copy].assign(outs[copy].data, outs[copy].data + outs[copy].count);
      Call spot;
      spot.text("GBP", true);
      // GBP has no rate here, so each of these calls counts towards the message limit, yet returns
      // 0 and adds nothing to failures.
      failures[copy] += spot.run(&rskgetfx, r.block(), nullptr, copy);
      Call registration;
      registration.text("FXCURVE");
      failures[copy] += registration.run(&rskregfx, r.block(), fx_records.data(), copy);
    }
  };
  std::thread first(worker, 0), second(worker, 1);
  first.join();
  second.join();
  EXPECT_EQ(failures[0] + failures[1], 0);
  // Each copy's last column (i = 199): column 2 for copy 0, column 3 for copy 1.
  EXPECT_EQ(last[0], (std::vector<double>{12, 22}));
  EXPECT_EQ(last[1], (std::vector<double>{13, 23}));
  EXPECT_NE(columns[0].vector, columns[1].vector);
  EXPECT_EQ(r.blocks[1].registered_fx, fx);
  EXPECT_EQ(r.blocks[2].registered_fx, fx);
  // 400 failed look-ups between them: exactly the first 40 reported, and one note.
  EXPECT_EQ(count_message(670, 3808), 40);
  EXPECT_EQ(count_message(598, 1739), 1);
  // The counter goes on past the limit, so 2 * 200 calls must give exactly 400. A lost update
  // between the threads would leave it lower.
  EXPECT_EQ(r.exec.builtin_messages[kCountGetFxSpot], 400);
}

}  // namespace
}  // namespace qor

// Storage binding: a pricing method reads the market-state buffer and writes the instrument
// value row through the run structures of its worker's copy; re-pointing a worker (or binding a
// reference to another target) changes the result without recompiling; references laid over
// engine records; names listed once without regard to case; a table that cannot be had is an
// error of the run, not the end of the process.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "records/run_structures.h"
#include "engine/names.h"
#include "engine/parameter_matrices.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "records/execution_block.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

using testing::CompilerContext;
using testing::count_message;

struct Storage : CompilerContext {
  RSKEXEC exec{};
  RSKWORKER workers[2] = {};
  std::deque<RSKVAR> vars;
  std::deque<LinkRequest> requests;
  std::deque<std::string> names;
  double base_row[2] = {0, 50};  // _Value_, Notional of the base case

  explicit Storage(int worker_count = 2) {
    exec.worker_count = worker_count;
    exec.per_worker = worker_count > 1;
    exec.workers = workers;
    for (int i = 0; i < 2; ++i) workers[i].index = i;
    con->exec = &exec;
    RSKVAR* value = variable("_Value_", kKindSystem, 0);
    value->value = base_row;
    con->system_vars[kSysValue] = value;
  }
  ~Storage() {
    con->system_vars[kSysValue] = nullptr;
    con->exec = nullptr;
  }
  RSKVAR* variable(const char* name, int kind, int offset, int data_type = kTypeNum) {
    RSKVAR& v = vars.emplace_back();
    std::memset(&v, 0, sizeof v);
    rskname(con, &v.name, name, -1);
    v.kind = kind;
    v.data_type = data_type;
    v.buffer_offset = offset;
    // What the method writes per state lies in the pricing record at the variable's result
    // slot; these rows are laid out alike.
    v.slot_state = offset >= 0 ? 2 : 0;
    v.result_offset = offset;
    return &v;
  }
  LinkRequest* request(const char* name, RSKVAR* var, char letter = 0, int code = 0) {
    LinkRequest& r = requests.emplace_back();
    std::memset(&r, 0, sizeof r);
    std::string& text = names.emplace_back(name);
    r.name = text.data();
    r.name_length = static_cast<std::uint16_t>(text.size());
    const char* dot = std::strrchr(name, '.');
    r.suffix_length = dot ? static_cast<std::uint16_t>(std::strlen(dot + 1)) : 0;
    r.variable = var;
    r.letter = letter;
    r.code = code;
    return &r;
  }
  // Opens a pricing session in structure-layout mode.
  void open() {
    ASSERT_EQ(rskicmp(0, 0, con, 1), 0);
    block()->generation.group = 'P';
    ASSERT_EQ(rskmcmp_init(con), 0);
  }
  // Pushes one action's MAIN block, finishes the run structures and compiles.
  void compile(const std::string& body) {
    ASSERT_EQ(rskmcmp_final(con), 0);
    ASSERT_EQ(compile_main(new_action(), body), 0);
  }
};

TEST(RunStructures, WorkersPriceTheirOwnStatesWithoutRecompiling) {
  Storage s;
  s.open();
  RSKVAR* rate = s.variable("Rate", kKindFactor, 16);
  RSKVAR* spread = s.variable("Spread", kKindFactor, 24);
  RSKVAR* notional = s.variable("Notional", kKindInstrument, 8);
  CMPSYM* entry = run_structure_entry();
  EXPECT_EQ(rsklsym(s.request("Rate", rate), kLinkNumeric, 8, 0, nullptr, s.con, kStorageMarket),
            entry);
  LinkRequest* again = s.request("RATE", rate);
  EXPECT_EQ(rsklsym(again, kLinkNumeric, 8, 0, nullptr, s.con, kStorageMarket), entry);
  EXPECT_EQ(again->vector, 0);  // listed once: the first request's vector number
  EXPECT_EQ(
      rsklsym(s.request("Spread", spread), kLinkNumeric, 8, 0, nullptr, s.con, kStorageMarket),
      entry);
  EXPECT_EQ(rsklsym(s.request("_Value_", s.con->system_vars[kSysValue]), kLinkNumeric, 8, 0,
                    nullptr, s.con, kStorageInstrument),
            entry);
  EXPECT_EQ(rsklsym(s.request("Notional", notional), kLinkNumeric, 8, 0, nullptr, s.con,
                    kStorageInstrument),
            entry);
  EXPECT_EQ(s.block()->structures.lists[kListMarket].count, 2);
  EXPECT_EQ(s.block()->structures.lists[kListValue].count, 2);
  s.compile("_value_ = notional * (rate + spread);");

  // Market-state buffers (header words, then Rate and Spread) and instrument value rows.
  double market_a[4] = {0, 0, 0.01, 0.02}, market_b[4] = {0, 0, 0.03, 0.01};
  double rows[2][2] = {{0, 100}, {0, 200}};
  s.workers[0] = {0, nullptr, market_a, rows[0]};
  s.workers[1] = {1, nullptr, market_b, rows[1]};
  ASSERT_EQ(rskrcmp(s.con, &s.workers[0], 0), 0);
  ASSERT_EQ(rskrcmp(s.con, &s.workers[1], 1), 0);
  EXPECT_DOUBLE_EQ(rows[0][0], 3);
  EXPECT_DOUBLE_EQ(rows[1][0], 8);
  // The same compiled program over another state: only the worker's buffer changes.
  s.workers[0].market = market_b;
  ASSERT_EQ(rskrcmp(s.con, &s.workers[0], 2), 0);
  EXPECT_DOUBLE_EQ(rows[0][0], 4);
  // The base case: copy 0 over the state being built and _Value_'s own row.
  s.exec.current_area = reinterpret_cast<unsigned char*>(market_a);
  ASSERT_EQ(rskrcmp(s.con, nullptr, -1), 0);
  EXPECT_DOUBLE_EQ(s.base_row[0], 1.5);

  // Both workers at once, each over its own buffers and copy.
  std::vector<double> a(2000), b(2000);
  std::thread threads[2];
  double* results[2] = {a.data(), b.data()};
  double markets[2][4] = {{0, 0, 0.05, 0}, {0, 0, 0, 0.07}};
  for (int w = 0; w < 2; ++w)
    threads[w] = std::thread([&, w] {
      double row[2] = {0, 100};
      RSKWORKER worker{w, nullptr, markets[w], row};
      for (int state = 0; state < 2000; ++state) {
        EXPECT_EQ(rskrcmp(s.con, &worker, state), 0);
        results[w][state] = row[0];
      }
    });
  for (auto& t : threads) t.join();
  for (int state = 0; state < 2000; ++state) {
    EXPECT_DOUBLE_EQ(a[state], 5) << state;
    EXPECT_DOUBLE_EQ(b[state], 7) << state;
  }
}

TEST(RunStructures, WhatAMethodWritesLiesAtItsResultSlotNotAtItsPlaceAmongTheInstrumentVariables) {
  Storage s(1);
  s.open();
  // SB lies 40 bytes and the array OA 48 bytes into the instrument variables; the pricing record
  // holds _Value_, SB and OA's two elements at 0, 8, 16 and 24.
  RSKVAR* sb = s.variable("SB", kKindInstrument, 40);
  RSKVAR* oa = s.variable("OA", kKindInstrument, 48, kTypeArray);
  sb->result_offset = 8;
  oa->result_offset = 16;
  oa->dimension = 2;
  double own_sb = 10, own_oa[2] = {0, 5};
  sb->value = &own_sb;
  oa->value = own_oa;
  ASSERT_EQ(rsklsym(s.request("_Value_", s.con->system_vars[kSysValue]), kLinkNumeric, 8, 0,
                    nullptr, s.con, kStorageInstrument),
            run_structure_entry());
  ASSERT_EQ(rsklsym(s.request("SB", sb), kLinkNumeric, 8, 0, nullptr, s.con, kStorageInstrument),
            run_structure_entry());
  ASSERT_EQ(rsklsym(s.request("OA", oa), kLinkVector, 2, 0, nullptr, s.con, kStorageInstrument),
            run_structure_entry());
  s.compile("_value_ = sb + 1; sb = 2; oa[1] = 3; oa[2] = oa[2] + 4;");
  double market[2] = {};
  s.exec.current_area = reinterpret_cast<unsigned char*>(market);
  s.exec.record_size = 32;

  struct Case {
    const char* what;
    double* record;   // the worker's record, record 0 of the base case, or none
    bool base_case;
    double expected[4];     // the record after the run
    double own[4];          // _Value_, SB and OA in their own storage after the run
  };
  double state[4] = {}, record0[4] = {};
  s.exec.results = reinterpret_cast<unsigned char*>(record0);
  const Case cases[] = {
      // A state's record: the slots start as the record holds them; nothing else is touched.
      {"state", state, false, {1, 2, 3, 4}, {0, 10, 0, 5}},
      // The base case prices into record 0, filled from the variables' own storage first and
      // written back to it after.
      {"base case", record0, true, {11, 2, 3, 9}, {11, 2, 3, 9}},
      // A run on the variables' own storage (no record of the run's): the same slots, kept there.
      {"own storage", nullptr, false, {11, 2, 3, 9}, {3, 2, 3, 13}},
  };
  for (const Case& c : cases) {
    RSKWORKER worker{0, nullptr, market, c.record};
    s.exec.base_pricing.base_case_mode = c.base_case ? 1 : 0;
    ASSERT_EQ(rskrcmp(s.con, c.record && !c.base_case ? &worker : nullptr, 1), 0) << c.what;
    const double* record = c.record ? c.record : record0;
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(record[i], c.expected[i]) << c.what << " " << i;
    const double own[4] = {s.base_row[0], own_sb, own_oa[0], own_oa[1]};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(own[i], c.own[i]) << c.what << " " << i;
  }
  s.exec.results = nullptr;
  s.exec.current_area = nullptr;
}

TEST(RunStructures, AReferenceFollowsTheTargetItIsBoundTo) {
  Storage s(1);
  s.open();
  RSKVAR* curve = s.variable("Curve", kKindReference, -1);
  RSKVAR* first = s.variable("Libor", kKindFactor, 16);
  RSKVAR* second = s.variable("Euribor", kKindFactor, 24);
  LinkRequest* r = s.request("Curve", curve, 'n', 1);
  // Its own structure (without the member named like it) and an entry of the reference
  // structure.
  CMPSYM* own = rskrsym(s.con, r);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, run_structure_entry());
  EXPECT_EQ(r->vector, 0);
  EXPECT_EQ(rsklsym(s.request("_Value_", s.con->system_vars[kSysValue]), kLinkNumeric, 8, 0,
                    nullptr, s.con, kStorageInstrument),
            run_structure_entry());
  s.compile("_value_ = curve * 2;");
  double market[4] = {0, 0, 0.5, 0.25};
  s.exec.current_area = reinterpret_cast<unsigned char*>(market);
  s.base_row[0] = 0;
  struct Case {
    RSKVAR* target;
    double value;
  } cases[] = {{first, 1}, {second, 0.5}, {first, 1}};
  for (const Case& c : cases) {
    ReferenceBinding binding{c.target, r, nullptr};
    rskrpdv(s.con, &binding);
    ASSERT_EQ(rskrcmp(s.con, nullptr, 0), 0);
    EXPECT_DOUBLE_EQ(s.base_row[0], c.value) << c.target->name.text;
  }
  // A target without a position is an internal error; the reference keeps its last one.
  RSKVAR* unplaced = s.variable("Unplaced", kKindFactor, -1);
  ReferenceBinding binding{unplaced, r, nullptr};
  platform::reset_internal_error_count();
  std::string log = testing::capture_log([&] { rskrpdv(s.con, &binding); });
  EXPECT_NE(log.find("rskrdpv called for Unplaced whose offset < 0"), std::string::npos) << log;
  ASSERT_EQ(rskrcmp(s.con, nullptr, 0), 0);
  EXPECT_DOUBLE_EQ(s.base_row[0], 1);
}

TEST(RunStructures, ReferenceStructuresAreLaidOverTheTargetsRecord) {
  Storage s(1);
  ASSERT_EQ(rskicmp(0, 0, s.con, 1), 0);
  double x = 0, rows = 0, count = 0;
  s.bind("X", &x);
  s.bind("R", &rows);
  s.bind("N", &count);
  RSKVAR* yc = s.variable("YC", kKindReference, -1, kTypeArray);
  RSKVAR* pm = s.variable("PM", kKindReference, -1, kTypeParameter);
  LinkRequest* array = s.request("YC", yc, 'a', kRefElements);
  LinkRequest* dim = s.request("YC.DIM", yc, 'a', kRefDim);
  LinkRequest* matrix = s.request("PM", pm, 'm', kRefParameter);
  CMPSYM* instance = rskrsym(s.con, array);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(rskrsym(s.con, dim), instance);  // the second request finds the structure
  ASSERT_NE(rskrsym(s.con, matrix), nullptr);
  ASSERT_EQ(s.compile_main(s.new_action(), "x = yc[2] + yc.dim; r = pm.nrows; n = pm.ncols;"), 0);

  double long_values[3] = {1, 2, 3}, short_values[2] = {7, 9};
  RSKVAR* long_curve = s.variable("Long", kKindFactor, 0, kTypeArray);
  long_curve->value = long_values;
  long_curve->dimension = 3;
  RSKVAR* short_curve = s.variable("Short", kKindFactor, 0, kTypeArray);
  short_curve->value = short_values;
  short_curve->dimension = 2;
  RSKPMX pmx{};
  double cells[12] = {};
  pmx.values = cells;
  pmx.rows.count = 3;
  pmx.rows.countd = 3;
  pmx.cols.count = 4;
  pmx.cols.countd = 4;
  RSKVAR* matrix_var = s.variable("Weights", kKindParameterMatrix, -1, kTypeParameter);
  matrix_var->value = &pmx;
  ReferenceBinding m{matrix_var, matrix, nullptr};
  rskrpdv(s.con, &m);
  struct Case {
    RSKVAR* target;
    double x;
  } cases[] = {{long_curve, 5}, {short_curve, 11}};
  for (const Case& c : cases) {
    ReferenceBinding b{c.target, array, nullptr};
    rskrpdv(s.con, &b);
    ASSERT_EQ(rskrcmp(s.con, nullptr, 0), 0);
    EXPECT_EQ(x, c.x);
  }
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(count, 4);
  // The matrix member takes the matrix's shape: 3 rows of 4, 12 elements.
  CMPSYM* values = cmpsyms("PM", 2, s.program());
  ASSERT_NE(values, nullptr);
  ASSERT_NE(values->matrix, nullptr);
  EXPECT_EQ(values->matrix->count, 12);
  EXPECT_EQ(values->matrix->dims, 2);
  EXPECT_EQ(values->matrix->extent[0], 3);
  EXPECT_EQ(values->matrix->extent[1], 4);
  EXPECT_EQ(values->matrix->data, cells);
}

TEST(RunStructures, ReferenceMembersAreNamedByLetter) {
  Storage s(1);
  RSKVAR* ref = s.variable("R", kKindReference, -1);
  struct Case {
    const char* name;
    char letter;
    int code;
    const char* member;
  } cases[] = {
      {"Lag", 'l', kRefLags, "Lag.LAGS"},
      {"Lag.NLAG", 'l', kRefNlag, "Lag.LAGS"},
      {"Vol.VOL", 'v', kRefVol, "Vol.VOL"},
      {"Yc.DER", 'a', kRefDer, "Yc"},
      {"Spot", 'f', 0, "Spot"},
      {"Rate", 'n', 1, "Rate"},
  };
  for (const Case& c : cases) {
    LinkRequest* r = s.request(c.name, ref, c.letter, c.code);
    char out[64];
    int n = run_member_name(r, kListReference, out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.member) << c.name;
    EXPECT_EQ(run_member_name(r, kListMarket, out, sizeof out), r->name_length);
  }
}

// A pool that refuses every allocation after the first allowed ones.
struct RefusingPool : QORPOOL {
  QORPOOL* inner;
  int allowed;
  static void* take(QORPOOL* p, std::size_t size, int flags) {
    auto* self = static_cast<RefusingPool*>(p);
    if (self->allowed-- <= 0) return nullptr;
    return self->inner->allocate(self->inner, size, flags);
  }
  static void give(QORPOOL* p, void* block, std::size_t size, int flags) {
    auto* self = static_cast<RefusingPool*>(p);
    self->inner->free(self->inner, block, size, flags);
  }
};

TEST(RunStructures, TablesThatCannotBeHadFailTheRunWithAMessage) {
  for (int allowed : {0, 1, 3}) {
    Storage s;
    s.open();
    RefusingPool pool;
    pool.allocate = &RefusingPool::take;
    pool.free = &RefusingPool::give;
    pool.inner = s.block()->pool;
    pool.allowed = allowed;
    s.block()->pool = &pool;
    RSKVAR* rate = s.variable("Rate", kKindFactor, 16);
    CMPSYM* linked =
        rsklsym(s.request("Rate", rate), kLinkNumeric, 8, 0, nullptr, s.con, kStorageMarket);
    int final_rc = linked ? rskmcmp_final(s.con) : 1;
    s.block()->pool = pool.inner;
    EXPECT_EQ(final_rc, 1) << allowed;
    EXPECT_EQ(count_message(598, 2797), 1) << allowed;
    EXPECT_EQ(s.con->out_of_memory, 1);
  }
}

TEST(RunStructures, ACurrencyCodeCarriesItsStringDescriptor) {
  Storage s(1);
  struct Case {
    int type, declared, at;
  } cases[] = {{kTypeCurcode, 3, 8}, {kTypeChar, 5, 8}, {kTypeChar, 8, 12}};
  for (const Case& c : cases) {
    alignas(8) char storage[32];
    std::memset(storage, 'x', sizeof storage);
    RSKVAR* v = s.variable("C", kKindInstrument, 0, c.type);
    v->value = storage;
    v->value_length = static_cast<std::int16_t>(c.declared);
    EXPECT_EQ(rskcpdv(v), c.declared);
    if (c.type == kTypeCurcode) {
      // The code is read as its 8-character field: blanks after the code, no terminator.
      EXPECT_EQ(std::string(storage, kCurcodeFieldLength), "xxx     ");
    } else {
      EXPECT_EQ(storage[c.declared], 0);
    }
    std::uint16_t capacity = 0, length = 0;
    std::int32_t back = 0;
    std::memcpy(&capacity, storage + c.at, 2);
    std::memcpy(&length, storage + c.at + 2, 2);
    std::memcpy(&back, storage + c.at + 4, 4);
    EXPECT_EQ(capacity, c.declared);
    EXPECT_EQ(length, c.declared);
    EXPECT_EQ(back, -c.at);
  }
}

}  // namespace
}  // namespace qor

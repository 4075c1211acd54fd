// The working memory of a small project, laid out step by step: the reset at the start of a
// run, the instrument variables in two copies, the type layouts and checksums, the delta
// gamma and cash flow buffers, the market state vectors, the project variables, the pricing
// results vector with its result slots and post-processing flags, the thread control vector,
// the memory report and the end of the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "credit/counterparty_config.h"
#include "engine/instrument_types.h"
#include "engine/rskvar.h"
#include "modules/vectors/vector381.h"
#include "host/options.h"
#include "platform/kernel/log_sink.h"
#include "working/working_memory.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

double read_double(const void* at) {
  double d;
  std::memcpy(&d, at, sizeof d);
  return d;
}

bool is_missing(const void* at) {
  std::uint64_t bits;
  std::memcpy(&bits, at, sizeof bits);
  return (bits >> 48) == 0xFFFF;
}

// A small project: eight system variables, five instrument and output variables, five market
// variables (one a state), two project variables, one exchange rate and two instrument types.
class SmallProject : public ::testing::Test {
 protected:
  void SetUp() override {
    con->exec = &exec;
    con->processors = 2;
    con->options->records[1].maxthreads = 0;
    // System variables.
    holding = system(kSysHolding, "Holding", kStoreDouble, 8, true);
    value = system(kSysValue, "_Value_", kStoreDouble, 8, true);
    exposure = system(kSysExposure, "Exposure", kStoreDouble, 8, true);
    base_date = system(kSysBaseDate, "BaseDate", kStoreDouble, 8, true);
    base_case = system(kSysBaseCase, "BaseCase", kStoreDouble, 8, true);
    cash = system(kSysCash, "_cash_", kStoreDouble, 8, true);
    quad = system(kSysQuadValue, "Quad_Value", kStoreQuadratic, 16, true);
    quad->dimension = 2;
    flows = system(kSysCashFlows, "Cash_Flows", kStoreCashFlows, 128, true);
    flows->dimension = 3;
    mod_dur = system(kSysModifiedDur, "ModifiedDur", kStoreDouble, 8, false);
    mod_cnvx = system(kSysModifiedCnvx, "ModifiedCnvx", kStoreDouble, 8, false);
    cum_bucket = system(kSysCumBucket, "CumBucket", kStoreDouble, 8, false);
    // Instrument and output variables.
    notional = variable("Notional", kKindInstrument, 0, kStoreDouble, 8);
    rating = variable("Rating", kKindInstrument, 0, kStoreChar, 3);
    ccy = variable("Ccy", kKindInstrument, 0, kStoreCurString, 8);
    spread = variable("Spread", kKindOutput, kRoleComputed, kStoreDouble, 8);
    greeks = variable("Greeks", kKindOutput, kRoleComputed, kStoreDouble, 16);
    for (RSKVAR* v : {notional, rating, ccy, spread, greeks}) append(con->lists.instruments, v);
    reference = variable("Issuer", kKindReference, 0, kStoreDouble, 8);
    // Market variables: _date_ is a risk factor of the system.
    rate_usd = variable("RateUSD", kKindFactor, 0, kStoreDouble, 8);
    rate_eur = variable("RateEUR", kKindFactor, 0, kStoreDouble, 8);
    vol = variable("VolX", kKindFactor, 0, kStoreDouble, 8);
    date = variable("_date_", kKindFactor, 0, kStoreDouble, 8);
    con->system_vars[kSysDate] = date;
    scenario = variable("Scen", kKindState, 0, kStoreDouble, 8);
    for (RSKVAR* v : {rate_usd, rate_eur, vol, date, scenario}) append(con->lists.risk_factors, v);
    p1 = variable("P1", kKindProject, 0, kStoreDouble, 8);
    p2 = variable("P2", kKindProject, 0, kStoreShort, 2);
    for (RSKVAR* v : {p1, p2}) append(con->lists.projects, v);
    // Two instrument types: A with a quadratic value, B with cash flows.
    members(type_a, {notional, rating});
    members(type_b, {notional, ccy, spread, reference});
    type_a.quadratic = 1;
    type_b.cash_flows = 1;
    type_a.next = &type_b;
    con->instrument_block->types_head = &type_a;
    ASSERT_EQ(rskmem0(con), 0);
  }

  void TearDown() override {
    rskmemf(con);
    con->lists = RunVariableLists{};
    con->variables_head = con->variables_tail = nullptr;
    con->variables_count = 0;
    for (RSKVAR*& v : con->system_vars) v = nullptr;
    con->instrument_block->types_head = nullptr;
    con->exec = nullptr;
  }

  RSKVAR* variable(const char* name, int kind, int role, int storage, int length) {
    RSKVAR& v = vars.emplace_back();
    rskname(con, &v.name, name, static_cast<int>(std::strlen(name)));
    v.kind = kind;
    v.role = role;
    v.storage_type = RSKSTYPE{storage, 0};
    v.storage_size = length;
    v.value_length = static_cast<std::int16_t>(storage == kStoreChar ? length : 8);
    // The environment's variables in definition order.
    (con->variables_tail ? con->variables_tail->next : con->variables_head) = &v;
    con->variables_tail = &v;
    ++con->variables_count;
    return &v;
  }
  RSKVAR* system(SystemVariable slot, const char* name, int storage, int length, bool listed) {
    RSKVAR* v = variable(name, kKindSystem, 0, storage, length);
    con->system_vars[slot] = v;
    if (listed) append(con->lists.system, v);
    return v;
  }
  VariableListNode* node(RSKVAR* v) {
    VariableListNode& n = nodes.emplace_back();
    n.var = v;
    return &n;
  }
  void append(VariableList& list, RSKVAR* v) {
    VariableListNode* n = node(v);
    (list.tail ? list.tail->next : list.head) = n;
    list.tail = n;
    ++list.count;
  }
  void members(RSKCLS& type, std::vector<RSKVAR*> list) {
    VariableList l{};
    for (RSKVAR* v : list) append(l, v);
    type.members_head = l.head;
    type.members_tail = l.tail;
    type.members_count = l.count;
  }
  // The marks that make the market state: the needed ones, a risk-factor mark under the
  // selection, and a system variable that the resolution put into the state.
  void mark_market_state() {
    exec.rf_selection = 1;
    rate_usd->needed = 1;
    rate_eur->rf_mark = 1;
    scenario->needed = 1;
    base_date->needed = 1;
    base_date->in_states = 1;
    base_case->needed = 1;
    holding->needed = 1;  // not in the state: the resolution did not mark it
    exec.rates_head = &rate;
  }

  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKEXEC exec{};
  std::deque<RSKVAR> vars;
  std::deque<VariableListNode> nodes;
  RSKCLS type_a{}, type_b{};
  RSKFX rate{};
  RSKVAR *holding, *value, *exposure, *base_date, *base_case, *cash, *quad, *flows, *mod_dur,
      *mod_cnvx, *cum_bucket, *notional, *rating, *ccy, *spread, *greeks, *reference, *rate_usd,
      *rate_eur, *vol, *date, *scenario, *p1, *p2;
};

TEST_F(SmallProject, StartResetsRunFieldsAndMakesReferenceTables) {
  rate_usd->change_bit = 9;
  rate_usd->run_index2 = 4;
  rate_usd->run_position = 3;
  rate_usd->output_mark = 1;
  rate_usd->level_count = 12;
  date->buffer_offset = 40;
  RSKFX entry{};
  entry.change_bit = 3;
  entry.block_offset = 48;
  entry.reported = 1;
  RSKFX* saved = con->market->currencies.rates_head;
  entry.next = saved;
  con->market->currencies.rates_head = &entry;
  ASSERT_EQ(rskmem0(con), 0);
  con->market->currencies.rates_head = saved;
  EXPECT_EQ(rate_usd->change_bit, -1);
  EXPECT_EQ(rate_usd->run_index2, -1);
  EXPECT_EQ(rate_usd->run_position, 0xFFFF);
  EXPECT_EQ(rate_usd->output_mark, 0);
  EXPECT_EQ(rate_usd->level_count, 0);
  EXPECT_EQ(date->change_bit, -1);
  EXPECT_EQ(date->buffer_offset, -1);
  EXPECT_EQ(entry.change_bit, -1);
  EXPECT_EQ(entry.block_offset, -1);
  EXPECT_EQ(entry.reported, 0);
  for (RSKCLS* t : {&type_a, &type_b}) {
    EXPECT_GT(t->reference_table.bucket_count, 0u);
    EXPECT_EQ(t->reference_table.pool, exec.host_pool);
  }
  EXPECT_EQ(exec.options, con->options);
  EXPECT_EQ(exec.active_transformations, &exec.transformations[0]);
  EXPECT_EQ(exec.worker_count, 2);
}

TEST_F(SmallProject, InstrumentVariablesComeInTwoEqualCopies) {
  ASSERT_EQ(rskmem1(con), 0);
  // Holding, _Value_, Exposure, BaseDate, BaseCase, _cash_ (the quadratic value and the cash
  // flows have buffers of their own), then Notional 48, Rating 56..59, Ccy 60 (aligned to 4),
  // Spread 68, Greeks 76..92.
  EXPECT_EQ(exec.instvar_size, 92);
  struct Case {
    RSKVAR* v;
    int offset;
  } cases[] = {{holding, 0}, {value, 8}, {base_case, 32}, {cash, 40},  {notional, 48},
               {rating, 56}, {ccy, 60},  {spread, 68},    {greeks, 76}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.v->instvar_offset, c.offset) << c.v->name.text;
    EXPECT_EQ(c.v->value, exec.instvar_current + c.offset) << c.v->name.text;
    EXPECT_EQ(c.v->instvar_initial, exec.instvar_initial + c.offset) << c.v->name.text;
  }
  // Initial values: numbers missing, characters blank; the initial copy is the same bytes.
  EXPECT_TRUE(is_missing(exec.instvar_current + 48));
  EXPECT_EQ(std::memcmp(exec.instvar_current + 56, "   ", 3), 0);
  EXPECT_EQ(std::memcmp(exec.instvar_current, exec.instvar_initial, 92), 0);
  // The date and the base date live in the execution block.
  EXPECT_EQ(date->value, &exec.date_value);
  EXPECT_EQ(base_date->value, &exec.base_date_value);
  EXPECT_EQ(base_date->instvar_offset, 24);
}

TEST_F(SmallProject, TypeLayoutsChecksumsAndEntryAddresses) {
  ASSERT_EQ(rskmem1(con), 0);
  ASSERT_EQ(exec.type_count, 2);
  // A: Notional 0..8, Rating 8..11, then the quadratic-value flag.
  std::uint32_t a = layout_checksum_step(0, variable_name_hash("Notional", 8) + 8);
  a = layout_checksum_step(a, variable_name_hash("Rating", 6) + 11);
  a = layout_checksum_step(a, 1013);
  // B: Notional 0..8, Ccy 8..16; the output variable and the reference take no room.
  std::uint32_t b = layout_checksum_step(0, variable_name_hash("Notional", 8) + 8);
  b = layout_checksum_step(b, variable_name_hash("Ccy", 3) + 16);
  b = layout_checksum_step(b, 1019);
  EXPECT_EQ(exec.type_layouts[0].number, 0);
  EXPECT_EQ(exec.type_layouts[0].size, 11);
  EXPECT_EQ(exec.type_layouts[0].checksum, a);
  EXPECT_EQ(exec.type_layouts[1].number, 1);
  EXPECT_EQ(exec.type_layouts[1].size, 16);
  EXPECT_EQ(exec.type_layouts[1].checksum, b);
  EXPECT_EQ(exec.instruments_size, 16);
  // Entries: the address in the instruments buffer (none without room) and the value address.
  struct Entry {
    RSKVAR* v;
    std::intptr_t buffer;
    int size;
  };
  auto at = [&](int offset) { return reinterpret_cast<std::intptr_t>(exec.instruments + offset); };
  auto check = [&](RSKCLS& type, std::vector<Entry> expected) {
    VariableListNode* n = type.members_head;
    for (const Entry& e : expected) {
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->var, e.v);
      EXPECT_EQ(n->work[kEntryBuffer], e.buffer) << e.v->name.text;
      EXPECT_EQ(n->work[kEntryValue], reinterpret_cast<std::intptr_t>(e.v->value))
          << e.v->name.text;
      EXPECT_EQ(n->work[kEntrySize], e.size) << e.v->name.text;
      n = n->next;
    }
  };
  check(type_a, {{notional, at(0), 8}, {rating, at(8), 3}});
  check(type_b, {{notional, at(0), 8}, {ccy, at(8), 8}, {spread, 0, 0}, {reference, 0, 0}});
  // An entry that has its addresses keeps them.
  type_a.members_head->work[kEntryBuffer] = 4096;
  assign_trans_addrs(con, &type_a);
  EXPECT_EQ(type_a.members_head->work[kEntryBuffer], 4096);
  type_a.members_head->work[kEntryBuffer] = 0;
}

TEST_F(SmallProject, DeltaGammaAndCashFlowBuffersTakeTheDeclaredCounts) {
  std::int32_t before = exec.memory[kMemInstrumentBuffers];
  ASSERT_EQ(rskmem1(con), 0);
  EXPECT_EQ(exec.dg_factors, 2);
  EXPECT_EQ(exec.dg_allocated, delta_gamma_layout(2).size);
  EXPECT_EQ(exec.dg_allocated, 164);
  EXPECT_EQ(quad->value, exec.dg_copies[0]);
  EXPECT_EQ(quad->copy, exec.dg_copies[1]);
  // The pricing work vector: two factors for each of the two workers.
  EXPECT_EQ(exec.work_factors, 2);
  ASSERT_NE(exec.work_vector, nullptr);
  EXPECT_EQ(exec.cf_count, 3);
  EXPECT_EQ(exec.cf_allocated, 76);
  EXPECT_EQ(flows->value, exec.cf_copies[0]);
  EXPECT_EQ(flows->copy, exec.cf_copies[1]);
  // Two copies of the instrument variables, the type layouts, the instruments buffer, the two
  // delta gamma copies with the work vector and the two cash flow copies.
  std::int32_t expected = 2 * 92 + 2 * static_cast<std::int32_t>(sizeof(TypeLayout)) + 16 +
                          2 * 164 + 8 * 2 * 2 + 2 * 76;
  EXPECT_EQ(exec.memory[kMemInstrumentBuffers] - before, expected);
}

TEST_F(SmallProject, MarketStateVectorLayout) {
  ASSERT_EQ(rskmem1(con), 0);
  mark_market_state();
  std::int32_t states_before = exec.memory[kMemMarketStates];
  ASSERT_EQ(rskmem2(con), 0);
  // Indices: the rate, RateUSD, RateEUR (risk-factor mark under the selection), Scen, _date_
  // (made resident), BaseDate and BaseCase; VolX and Holding stay out.
  struct Index {
    RSKVAR* v;
    int bit;
    int offset;
  } indices[] = {{rate_usd, 1, 48},  {rate_eur, 2, 56},  {scenario, 3, 64}, {date, 4, 72},
                 {base_date, 5, 80}, {base_case, 6, 88}, {vol, -1, 96}};
  for (const auto& c : indices) {
    EXPECT_EQ(c.v->change_bit, c.bit) << c.v->name.text;
    EXPECT_EQ(c.v->buffer_offset, c.offset) << c.v->name.text;
  }
  EXPECT_EQ(holding->change_bit, -1);
  EXPECT_EQ(rate.change_bit, 0);
  EXPECT_EQ(rate.block_offset, 40);
  EXPECT_EQ(rate.value_cell, reinterpret_cast<double*>(exec.pdv0 + 40));
  EXPECT_TRUE(date->needed && date->rf_mark);
  EXPECT_EQ(vol->in_states, 0);
  EXPECT_EQ(rate_eur->in_states, 1);
  // RateUSD, RateEUR and _date_ change; the state variable does not count.
  EXPECT_EQ(exec.changing_variables, 3);
  EXPECT_EQ(exec.mask_words, 1);
  EXPECT_EQ(exec.mask_bytes, 4);
  EXPECT_EQ(exec.change_flags, exec.change_masks);
  EXPECT_EQ(exec.change_flag_bytes, 4);
  EXPECT_EQ(exec.memory[kMemMarketStates] - states_before, 8);
  // Header 36, mask area to 40, the rate, six resident variables (pdvsize 96), VolX, the
  // two-double area of five market variables (80 bytes) and the constant.
  EXPECT_EQ(exec.first_slot_offset, 40);
  EXPECT_EQ(exec.pdvsize, 96);
  EXPECT_EQ(exec.pair_slots, 10);
  EXPECT_EQ(exec.pair_bytes, 80);
  EXPECT_EQ(exec.pair_offset, 104);
  EXPECT_EQ(exec.xpdvsize, 192);
  EXPECT_EQ(exec.memory[kMemStateVectors], 6 * (192 - 80));
  // Six copies one after another; the variables record copies 0, 1, 3, 4 and 5.
  unsigned char* copies[] = {exec.pdv0, exec.pdv1, exec.pdv2, exec.pdv3, exec.pdv4, exec.pdv5};
  for (int i = 1; i < 6; ++i) EXPECT_EQ(copies[i], exec.pdv0 + 192 * i);
  EXPECT_EQ(rate_usd->value, exec.pdv0 + 48);
  unsigned char* recorded[] = {exec.pdv0, exec.pdv1, exec.pdv3, exec.pdv4, exec.pdv5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rate_eur->state_cells[i], recorded[i] + 56);
  // System variables keep their storage; _date_ lies at 72 of copy 0.
  EXPECT_EQ(base_date->value, &exec.base_date_value);
  EXPECT_EQ(exec.date_offset, 72);
  EXPECT_EQ(exec.date_address, reinterpret_cast<double*>(exec.pdv0 + 72));
  EXPECT_EQ(std::memcmp(exec.descriptor_tag, "RADA", 4), 0);
  EXPECT_EQ(exec.descriptor, exec.pdv0);
  EXPECT_EQ(exec.header_length, 36);
  EXPECT_EQ(exec.header_area, exec.pdv0 + 36);
  // Two pair slots per market variable, in list order.
  RSKVAR* market[] = {rate_usd, rate_eur, vol, date, scenario};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(market[k]->pair_cells[0], reinterpret_cast<double*>(exec.pdv0 + 104 + 16 * k));
    EXPECT_EQ(market[k]->pair_cells[1], reinterpret_cast<double*>(exec.pdv0 + 112 + 16 * k));
  }
  // The constant 1.0 ends every copy.
  ASSERT_NE(exec.constant, nullptr);
  EXPECT_EQ(exec.constant->buffer_offset, 184);
  for (unsigned char* c : copies) EXPECT_EQ(read_double(c + 184), 1.0);
  // The project variables: P1 0..8, P2 8..10, zeroed, never in the state.
  EXPECT_EQ(exec.project_variables_size, 10);
  EXPECT_EQ(p1->value, exec.project_variables);
  EXPECT_EQ(p2->value, exec.project_variables + 8);
  EXPECT_EQ(p2->change_bit, -1);
  EXPECT_EQ(exec.memory[kMemProjectVariables], 10);
}

TEST_F(SmallProject, StateResidency) {
  struct Case {
    const char* what;
    bool full, needed, rf, selection;
    bool resident;
  } cases[] = {
      {"nothing", false, false, false, false, false},
      {"needed", false, true, false, false, true},
      {"risk factor without selection", false, false, true, false, false},
      {"risk factor with selection", false, false, true, true, true},
      {"full state", true, false, false, false, true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(rskmem0(con), 0);
    exec.full_state = c.full;
    exec.rf_selection = c.selection;
    vol->needed = c.needed;
    vol->rf_mark = c.rf;
    ASSERT_EQ(rskmem2(con), 0) << c.what;
    EXPECT_EQ(vol->change_bit >= 0, c.resident) << c.what;
    EXPECT_EQ(vol->in_states == 1, c.resident) << c.what;
    EXPECT_EQ(vol->buffer_offset < exec.pdvsize, c.resident) << c.what;
  }
  // Under the full-state flag a system variable still needs the resolution's mark.
  ASSERT_EQ(rskmem0(con), 0);
  exec.full_state = 1;
  holding->in_states = 0;
  base_date->in_states = 1;
  ASSERT_EQ(rskmem2(con), 0);
  EXPECT_EQ(holding->change_bit, -1);
  EXPECT_GE(base_date->change_bit, 0);
}

TEST_F(SmallProject, PricingResultsVectorSlotsAndFlags) {
  ASSERT_EQ(rskmem1(con), 0);
  mark_market_state();
  ASSERT_EQ(rskmem2(con), 0);
  exec.exposure = 1;
  exec.modified = 1;
  exec.bucket_mode = 2;
  exec.keep_unadjusted = 1;
  exec.priced_states = 3;
  cash->needed = 1;
  spread->needed = 1;
  spread->post_flags[0] = spread->post_flags[2] = spread->post_flags[3] = 1;
  cash->post_flags[1] = cash->post_flags[4] = 1;
  ASSERT_EQ(rskmem3(con), 0);
  // _Value_, Exposure, ModifiedDur, ModifiedCnvx, CumBucket, _cash_, Spread, the unadjusted
  // value; Greeks is neither needed nor evaluated.
  EXPECT_EQ(exec.record_doubles, 8);
  EXPECT_EQ(exec.record_size, 64);
  EXPECT_EQ(exec.slot_count, 5);
  struct Slot {
    RSKVAR* v;
    int offset;
  } slots[] = {{value, 0},       {exposure, 8}, {mod_dur, 16}, {mod_cnvx, 24},
               {cum_bucket, 32}, {cash, 40},    {spread, 48}};
  for (const auto& s : slots) {
    EXPECT_EQ(s.v->slot_state, 2) << s.v->name.text;
    EXPECT_EQ(s.v->result_offset, s.offset) << s.v->name.text;
    EXPECT_EQ(s.v->result_cells[0], reinterpret_cast<double*>(exec.results + s.offset));
    EXPECT_EQ(s.v->result_cells[1], reinterpret_cast<double*>(exec.results + 64 + s.offset));
  }
  EXPECT_EQ(greeks->slot_state, 0);
  EXPECT_EQ(greeks->result_offset, -1);
  // _cash_ became an output variable, counted once.
  EXPECT_EQ(cash->role, kRoleComputed);
  EXPECT_EQ(cash->output_mark, 1);
  EXPECT_EQ(exec.output_variables, 1);
  // Five records (two base records and three states), all 0.0.
  EXPECT_EQ(exec.result_record1, exec.results + 64);
  EXPECT_EQ(exec.first_state_record, reinterpret_cast<double*>(exec.results + 128));
  EXPECT_EQ(exec.first_state_value, exec.first_state_record + 1);
  for (int i = 0; i < 5 * 8; ++i) EXPECT_EQ(read_double(exec.results + 8 * i), 0.0);
  // One slot node per double after _Value_ and Exposure.
  std::vector<RSKVAR*> owners;
  for (ResultSlotNode* n = exec.slots_head; n; n = n->next) owners.push_back(n->owner);
  EXPECT_EQ(owners, (std::vector<RSKVAR*>{mod_dur, mod_cnvx, cum_bucket, cash, spread}));
  // Flag byte i of array f is flag f of the owner of double i; the unadjusted value's is 0.
  const unsigned char expected[5][6] = {{0, 0, 0, 0, 1, 0},
                                        {0, 0, 0, 1, 0, 0},
                                        {0, 0, 0, 0, 1, 0},
                                        {0, 0, 0, 0, 1, 0},
                                        {0, 0, 0, 1, 0, 0}};
  for (int f = 0; f < 5; ++f) {
    ASSERT_NE(exec.post_flags[f], nullptr);
    EXPECT_EQ(std::memcmp(exec.post_flags[f], expected[f], 6), 0) << "flag array " << f;
  }
  // Block 0 walks nothing; the worker blocks step by a state block and a record.
  ASSERT_NE(exec.main_block, nullptr);
  const ThreadControlBlock& main = *exec.main_block;
  EXPECT_EQ(main.ordinal, -1);
  EXPECT_EQ(main.states.start, exec.pdv0);
  EXPECT_EQ(main.states.step, 0);
  EXPECT_EQ(main.results.start, exec.results + 128);
  EXPECT_EQ(main.pairs.start, exec.pdv0 + 104);
  ASSERT_EQ(exec.worker_count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(exec.worker_blocks[i].ordinal, i + 1);
    EXPECT_EQ(exec.worker_blocks[i].states.step, 96);
    EXPECT_EQ(exec.worker_blocks[i].results.step, 64);
    EXPECT_EQ(exec.worker_blocks[i].actions.step, 4);
    EXPECT_EQ(exec.worker_blocks[i].statuses.step, 1);
  }
  // Laying the vector out again counts _cash_ no second time and rebuilds the slot list.
  ASSERT_EQ(rskmem3(con), 0);
  EXPECT_EQ(exec.output_variables, 1);
  int nodes = 0;
  for (ResultSlotNode* n = exec.slots_head; n; n = n->next) ++nodes;
  EXPECT_EQ(nodes, 5);
}

TEST_F(SmallProject, FullStateGivesEveryOutputVariableASlot) {
  exec.full_state = 1;
  ASSERT_EQ(rskmem3(con), 0);
  // _Value_, _cash_, Spread, Greeks (two doubles).
  EXPECT_EQ(exec.record_doubles, 5);
  EXPECT_EQ(greeks->result_offset, 24);
  EXPECT_EQ(exec.slot_count, 4);
}

TEST_F(SmallProject, EndOfRunForgetsWhatLivedInThePools) {
  ASSERT_EQ(rskmem1(con), 0);
  mark_market_state();
  ASSERT_EQ(rskmem2(con), 0);
  ASSERT_EQ(rskmem3(con), 0);
  int dummy = 0;
  reference->value = &dummy;
  exec.action_list = &dummy;
  exec.action_count = 3;
  rskmemf(con);
  EXPECT_EQ(exec.action_list, nullptr);
  EXPECT_EQ(exec.action_count, 0);
  EXPECT_EQ(exec.host_pool, nullptr);
  EXPECT_EQ(exec.pdv0, nullptr);
  EXPECT_EQ(exec.slots_head, nullptr);
  EXPECT_EQ(notional->value, nullptr);
  EXPECT_EQ(rate_usd->value, nullptr);
  EXPECT_EQ(rate_usd->state_cells[0], nullptr);
  EXPECT_EQ(reference->value, &dummy);  // references keep their tables
  for (VariableListNode* n = type_b.members_head; n; n = n->next) {
    EXPECT_EQ(n->work[kEntryBuffer], 0);
    EXPECT_EQ(n->work[kEntryValue], 0);
  }
  EXPECT_EQ(type_a.reference_table.buckets, nullptr);
  // A new run starts from a clean block.
  ASSERT_EQ(rskmem0(con), 0);
  EXPECT_EQ(exec.xpdvsize, 0);
}

TEST_F(SmallProject, MemoryReportText) {
  int notes = 0, generic = 0;
  ASSERT_EQ(xoptbgt("NOTES", &notes), 0);
  ASSERT_EQ(xoptbgt("GENERIC", &generic), 0);
  ASSERT_EQ(xoptbst("NOTES", 1), 0);
  ASSERT_EQ(xoptbst("GENERIC", 0), 0);
  std::memset(exec.memory, 0, sizeof exec.memory);
  exec.memory[kMemInstrumentBuffers] = 2048;
  exec.memory[kMemMarketStates] = 1536;
  exec.memory[kMemStateVectors] = 1023;
  exec.memory[kMemResultCells] = 4096;
  exec.aggregation_cell = 700;
  exec.market_states = 9;
  cptycon counterparty{};
  counterparty.state_length = 300;
  con->counterparty = &counterparty;
  con->counterparty_marker = 55;
  std::FILE* log = std::tmpfile();
  platform::set_log_stream(log);
  rskmemp(con, 4100, 3, 7);
  platform::set_log_stream(stderr);
  con->counterparty = nullptr;
  con->counterparty_marker = 0;
  EXPECT_EQ(xoptbst("NOTES", notes), 0);
  EXPECT_EQ(xoptbst("GENERIC", generic), 0);
  std::string text = testing::read_back(log);
  // Counterparty buffers: (9 + 1) x 300 bytes; the aggregation cell stands in place of the
  // result cells; the total is 2048 + 1536 + 1023 + 3000 + 700 bytes.
  EXPECT_EQ(text,
            "NOTE: Memory used by the project run (3, 7):\n"
            "NOTE:    Instrument buffers: 2 KB.\n"
            "NOTE:    Market states: 2 KB.\n"
            "NOTE:    Market state vectors: under 1 KB.\n"
            "NOTE:    Counterparty buffers: 3 KB.\n"
            "NOTE:    Aggregation cells: under 1 KB.\n"
            "NOTE:    Total: 8 KB.\n");
}

// A host pool whose n-th allocation from now on fails.
PoolAllocFn real_allocate = nullptr;
int allocations_left = 0;
void* failing_allocate(QORPOOL* pool, std::size_t size, int flags) {
  return --allocations_left == 0 ? nullptr : real_allocate(pool, size, flags);
}
void* no_project_pool(ProjectPoolObject*, std::size_t, int) { return nullptr; }

TEST_F(SmallProject, AllocationFailuresNameTheStructure) {
  struct Case {
    int step;  // 1 instrument buffers, 2 market state vectors
    int failing;
    const char* label;
  } cases[] = {
      {1, 1, "instrument variables"},     {1, 2, "instrument variables"},
      {1, 4, "instruments buffer"},       {1, 5, "delta gamma buffer"},
      {1, 7, "pricing work vector"},      {1, 8, "cash flow buffer"},
      {2, 1, "risk factor change flags"}, {2, 3, "market state vectors"},
      {2, 4, "project variables"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(rskmem0(con), 0);
    con->out_of_memory = 0;
    mark_market_state();
    if (c.step == 2) {
      ASSERT_EQ(rskmem1(con), 0);
    }
    real_allocate = exec.host_pool->allocate;
    exec.host_pool->allocate = &failing_allocate;
    allocations_left = c.failing;
    platform::clear_message_events();
    EXPECT_EQ(c.step == 1 ? rskmem1(con) : rskmem2(con), 1) << c.label;
    exec.host_pool->allocate = real_allocate;
    const auto& events = platform::message_events();
    ASSERT_EQ(events.size(), 1u) << c.label;
    EXPECT_EQ(events[0].number, 2797);
    ASSERT_EQ(events[0].args.size(), 2u);
    EXPECT_EQ(events[0].args[1], c.label);
    EXPECT_EQ(con->out_of_memory, 1);
  }
  // The pricing results vector comes from the thread-kernel pool: 99 and the failure flag.
  ASSERT_EQ(rskmem0(con), 0);
  auto allocate = exec.kernel_pool->allocate;
  exec.kernel_pool->allocate = &no_project_pool;
  platform::clear_message_events();
  EXPECT_EQ(rskmem3(con), 99);
  exec.kernel_pool->allocate = allocate;
  EXPECT_EQ(exec.failure, 1);
  ASSERT_EQ(platform::message_events().size(), 1u);
  EXPECT_EQ(platform::message_events()[0].args[1], "pricing results vector");
  con->out_of_memory = 0;
}

TEST_F(SmallProject, ShrinkingCashFlowsKeepsACountTheBufferHolds) {
  ASSERT_EQ(rskmecf(con, flows, 4, 0), 0);
  auto* buffer = static_cast<unsigned char*>(flows->value);
  CashFlowLayout four = cash_flow_layout(4);
  const std::int32_t count = 4;
  std::memcpy(buffer, &count, 4);
  std::memcpy(buffer + four.currencies, "USDEURCHFJPY", 12);
  const double amounts[4] = {1, 2, 3, 4};
  std::memcpy(buffer + four.amounts, amounts, sizeof amounts);
  ASSERT_EQ(rskmecf(con, flows, 2, 2), 0);
  auto* shrunk = static_cast<unsigned char*>(flows->value);
  CashFlowLayout two = cash_flow_layout(2);
  std::int32_t kept = 0;
  std::memcpy(&kept, shrunk, 4);
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(std::memcmp(shrunk + two.currencies, "USDEUR", 6), 0);
  EXPECT_EQ(read_double(shrunk + two.amounts + 8), 2.0);
  EXPECT_EQ(exec.cf_count, 2);
}

TEST(WorkingMemoryVector, SlotsHoldTheWorkingMemoryServices) {
  auto slot = [](int s) { return reinterpret_cast<void* const*>(&rskatbl)[3 + s]; };
  EXPECT_EQ(slot(151), reinterpret_cast<void*>(&rskmem0));
  EXPECT_EQ(slot(152), reinterpret_cast<void*>(&rskmem1));
  EXPECT_EQ(slot(153), reinterpret_cast<void*>(&rskmemf));
}

}  // namespace
}  // namespace qor

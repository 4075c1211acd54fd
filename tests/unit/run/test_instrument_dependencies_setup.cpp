// Setting instruments up (rsktrax) and flagging a portfolio file's dependencies (rsktrix) over
// a small hand-built environment: one instrument type, its variables and references, two
// currencies with a rate between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/resolution.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/symbol_table.h"
#include "engine/variables.h"
#include "host/missing.h"
#include "records/execution_block.h"
#include "run/pricing/instrument_dependencies.h"
#include "working/working_memory.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

using testing::count_message;

// A variable with its own value storage.
struct Var {
  RSKVAR var{};
  VariableListNode node{};
  alignas(8) unsigned char storage[512] = {};
  Var(RSKCON* con, const char* name, int kind, int data_type, int length = 8) {
    rskname(con, &var.name, name, static_cast<int>(std::strlen(name)));
    var.kind = kind;
    var.data_type = data_type;
    var.value_length = static_cast<std::int16_t>(length);
    var.value = storage;
    var.change_bit = -1;
    node.var = &var;
  }
  void number(double v) { std::memcpy(storage, &v, 8); }
  void text(const std::string& t) {
    std::memset(storage, ' ', static_cast<std::size_t>(var.value_length));
    std::memcpy(storage, t.data(), std::min<std::size_t>(t.size(), var.value_length));
  }
  // Levels of a portfolio file: each blank padded to size.
  void levels(const std::vector<std::string>& values, int size) {
    level_text.clear();
    for (const auto& v : values) level_text += v + std::string(size - v.size(), ' ');
    var.levels = reinterpret_cast<unsigned char*>(level_text.data());
    var.level_count = static_cast<std::int32_t>(values.size());
    var.level_size = size;
  }
  std::string level_text;
};

std::string name_text(const RSKVAR* v) { return std::string(v->name.text, v->name.length); }

class InstrumentSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con->exec = &exec;
    rskname(con, &type.name, "BOND", 4);
    type.price.set = 1;
    rskname(con, &type.price.method, kDeltaGamma, static_cast<int>(std::strlen(kDeltaGamma)));
    exec.current_type = &type;
    con->system_vars[kSysInstID] = &id.var;
    id.text("B1");
    exec.constant = &constant.var;
    usd = rskcur(con, "USD");
    eur = rskcur(con, "EUR");
    ASSERT_EQ(rskfxa(con, usd, eur, &rate), 0);  // EUR->USD
    rate->state = kFxDefined;
    rate->rates[0] = &spot.var;
    rate->value_cell = &rate_value;
    rate->change_bit = 0;
    rate->block_offset = 96;
    spot.var.change_bit = 1;
    std::memcpy(exec.setup.reporting, "USD", 3);
    exec.setup.reporting_entry = usd;
    exec.change_masks = masks;
    exec.mask_bytes = 2;
    platform::clear_message_events();
  }
  void TearDown() override { con->exec = nullptr; }

  // A reference variable of the type with a target table of the given entries.
  void make_table(RSKTBL* table, std::vector<std::pair<std::string, RSKVAR*>> entries) {
    ASSERT_EQ(rsktbla(con, table, 16, nullptr, con->permanent_pool, &con->reference_symbols, 0),
              0);
    for (auto& [key, target] : entries) {
      NameHead name{0, static_cast<std::uint16_t>(key.size()), key.data()};
      ASSERT_EQ(rsksymd(con, table, &name, target), 0);
    }
  }
  bool bit(int index) const { return (masks[index / 8] >> (7 - index % 8)) & 1; }

  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKEXEC exec{};
  RSKCLS type{};
  Var id{con, "InstID", kKindSystem, kTypeChar, 16};
  Var constant{con, "_one_", kKindFactor, kTypeNum};
  Var spot{con, "FX_EUR", kKindFactor, kTypeNum};
  Var holding{con, "Holding", kKindInstrument, kTypeNum};
  Var al{con, "ALPosition", kKindInstrument, kTypeNum};
  Var short_position{con, "ShortPosition", kKindInstrument, kTypeNum};
  RSKCUR* usd = nullptr;
  RSKCUR* eur = nullptr;
  RSKFX* rate = nullptr;
  double rate_value = 1.1;
  unsigned char masks[2] = {};
};

TEST_F(InstrumentSetupTest, PositionVariablesGiveQuantityAndSign) {
  type.holding = &holding.var;
  type.al_position = &al.var;
  type.short_position = &short_position.var;
  struct Case {
    double holding, al;
    double quantity;
    int missing, sign;
  } cases[] = {
      {kHoldingBound, -0.6, kHoldingBound, 0, 0},
      {-kHoldingBound, -1.7, -kHoldingBound, 0, -1},
      {std::nextafter(kHoldingBound, HUGE_VAL), 2.5, 0.0, 1, 2},
      {missing_value(), missing_value(), 0.0, 1, 1},
      {100.0, 0.9, 100.0, 0, 0},
  };
  for (const auto& c : cases) {
    holding.number(c.holding);
    al.number(c.al);
    short_position.number(-3.0);
    EXPECT_EQ(rsktrax(con), 0) << c.holding;
    const InstrumentPosition& p = exec.setup.position;
    EXPECT_EQ(p.quantity, c.quantity) << c.holding;
    EXPECT_EQ(p.missing, c.missing) << c.holding;
    EXPECT_EQ(p.sign, c.sign) << c.al;
    EXPECT_EQ(p.short_flag, 1);
    // Without a currency variable the instrument is in the reporting currency.
    EXPECT_EQ(std::memcmp(p.currency, "USD", 3), 0);
    EXPECT_EQ(p.rate_offset, -1);
  }
}

TEST_F(InstrumentSetupTest, InstrumentCurrencyTakesItsRateFromTheRunList) {
  Var currency(con, "Currency", kKindInstrument, kTypeCurcode, 8);
  type.currency = &currency.var;
  type.currencies_head = &currency.node;
  currency.text("eur");

  // Not yet in the run's exchange-rate list: an internal error, the position is missing.
  EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(exec.setup.position.missing, 1);
  EXPECT_EQ(exec.internal_errors, 1);
  EXPECT_TRUE(is_missing(exec.base_value));

  add_run_rate(con, rate);
  add_run_rate(con, rate);
  EXPECT_EQ(exec.rate_count, 1);
  std::memset(masks, 0, sizeof masks);
  EXPECT_EQ(rsktrax(con), 0);
  const InstrumentPosition& p = exec.setup.position;
  EXPECT_EQ(p.missing, 0);
  EXPECT_EQ(std::memcmp(p.currency, "EUR", 3), 0);
  EXPECT_EQ(p.rate, rate);
  EXPECT_EQ(p.rate_value, &rate_value);
  EXPECT_EQ(p.rate_offset, 96);
  // The rate's own bit and its market variable's.
  EXPECT_TRUE(bit(0));
  EXPECT_TRUE(bit(1));
  // The value stays as it was read.
  EXPECT_EQ(std::memcmp(currency.storage, "eur", 3), 0);

  // An unusable rate is reported once, however many instruments need it.
  rate->state = kFxNotFound;
  EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(count_message(598, 1711), 1);

  // An unknown instrument currency is named once per instrument, as the instrument currency:
  // of 45 such instruments forty are named, then the family's limit note comes once.
  currency.text("QQQ");
  for (int i = 0; i < 45; ++i) EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(count_message(598, 1717), 0);
  EXPECT_EQ(count_message(598, 1713), 40);
  EXPECT_EQ(count_message(598, 1718), 1);
}

TEST_F(InstrumentSetupTest, CurrencyVariablesOtherThanTheInstrumentCurrencyAreResolvedFirst) {
  Var currency(con, "Currency", kKindInstrument, kTypeCurcode, 8);
  Var settle(con, "SettleCur", kKindInstrument, kTypeCurcode, 8);
  currency.node.next = &settle.node;
  type.currency = &currency.var;
  type.currencies_head = &currency.node;
  currency.text("USD");
  settle.text("QQQ");
  EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(count_message(598, 1717), 1);
  EXPECT_EQ(count_message(598, 1713), 0);

  // Without a reporting currency there is no instrument currency to resolve later: an unknown
  // Currency value is named by its variable.
  exec.setup.reporting_entry = nullptr;
  platform::clear_message_events();
  settle.text("EUR");
  currency.text("QQQ");
  EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(count_message(598, 1717), 1);
  EXPECT_EQ(count_message(598, 1713), 0);
}

TEST_F(InstrumentSetupTest, ReferencesResolveOrBindTheConstant) {
  Var curve(con, "USD_ZERO", kKindFactor, kTypeNum);
  curve.var.change_bit = 9;
  Var ref(con, "Curve", kKindReference, kTypeNum);
  Var key(con, "CurveName", kKindInstrument, kTypeChar, 200);
  RSKTBL table{};
  make_table(&table, {{"USD.ZERO", &curve.var}, {std::string(128, 'K'), &curve.var}});
  ref.var.value = &table;
  ref.var.needed = 1;
  TypeReference r{nullptr, &ref.var, &key.var, nullptr, nullptr, nullptr, nullptr};
  type.references = &r;

  struct Case {
    std::string key;
    int rc;
    RSKVAR* target;
  } cases[] = {
      {"usd.zero", 0, &curve.var},
      {std::string(128, 'K'), 0, &curve.var},
      {std::string(129, 'K'), 1, nullptr},
      {"NOWHERE", 0, &constant.var},
      {"ELSEWHERE", 0, &constant.var},
  };
  for (const auto& c : cases) {
    key.text(c.key);
    std::memset(masks, 0, sizeof masks);
    EXPECT_EQ(get_reference(con, &r, 0), c.rc) << c.key;
    EXPECT_EQ(r.target, c.target) << c.key;
    EXPECT_EQ(bit(9), c.target == &curve.var) << c.key;
  }
  EXPECT_EQ(count_message(598, 1725), 1);
  // One message for the run, every binding counted and reported at its end.
  EXPECT_EQ(count_message(598, 1728), 1);
  EXPECT_EQ(exec.setup.counters.missing_targets, 2);
  report_missing_targets(&exec.setup.counters);
  EXPECT_EQ(count_message(598, 1729), 1);

  // What a reference variable refers to for the current instrument is its resolved target.
  key.text("USD.ZERO");
  EXPECT_EQ(get_reference(con, &r, 0), 0);
  EXPECT_EQ(rskrefv(con, &ref.var), &curve.var);
  EXPECT_EQ(rskrefv(con, &key.var), nullptr);

  // An optional reference without a target has none and is no failure.
  ref.var.role = kRoleOptionalReference;
  key.text("NOWHERE");
  EXPECT_EQ(get_reference(con, &r, 0), 0);
  EXPECT_EQ(r.target, nullptr);
  EXPECT_EQ(exec.setup.counters.missing_targets, 2);
}

TEST_F(InstrumentSetupTest, ExchangeRateReferencesNeedKnownRates) {
  Var ref(con, "FxRef", kKindReference, kTypeNum);
  ref.var.role = kRoleFxSpot;
  Var from(con, "FromCur", kKindInstrument, kTypeChar, 3);
  Var to(con, "ToCur", kKindInstrument, kTypeChar, 3);
  TypeReference r{nullptr, &ref.var, &from.var, &to.var, nullptr, nullptr, nullptr};
  from.text("usd");
  to.text("eur");
  EXPECT_EQ(get_reference(con, &r, 0), 0);
  EXPECT_EQ(r.rate, rate);
  EXPECT_TRUE(bit(0));
  rate->rates[0] = nullptr;
  EXPECT_EQ(get_reference(con, &r, 0), 1);
  EXPECT_EQ(count_message(598, 1738), 1);
  to.text("JPY");
  EXPECT_EQ(get_reference(con, &r, 0), 1);
  EXPECT_EQ(count_message(598, 1737), 1);
  to.text("ZZZ");
  EXPECT_EQ(get_reference(con, &r, 0), 1);
  EXPECT_EQ(count_message(598, 1737), 1);
}

TEST_F(InstrumentSetupTest, QuadraticFactorsAndCashFlows) {
  // Quad_Value with two factors, one unknown; the run's risk factors hold one.
  Var quad(con, "Quad_Value", kKindSystem, kTypeQuadratic);
  Var factor(con, "RATE_1Y", kKindFactor, kTypeNum);
  factor.var.change_bit = 12;
  factor.var.buffer_offset = 40;
  con->system_vars[kSysQuadValue] = &quad.var;
  ASSERT_EQ(rsktbla(con, &con->market->risk_factors, 16, nullptr, con->permanent_pool,
                    &con->reference_symbols, 0),
            0);
  NameHead fname{0, 7, const_cast<char*>("RATE_1Y")};
  ASSERT_EQ(rsksymd(con, &con->market->risk_factors, &fname, &factor.node), 0);
  std::int32_t count = 2;
  std::memcpy(quad.storage, &count, 4);
  std::memcpy(quad.storage + 4, "RATE_1Y                         ", 32);
  std::memcpy(quad.storage + 44, "RATE_9Y                         ", 32);
  type.quadratic = 1;
  EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(count_message(598, 1761), 1);
  EXPECT_EQ(exec.setup.position.missing, 1);
  std::int32_t words[2];
  std::memcpy(words, quad.storage + 36, 8);
  EXPECT_EQ(words[0], 12);
  EXPECT_EQ(words[1], 40);
  EXPECT_TRUE(bit(12));
  type.quadratic = 0;

  // Three cash flows: USD (reporting), EUR (through the rate), XXQ (unknown).
  Var cash(con, "Cash_Flows", kKindSystem, kTypeCashFlows);
  con->system_vars[kSysCashFlows] = &cash.var;
  count = 3;
  CashFlowLayout layout = cash_flow_layout(count);
  std::memcpy(cash.storage, &count, 4);
  std::memcpy(cash.storage + layout.currencies, "USDeurXXQ", 9);
  type.cash_flows = 1;
  add_run_rate(con, rate);
  platform::clear_message_events();
  EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(count_message(598, 1762), 1);
  std::int32_t work[3];
  std::memcpy(work, cash.storage + layout.work, sizeof work);
  EXPECT_EQ(work[0], 0);
  EXPECT_EQ(work[1], 1);  // the first rate of the run's list
  EXPECT_EQ(work[2], 0);
  // Without bucket cut points the instrument is in the reporting currency.
  EXPECT_EQ(std::memcmp(exec.setup.position.currency, "USD", 3), 0);
}

TEST_F(InstrumentSetupTest, FlaggingMarksWhatTheFileNeeds) {
  type.in_use = 1;
  con->instrument_block->types_head = &type;
  exec.setup.file_name = "BONDS";
  exec.setup.file_name_length = 5;
  // The type's currency levels: the reporting one, one needing the rate, one unknown.
  Var currency(con, "Currency", kKindInstrument, kTypeCurcode, 8);
  currency.levels({"usd", "EUR", "QQQ"}, 3);
  type.currency = &currency.var;
  // A reference with two keys, one without a target; its variable carries the risk-factor
  // mark and the derivative bit.
  Var curve(con, "USD_ZERO", kKindFactor, kTypeNum);
  Var ref(con, "Curve", kKindReference, kTypeNum);
  RSKTBL table{};
  make_table(&table, {{"USD.ZERO", &curve.var}});
  ref.var.value = &table;
  ref.var.rf_mark = 1;
  ref.var.needed = 1;
  ref.var.flag_bits = kDerivativeBit;
  ref.levels({"USD.ZERO", "NOPE"}, 32);
  TypeReference r{nullptr, &ref.var, nullptr, nullptr, nullptr, nullptr, nullptr};
  type.references = &r;
  con->variables_head = &currency.var;
  currency.var.next = &ref.var;

  EXPECT_EQ(rsktrix(con), 0);
  EXPECT_EQ(count_message(598, 1749), 1);
  EXPECT_EQ(exec.rate_count, 1);
  EXPECT_EQ(exec.rates_head, rate);
  EXPECT_EQ(spot.var.rf_mark, 1);
  EXPECT_EQ(spot.var.needed, 0);
  EXPECT_EQ(curve.var.rf_mark, 1);
  EXPECT_EQ(curve.var.needed, 1);
  EXPECT_EQ(curve.var.flag_bits & kDerivativeBit, kDerivativeBit);
  EXPECT_EQ(count_message(598, 1741), 1);

  // A second file of the run: the done bytes start afresh, the rate is not listed twice.
  EXPECT_EQ(rsktrix(con), 0);
  EXPECT_EQ(count_message(598, 1741), 2);
  EXPECT_EQ(exec.rate_count, 1);
}

TEST_F(InstrumentSetupTest, VolatilityReferencesAreFlaggedForEveryType) {
  // Two types share a reference variable; its .VOL reference reaches the factor's linked
  // volatility and is processed for each type, a plain reference only once.
  RSKCLS second{};
  rskname(con, &second.name, "SWAP", 4);
  second.in_use = 1;
  second.pricing_state = 1;
  type.in_use = 1;
  type.next = &second;
  con->instrument_block->types_head = &type;
  Var factor(con, "F1", kKindFactor, kTypeNum);
  Var vol(con, "V1", kKindFactor, kTypeNum);
  factor.var.ref_var1 = &vol.var;
  Var ref(con, "Curve", kKindReference, kTypeNum);
  RSKTBL table{};
  make_table(&table, {{"F1", &factor.var}});
  ref.var.value = &table;
  ref.var.rf_mark = 1;
  ref.levels({"F1", "MISSING"}, 32);
  RSKREF vol_access{};
  vol_access.access_code = kAccessVol;
  struct Case {
    RSKREF* ref;
    int messages;
    RSKVAR* flagged;
    RSKVAR* unflagged;
  } cases[] = {{nullptr, 1, &factor.var, &vol.var}, {&vol_access, 2, &vol.var, &factor.var}};
  for (const auto& c : cases) {
    factor.var.rf_mark = vol.var.rf_mark = 0;
    TypeReference first{nullptr, &ref.var, nullptr, nullptr, c.ref, nullptr, nullptr};
    TypeReference other{nullptr, &ref.var, nullptr, nullptr, c.ref, nullptr, nullptr};
    type.references = &first;
    second.references = &other;
    platform::clear_message_events();
    EXPECT_EQ(rsktrix(con), 0);
    EXPECT_EQ(count_message(598, 1741), c.messages);
    EXPECT_EQ(c.flagged->rf_mark, 1);
    EXPECT_EQ(c.unflagged->rf_mark, 0);
  }
  type.next = nullptr;
  type.references = second.references = nullptr;
}

TEST_F(InstrumentSetupTest, MethodCurvesAndRegularRatesComeFromTheParameters) {
  type.in_use = 1;
  con->instrument_block->types_head = &type;
  Var currency(con, "Currency", kKindInstrument, kTypeCurcode, 8);
  currency.levels({"EUR"}, 3);
  currency.text("eur");
  type.currency = &currency.var;
  Var date(con, "_date_", kKindSystem, kTypeNum);
  date.var.change_bit = 3;
  con->system_vars[kSysDate] = &date.var;
  Var eur_curve(con, "EUR_DISC", kKindFactor, kTypeNum);
  eur_curve.var.change_bit = 4;
  Var regular(con, "EUR_USD_RATE", kKindFactor, kTypeNum);
  regular.var.change_bit = 5;
  // The regular exchange-rate parameter names a reference variable keyed "CUR:REP".
  NameHead map_name{0, 5, const_cast<char*>("FXMAP")};
  RSKVAR* map = new_variable(con, &map_name);
  ASSERT_NE(map, nullptr);
  map->kind = kKindReference;
  map->data_type = kTypeNum;
  RSKTBL table{};
  make_table(&table, {{"EUR:USD", &regular.var}});
  map->value = &table;
  MethodParameter parameters[] = {{"DISC", 4, kMethodPvCurve}, {"FXMAP", 5, kMethodRegularFx}};
  DependencyServices saved = dependency_services();
  dependency_services().method = [&](RSKCON*, const RSKCLS*, PricingMethodInfo* m) {
    m->flags = kMethodPvCurve | kMethodRegularFx;
    m->flags2 = kMethodForeignCurrency | kMethodConversion;
    m->curve_parameters = 1;
    m->parameters = parameters;
    m->parameter_count = 2;
    return true;
  };
  dependency_services().curve = [&](RSKCON*, const char* set, int length, const char* code) {
    return std::string(set, length) == "DISC" && std::string(code) == "EUR" ? &eur_curve.var
                                                                            : nullptr;
  };
  EXPECT_EQ(rsktrix(con), 0);
  for (RSKVAR* v : {&eur_curve.var, &regular.var}) {
    EXPECT_EQ(v->needed, 1) << name_text(v);
    EXPECT_EQ(v->rf_mark, 1) << name_text(v);
  }
  EXPECT_EQ(exec.setup.foreign_currency, 1);

  // Setting an instrument up marks _date_, the curve and the regular rate as changing.
  EXPECT_EQ(rsktrax(con), 0);
  for (int index : {0, 1, 3, 4, 5}) EXPECT_TRUE(bit(index)) << index;
  dependency_services() = saved;
}

TEST_F(InstrumentSetupTest, CashFlowCurvesOfAMethodGetTheirBitsOrAreReportedMissing) {
  Var cash(con, "Cash_Flows", kKindSystem, kTypeCashFlows);
  con->system_vars[kSysCashFlows] = &cash.var;
  std::int32_t count = 2;
  CashFlowLayout layout = cash_flow_layout(count);
  std::memcpy(cash.storage, &count, 4);
  std::memcpy(cash.storage + layout.currencies, "USDJPY", 6);
  type.cash_flows = 1;
  Var usd_curve(con, "USD_CF", kKindFactor, kTypeNum);
  usd_curve.var.change_bit = 14;
  MethodParameter parameters[] = {{"CF", 2, kMethodCashFlowCurve}};
  DependencyServices saved = dependency_services();
  dependency_services().method = [&](RSKCON*, const RSKCLS*, PricingMethodInfo* m) {
    m->flags = kMethodCashFlowCurve;  // no conversion bit: the method converts itself
    m->parameters = parameters;
    m->parameter_count = 1;
    return true;
  };
  dependency_services().curve = [&](RSKCON*, const char*, int, const char* code) {
    return std::string(code) == "USD" ? &usd_curve.var : nullptr;
  };
  // 41 instruments: the JPY curve is missing each time, reported 40 times and then the note.
  for (int i = 0; i < 41; ++i) EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(count_message(598, 1993), 40);
  EXPECT_EQ(count_message(598, 1736), 1);
  EXPECT_TRUE(bit(14));
  // The method converts its cash flows itself: no rate is looked for.
  EXPECT_EQ(count_message(598, 1994), 0);
  // With bucket cut points each flow says that the curves only mark what changes.
  exec.setup.cash_flow_buckets = 1;
  EXPECT_EQ(rsktrax(con), 1);
  EXPECT_EQ(count_message(670, 3593), 2);
  dependency_services() = saved;
}

TEST_F(InstrumentSetupTest, SpotReferenceLevelsFlagTheirRates) {
  type.in_use = 1;
  con->instrument_block->types_head = &type;
  Var ref(con, "FxRef", kKindReference, kTypeNum);
  ref.var.role = kRoleFxSpot;
  ref.var.flag_bits = kDerivativeBit;
  ref.levels({"USD:EUR", "USD:QQQ", "USD:JPY"}, 32);
  TypeReference r{nullptr, &ref.var, nullptr, nullptr, nullptr, nullptr, nullptr};
  type.references = &r;
  EXPECT_EQ(rsktrix(con), 0);
  EXPECT_EQ(exec.rates_head, rate);
  EXPECT_EQ(spot.var.rf_mark, 1);
  EXPECT_EQ(spot.var.flag_bits & kDerivativeBit, kDerivativeBit);
  EXPECT_EQ(count_message(598, 1763), 1);
  EXPECT_EQ(count_message(598, 1743), 1);
}

TEST(EndOfRunTest, TheRunsBindingsToTheConstantAreReportedWhenItsMemoryEnds) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  RSKEXEC exec{};
  con->exec = &exec;
  ASSERT_EQ(rskmem0(con), 0);
  exec.setup.counters.missing_targets = 3;
  platform::clear_message_events();
  rskmemf(con);
  rskmemf(con);
  EXPECT_EQ(count_message(598, 1729), 1);
  // A run without such bindings says nothing.
  ASSERT_EQ(rskmem0(con), 0);
  rskmemf(con);
  EXPECT_EQ(count_message(598, 1729), 1);
  con->exec = nullptr;
}

TEST(SetupFamilyTest, FortyFirstOccasionGivesTheNoteOnce) {
  platform::clear_message_events();
  SetupCounters counters{};
  int issued = 0;
  for (int i = 0; i < 45; ++i) issued += family_occasion(&counters, kFamilyConversion);
  EXPECT_EQ(issued, 40);
  EXPECT_EQ(count_message(598, 1712), 1);
  EXPECT_EQ(counters.family[kFamilyConversion], 45);
}

}  // namespace
}  // namespace qor

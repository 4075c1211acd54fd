// System variables and reserved names, the run's variable lists rebuilt by rskvar0, exchange
// rates made from FX spot risk factors, volatility links, categories and the reference maps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/arrays.h"
#include "engine/categories.h"
#include "engine/context_blocks.h"
#include "engine/currencies.h"
#include "engine/run_lists.h"
#include "engine/system_variables.h"
#include "engine/time_grids.h"
#include "engine/variables.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::define;
using testing::find_var;
using testing::text;
using testing::VarSpec;

// Each test defines variables in the engine context con, lets rskvar1 or rskvar0 build from them,
// and reads the result back from the context, the variables and the message log. A rebuild works
// from every variable defined so far, so the definitions, array elements, map pairs and category
// names must be in place before the call. The helpers turn linked lists and map tables into plain
// values that the checks can compare.
class RunLists : public testing::EnvironmentTest {
 protected:
  static std::vector<std::string> names(const VariableList& list) {
    std::vector<std::string> out;
    for (VariableListNode* n = list.head; n; n = n->next) out.push_back(testing::name_of(n->var));
    return out;
  }
  // The five counts go in as strings behind the seven name lists, so one comparison of the whole
  // vector covers both content and order. The project count is not part of it and is checked
  // separately.
  std::vector<std::vector<std::string>> snapshot() {
    const RunVariableLists& l = con->lists;
    return {names(l.system),
            names(l.instruments),
            names(l.references),
            names(l.projects),
            names(l.risk_factors),
            names(l.arrays),
            names(l.lags),
            {std::to_string(l.instrument_count), std::to_string(l.output_count),
             std::to_string(l.factor_count), std::to_string(l.state_count),
             std::to_string(l.references.count)}};
  }
  // A reference map keeps its table behind the variable's value pointer, so the cast holds only
  // for map variables; a factor's value can point to a number instead. A null map or a map without
  // a table gives nullptr, which makes the check fail rather than crash.
  RSKVAR* table_value(RSKVAR* map, const char* key) {
    NameHead k = text(key);
    return map && map->value
               ? static_cast<RSKVAR*>(rsksym(con, static_cast<RSKTBL*>(map->value), &k))
               : nullptr;
  }
};

TEST_F(RunLists, SystemVariablesAndReservedNames) {
  ASSERT_EQ(rskvar1(con), 0);
  for (int slot = 0; slot < kSystemVariableSlots; ++slot)
    EXPECT_NE(con->system_vars[slot], nullptr) << slot;
  // Two slots hold one and the same variable, and the name Mitigant finds it too. Code that walks
  // the slots therefore meets this variable twice.
  EXPECT_EQ(find_var(con, "Mitigant"), con->system_vars[kSysCollateral]);
  EXPECT_EQ(con->system_vars[kSysMitigant], con->system_vars[kSysCollateral]);
  RSKVAR* id = con->system_vars[kSysInstID];
  // Without an identifier length option the instrument id is 256 long and lacks the class
  // attribute, while the counterparty id has it. The next test shows that a set length takes the
  // attribute from the counterparty id as well.
  EXPECT_EQ(id->value_length, 256);
  EXPECT_FALSE(has_attr(id, kAttrClass));
  EXPECT_TRUE(has_attr(con->system_vars[kSysCounterpartyID], kAttrClass));
  RSKVAR* value = con->system_vars[kSysValue];
  EXPECT_TRUE(has_attr(value, kAttrComputed));
  EXPECT_EQ(value->run_word, 2);
  RSKVAR* date = con->system_vars[kSysDate];
  EXPECT_EQ(date->kind, kKindFactor);
  EXPECT_EQ(date->measurement, 2);
  EXPECT_FALSE(has_attr(date, kAttrStateDependent));
  EXPECT_EQ(std::string(date->properties.description.text, date->properties.description.length),
            "State date");
  EXPECT_TRUE(has_attr(con->system_vars[kSysSimulationMode], kAttrCharControl));
  EXPECT_FALSE(has_attr(con->system_vars[kSysNumeraireCurrency], kAttrCharControl));
  for (const char* reserved : {"Value", "InstID", "Mitigant", "NCOLS", "cumbucket"}) {
    NameHead n = text(reserved);
    EXPECT_NE(rsksym(con, &con->reserved_names, &n), nullptr) << reserved;
  }
  EXPECT_EQ(testing::count_message(598, 1606), 0);
}

TEST_F(RunLists, TheIdentifierLengthOptionSetsTheIdLengths) {
  // The length has to be set before rskvar1, which uses it while it makes the id variables.
  con->instrument_id_length = 20;
  ASSERT_EQ(rskvar1(con), 0);
  EXPECT_EQ(con->system_vars[kSysInstID]->value_length, 20);
  EXPECT_EQ(con->system_vars[kSysNettingSetID]->value_length, 20);
  EXPECT_FALSE(has_attr(con->system_vars[kSysCounterpartyID], kAttrClass));
}

TEST_F(RunLists, RebuildingTwiceGivesTheSameLists) {
  ASSERT_EQ(rskvar1(con), 0);
  RSKTGD* grid = nullptr;
  {
    // The grid is registered under its name first and comes back as the record of an object entry.
    // The variable Lagged names it only by text, and the rebuild turns that text into the lag_grid
    // pointer checked below.
    NameHead g = text("Lags");
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rsktgdd(con, &entry, &g, nullptr, nullptr), 0);
    grid = static_cast<RSKTGD*>(entry->record);
    EXPECT_EQ(rsktgda(con, grid, 1, 4), 0);
    EXPECT_EQ(rsktgda(con, grid, 2, 4), 0);
  }
  // There is at least one variable for every list in the snapshot. Specs without a kind are risk
  // factors, so EUR_1Y, Lagged and Curve are the three user factors behind the factor count of 4.
  VarSpec specs[] = {
      {.name = "Notional", .kind = kKindInstrument, .role = 201},
      {.name = "Npv", .kind = kKindOutput, .role = kRoleComputed},
      {.name = "EUR_1Y", .role = kRoleIr, .currency = "EUR", .maturity = 1},
      {.name = "Lagged", .lag = "Lags"},
      {.name = "Curve", .type = kTypeArray, .role = kRoleIr, .currency = "EUR"},
      {.name = "Shock", .kind = kKindState, .role = 241},
      {.name = "Budget", .kind = kKindProject, .role = 221},
      {.name = "IrRef",
       .kind = kKindReference,
       .type = kTypeNameRef,
       .role = 701,
       .ref1 = "EUR_1Y"},
  };
  for (const auto& s : specs) ASSERT_EQ(define(con, s), 0) << s.name;
  // An array gets its elements by name after it is defined. The rebuild then copies the element's
  // maturity into the array, which is why maturities[0] of Curve is 1, the maturity given to
  // EUR_1Y.
  NameHead element = text("EUR_1Y");
  ASSERT_EQ(rskarya(con, find_var(con, "Curve"), &element), 0);
  EXPECT_EQ(rskvar0(con), 0);
  auto first = snapshot();
  EXPECT_EQ(rskvar0(con), 0);
  // A rebuild has to empty the lists before it fills them. If it only appended, every name would
  // stand twice in the second snapshot and the counts would double.
  EXPECT_EQ(snapshot(), first);
  const RunVariableLists& l = con->lists;
  EXPECT_EQ(l.instrument_count, 1);
  EXPECT_EQ(l.output_count, 1);
  EXPECT_EQ(l.factor_count, 4);  // with the system factor _date_
  EXPECT_EQ(l.state_count, 1);
  EXPECT_EQ(l.projects.count, 1);
  EXPECT_EQ(l.references.count, 1);  // the internal maps are not counted
  EXPECT_EQ(names(l.arrays), std::vector<std::string>{"Curve"});
  EXPECT_EQ(names(l.lags), std::vector<std::string>{"Lagged"});
  RSKVAR* lagged = find_var(con, "Lagged");
  EXPECT_EQ(lagged->lag_grid, grid);
  EXPECT_EQ(lagged->dimension, 3);
  // The lookup ignores case, as the lower case key finds Notional. This table holds list nodes
  // rather than variables, so the result is cast to a node and the variable is reached through it.
  NameHead n = text("notional");
  auto* node = static_cast<VariableListNode*>(rsksym(con, &con->instrument_block->variables, &n));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->var, find_var(con, "Notional"));
  // rskvf finds risk factors only: the state variable Shock is defined and still gives nullptr.
  NameHead shock = text("Shock");
  EXPECT_EQ(rskvf(con, &shock), nullptr);
  NameHead rate = text("EUR_1Y");
  ASSERT_NE(rskvf(con, &rate), nullptr);
  EXPECT_EQ(find_var(con, "Curve")->maturities[0], 1);
  // The reference variable shares the base map of every risk factor.
  RSKVAR* ref = find_var(con, "IrRef");
  EXPECT_EQ(ref->value, find_var(con, "RiskFactor")->value);
  EXPECT_EQ(table_value(ref, "EUR_1Y"), find_var(con, "EUR_1Y"));
  EXPECT_EQ(table_value(ref, "_DATE_"), con->system_vars[kSysDate]);
}

TEST_F(RunLists, ExchangeRatesComeFromSpotRiskFactors) {
  RSKVAR* eur_usd = nullptr;
  RSKVAR* usd_jpy = nullptr;
  RSKVAR* second = nullptr;
  define(con, {.name = "EURUSD", .role = kRoleFxSpot, .currency = "EUR", .from = "USD"}, &eur_usd);
  define(con, {.name = "USDJPY", .role = kRoleFxSpot, .currency = "USD", .from = "JPY"}, &usd_jpy);
  define(con, {.name = "ZEURUSD", .role = kRoleFxSpot, .currency = "EUR", .from = "USD"}, &second);
  ASSERT_EQ(rskvar0(con), 0);
  CurrencyTable& t = con->market->currencies;
  // Three spot variables make two pairs, because ZEURUSD names the same currencies as EURUSD. It
  // gets a pointer to the shared pair but is not selected, so its value does not drive the rate.
  EXPECT_EQ(t.fx_spot_count, 2);
  RSKFX* pair = rskfx(con, "EUR", "USD");
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->state, kFxDefined);
  EXPECT_EQ(pair->rates[0], eur_usd);  // the first spot variable stays the pair's
  EXPECT_EQ(eur_usd->selected, 1);
  EXPECT_EQ(second->selected, 0);
  EXPECT_EQ(second->fx, pair);
  EXPECT_EQ(std::string(pair->name.text, pair->name.length), "USD->EUR");
  EXPECT_EQ(rskcur(con, "JPY")->in_use, 1);
  // The factors are pointed at local numbers, which must stay alive while rskfxv reads the rates.
  // EUR to JPY has no spot factor of its own and is derived through USD: 0.9 * 150 = 135.
  double values[] = {0.9, 150};
  eur_usd->value = &values[0];
  usd_jpy->value = &values[1];
  RSKFX* cross = rskfx2(con, "EUR", "JPY");
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->state, kFxDerived);
  double v = 0;
  EXPECT_EQ(rskfxv(con, cross, &v), 0);
  EXPECT_NEAR(v, 0.9 * 150, 1e-9);
  // A rebuild returns every entry to the free list and clears the factors' entry fields.
  int entries = t.rate_count;
  // The three entries are the two defined pairs and the cross that rskfx2 added. The rebuild takes
  // back all three and needs two again, so one is left on the free list.
  ASSERT_EQ(entries, 3);
  RSKFX* oldest = t.rates_head;
  second->role = kRoleFxRole;  // a factor whose processing no longer sets its entry
  second->from_currency_entry = nullptr;
  EXPECT_EQ(rskvar0(con), 1);
  EXPECT_EQ(testing::count_message(598, 2302), 1);
  // The old entry went back to the free list, so a pointer kept here would lead to a record that
  // may now serve another pair.
  EXPECT_EQ(second->fx, nullptr);
  EXPECT_EQ(t.rate_count, 2);
  EXPECT_EQ(con->free->exchange_rates, oldest);  // returned last, taken again last
  // rskfx only looks up what exists, whereas rskfx2 derives a missing cross. The derived pair is
  // gone after a rebuild until it is asked for again.
  EXPECT_EQ(rskfx(con, "EUR", "JPY"), nullptr);
}

TEST_F(RunLists, VolatilitiesLinkToTheirFactors) {
  // Each case has its own factor and volatility, since all of them live in one environment and
  // share one rebuild. The refusals are an array volatility on a factor that is no array, a
  // reference to an instrument, and a name that does not exist.
  struct Case {
    VarSpec factor;
    VarSpec vol;
    int result;
    int message;
  } cases[] = {
      {{.name = "F1"}, {.name = "V1", .role = 501, .ref1 = "F1"}, 0, 0},
      {{.name = "F2"},
       {.name = "V2", .type = kTypeArray, .role = 521, .currency = "EUR", .ref1 = "F2"},
       1,
       1630},
      {{.name = "F3", .kind = kKindInstrument, .role = 201},
       {.name = "V3", .role = 501, .ref1 = "F3"},
       1,
       1632},
      {{.name = "F4"}, {.name = "V4", .role = 501, .ref1 = "NoSuch"}, 1, 1628},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(define(con, c.factor), 0) << c.vol.name;
    ASSERT_EQ(define(con, c.vol), 0) << c.vol.name;
  }
  platform::clear_message_events();
  EXPECT_EQ(rskvar0(con), 1);  // the refused links fail the rebuild
  for (const auto& c : cases)
    if (c.message) {
      EXPECT_EQ(testing::count_message(598, c.message), 1) << c.vol.name;
    }
  // A good link is stored on both sides, and the refused ones in the same rebuild do not prevent
  // it. A refused link leaves the factor's side null.
  EXPECT_EQ(find_var(con, "F1")->ref_var1, find_var(con, "V1"));
  EXPECT_EQ(find_var(con, "V1")->ref_var1, find_var(con, "F1"));
  EXPECT_EQ(find_var(con, "F2")->ref_var1, nullptr);
}

TEST_F(RunLists, ReferenceMapsKeyFactorsByRoleAndPair) {
  RSKVAR* first = nullptr;
  RSKVAR* date = nullptr;
  define(con, {.name = "EUR_ON", .role = 411, .currency = "EUR"}, &first);
  define(con, {.name = "EUR_ON2", .role = 411, .currency = "EUR"});
  define(con, {.name = "Day", .type = kTypeDate}, &date);
  define(con, {.name = "Inst", .kind = kKindInstrument, .role = 201});
  define(con, {.name = "ShortRef",
               .kind = kKindReference,
               .type = kTypeIrRef,
               .role = 711,
               .ref1 = "EUR_ON"});
  // rskvara accepts the pair although Inst is an instrument variable; the conflict comes to light
  // in the rebuild. MyMap names no variable at all, and the rebuild makes one for it.
  NameHead map = text("Inst"), key = text("k");
  ASSERT_EQ(rskvara(con, first, &map, &key), 0);
  NameHead own = text("MyMap"), own_key = text("one");
  ASSERT_EQ(rskvara(con, date, &own, &own_key), 0);
  EXPECT_EQ(rskvar0(con), 1);  // the refused pair and the second IR_SHORT factor fail it
  // The first IR_SHORT factor of a currency stays in the role map; the second is reported.
  EXPECT_EQ(testing::count_message(598, 1636), 1);
  RSKVAR* role_map = find_var(con, "IR_SHORT");
  ASSERT_NE(role_map, nullptr);
  EXPECT_TRUE(has_attr(role_map, kAttrInternal));
  EXPECT_EQ(table_value(role_map, "EUR"), first);
  EXPECT_EQ(find_var(con, "ShortRef")->value, role_map->value);
  // A DATE factor goes into the NUM map of all factors without complaint.
  EXPECT_EQ(table_value(find_var(con, "RiskFactor"), "Day"), date);
  EXPECT_EQ(testing::count_message(598, 1637), 0);
  // A pair whose map is an instrument variable is refused and logged.
  EXPECT_EQ(testing::count_message(598, 1634), 1);
  EXPECT_EQ(testing::count_message(598, 1635), 1);
  EXPECT_EQ(table_value(find_var(con, "MyMap"), "ONE"), date);
  // The maps made for pairs and roles are made anew at the next rebuild.
  int variables = con->variables_count;
  platform::clear_message_events();
  con->env_changed = 0;
  EXPECT_EQ(rskvar0(con), 1);
  // The count stays level because the generated maps are dropped before they are made again.
  // Making them must not mark the environment as changed either, as the user has altered nothing.
  EXPECT_EQ(con->variables_count, variables);
  EXPECT_EQ(con->env_changed, 0);
  EXPECT_EQ(table_value(find_var(con, "IR_SHORT"), "EUR"), first);
}

TEST_F(RunLists, AUserVariableNamedLikeABaseMapStopsTheRebuild) {
  // The loading flag is raised for the definition alone. The clash with the map name is found by
  // the rebuild, which has to make a variable of that name itself.
  con->loading = 1;
  ASSERT_EQ(define(con, {.name = "RiskFactor"}), 0);
  con->loading = 0;
  EXPECT_EQ(rskvar0(con), 1);
  EXPECT_EQ(testing::count_message(598, 1175), 1);
}

TEST_F(RunLists, CategoriesAreRebuiltFromTheFactors) {
  RSKVAR* a = nullptr;
  RSKVAR* b = nullptr;
  define(con, {.name = "A"}, &a);
  define(con, {.name = "B"}, &b);
  // A belongs to Rates, B to Rates and Other, so two categories result and Rates has two members.
  // Before the first rebuild the names are recorded on the factors only, and the listing reports
  // that there is nothing to show.
  NameHead rates = text("Rates"), other = text("Other");
  EXPECT_EQ(rskvarb(con, a, &rates), 0);
  EXPECT_EQ(rskvarb(con, b, &rates), 0);
  EXPECT_EQ(rskvarb(con, b, &other), 0);
  std::string none = testing::capture_listing([&] { rskcatp(con); });
  EXPECT_EQ(testing::count_message(598, 2340), 1);
  EXPECT_EQ(rskvar0(con), 0);
  // The second rebuild proves that members are not added again: Rates still has 2 members and not
  // 4.
  EXPECT_EQ(rskvar0(con), 0);
  RiskFactorCategory* c = rskcat(con, &rates);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->member_count, 2);
  EXPECT_EQ(c->members_head->var, a);
  EXPECT_EQ(catalogue_table(con, kCatCategories)->count, 2);
  std::string out = testing::capture_listing([&] { rskcatp(con); });
  EXPECT_EQ(testing::count_message(598, 2341), 1);
  EXPECT_NE(out.find("The 2 Risk Factors: A B"), std::string::npos) << out;
  // Redefining a category empties it; dropping all returns every record.
  RiskFactorCategory* same = nullptr;
  // Redefining hands back the same record, so pointers to a category stay valid across it; only
  // the members are dropped.
  ASSERT_EQ(rskcatd(con, &rates, &same), 0);
  EXPECT_EQ(same, c);
  EXPECT_EQ(c->member_count, 0);
  rskcatf(con);
  EXPECT_EQ(catalogue_table(con, kCatCategories)->count, 0);
  EXPECT_EQ(rskcat(con, &rates), nullptr);
}

}  // namespace
}  // namespace qor

// Variable definitions: the sizes and rules of each kind and type as one table of requests,
// refusals that store nothing, redefinition (inherited origin, label, dropped lists), reserved
// names, deletion, current values, reference pairs, categories and marking rates as used.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/currencies.h"
#include "engine/environment_routines.h"
#include "engine/system_variables.h"
#include "engine/variables.h"
#include "host/missing.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::define;
using testing::find_var;
using testing::VarSpec;

class Variables : public testing::EnvironmentTest {};

TEST_F(Variables, DefinitionsFollowTheRulesOfTheirKindAndType) {
  struct Case {
    const char* what;
    VarSpec spec;
    int result;
    std::pair<int, int> message;  // {0, 0}: none expected
    std::function<void(const RSKVAR*)> check;
  } cases[] = {
      {"NUM of length 2 gets 3",
       {.name = "n2", .kind = kKindInstrument, .role = 201, .length = 2},
       0,
       {},
       [](const RSKVAR* v) {
         EXPECT_EQ(v->value_length, 3);
         EXPECT_EQ(v->storage_size, 8);
         EXPECT_EQ(v->format_precision, 99);
         EXPECT_TRUE(has_attr(v, kAttrInput));
       }},
      {"NUM of length 12 gets 8",
       {.name = "n12", .kind = kKindInstrument, .role = 201, .length = 12},
       0,
       {},
       [](const RSKVAR* v) { EXPECT_EQ(v->value_length, 8); }},
      {"DATE of length 0 gets 8 and DATE9.",
       {.name = "d0", .kind = kKindInstrument, .type = kTypeDate, .role = 201},
       0,
       {},
       [](const RSKVAR* v) {
         EXPECT_EQ(v->value_length, 8);
         EXPECT_EQ(std::string(v->format.text, v->format.length), "DATE9.");
         EXPECT_EQ(v->format_width, 9);
         EXPECT_EQ(std::string(v->format_base, 4), "DATE");
       }},
      {"CHAR of length 0 gets 32",
       {.name = "c0", .kind = kKindInstrument, .type = kTypeChar, .role = 201},
       0,
       {},
       [](const RSKVAR* v) {
         EXPECT_EQ(v->value_length, 32);
         EXPECT_EQ(v->storage_size, 44);  // 33 rounded to 36, plus 8
         EXPECT_EQ(v->type_class, 2);
         EXPECT_TRUE(has_attr(v, kAttrClass));
       }},
      {"COMPUTED requested as an instrument variable is an output",
       {.name = "comp", .kind = kKindInstrument, .role = kRoleComputed},
       0,
       {},
       [](const RSKVAR* v) {
         EXPECT_EQ(v->kind, kKindOutput);
         EXPECT_TRUE(has_attr(v, kAttrComputed));
         EXPECT_FALSE(has_attr(v, kAttrInput));
       }},
      {"an interest rate without currency",
       {.name = "ir", .role = kRoleIr, .maturity = 1},
       1,
       {598, 1614},
       nullptr},
      {"a currency in lower case is stored in upper case",
       {.name = "ir2", .role = kRoleIr, .currency = "eur", .maturity = 6, .unit = 3},
       0,
       {},
       [](const RSKVAR* v) {
         EXPECT_EQ(std::string(v->currency, 3), "EUR");
         EXPECT_NE(v->currency_entry, nullptr);
         EXPECT_DOUBLE_EQ(v->maturity_years, 0.5);
         EXPECT_TRUE(has_attr(v, kAttrIr));
         EXPECT_EQ(v->measurement, 1);
       }},
      {"a currency of two letters counts as none",
       {.name = "ir3", .role = kRoleIr, .currency = "EU", .maturity = 1},
       1,
       {598, 1614},
       nullptr},
      {"an interest rate without maturity gets 0",
       {.name = "ir4", .role = kRoleIr, .currency = "USD"},
       0,
       {598, 1619},
       [](const RSKVAR* v) { EXPECT_EQ(v->maturity_years, 0); }},
      {"a volatility of scale 10 is accepted",
       {.name = "vol10", .role = 501, .ref1 = "ir2", .scale = 10},
       0,
       {},
       [](const RSKVAR* v) { EXPECT_EQ(v->scale, 10); }},
      {"a scale of 10.5 is refused",
       {.name = "vol11", .role = 501, .ref1 = "ir2", .scale = 10.5},
       1,
       {598, 1621},
       nullptr},
      {"a scale of -1 is refused",
       {.name = "volm", .role = 501, .ref1 = "ir2", .scale = -1},
       1,
       {598, 1621},
       nullptr},
      {"a scale on another role is dropped",
       {.name = "plain", .scale = 2},
       0,
       {598, 1622},
       [](const RSKVAR* v) { EXPECT_TRUE(is_missing(v->scale)); }},
      {"a volatility needs its factor", {.name = "vol0", .role = 501}, 1, {598, 1616}, nullptr},
      {"an exchange rate needs a from-currency",
       {.name = "fx1", .role = kRoleFxSpot, .currency = "EUR"},
       1,
       {598, 1624},
       nullptr},
      {"a bad type and a bad currency are two refusals",
       {.name = "bad", .type = 999, .role = kRoleIr, .currency = "QQQ"},
       2,
       {598, 22},
       nullptr},
      {"a type the kind does not take",
       {.name = "badkind", .kind = kKindFactor, .type = kTypeChar},
       1,
       {598, 1056},
       nullptr},
      {"an unknown format",
       {.name = "fmt", .kind = kKindInstrument, .role = 201, .format = "NOSUCH12.3"},
       1,
       {598, 1611},
       nullptr},
      {"a known format is clamped and keeps its decimals",
       {.name = "fmt2", .kind = kKindInstrument, .role = 201, .format = "COMMA12.2"},
       0,
       {},
       [](const RSKVAR* v) {
         EXPECT_EQ(v->format_width, 12);
         EXPECT_EQ(v->format_decimals, 2);
       }},
      {"an FX reference needs both names",
       {.name = "fxref", .kind = kKindReference, .type = kTypeFxRef, .role = 751, .ref1 = "a"},
       1,
       {598, 1071},
       nullptr},
      {"a lag grid on an instrument variable is ignored",
       {.name = "lagged", .kind = kKindInstrument, .role = 201, .lag = "g"},
       0,
       {},
       [](const RSKVAR* v) { EXPECT_FALSE(has_attr(v, kAttrLagged)); }},
  };
  for (const auto& c : cases) {
    platform::clear_message_events();
    RSKVAR* v = nullptr;
    EXPECT_EQ(define(con, c.spec, &v), c.result) << c.what;
    if (c.message.first) {
      EXPECT_GE(testing::count_message(c.message.first, c.message.second), 1) << c.what;
    }
    if (c.result) {
      EXPECT_EQ(find_var(con, c.spec.name), nullptr) << c.what;  // nothing stored
      continue;
    }
    ASSERT_NE(v, nullptr) << c.what;
    EXPECT_EQ(find_var(con, c.spec.name), v) << c.what;
    EXPECT_EQ(v->object_kind, kVariableObjectKind);
    EXPECT_EQ(v->origin, kOriginCurrent);
    if (c.check) c.check(v);
  }
}

TEST_F(Variables, TheRequestOfAComputedVariableSaysOutput) {
  VarSpec s{.name = "out", .kind = kKindInstrument, .role = kRoleComputed};
  RSKVARDEF def = testing::request(con, s);
  RSKVAR* v = nullptr;
  ASSERT_EQ(rskvard(con, &v, &def), 0);
  EXPECT_EQ(def.kind, kKindOutput);
  EXPECT_EQ(v->kind, kKindOutput);
}

TEST_F(Variables, RedefiningAnInheritedVariableMakesItTheCurrentEnvironments) {
  RSKENV other{};
  RSKVAR* v = nullptr;
  ASSERT_EQ(define(con,
                   {.name = "Rate",
                    .role = kRoleIr,
                    .currency = "USD",
                    .maturity = 1,
                    .env = &other,
                    .use_env = true},
                   &v),
            0);
  EXPECT_EQ(v->origin, kOriginInherited);
  NameHead c = testing::text("Cat"), m = testing::text("Map"), k = testing::text("Key");
  ASSERT_EQ(rskvarb(con, v, &c), 0);
  ASSERT_EQ(rskvara(con, v, &m, &k), 0);
  // Deleting a variable of another environment changes nothing.
  rskvarf(con, v);
  EXPECT_EQ(find_var(con, "Rate"), v);
  platform::clear_message_events();
  RSKVAR* again = nullptr;
  ASSERT_EQ(
      define(
          con,
          {.name = "RATE", .role = kRoleIr, .currency = "EUR", .maturity = 2, .label = "new label"},
          &again),
      0);
  EXPECT_EQ(again, v);  // redefinition in place
  EXPECT_EQ(v->origin, kOriginRedefined);
  EXPECT_EQ(testing::count_message(598, 1606), 1);
  EXPECT_EQ(v->category_count, 0);
  EXPECT_EQ(v->pair_count, 0);
  EXPECT_EQ(v->categories_head, nullptr);
  EXPECT_EQ(std::string(v->currency, 3), "EUR");
  EXPECT_EQ(testing::name_of(v), "RATE");
  EXPECT_EQ(con->variables_count, 1);
  // While loading, a redefinition is silent.
  con->loading = 1;
  platform::clear_message_events();
  ASSERT_EQ(define(con, {.name = "rate", .role = kRoleIr, .currency = "EUR", .maturity = 2}), 0);
  EXPECT_EQ(testing::count_message(598, 1606), 0);
}

TEST_F(Variables, LabelsGoToThePropertyStoreAndComeBack) {
  con->definition_time = 1234.5;
  RSKVAR* v = nullptr;
  ASSERT_EQ(
      define(con, {.name = "Price", .kind = kKindInstrument, .role = 201, .label = "Clean price"},
             &v),
      0);
  const NameHead& d = v->properties.description;
  EXPECT_EQ(std::string(d.text, d.length), "Clean price");
  EXPECT_EQ(v->properties.stamp, kStampDefined);
  EXPECT_EQ(v->properties.modified, 1234.5);
  ASSERT_EQ(define(con, {.name = "Price", .kind = kKindInstrument, .role = 201}), 0);
  EXPECT_EQ(v->properties.description.length, 0);
  EXPECT_EQ(con->env_changed, 1);
  EXPECT_EQ(con->vardefs_changed, 1);
}

TEST_F(Variables, ReservedNamesAreRefusedUnlessLoading) {
  ASSERT_EQ(rskvar1(con), 0);
  struct Case {
    const char* name;
    int loading;
    int import;
    int result;
    std::pair<int, int> message;
  } cases[] = {{"Value", 0, 0, 1, {598, 1610}},
               {"VaR", 0, 0, 1, {598, 1610}},
               {"value", 0, 0, 1, {598, 1610}},
               {"Value", 1, 0, 0, {0, 0}},
               {"VaR", 0, 1, 0, {0, 0}},
               {"_cashflow_x", 0, 0, 1, {670, 3525}},
               {"_CASHFLOW_", 1, 0, 1, {670, 3525}},
               {"_cashflo", 0, 0, 0, {0, 0}}};
  for (const auto& c : cases) {
    con->loading = static_cast<unsigned char>(c.loading);
    con->import[0] = static_cast<unsigned char>(c.import);
    platform::clear_message_events();
    RSKVAR* v = reinterpret_cast<RSKVAR*>(1);
    EXPECT_EQ(define(con, {.name = c.name, .kind = kKindOutput, .role = kRoleComputed}, &v),
              c.result)
        << c.name;
    if (c.result) {
      EXPECT_EQ(v, nullptr);
      EXPECT_EQ(testing::count_message(c.message.first, c.message.second), 1) << c.name;
    }
  }
}

TEST_F(Variables, DeletingAVariableFreesItAndItsLists) {
  RSKVAR* a = nullptr;
  RSKVAR* b = nullptr;
  define(con, {.name = "A"}, &a);
  define(con, {.name = "B"}, &b);
  NameHead c = testing::text("Cat");
  EXPECT_EQ(rskvarb(con, b, &c), 0);
  NameListNode* node = b->categories_head;
  con->env_changed = 0;
  rskvarf(con, b);
  EXPECT_EQ(find_var(con, "B"), nullptr);
  EXPECT_EQ(con->variables_tail, a);
  EXPECT_EQ(con->variables_count, 1);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(con->free->variables, b);
  EXPECT_EQ(con->free->name_list_nodes, node);
  EXPECT_EQ(con->env_changed, 1);
}

TEST_F(Variables, CurrentValuesPairsAndCategories) {
  RSKVAR* v = nullptr;
  define(con, {.name = "Txt", .kind = kKindInstrument, .type = kTypeChar, .role = 201, .length = 5},
         &v);
  char value[8] = {};
  v->value = value;
  rskvarc(con, v, "abcdefg", 7);
  EXPECT_EQ(std::string(value, 5), "abcde");
  rskvarc(con, v, "x", 1);
  EXPECT_EQ(std::string(value, 5), "x    ");
  double number = 0;
  v->value = &number;
  rskvarn(con, v, 2.5);
  EXPECT_EQ(number, 2.5);
  NameHead m = testing::text("Map"), k = testing::text("Key");
  EXPECT_EQ(rskvara(con, v, &m, &k), 1);
  EXPECT_EQ(testing::count_message(598, 1670), 1);
  EXPECT_EQ(rskvarb(con, v, &m), 1);
  EXPECT_EQ(testing::count_message(598, 1675), 1);
  RSKVAR* f = nullptr;
  define(con, {.name = "F"}, &f);
  ASSERT_EQ(rskvara(con, f, &m, &k), 0);
  EXPECT_EQ(f->pair_count, 1);
  EXPECT_EQ(std::string(f->pairs_head->name.text, f->pairs_head->name.length), "Map");
  EXPECT_EQ(std::string(f->pairs_tail->name.text, f->pairs_tail->name.length), "Key");
}

TEST_F(Variables, MarkingSpotRatesSelectsOneVariablePerPair) {
  RSKVAR* a = nullptr;
  RSKVAR* b = nullptr;
  RSKVAR* arr = nullptr;
  RSKVAR* inst = nullptr;
  define(con, {.name = "EURUSD1", .role = kRoleFxSpot, .currency = "EUR", .from = "USD"}, &a);
  define(con, {.name = "EURUSD2", .role = kRoleFxSpot, .currency = "EUR", .from = "USD"}, &b);
  define(con, {.name = "Inst", .kind = kKindInstrument, .role = 201}, &inst);
  EXPECT_EQ(rskvarm(con, a), 1);  // no entry for the pair yet
  EXPECT_EQ(testing::count_message(598, 1693), 1);
  RSKFX* e = nullptr;
  ASSERT_EQ(rskfxa(con, a->currency_entry, a->from_currency_entry, &e), 0);
  EXPECT_EQ(rskvarm(con, a), 0);
  EXPECT_EQ(a->selected, 1);
  EXPECT_EQ(rskvarm(con, b), 0);
  EXPECT_EQ(a->selected, 0);
  EXPECT_EQ(b->selected, 1);
  EXPECT_EQ(e->rates[0], b);
  EXPECT_EQ(rskvarm(con, inst), 1);
  EXPECT_EQ(testing::count_message(598, 1690), 1);
  define(con, {.name = "FxArr", .type = kTypeArray, .role = 341, .currency = "EUR", .from = "USD"},
         &arr);
  arr->role = kRoleFxSpot;
  EXPECT_EQ(rskvarm(con, arr), 1);
  EXPECT_EQ(testing::count_message(598, 1697), 1);
}

TEST_F(Variables, LookupsOfTheRunTables) {
  RSKVAR* v = nullptr;
  define(con, {.name = "Rf"}, &v);
  NameHead n = testing::text("RF");
  EXPECT_EQ(rskvf(con, &n), nullptr);  // not installed yet
  VariableListNode node{nullptr, v, {}};
  EXPECT_EQ(rsksymd(con, &con->market->risk_factors, &n, &node), 0);
  EXPECT_EQ(rskvf(con, &n), &node);
  v->kind = kKindState;
  EXPECT_EQ(rskvf(con, &n), nullptr);
  EXPECT_EQ(rskvc(con, nullptr, &n), nullptr);
}

TEST(RateClasses, RolesFallIntoTheirClasses) {
  struct Case {
    int role;
    int ir, fx, future, vol;
  } cases[] = {{321, 1, 0, 0, 0}, {411, 1, 0, 0, 0}, {421, 1, 0, 1, 0}, {441, 0, 1, 0, 0},
               {451, 0, 1, 1, 0}, {501, 0, 0, 0, 1}, {511, 1, 0, 0, 1}, {531, 1, 0, 1, 1},
               {541, 0, 1, 0, 1}, {551, 0, 1, 1, 1}, {301, 0, 0, 0, 0}, {341, 0, 1, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_ir_rate(c.role), c.ir) << c.role;
    EXPECT_EQ(is_fx_rate(c.role), c.fx) << c.role;
    EXPECT_EQ(is_future_rate(c.role), c.future) << c.role;
    EXPECT_EQ(is_volatility(c.role), c.vol) << c.role;
  }
}

}  // namespace
}  // namespace qor

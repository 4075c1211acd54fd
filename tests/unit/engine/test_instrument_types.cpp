// Instrument types: definition and redefinition, declarations, defaults and actions, the build
// (base types first, cycles, missing variables, system-variable slots, record length,
// currencies, the built-in quadratic valuation), deletion and printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/rskcmp.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "engine/methods.h"
#include "engine/system_variables.h"
#include "engine/value_nodes.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::capture_listing;
using testing::count_message;
using testing::define;
using testing::text;

// Takes instrument types from declaration through building to printing and deletion, and checks
// the record fields and the numbered messages after each stage. The type helper only declares:
// names of variables, base types and methods are stored as given. They are resolved when rskclsi
// builds one type or rskclbi builds the whole list, so most faults show up there. SetUp supplies
// the variables that the types draw on, and the tests count messages by number to tell one fault
// from another.
class InstrumentTypeTest : public testing::EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_EQ(rskvar1(con), 0);
    // Currency is not defined here although many types declare it: it is a system variable, found
    // in con->system_vars.
    for (const char* n : {"Notional", "Rate", "Spread", "Strike"})
      ASSERT_EQ(define(con, {.name = n, .kind = kKindInstrument, .role = 201}), 0);
    // Defined without the instrument kind, so that a type declaring Factor has something to be
    // refused for.
    ASSERT_EQ(define(con, {.name = "Factor"}), 0);
    platform::clear_message_events();
  }
  void TearDown() override { rskecmp(con); }

  // Calling this again with a name already in use restarts that type and returns the same record.
  // Unknown variables and bases pass here with 0; only a build reports them. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  RSKCLS* type(const char* name, std::vector<const char*> vars, const char* base = "",
               int cash_flows = 0, int quadratic = 0) {
    NameHead n = text(name), b = text(base), d = text("a type");
    RSKCLS* t = nullptr;
    EXPECT_EQ(rskclsd(con, &t, &n, &b, &d, cash_flows, quadratic, con->environment), 0);
    for (const char* v : vars) {
      NameHead vn = text(v);
      EXPECT_EQ(rskclsv(con, t, &vn), 0);
    }
    return t;
  }

  // Lists what the build laid out, in layout order. Declared variables that were not built, or
  // were refused, do not appear.
  static std::vector<std::string> members(const RSKCLS* t) {
    std::vector<std::string> out;
    for (const VariableListNode* m = t->members_head; m; m = m->next)
      out.emplace_back(m->var->name.text, m->var->name.length);
    return out;
  }

  void method(const char* name, char kind, const char* line) {
    NameHead n = text(name);
    RSKOBJF* entry = nullptr;
    ASSERT_EQ(rsktrnd(con, &entry, &n, nullptr, kind, nullptr), 0);
    // The added zero is counted in size(), so "Notional = 1;" is passed with length 14, not 13.
    std::string source = std::string(line) + '\0';
    EXPECT_EQ(rsktrni(con, static_cast<RSKTRN*>(entry->record), source.data(),
                      static_cast<int>(source.size()), 1, 0, nullptr, 0, 0),
              0);
  }
};

TEST_F(InstrumentTypeTest, BuildingTakesTheBaseTypesVariablesFirst) {
  RSKCLS* base = type("Bond", {"Notional", "Currency", "Rate"});
  RSKCLS* t = type("Callable", {"Strike", "Rate"}, "Bond");
  EXPECT_EQ(rskclbi(con), 0);
  EXPECT_EQ(members(base), (std::vector<std::string>{"Notional", "Currency", "Rate"}));
  // Rate, declared again by the derived type, is laid out once.
  EXPECT_EQ(members(t), (std::vector<std::string>{"Notional", "Currency", "Rate", "Strike"}));
  EXPECT_EQ(t->base, base);
  EXPECT_EQ(t->currency, con->system_vars[kSysCurrency]);
  EXPECT_EQ(t->currencies_count, 1);
  // In member order this is Notional 8, Currency 16, Rate 8 and Strike 8, or 40 bytes; laying out
  // Rate twice would give 48.
  EXPECT_EQ(t->record_length, 8 + 16 + 8 + 8);  // Currency: a 16-byte string record
  EXPECT_EQ(count_message(598, 1602), 0);
  NameHead rate = text("RATE");
  // One use for Bond and one for Callable: inheriting Rate and declaring it again counts once. The
  // lookups here also show that case does not matter.
  EXPECT_EQ(rskvc(con, t, &rate)->type_use_count, 2);
  NameHead name = text("callable");
  EXPECT_EQ(rskcls(con, &name), t);
}

TEST_F(InstrumentTypeTest, BaseTypeCyclesAreReportedAndTheRestIsBuilt) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> types;  // name, base
  } cases[] = {
      {"its own base", {{"Self", "Self"}}},
      {"two types naming each other", {{"Left", "Right"}, {"Right", "Left"}}},
  };
  for (const auto& c : cases) {
    platform::clear_message_events();
    std::vector<RSKCLS*> made;
    // Every type of the case is declared before the build, so that Left finds Right and the cycle
    // is really reached.
    for (auto [name, base] : c.types) made.push_back(type(name, {"Notional"}, base));
    EXPECT_EQ(rskclsi(con, made[0]), 1) << c.what;
    EXPECT_EQ(count_message(598, 1060), 1) << c.what;
    EXPECT_EQ(members(made[0]), std::vector<std::string>{"Notional"}) << c.what;
    // The guard must be back at 0 even after a failed build.
    EXPECT_EQ(made[0]->guard, 0) << c.what;
    for (RSKCLS* t : made) rskclsf(con, t);
  }
}

TEST_F(InstrumentTypeTest, UnknownVariablesAndBasesAreReported) {
  RSKCLS* t = type("Odd", {"Notional", "Nothing", "Factor"}, "Missing");
  // One build goes on past each fault, so all four messages come from this single call and the
  // valid Notional is still laid out.
  EXPECT_EQ(rskclsi(con, t), 1);
  EXPECT_EQ(count_message(598, 1061), 1);
  EXPECT_EQ(count_message(598, 1050), 1);  // Nothing
  EXPECT_EQ(count_message(598, 1051), 1);  // Factor is no instrument variable
  EXPECT_EQ(count_message(598, 1602), 1);  // and the type has no Currency
  EXPECT_EQ(members(t), std::vector<std::string>{"Notional"});
  // A base type's unknown variable is reported when the base is built, not again for the
  // types built on it.
  RSKCLS* base = type("Base", {"Nothing"});
  RSKCLS* derived = type("Derived", {"Rate"}, "Base");
  platform::clear_message_events();
  // Derived itself names only a known variable; the 1 comes from its faulty base.
  EXPECT_EQ(rskclsi(con, derived), 1);
  EXPECT_EQ(count_message(598, 1050), 0);
  EXPECT_EQ(rskclsi(con, base), 1);
  EXPECT_EQ(count_message(598, 1050), 1);
}

TEST_F(InstrumentTypeTest, CashFlowTypesNeedNoCurrency) {
  type("Flows", {"Notional"}, "", 1);
  EXPECT_EQ(rskclbi(con), 0);
  EXPECT_EQ(count_message(598, 1602), 0);
}

TEST_F(InstrumentTypeTest, TheQuadraticPriceSlotIsTheBuiltInOnTheLastVariable) {
  RSKCLS* t = type("Quad", {"Notional", "Currency", "Rate"}, "", 0, 1);
  ASSERT_EQ(rskclsi(con, t), 0);
  ASSERT_TRUE(t->price.set);
  EXPECT_EQ(std::string(t->price.method.text, t->price.method.length), "*Delta-Gamma*");
  EXPECT_EQ(t->price.code, kActionPrice);
  EXPECT_EQ(t->price.check_state, kActionBuiltin);
  NameHead rate = text("Rate");
  // The target here is a variable, whereas an ordinary price action points at its method's record.
  // Code that follows target has to look at check_state first.
  EXPECT_EQ(t->price.target, rskvar(con, &rate));
}

TEST_F(InstrumentTypeTest, TheEleventhInputActionIsRefused) {
  RSKCLS* t = type("Busy", {"Notional", "Currency"});
  for (int i = 1; i <= kMaxInputActions; ++i) {
    std::string name = "In" + std::to_string(i);
    NameHead n = text(name.c_str());
    // None of these methods exists; attaching stores the name only, so the limit is tested without
    // defining any.
    EXPECT_EQ(rskactd(con, t, kActionInput, &n), 0);
  }
  NameHead extra = text("In11");
  EXPECT_EQ(rskactd(con, t, kActionInput, &extra), 1);
  EXPECT_EQ(count_message(598, 1214), 1);
  EXPECT_EQ(t->input_count, kMaxInputActions);
  // The refused In11 has not overwritten the tenth slot. Index 9 and the name In11 both assume a
  // limit of 10.
  EXPECT_EQ(std::string(t->inputs[9].method.text, t->inputs[9].method.length), "In10");
}

TEST_F(InstrumentTypeTest, ActionsAreCheckedAgainstTheirMethodsKinds) {
  method("PriceIt", kMethodPrice, "_Value_ = 1;");
  method("Prepare", kMethodInput, "Notional = 1;");
  RSKCLS* t = type("Swap", {"Notional", "Currency"});
  NameHead price = text("PriceIt"), input = text("Prepare"), none = text("NoSuchMethod");
  // A price method attached as an input action, and an input method as the price action.
  EXPECT_EQ(rskactd(con, t, kActionInput, &price), 0);
  EXPECT_EQ(rskactd(con, t, kActionPrice, &input), 0);
  EXPECT_EQ(rskactd(con, t, kActionInput, &none), 0);
  EXPECT_EQ(count_message(598, 1202), 0);  // a missing method is reported when building
  platform::clear_message_events();
  EXPECT_EQ(rskclsi(con, t), 1);
  EXPECT_EQ(count_message(598, 1218), 1);
  EXPECT_EQ(count_message(598, 1216), 1);
  EXPECT_EQ(count_message(598, 1202), 1);
  // Put right, the type builds and its slots point at their methods.
  RSKCLS* good = type("Swap", {"Notional", "Currency"});
  EXPECT_EQ(good, t);
  EXPECT_EQ(rskactd(con, t, kActionInput, &input), 0);
  EXPECT_EQ(rskactd(con, t, kActionPrice, &price), 0);
  EXPECT_EQ(rskclsi(con, t), 0);
  EXPECT_EQ(t->price.target, rsktrn(con, &price)->record);
  // Slot 0 held PriceIt before the type was redefined, so this also shows that redefinition drops
  // the old actions.
  EXPECT_EQ(t->inputs[0].target, rsktrn(con, &input)->record);
  EXPECT_EQ(rskactd(con, t, 5, &price), 1);  // TRANS is no action of a type
}

TEST_F(InstrumentTypeTest, DefaultsResolveAgainstTheTypesVariables) {
  RSKCLS* t = type("Loan", {"Notional", "Currency"});
  NameHead notional = text("Notional"), cur = text("Currency"), none = text("Nothing");
  EXPECT_EQ(rskdflt(con, t, &notional, 100, nullptr, 0, 1), 0);
  EXPECT_EQ(rskdflt(con, t, &cur, 0, "EUR", 3, 2), 0);
  EXPECT_EQ(rskdflt(con, t, &none, 1, nullptr, 0, 1), 0);
  // The last argument selects the value: 1 takes the number, 2 the text with its length. 7 is
  // neither and is refused at once, which leaves three defaults in the list.
  EXPECT_EQ(rskdflt(con, t, &none, 1, nullptr, 0, 7), 1);
  EXPECT_EQ(rskclsi(con, t), 1);
  EXPECT_EQ(count_message(598, 1082), 1);
  EXPECT_EQ(t->defaults_count, 3);
  EXPECT_NE(t->defaults_head->var, nullptr);
  // An unresolved default stays in the list with a null var, so whoever walks the list must test
  // for it.
  EXPECT_EQ(t->defaults_tail->var, nullptr);
}

TEST_F(InstrumentTypeTest, RedefiningStartsAgainAndDeletingUnlinks) {
  RSKCLS* base = type("Base", {"Notional"});
  RSKCLS* t = type("Child", {"Rate", "Currency"}, "Base");
  // Base has no Currency, yet 0 is expected: that lack alone does not fail the build.
  ASSERT_EQ(rskclbi(con), 0);
  NameHead rate = text("Rate");
  RSKVAR* r = rskvar(con, &rate);
  EXPECT_EQ(r->type_use_count, 1);
  // This time no base is named, so Base can be deleted below while Child stays.
  RSKCLS* again = type("Child", {"Currency"});
  EXPECT_EQ(again, t);
  EXPECT_EQ(t->declared_count, 1);
  EXPECT_EQ(t->members_count, 0);
  // Redefinition itself gives back the use of Rate, before any new build; otherwise the count
  // would stay at 1 for a type that no longer holds it.
  EXPECT_EQ(r->type_use_count, 0);
  EXPECT_EQ(con->instrument_block->types_count, 2);
  ASSERT_EQ(rskclbi(con), 0);
  rskclsf(con, base);
  EXPECT_EQ(con->instrument_block->types_count, 1);
  EXPECT_EQ(con->instrument_block->types_head, t);
  NameHead name = text("Base");
  EXPECT_EQ(rskcls(con, &name), nullptr);
}

TEST_F(InstrumentTypeTest, PrintingShowsMembersActionsAndDefaults) {
  RSKCLS* t = type("Bond", {"Notional", "Currency"});
  NameHead notional = text("Notional"), px = text("BondPrice"), missing = text("Gone");
  EXPECT_EQ(rskdflt(con, t, &notional, 100, nullptr, 0, 1), 0);
  EXPECT_EQ(rskdflt(con, t, &missing, 1, nullptr, 0, 1), 0);
  // No method BondPrice is defined; the listing still shows the name as it was attached.
  EXPECT_EQ(rskactd(con, t, kActionPrice, &px), 0);
  EXPECT_EQ(rskclsi(con, t), 1);  // the default of a variable the type lacks is reported
  std::string out = capture_listing([&] { rskclbp(con, 0); });
  for (const char* want :
       {"Instrument types (1):", "Instrument type Bond", "2 variables", "Notional",
        "Currency variables (1): Currency", "PRICE method: BondPrice",
        "Defaults (2):", "1. Notional = 100", "Variable Not Found: \"Gone\""})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  // Removing the only type lets the same print call show the empty listing.
  rskclsf(con, t);
  EXPECT_NE(capture_listing([&] { rskclbp(con, 0); }).find("No instrument types"),
            std::string::npos);
}

TEST_F(InstrumentTypeTest, TheUnfinishedServiceOnlyReports) {
  // No type was declared first, so a count of 0 shows that the call adds none.
  rskclbf(con);
  EXPECT_EQ(con->instrument_block->types_count, 0);
}

}  // namespace
}  // namespace qor

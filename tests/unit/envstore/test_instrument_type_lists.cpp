// Instrument types saved as RISK1 entries and loaded back: both value-record flags, the
// declared variables and the entry named and described by the type; the first method that
// cannot be attached fails the load, and the type keeps its properties and protection.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/code_tables.h"
#include "engine/instrument_types.h"
#include "engine/list_pool.h"
#include "envstore/access_rights.h"
#include "envstore/instrument_type_lists.h"
#include "envstore/list_access.h"
#include "envstore/object_kinds.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

TEST(InstrumentTypeLists, ATypeIsSavedAndLoadedBackWithBothFlags) {
  TempLibrary lib("TYPLIB");
  StoreContext s(false);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "TYPLIB.TYPES", 1), 0);
  const std::string swap = "Swap", empty, holding = "Holding", swap_entry = "SWAP";
  NameHead name = head(swap), none = head(empty), var = head(holding);
  RSKCLS* t = nullptr;
  ASSERT_EQ(rskclsd(con, &t, &name, &none, nullptr, 1, 1, con->environment), 0);
  ASSERT_EQ(rskclsv(con, t, &var), 0);
  // Saved as the engine saves its types: with the environment's catalog held open.
  RSKENV* env = con->environment;
  ASSERT_EQ(xlopen(env->libref, env->catalog, env->catalog_length, kXlUpdate, &env->library), 0);
  EXPECT_EQ(rssclsa(con, t, nullptr), 0);
  xlclose(env->library);
  env->library = nullptr;
  EXPECT_EQ(entries_of("TYPLIB", "TYPES"),
            (std::vector<std::string>{"INHERIT.RISK12", "SWAP.RISK1"}));
  Lists lists;
  SLIST* saved = lists.make();
  ASSERT_EQ(load_entry(lib, "TYPES", "SWAP", "RISK1   ", saved), 0);
  ListText record{};
  ASSERT_EQ(rsogetc(saved, "VALRECORD", -1, &record, ""), 0);
  EXPECT_EQ(std::string(record.text, record.length), "CASHFLOWS");

  // Loaded again over a cleared record: both flags and the variable come back.
  t->cash_flows = t->quadratic = 0;
  NameHead entry = head(swap_entry);
  ASSERT_EQ(rssclsl(con, &name, &entry, con->environment), 0);
  RSKCLS* loaded = rskcls(con, &name);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->cash_flows, 1);
  EXPECT_EQ(loaded->quadratic, 1);
  ASSERT_NE(loaded->declared_head, nullptr);
  EXPECT_EQ(str(loaded->declared_head->name), "Holding");
}

// The object store reaches instrument types through their kind's own list pair: get writes
// the type's TRANSACTION_TYPE items, set defines the type again from them (in the current
// environment when no object owns it).
TEST(InstrumentTypeLists, TheKindsListPairIsTheTypesOwn) {
  TempLibrary lib("TYPLIB");
  StoreContext s(false);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "TYPLIB.PAIR", 1), 0);
  const std::string bond = "Bond", empty, face = "Face";
  NameHead name = head(bond), none = head(empty), var = head(face);
  RSKCLS* t = nullptr;
  ASSERT_EQ(rskclsd(con, &t, &name, &none, nullptr, 1, 0, con->environment), 0);
  ASSERT_EQ(rskclsv(con, t, &var), 0);
  const ObjectKind* kind = object_kind(kObjInstrumentType);
  ASSERT_NE(kind, nullptr);
  ASSERT_NE(kind->get, nullptr);
  ASSERT_NE(kind->set, nullptr);
  Lists lists;
  SLIST* list = lists.make();
  ASSERT_EQ(kind->get(con, t, list, env_list_pool(con), ""), 0);
  ListText text{};
  ASSERT_EQ(rsogetc(list, "OBJTYPE", -1, &text, ""), 0);
  EXPECT_EQ(std::string(text.text, text.length), "TRANSACTION_TYPE");
  ASSERT_EQ(rsogetc(list, "NAME", -1, &text, ""), 0);
  EXPECT_EQ(std::string(text.text, text.length), "Bond");
  SLIST* variables = nullptr;
  ASSERT_EQ(rsogetl(list, "VARIABLES", -1, &variables, ""), 0);
  EXPECT_EQ(slnitm(variables), 1);

  // Defined again from the list under another name: the same flags and variable.
  slsnc(list, "NAME", -1, "Bond2", 5);
  void* result = nullptr;
  ASSERT_EQ(kind->set(con, list, env_list_pool(con), "", &result, nullptr), 0);
  const std::string bond2 = "Bond2";
  NameHead name2 = head(bond2);
  RSKCLS* copy = rskcls(con, &name2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(result, copy);
  EXPECT_EQ(copy->cash_flows, 1);
  EXPECT_EQ(copy->quadratic, 0);
  ASSERT_NE(copy->declared_head, nullptr);
  EXPECT_EQ(str(copy->declared_head->name), "Face");
}

// A TRANSACTION_TYPE list of a type without variables whose ACTIONS are the given (DESC,
// FUNCTION) pairs.
using Actions = std::vector<std::pair<const char*, const char*>>;

SLIST* type_list(Lists& lists, const char* name, const Actions& actions) {
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "TRANSACTION_TYPE", -1, "OBJTYPE", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, name, -1, "NAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "", 0, "SUPER", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "NONE", -1, "VALRECORD", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(list, slid(lists.make()), "VARIABLES", -1, kSlAppend), 0);
  SLIST* methods = lists.make();
  for (auto [desc, function] : actions) {
    SLIST* one = lists.make();
    EXPECT_EQ(slinsc(one, desc, -1, "DESC", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(one, function, -1, "FUNCTION", -1, kSlAppend), 0);
    EXPECT_EQ(slinsl(methods, slid(one), "METHOD", -1, kSlAppend), 0);
  }
  EXPECT_EQ(slinsl(list, slid(methods), "ACTIONS", -1, kSlAppend), 0);
  return list;
}

TEST(InstrumentTypeLists, TheFirstFailingMethodFailsTheLoadAndTheTypeKeepsItsProtection) {
  TempLibrary lib("TYPLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "TYPLIB.GUARD", 1), 0);
  const char* price = nullptr;
  int price_length = rskcsac(con, kActionPrice, &price);
  ASSERT_GT(price_length, 0);
  std::string price_label(price, price_length);
  // A method of an unknown action first, then one whose FUNCTION is blank: the first failure
  // decides, although the last method handled is fine.
  Lists lists;
  SLIST* list = type_list(lists, "Guarded", {{"NoSuchAction", "M1"}, {price_label.c_str(), "   "}});
  RSKSEC guard = block("alice", "risk", 0x204);
  ASSERT_EQ(rsssecg(&guard, list, lists.pool), 0);
  ASSERT_EQ(save_entry(lib, "GUARD", "GUARDED", "RISK1   ", list), 0);
  const std::string guarded = "Guarded", entry_text = "GUARDED";
  NameHead name = head(guarded), entry = head(entry_text);
  platform::clear_message_events();
  EXPECT_EQ(rssclsl(con, &name, &entry, con->environment), 1);
  EXPECT_EQ(count_message(598, 3091), 1);
  RSKCLS* loaded = rskcls(con, &name);
  ASSERT_NE(loaded, nullptr);
  const RSKSEC& security = loaded->properties.security;
  EXPECT_EQ(std::string(security.owner, security.owner_length), "alice");
  EXPECT_EQ(security.seccode, guard.seccode);

  // Methods that all attach, or none at all, load with 0.
  struct Case {
    Actions actions;
    int rc;
  } cases[] = {{{}, 0}, {{{price_label.c_str(), "Pricer"}}, 0}, {{{"NoSuchAction", "M1"}}, 1}};
  for (const Case& c : cases) {
    Lists more;
    RSKCLS* t = nullptr;
    EXPECT_EQ(rssclss(con, type_list(more, "Open", c.actions), more.pool, "", &t, nullptr), c.rc);
    EXPECT_NE(t, nullptr);
  }
}

}  // namespace
}  // namespace qor

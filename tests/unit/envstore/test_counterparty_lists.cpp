// Counterparty and mitigation configurations as object lists: stored in an environment and
// rebuilt by a fresh context as it opens the environment; lists without VALUE or with a
// document that cannot be read; the mitigation system variables; the currency display
// selection saved and restored along the environment list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/currencies.h"
#include "envstore/counterparty_lists.h"
#include "envstore/list_access.h"
#include "envstore/object_catalog.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

// Checks that settings saved through one context come back in another, so that only the stored
// lists can carry them across. In the round trips a writer context opens an environment, saves and
// goes out of scope, and a later context opens the same environment and is inspected. The list
// readers are also called directly with hand-made lists, where their return codes and messages can
// be told apart from those of a whole opening. kValid is the marker expected beside a loaded
// counterparty container.
constexpr int kValid = 55;

// A COUNTERPARTY or MITIGATION list holding document as VALUE.
SLIST* config_list(Lists& lists, const char* kind, const std::string& document) {
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, kind, -1, "OBJTYPE", -1, kSlAppend), 0);
  // The explicit length lets an empty document still go in as VALUE. The readers must tell that
  // from a list with no VALUE at all: the test below expects 1 for the first and 2 for the second.
  EXPECT_EQ(
      slinsc(list, document.data(), static_cast<int>(document.size()), "VALUE", -1, kSlAppend), 0);
  return list;
}

TEST(CounterpartyLists, BothConfigurationsAreStoredAndRebuiltWhenAFreshContextOpens) {
  TempLibrary lib("CPTLIB");
  {
    StoreContext s;
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "CPTLIB.A", 1), 0);
    con->counterparty = new_cpty_con(con->env_pool);
    con->counterparty_marker = kValid;
    con->counterparty->state_length = 48;
    con->mitigation = new_mit_con(con->env_pool);
    // The descriptors are made from the pool alone, so the containers must already hang on con
    // when the save looks for them.
    ASSERT_EQ(rssofis(con, new_cpty_catdesc(con->env_pool), nullptr), 0);
    ASSERT_EQ(rssofis(con, new_mit_catdesc(con->env_pool), nullptr), 0);
  }
  // INHERIT.RISK12 is not saved by this test; it comes with opening the new environment.
  EXPECT_EQ(
      entries_of("CPTLIB", "A"),
      (std::vector<std::string>{"INHERIT.RISK12", "RSKCPTYCON.RISK26", "RSKMITIGATIONCON.RISK27"}));
  Lists lists;
  SLIST* saved = lists.make();
  ASSERT_EQ(load_entry(lib, "A", "RSKCPTYCON", "RISK26  ", saved), 0);
  ListText type{};
  ASSERT_EQ(rsogetc(saved, "OBJTYPE", -1, &type, ""), 0);
  EXPECT_EQ(std::string(type.text, type.length), "COUNTERPARTY");
  EXPECT_GT(slsrchn(saved, "VALUE", -1), 0);

  StoreContext fresh;
  ASSERT_EQ(open_env(fresh.con, "CPTLIB.A", 0), 0);
  ASSERT_NE(fresh.con->counterparty, nullptr);
  // The marker was set by hand in the writer context only, so here the opening itself must have
  // set it.
  EXPECT_EQ(fresh.con->counterparty_marker, kValid);
  EXPECT_EQ(fresh.con->counterparty->state_length, 48);
  EXPECT_NE(fresh.con->mitigation, nullptr);
}

TEST(CounterpartyLists, ADocumentThatCannotBeReadFailsTheReadAndTheOpening) {
  struct Case {
    const char* kind;
    std::string document;
    bool with_value;
    // 0 when a container was built, 2 when the list has no VALUE, 1 when VALUE is there but is no
    // complete document with the right root element: a mitcon document passes as MITIGATION and
    // fails as COUNTERPARTY.
    int rc;
  } cases[] = {
      {"COUNTERPARTY", "<cptycon><statelength>8</statelength></cptycon>", true, 0},
      {"COUNTERPARTY", "", false, 2},
      {"COUNTERPARTY", "<cptycon><statelength>", true, 1},
      {"COUNTERPARTY", "<mitcon/>", true, 1},
      {"MITIGATION", "<mitcon/>", true, 0},
      {"MITIGATION", "", false, 2},
      {"MITIGATION", "", true, 1},
  };
  for (const Case& c : cases) {
    StoreContext s;
    RSKCON* con = s.con;
    Lists lists;
    // Without a value the list is wholly empty, so OBJTYPE is missing too.
    SLIST* list = c.with_value ? config_list(lists, c.kind, c.document) : lists.make();
    platform::clear_message_events();
    bool counterparty = std::string(c.kind) == "COUNTERPARTY";
    RSKOBJF* object =
        counterparty ? new_cpty_catdesc(con->env_pool) : new_mit_catdesc(con->env_pool);
    int rc = counterparty ? rsscptys(con, list, lists.pool, object)
                          : rssmits(con, list, lists.pool, object);
    EXPECT_EQ(rc, c.rc) << c.kind << " " << c.document;
    EXPECT_EQ(count_message(598, 3194), c.rc == 1 ? 1 : 0) << c.document;
    // The cast gives the conditional one common type, since the two container pointers are
    // unrelated.
    void* container = counterparty ? static_cast<void*>(con->counterparty) : con->mitigation;
    // After a failure the object must not point to a container, not even to one the reader had
    // begun.
    EXPECT_EQ(object->record, c.rc == 0 ? container : nullptr) << c.document;
  }

  // An environment whose counterparty entry is broken opens with a failure named after it;
  // its mitigation configuration still loads.
  TempLibrary lib("CPTLIB");
  {
    StoreContext s;
    ASSERT_EQ(open_env(s.con, "CPTLIB.B", 1), 0);
  }
  Lists lists;
  ASSERT_EQ(save_entry(lib, "B", "RSKCPTYCON", "RISK26  ",
                       config_list(lists, "COUNTERPARTY", "<cptycon>")),
            0);
  ASSERT_EQ(save_entry(lib, "B", "RSKMITIGATIONCON", "RISK27  ",
                       config_list(lists, "MITIGATION", "<mitcon/>")),
            0);
  StoreContext fresh;
  platform::clear_message_events();
  EXPECT_NE(open_env(fresh.con, "CPTLIB.B", 0), 0);
  // The opening reports under its own number, 3195; 3194 is the one counted for the direct reader
  // calls above.
  EXPECT_EQ(count_message(598, 3195), 1);
  EXPECT_NE(fresh.con->mitigation, nullptr);
}

TEST(CounterpartyLists, TheMitigationContainerKeepsItsSystemVariables) {
  StoreContext s;
  RSKCON* con = s.con;
  QORPOOL* pool = con->env_pool;
  con->mitigation = new_mit_con(pool);
  con->mitigation->variables = new_hash_table(pool, 16);
  // _ADJEXPOSURE_ is left out: its slot stays empty.
  char names[3][20] = {"_EXPOSURE_", "_MITIGANT_VAL_", "_MITIGANT_ADJVAL_"};
  mitvar* vars[3];
  for (int i = 0; i < 3; ++i) {
    vars[i] = new_mit_var(pool, names[i], nullptr, 5, 0, 8 * i, nullptr);
    ASSERT_EQ(hash_insert(con->mitigation->variables, create_hash_item(pool, names[i], vars[i])),
              kHashInserted);
  }
  Lists lists;
  RSKOBJF* object = new_mit_catdesc(pool);
  // The document carries no settings, so the slots can be filled only by looking up the names in
  // the table built above. That table must therefore survive the read.
  ASSERT_EQ(rssmits(con, config_list(lists, "MITIGATION", "<mitcon/>"), lists.pool, object), 0);
  // Compares addresses: a slot must hold the very variable that was inserted, not an equal copy.
  EXPECT_EQ(con->mitigation->exposure, vars[0]);
  EXPECT_EQ(con->mitigation->mitigant_value, vars[1]);
  EXPECT_EQ(con->mitigation->adj_exposure, nullptr);
  EXPECT_EQ(con->mitigation->mitigant_adjvalue, vars[2]);
}

// The codes of the shown currencies, in table order.
std::vector<std::string> shown(RSKCON* con) {
  std::vector<std::string> out;
  const CurrencyTable& t = con->market->currencies;
  for (int i = 0; i < t.count; ++i)
    if (!t.entries[i].hidden) out.emplace_back(t.entries[i].code, 3);
  return out;
}

void show_only(RSKCON* con, std::initializer_list<const char*> codes) {
  EXPECT_EQ(rskcurm(con, nullptr, -2), 0);
  // A failed ASSERT leaves only this helper, not the test that called it, which then goes on with
  // fewer currencies shown.
  for (const char* code : codes) ASSERT_EQ(rskcurm(con, code, 1), 0) << code;
}

TEST(CurrencyDisplay, ASelectionIsRestoredFromTheFirstEnvironmentThatHoldsOne) {
  TempLibrary lib("CURLIB");
  {
    StoreContext s;
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "CURLIB.BASE", 1), 0);
    show_only(con, {"USD", "EUR"});
    ASSERT_EQ(rsscuds(con), 0);
  }
  {
    // Hidden everywhere: an empty selection, which is still a selection.
    StoreContext s;
    ASSERT_EQ(open_env(s.con, "CURLIB.NONE", 1), 0);
    show_only(s.con, {});
    ASSERT_EQ(rsscuds(s.con), 0);
  }
  {
    // The child never calls rsscuds, so it holds no selection of its own.
    StoreContext s;
    OpenRequest inherit;
    inherit.inherit = names({"CURLIB.BASE"});
    ASSERT_EQ(open_env(s.con, "CURLIB.CHILD", 1, inherit), 0);
  }
  struct Case {
    std::string env;
    std::vector<std::string> shown;
  } cases[] = {
      {"CURLIB.BASE", {"EUR", "USD"}},
      {"CURLIB.NONE", {}},
      {"CURLIB.CHILD", {"EUR", "USD"}},  // its own has none: the inherited one's
  };
  for (const Case& c : cases) {
    StoreContext s;
    RSKCON* con = s.con;
    // GBP is in none of the saved selections, so it must be gone after the opening. For
    // CURLIB.NONE this tells an empty selection that was applied, giving no codes, from one taken
    // as missing, which would leave GBP.
    show_only(con, {"GBP"});
    ASSERT_EQ(open_env(con, c.env, 0), 0) << c.env;
    std::vector<std::string> codes = shown(con);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, c.shown) << c.env;
  }
}

TEST(CurrencyDisplay, AnUnknownCurrencyIsCountedAndTheOthersAreShown) {
  TempLibrary lib("CURLIB");
  StoreContext s;
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "CURLIB.ODD", 1), 0);
  Lists lists;
  SLIST* list = lists.make();
  // The items are unnamed: a saved selection is a plain list of three-letter codes.
  for (const char* code : {"JPY", "XQZ", "CHF"})
    EXPECT_EQ(slinsc(list, code, 3, "", 0, kSlAppend), 0);
  ASSERT_EQ(save_entry(lib, "ODD", "CURRENCY", "RISK12  ", list), 0);
  show_only(con, {"GBP"});
  // The result is the number of codes not found, here 1 for XQZ, and the codes after it are still
  // handled, as CHF shows.
  EXPECT_EQ(rsscudr(con), 1);
  std::vector<std::string> codes = shown(con);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"CHF", "JPY"}));
}

}  // namespace
}  // namespace qor

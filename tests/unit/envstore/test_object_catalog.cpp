// The object catalog: kinds and their entry types, tables and display names; registering a
// definition; the saved object list and its frame; finding and loading an object with its
// rights; deleting one; loading the objects of an environment; object properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/time_grids.h"
#include "engine/variables.h"
#include "envstore/environment.h"
#include "envstore/object_catalog.h"
#include "envstore/object_kinds.h"
#include "envstore/object_properties.h"
#include "host/missing.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using testing::count_message;
using testing::entries_of;
using testing::head;
using testing::open_env;
using testing::StoreContext;
using testing::str;
using testing::TempLibrary;

// Checks three lookups in a chain: entry type to kind, kind to table, kind to display name. The
// kind is not the number in the type, as RISK19 is kind 18 and RISK7 is kind 37. Types match in
// either case and without their trailing blanks, which "risk4   " and "Risk19" cover.
TEST(ObjectKinds, EntryTypesTablesAndDisplayNames) {
  struct Case {
    const char* type;
    int kind;
    int table;
    const char* display;
  } cases[] = {
      {"CMPSUB  ", 0, -1, nullptr},
      {"BVR     ", 1, -1, "executive report"},
      {"MODPARMS", 4, kCatModels, "model parameter set"},
      {"MODOUT  ", 5, -1, nullptr},
      {"risk4   ", 34, kCatAnalyses, "analysis"},
      {"Risk19", 18, kCatTimeGrids, "time grid"},
      {"RISK12  ", 11, -1, "environment"},
      {"RISK13  ", 12, -1, "variable"},
      {"RISK23  ", 23, kCatStatisticsSets, "statistics set"},
      {"RISK31  ", 32, kCatRisk31Packages, "function package"},
      {"RISK7   ", 37, kCatPortfolioFiles, "portfolio file"},
      {"RISK18  ", 17, kCatBatchReports, "report"},
      {"RISK25  ", 25, kCatWebReports, "web report"},
      {"SOURCE  ", 40, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Cleared for each row, so the count of message 3100 below belongs to this kind alone.
    platform::clear_message_events();
    EXPECT_EQ(rssobfx(c.type), c.kind);
    EXPECT_EQ(object_table_of_kind(c.kind), c.table);
    char display[41];
    int n = rssobds(c.kind, display);
    if (c.display) {
      EXPECT_EQ(std::string(display, n), c.display);
    } else {
      EXPECT_EQ(n, -1);
      EXPECT_EQ(count_message(598, 3100), 1);
    }
  }
  EXPECT_EQ(rssobfx("RISK99  "), -1);
  EXPECT_EQ(object_table_of_kind(41), -1);
  // Exactly eight bytes with no room for a NUL, so the text is compared by length. For an unknown
  // kind the buffer is still filled, with blanks.
  char type[8];
  EXPECT_EQ(rssobex(41, type), 1);
  EXPECT_EQ(std::string(type, 8), std::string(8, ' '));
}

// A fresh environment ENVLIB.E that is current, and helpers to define and store time grids.
class ObjectCatalog : public ::testing::Test {
 protected:
  // Messages from opening the environment are dropped, so that a test counts just those it causes
  // itself.
  void SetUp() override {
    ASSERT_EQ(open_env(con, "ENVLIB.E", 1), 0);
    platform::clear_message_events();
  }
  // Registers through the catalog alone. With desc null no description is passed at all, which
  // differs from passing an empty one.
  RSKOBJF* define(const std::string& name, int kind = kObjTimeGrid, const char* desc = nullptr) {
    std::string d = desc ? desc : "";
    NameHead n = head(name), description = head(d);
    RSKOBJF* object = nullptr;
    EXPECT_EQ(rssofid(con, &object, &n, desc ? &description : nullptr, kind), 0) << name;
    return object;
  }
  // Defines the grid through the engine's rsktgdd and not just through rssofid; tests that go on
  // to store a grid build it this way.
  RSKOBJF* grid(const std::string& name) {
    NameHead n = head(name);
    RSKOBJF* object = nullptr;
    EXPECT_EQ(rsktgdd(con, &object, &n, nullptr, nullptr), 0) << name;
    return object;
  }
  RSKOBJF* find(const std::string& name, int table = kCatTimeGrids) {
    NameHead n = head(name);
    return static_cast<RSKOBJF*>(rsksym(con, catalogue_table(con, table), &n));
  }
  // The item names of a saved object list, in order.
  std::vector<std::string> saved_items(const std::string& entry, const char* type,
                                       SLIST** out = nullptr) {
    // The list belongs to the fixture, so the pointer given back through out stays usable after
    // the call. Item positions run from 1 up to and including slnitm.
    SLIST* list = lists.make();
    EXPECT_EQ(slofile('R', "ENVLIB.E", entry.c_str(), type, slid(list), nullptr), 0);
    std::vector<std::string> items;
    for (int i = 1; i <= slnitm(list); ++i) {
      char name[40];
      slitmn(list, i, name, sizeof name);
      items.emplace_back(name);
    }
    if (out) *out = list;
    return items;
  }
  TempLibrary lib{"ENVLIB"};
  StoreContext store;
  RSKCON* con = store.con;
  testing::Lists lists;
};

TEST_F(ObjectCatalog, RegistrationMakesOneRecordPerNameAndKeepsItsEntry) {
  RSKOBJF* object = define("Grid1", kObjTimeGrid, "first grid");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->kind, kObjTimeGrid);
  EXPECT_EQ(object->level, kLevelCurrent);
  EXPECT_EQ(object->env, con->environment);
  EXPECT_EQ(str(object->entry_name), "Grid1");
  EXPECT_EQ(str(object->properties.description), "first grid");
  EXPECT_EQ(object->properties.stamp, kStampDefined);
  EXPECT_GT(object->properties.modified, 0);
  EXPECT_EQ(object->properties.security.loaded, 1);
  // The definition's description and time are saved with the object.
  EXPECT_EQ(object->properties.security.has_properties, 1);
  // The same name in another spelling is the same record, which takes the new spelling; the
  // entry it was stored under stays.
  RSKOBJF* defined = nullptr;
  // Defines the engine's time grid for the object that is already registered, so that there is a
  // record to store. The name is copied into a head of its own, because the object's name is
  // itself set on registration.
  NameHead grid_name = object->name;
  ASSERT_EQ(rsktgdd(con, &defined, &grid_name, nullptr, object), 0);
  ASSERT_EQ(rssofis(con, object, nullptr), 0);
  EXPECT_EQ(saved_items("Grid1", "RISK19  "),
            (std::vector<std::string>{"OBJTYPE", "NAME", "GRID", "PROPERTIES", "VERSION"}));
  RSKOBJF* again = define("GRID1");
  EXPECT_EQ(again, object);
  EXPECT_EQ(str(object->name), "GRID1");
  EXPECT_EQ(str(object->entry_name), "Grid1");
  // Registering again without a description drops "first grid" and does not keep it.
  EXPECT_EQ(object->properties.description.length, 0);
  EXPECT_EQ(catalogue_table(con, kCatTimeGrids)->count, 1);
  // A package table that is missing is made on first use; a kind without a table is refused.
  *catalogue_table(con, kCatRisk31Packages) = RSKTBL{};
  // The table was just reset to an empty RSKTBL, so registration has to set up its buckets before
  // it can insert.
  EXPECT_NE(define("Pkg", 32), nullptr);
  EXPECT_NE(catalogue_table(con, kCatRisk31Packages)->buckets, nullptr);
  std::string name = "Var";
  NameHead var = head(name);
  // Starts at a real object, so the null found after the refused call shows that rssofid clears
  // the result.
  RSKOBJF* none = object;
  EXPECT_EQ(rssofid(con, &none, &var, nullptr, kObjVariableList), 1);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(count_message(598, 3100), 1);
}

TEST_F(ObjectCatalog, TheObjectListHasItsFrameAndIsReplacedWhenStoredAgain) {
  RSKOBJF* object = grid("Quarterly");
  // PROPERTIES is written when has_properties is set, and SECURITIES when the object has rights.
  // Both are switched on here so that the full frame shows, from OBJTYPE at the start to VERSION
  // at the end.
  object->properties.security.has_properties = 1;
  std::string text = "Quarter ends";
  NameHead description = head(text);
  rssptyd(con, &object->properties, &description, nullptr);
  con->default_security = testing::block("alice", "risk", 0x3A4);
  object->properties.security = testing::block("alice", "risk", 0x3A4);
  // The assignment above replaced the whole block, has_properties included, so the flag is set
  // once more.
  object->properties.security.has_properties = 1;
  // Reset first, so that the 1 after the store can only come from rssofis, which marks the
  // environment as changed.
  con->env_changed = 0;
  ASSERT_EQ(rssofis(con, object, nullptr), 0);
  EXPECT_EQ(con->env_changed, 1);
  SLIST* saved = nullptr;
  EXPECT_EQ(saved_items("Quarterly", "RISK19  ", &saved),
            (std::vector<std::string>{"OBJTYPE", "NAME", "GRID", "PROPERTIES", "SECURITIES",
                                      "VERSION"}));
  char value[64];
  int n = 0;
  EXPECT_EQ(slgnc(saved, "OBJTYPE", -1, value, sizeof value, &n), 0);
  EXPECT_EQ(std::string(value), "TIMEGRID");
  // The version is blank-padded to eight characters, so it is compared with its returned length.
  EXPECT_EQ(slgnc(saved, "VERSION", -1, value, sizeof value, &n), 0);
  EXPECT_EQ(std::string(value, n), "V9      ");
  int id = 0;
  // A nested list is held by its id; slistp turns the id back into a pointer.
  ASSERT_EQ(slgnl(saved, "PROPERTIES", -1, &id), 0);
  SLIST* properties = slistp(nullptr, id);
  EXPECT_EQ(slgnc(properties, "DESC", -1, value, sizeof value, &n), 0);
  EXPECT_EQ(std::string(value), "Quarter ends");
  // The entry is described by the object's name.
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen("ENVLIB", "E", 1, kXlInput, &h), 0);
  XLMEMBER* m = nullptr;
  // The member is found under the upper-case name, while its label keeps the spelling of the
  // object, "Quarterly". The label is the name and not the description "Quarter ends".
  ASSERT_EQ(xlmopen(h, "QUARTERLY", -1, "RISK19", kXlInput, nullptr, &m), 0);
  char label[257];
  EXPECT_EQ(xlminfo(m, kXlmDescription, nullptr, label, sizeof label), 0);
  EXPECT_EQ(std::string(label), "Quarterly");
  (void)xlmclos(m, 0);
  xlclose(h);
  // Stored again without properties and rights: the entry is replaced, not added to.
  object->properties.security = RSKSEC{};
  // The description text is still in the record, but with has_properties cleared it is no longer
  // saved: both PROPERTIES and SECURITIES disappear from the entry.
  ASSERT_EQ(rssofis(con, object, nullptr), 0);
  EXPECT_EQ(saved_items("Quarterly", "RISK19  "),
            (std::vector<std::string>{"OBJTYPE", "NAME", "GRID", "VERSION"}));
  EXPECT_EQ(entries_of("ENVLIB", "E"),
            (std::vector<std::string>{"INHERIT.RISK12", "QUARTERLY.RISK19"}));
  // A kind without a get routine cannot be stored from its record.
  RSKOBJF* package = define("Pkg", 32);
  platform::clear_message_events();
  EXPECT_EQ(rssofis(con, package, nullptr), 1);
  EXPECT_EQ(count_message(598, 3100), 1);
}

TEST_F(ObjectCatalog, AnObjectIsLoadedThroughItsKindAndItsRightsAreChecked) {
  RSKOBJF* stored = grid("Weekly");
  stored->properties.security = testing::block("alice", "risk", 0x304);  // others may read
  // Needed for the description to reach the entry, from which the second session reads it back as
  // "Weeks".
  stored->properties.security.has_properties = 1;
  std::string text = "Weeks";
  NameHead description = head(text);
  rssptyd(con, &stored->properties, &description, nullptr);
  ASSERT_EQ(rssofis(con, stored, nullptr), 0);
  // Another session opens the environment: the object is registered, not loaded.
  StoreContext bob(false, "bob", "desk");
  ASSERT_EQ(open_env(bob.con, "ENVLIB.E", 0), 0);
  std::string w = "Weekly";
  NameHead weekly = head(w);
  auto* object =
      static_cast<RSKOBJF*>(rsksym(bob.con, catalogue_table(bob.con, kCatTimeGrids), &weekly));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->record, nullptr);
  EXPECT_EQ(object->properties.security.loaded, 0);
  platform::clear_message_events();
  // The rights are stored in the entry, so they must be read before they can be checked. The
  // refused write therefore leaves security.loaded at 1, although the caller gets no record.
  EXPECT_EQ(rssofiq(bob.con, object, kAccessWrite), nullptr);
  EXPECT_EQ(count_message(598, 3804), 1);
  EXPECT_EQ(object->properties.security.loaded, 1);
  auto* record = static_cast<RSKTGD*>(rssofiq(bob.con, object, kAccessRead));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(object->record, record);
  EXPECT_EQ(str(record->name), "Weekly");
  EXPECT_EQ(str(object->properties.description), "Weeks");
  EXPECT_EQ(object->properties.stamp, kPropertiesLoaded);
  // Once loaded, the record stays with the object, and a further request returns the same address
  // without reading the entry again.
  EXPECT_EQ(rssofiq(bob.con, object, 0), record);
  EXPECT_EQ(rssofiq(bob.con, nullptr, kAccessRead), nullptr);
}

TEST_F(ObjectCatalog, RightsGuardDefinitionsAndDeletions) {
  RSKOBJF* own = grid("Own");
  own->properties.security = testing::block("alice", "risk", 0x384);  // only alice writes
  ASSERT_EQ(rssofis(con, own, nullptr), 0);
  StoreContext bob(false, "bob", "desk");
  ASSERT_EQ(open_env(bob.con, "ENVLIB.E", 0), 0);
  std::string name = "Own";
  NameHead n = head(name);
  auto* seen = static_cast<RSKOBJF*>(rsksym(bob.con, catalogue_table(bob.con, kCatTimeGrids), &n));
  ASSERT_NE(seen, nullptr);
  platform::clear_message_events();
  RSKOBJF* redefined = nullptr;
  // The definition is refused because of the rights on the stored object of that name, with
  // message 3802.
  EXPECT_EQ(rssofid(bob.con, &redefined, &n, nullptr, kObjTimeGrid), 1);
  EXPECT_EQ(count_message(598, 3802), 1);
  // Deleting is checked too, before anything goes.
  EXPECT_EQ(rssofif(bob.con, seen), 1);
  // The messages were not cleared in between, so this is the refusal of the definition plus that
  // of the deletion.
  EXPECT_EQ(count_message(598, 3802), 2);
  EXPECT_EQ(entries_of("ENVLIB", "E"), (std::vector<std::string>{"INHERIT.RISK12", "OWN.RISK19"}));
  EXPECT_EQ(rsksym(bob.con, catalogue_table(bob.con, kCatTimeGrids), &n), seen);
  // An environment that bob may not write refuses every definition in it.
  con->environment->security = testing::block("alice", "risk", 0x3A4);
  // Each session holds its own copy of the environment's rights, so the block is set in both.
  bob.con->environment->security = testing::block("alice", "risk", 0x3A4);
  std::string other = "Other";
  NameHead o = head(other);
  platform::clear_message_events();
  EXPECT_EQ(rssofid(bob.con, &redefined, &o, nullptr, kObjTimeGrid), 1);
  // Message 3801 stands for the environment's rights, as opposed to 3802 for those of an object.
  // "Other" does not exist yet, so no object's rights could refuse it.
  EXPECT_EQ(count_message(598, 3801), 1);
  // The owner deletes: the engine record, the entry and the record go.
  EXPECT_EQ(rssofif(con, own), 0);
  EXPECT_EQ(entries_of("ENVLIB", "E"), std::vector<std::string>{"INHERIT.RISK12"});
  EXPECT_EQ(find("Own"), nullptr);
  // An object that was never stored is deleted all the same.
  RSKOBJF* fresh = grid("Fresh");
  EXPECT_EQ(rssofif(con, fresh), 0);
  EXPECT_EQ(find("Fresh"), nullptr);
}

TEST_F(ObjectCatalog, DeletingAParameterMatrixTakesItsVariableAlong) {
  std::string name = "Beta";
  NameHead n = head(name);
  RSKOBJF* matrix = define(name, kObjParameters);
  RSKVAR* variable = new_variable(con, &n);
  ASSERT_NE(variable, nullptr);
  // Taken after the variable was added, so count - 1 means that exactly one variable went. The
  // matrix and the variable share the name Beta but live in different tables.
  int count = con->variables_count;
  ASSERT_EQ(rssofif(con, matrix), 0);
  EXPECT_EQ(find(name, kCatParameterMatrices), nullptr);
  EXPECT_EQ(rsksym(con, catalogue_table(con, kCatVariables), &n), nullptr);
  EXPECT_EQ(con->variables_count, count - 1);
}

TEST_F(ObjectCatalog, ModelsAreDeletedWithAllTheirMembers) {
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "x", 1, "X", -1, kSlAppend), 0);
  // One object is registered for M1, yet three entries carry its name, and deleting the object has
  // to take them all. M2 has a MODSPEC too and shows that the name, not just the type, decides.
  for (const char* type : {"MODPARMS", "MODSPEC ", "SOURCE  "})
    ASSERT_EQ(slofile('W', "ENVLIB.E", "M1", type, slid(list), nullptr), 0);
  ASSERT_EQ(slofile('W', "ENVLIB.E", "M2", "MODSPEC ", slid(list), nullptr), 0);
  RSKOBJF* model = define("M1", kObjModelParameters);
  ASSERT_EQ(rssofif(con, model), 0);
  EXPECT_EQ(entries_of("ENVLIB", "E"), (std::vector<std::string>{"INHERIT.RISK12", "M2.MODSPEC"}));
}

TEST_F(ObjectCatalog, CompileModeRegistersOnlyTheKindsItCompiles) {
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "x", 1, "NAME", -1, kSlAppend), 0);
  struct Entry {
    const char* name;
    const char* type;
    int table;
    bool compiled;
  } entries[] = {{"G", "RISK19  ", kCatTimeGrids, true},
                 {"MP", "RISK24  ", kCatMethods, true},
                 {"F", "RISK11  ", kCatFilters, false},
                 {"AN", "RISK4   ", kCatAnalyses, false}};
  // The lists hold just a NAME item and would not make real objects. That is enough, as opening an
  // environment registers its entries without loading them.
  for (const auto& e : entries)
    ASSERT_EQ(slofile('W', "ENVLIB.E", e.name, e.type, slid(list), const_cast<char*>(e.name)), 0);
  for (bool compile : {false, true}) {
    SCOPED_TRACE(compile ? "COMPILE" : "RADA");
    // A new context for each mode, so that nothing registered in the first round is found in the
    // second.
    StoreContext s;
    std::string env_name = "ENVLIB.E";
    NameHead name = head(env_name);
    ASSERT_EQ(compile ? rssenvy(s.con, &name) : open_env(s.con, env_name, 0), 0);
    for (const auto& e : entries) {
      std::string object = e.name;
      NameHead o = head(object);
      // Expected when not compiling, or when the kind is one that compile mode takes. The filter F
      // is found in the first round and missing in the second; the grid G is found in both.
      EXPECT_EQ(rsksym(s.con, catalogue_table(s.con, e.table), &o) != nullptr,
                !compile || e.compiled)
          << e.name;
    }
  }
}

TEST_F(ObjectCatalog, EntriesAreReadWrittenAndDeletedThroughAnOpenCatalog) {
  XLHANDLE* h = nullptr;
  ASSERT_EQ(xlopen("ENVLIB", "E", 1, kXlUpdate, &h), 0);
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "v", 1, "ITEM", -1, kSlAppend), 0);
  // Entry names hold 32 characters. The 40 given here are cut in the same way on writing, reading
  // and deleting, so the long name keeps finding its entry.
  std::string long_name(40, 'N');
  ASSERT_EQ(rssoflw(lists.pool, h, list, long_name.c_str(), -1, "RISK19  ", "described"), 0);
  SLIST* back = lists.make();
  // Old content that must not survive: after the read the list holds ITEM alone, at position 1.
  EXPECT_EQ(slinsc(back, "old", 3, "OLD", -1, kSlAppend), 0);
  ASSERT_EQ(rssoflr(lists.pool, h, back, long_name.c_str(), -1, "RISK19  ", 0), 0);
  EXPECT_EQ(slnitm(back), 1);
  EXPECT_EQ(slsrchn(back, "ITEM", -1), 1);
  EXPECT_EQ(rssoflr(lists.pool, h, back, "NONE", -1, "RISK19  ", 0), 1);
  xlclose(h);
  EXPECT_EQ(entries_of("ENVLIB", "E"),
            (std::vector<std::string>{"INHERIT.RISK12", std::string(32, 'N') + ".RISK19"}));
  EXPECT_EQ(rssoflf("ENVLIB  ", "E", 1, long_name.c_str(), -1, "RISK19  "), 0);
  // Deleting what is not there counts as done, for a missing entry and a missing catalog alike,
  // and the latter must not be created on the way. A missing library does return 1.
  EXPECT_EQ(rssoflf("ENVLIB  ", "E", 1, "NONE", -1, "RISK19  "), 0);
  EXPECT_EQ(rssoflf("ENVLIB  ", "NOCAT", 5, "NONE", -1, "RISK19  "), 0);
  EXPECT_FALSE(std::filesystem::exists(lib.dir() + "/nocat.qor7bcat"));
  EXPECT_EQ(rssoflf("NOLIB   ", "E", 1, "NONE", -1, "RISK19  "), 1);
  EXPECT_EQ(entries_of("ENVLIB", "E"), std::vector<std::string>{"INHERIT.RISK12"});
}

TEST_F(ObjectCatalog, AConfigurationThatCannotBeRebuiltLeavesTheOneInForce) {
  SLIST* list = lists.make();
  EXPECT_EQ(slinsc(list, "COUNTERPARTY", -1, "OBJTYPE", -1, kSlAppend), 0);
  ASSERT_EQ(slofile('W', "ENVLIB.E", "RSKCPTYCON", "RISK26  ", slid(list), nullptr), 0);
  // A plain int whose address serves as a marker. It is not a real configuration, so it may be
  // compared but must not be read through.
  int in_force = 0;
  con->counterparty = reinterpret_cast<cptycon*>(&in_force);
  // Built by hand and not registered, with just the fields set that this load needs: entry name,
  // name, kind and environment.
  RSKOBJF record{};
  rskname(con, &record.entry_name, "RSKCPTYCON", -1);
  rskname(con, &record.name, "RSKCPTYCON", -1);
  record.kind = kObjCounterparty;
  record.env = con->environment;
  // The stored list has nothing but OBJTYPE, so the rebuild fails. The caller still gets the
  // configuration in force and not null.
  EXPECT_EQ(rssofiq(con, &record, 0), &in_force);
  // The marker lives on this stack frame, so the pointer is cleared before the context is torn
  // down.
  con->counterparty = nullptr;
}

TEST(ObjectProperties, DescriptionsAreCutStoredAndReadBack) {
  testing::EngineContext ctx;
  RSKCON* con = ctx.con;
  PropertyRecord p{};
  std::string long_text(300, 'x');
  NameHead big = testing::head(long_text);
  PropertyStamp stamp{kStampDefined, 123.5};
  ASSERT_EQ(rssptyd(con, &p, &big, &stamp), 0);
  // 300 characters are cut to 256, and the text lies in storage of its own, not in the caller's
  // string.
  EXPECT_EQ(p.description.length, 256);
  EXPECT_NE(p.description.text, long_text.c_str());
  EXPECT_EQ(p.stamp, kStampDefined);
  EXPECT_EQ(p.modified, 123.5);
  char* storage = p.description.text;
  std::string label = "label";
  NameHead small = testing::head(label);
  ASSERT_EQ(rssptyd(con, &p, &small, nullptr), 0);
  EXPECT_EQ(p.description.text, storage);  // a shorter text reuses the storage
  EXPECT_EQ(str(p.description), "label");
  // Without a stamp argument the state becomes kPropertiesSet and the modification time stays at
  // the earlier 123.5.
  EXPECT_EQ(p.stamp, kPropertiesSet);
  EXPECT_EQ(p.modified, 123.5);
  ASSERT_EQ(rssptyd(con, &p, nullptr, nullptr), 0);  // no description leaves it
  EXPECT_EQ(str(p.description), "label");
  // Saved as DESC and MODIFIED, read back in state 2; a record in state 2 is left alone.
  testing::Lists lists;
  SLIST* list = lists.make();
  SLIST* properties = lists.make();
  p.modified = 99;
  ASSERT_EQ(rssptyg(con, &p, properties), 0);
  EXPECT_EQ(slinsl(list, slid(properties), "PROPERTIES", -1, kSlAppend), 0);
  PropertyRecord q{};
  ASSERT_EQ(rssptya(con, &q, list), 0);
  EXPECT_EQ(str(q.description), "label");
  EXPECT_EQ(q.modified, 99);
  EXPECT_EQ(q.stamp, kPropertiesLoaded);
  EXPECT_EQ(q.security.has_properties, 1);  // stored again with them
  // The saved list now differs from the record. That q still reads "label" shows that a record in
  // the loaded state is not read a second time.
  slsnc(properties, "DESC", -1, "new", 3);
  ASSERT_EQ(rssptya(con, &q, list), 0);
  EXPECT_EQ(str(q.description), "label");
  // An empty DESC keeps a description set without a source; no PROPERTIES gives a missing
  // modification time.
  slsnc(properties, "DESC", -1, "", 0);
  // A new record in the set state, since q would be skipped as already loaded; this way the empty
  // DESC really is looked at.
  PropertyRecord r{};
  ASSERT_EQ(rssptyd(con, &r, &small, nullptr), 0);
  ASSERT_EQ(rssptya(con, &r, list), 0);
  EXPECT_EQ(str(r.description), "label");
  PropertyRecord t{};
  ASSERT_EQ(rssptya(con, &t, lists.make()), 0);
  EXPECT_TRUE(is_missing(t.modified));
  EXPECT_EQ(t.description.length, 0);
  EXPECT_EQ(t.security.has_properties, 0);
}

}  // namespace
}  // namespace qor

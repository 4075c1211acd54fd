// Variables as VARIABLE lists and their batches in RISK13 entries: 250 variables saved as three
// entries and read back identical by a second process, the list items that read with defaults
// or fail, the entry of one variable that older versions wrote, and a save that fails halfway
// leaving the stored variables as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "envstore/environment.h"
#include "engine/list_pool.h"
#include "envstore/variable_lists.h"
#include "platform/library/fault_hooks.h"
#include "platform/library/librefs.h"
#include "tests/unit/engine/variable_builder.h"
#include "tests/unit/envstore/second_process.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using namespace testing;

constexpr char kChildVariable[] = "QOR_VARLIST_REOPEN";
constexpr char kTestName[] = "StoredVariables.AreReadBackIdenticalInAnotherProcess";

// A list as text: every item with its name and type, sublists nested in brackets.
std::string dump(const SLIST* list) {
  std::string out;
  for (int i = 1; i <= slnitm(list); ++i) {
    SLITEM item{};
    slitem(list, i, &item);
    out += std::string(item.name, item.name_len) + ":";
    char number[40];
    switch (item.type) {
      case kSlChar:
        out += "'" + std::string(item.text, item.text_len) + "'";
        break;
      case kSlNumber:
        std::snprintf(number, sizeof number, "%.17g", item.number);
        out += number;
        break;
      case kSlList:
        out += "[" + dump(slistp(nullptr, item.sublist)) + "]";
        break;
      default:
        out += std::to_string(item.integer);
    }
    out += ";";
  }
  return out;
}

// Every variable of the current environment in definition order, as its VARIABLE list with
// PROPERTIES.
std::vector<std::string> saved_forms(RSKCON* con) {
  std::vector<std::string> out;
  Lists lists;
  for (RSKVAR* v = con->variables_head; v; v = v->next) {
    if (v->env != con->environment) continue;
    SLIST* list = lists.make();
    EXPECT_EQ(rssvarg(con, v, list, lists.pool, ""), 0);
    EXPECT_EQ(rssvara(con, v, list), 0);
    out.push_back(dump(list));
  }
  return out;
}

// 250 variables of the current environment besides the system variables that every open
// defines: the mixed set, then plain rates with labels, some in a group.
void define_250(RSKCON* con) {
  define_mixed_set(con);
  RSKVAR* rate = find_var(con, "VolEur");
  NameHead cat = text("Vols");
  EXPECT_EQ(rskvarb(con, rate, &cat), 0);
  int count = 0;
  for (RSKVAR* v = con->variables_head; v; v = v->next)
    count += v->env == con->environment && !is_engine_variable(con, v);
  std::vector<std::string> names, labels;
  for (int i = 0; count + i < 250; ++i) {
    names.push_back("Rate" + std::to_string(i));
    labels.push_back("Rate number " + std::to_string(i));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    VarSpec s{.name = names[i].c_str(),
              .role = kRoleIr,
              .currency = i % 2 ? "USD" : "EUR",
              .maturity = static_cast<double>(i + 1),
              .unit = 3,
              .label = labels[i].c_str(),
              .group = i % 3 ? "" : "Rates",
              .measurement = i % 4 == 0 ? 2 : 1};
    ASSERT_EQ(define(con, s), 0) << names[i];
  }
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The second process: the environment opened fresh defines the same variables.
void reopen(const std::string& directory) {
  ASSERT_EQ(platform::assign_libref("VARLIB", directory), 0);
  StoreContext s(false);
  RSKCON* con = s.con;
  ASSERT_EQ(open_env(con, "VARLIB.VARS", 0), 0);
  EXPECT_EQ(con->env_state.varlist_counter, 3);
  std::vector<std::string> now = saved_forms(con), then = read_lines(directory + "/forms.txt");
  ASSERT_EQ(now.size(), then.size());
  for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], then[i]);
  RSKVAR* curve = find_var(con, "Curve");
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->env, con->environment);
}

TEST(StoredVariables, AreReadBackIdenticalInAnotherProcess) {
  if (const char* directory = std::getenv(kChildVariable)) {
    reopen(directory);
    return;
  }
  TempLibrary lib("VARLIB");
  {
    StoreContext s(false);
    RSKCON* con = s.con;
    ASSERT_EQ(open_env(con, "VARLIB.VARS", 1), 0);
    define_250(con);
    ASSERT_TRUE(con->vardefs_changed);
    ASSERT_EQ(rssvarx(con, con->environment), 0);
    EXPECT_FALSE(con->vardefs_changed);
    EXPECT_TRUE(con->env_changed);
    EXPECT_EQ(con->env_state.varlist_counter, 3);
    EXPECT_EQ(entries_of("VARLIB", "VARS"),
              (std::vector<std::string>{"INHERIT.RISK12", "_VARLIST00000001.RISK13",
                                        "_VARLIST00000002.RISK13", "_VARLIST00000003.RISK13"}));
    // 100, 100 and 50 variables, each entry numbered.
    Lists lists;
    std::vector<int> sizes;
    for (int n = 1; n <= 3; ++n) {
      char name[17];
      varlist_entry_name(n, name);
      SLIST* entry = lists.make();
      ASSERT_EQ(load_entry(lib, "VARS", name, "RISK13  ", entry), 0);
      int id = 0;
      ASSERT_EQ(slgnl(entry, "_VARLIST", -1, &id), 0);
      sizes.push_back(slnitm(slistp(nullptr, id)));
      long number = 0;
      EXPECT_EQ(slgni(entry, "_LISTNO_", -1, &number, 0), 0);
      EXPECT_EQ(number, n);
    }
    EXPECT_EQ(sizes, (std::vector<int>{100, 100, 50}));
    // Opening an environment builds its variables (array lengths, resolved references): the
    // forms to compare are those of the built variables.
    EXPECT_EQ(rsk0(con), 0);
    std::ofstream out(lib.dir() + "/forms.txt");
    for (const std::string& form : saved_forms(con)) out << form << "\n";
  }
  std::string output;
  EXPECT_EQ(run_test_again(kTestName, kChildVariable, lib.dir(), lib.dir(), &output), 0) << output;
}

// A context with an environment of its own.
struct VariableLists : ::testing::Test {
  TempLibrary lib{"VARLIB"};
  StoreContext s{false};
  RSKCON* con = s.con;
  Lists lists;
  void SetUp() override { ASSERT_EQ(open_env(con, "VARLIB.VARS", 1), 0); }
  // The VARIABLE list of a defined variable.
  SLIST* list_of(const char* name) {
    SLIST* list = lists.make();
    EXPECT_EQ(rssvarg(con, find_var(con, name), list, lists.pool, ""), 0);
    return list;
  }
};

TEST_F(VariableLists, OptionalItemsAreWrittenOnlyWhenTheyHoldSomething) {
  ASSERT_EQ(define(con, {.name = "Plain", .kind = kKindInstrument, .role = 201}), 0);
  SLIST* list = list_of("Plain");
  for (const char* absent : {"LAGGRID", "REFMAPS", "CATEGORIES", "ELEMENTS", "TIMEGRID"})
    EXPECT_EQ(slsrchn(list, absent, -1), 0) << absent;
  for (const char* present : {"DIMENSION", "SCALE", "MATURITY", "MLEVEL", "ROLLUP"})
    EXPECT_GT(slsrchn(list, present, -1), 0) << present;
}

TEST_F(VariableLists, ItemsReadWithTheirDefaultsOrFailWithTheirMessage) {
  define_mixed_set(con);
  struct Case {
    const char* variable;
    const char* item;
    const char* text;  // null: the item is deleted
    int rc;
    int message;
    int measurement;
  } cases[] = {
      {"EUR_2Y", "MLEVEL", "interval", 0, 0, 2},
      {"EUR_2Y", "MLEVEL", "RATIO", 0, 0, 1},
      {"Notional", "MLEVEL", "Undefined", 0, 0, 0},
      {"Notional", "MLEVEL", "", 0, 0, 0},
      {"EUR_2Y", "KIND", "No Such Kind", 1, 3140, -1},
      {"EUR_2Y", "TYPE", "No Such Type", 1, 3141, -1},
      {"EUR_2Y", "ROLE", "No Such Role", 1, 3168, -1},
      {"EUR_2Y", "CURRENCY", nullptr, 1, 104, -1},
      {"Curve", "TIMEGRID", "", 0, 0, -1},
      {"Curve", "ELEMENTS", nullptr, 1, 106, -1},
  };
  std::vector<std::string> elements;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " " + c.item);
    SLIST* list = list_of(c.variable);
    int at = slsrchn(list, c.item, -1);
    if (!c.text) {
      ASSERT_GT(at, 0);
      slditm(list, at);
    } else if (at > 0) {
      slsitmc(list, at, c.text, -1);
    } else {
      EXPECT_EQ(slinsc(list, c.text, -1, c.item, -1, kSlAppend), 0);
    }
    platform::clear_message_events();
    RSKVAR* var = nullptr;
    EXPECT_EQ(rssvars(con, list, lists.pool, "TEST", &var, nullptr), c.rc);
    if (c.message) {
      EXPECT_EQ(count_message(598, c.message), 1);
    }
    if (c.measurement >= 0) {
      EXPECT_EQ(var->measurement, c.measurement);
    }
    if (std::string(c.item) == "TIMEGRID") {
      // An empty time grid: the array reads its elements.
      for (NameListNode* e = var->elements_head; e; e = e->next)
        elements.emplace_back(e->name.text, e->name.length);
      EXPECT_EQ(var->array_flag, 0);
    }
  }
  EXPECT_EQ(elements, (std::vector<std::string>{"EUR_2Y", "EUR_1Y"}));
}

TEST_F(VariableLists, AnEntryOfOneVariableLoadsAsThatVariable) {
  ASSERT_EQ(define(con, {.name = "Old", .role = kRoleIr, .currency = "EUR", .label = "Old one"}),
            0);
  SLIST* list = list_of("Old");
  ASSERT_EQ(save_entry(lib, "VARS", "OLDVAR", "RISK13  ", list), 0);
  remove_variable(con, find_var(con, "Old"));
  const std::string old_name = "Old", old_entry = "OLDVAR", not_there = "NOTTHERE";
  NameHead name = head(old_name), entry = head(old_entry);
  RSKENV* env = con->environment;
  ASSERT_EQ(rssvarl(con, &name, &entry, env), 0);
  RSKVAR* old = find_var(con, "Old");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(str(old->properties.description), "Old one");
  // An entry that does not exist is reported.
  platform::clear_message_events();
  NameHead missing = head(not_there);
  EXPECT_EQ(rssvarl(con, &missing, &missing, env), 1);
  EXPECT_EQ(count_message(598, 3143), 1);
}

TEST_F(VariableLists, OnlyTheEnvironmentsOwnVariablesAreSaved) {
  RSKENV other = environment_of(lib, "OTHER");
  ASSERT_EQ(define(con, {.name = "Inherited",
                         .role = kRoleIr,
                         .currency = "EUR",
                         .env = &other,
                         .use_env = true}),
            0);
  ASSERT_EQ(define(con, {.name = "Mine", .role = kRoleIr, .currency = "EUR"}), 0);
  ASSERT_EQ(rssvarx(con, con->environment), 0);
  SLIST* entry = lists.make();
  ASSERT_EQ(load_entry(lib, "VARS", "_VARLIST00000001", "RISK13  ", entry), 0);
  int id = 0;
  ASSERT_EQ(slgnl(entry, "_VARLIST", -1, &id), 0);
  SLIST* saved = slistp(nullptr, id);
  EXPECT_GT(slsrchn(saved, "Mine", -1), 0);
  EXPECT_EQ(slsrchn(saved, "Inherited", -1), 0);
  // Nothing changed since: the next save writes nothing.
  EXPECT_EQ(rssvarx(con, con->environment), 0);
  EXPECT_EQ(con->env_state.varlist_counter, 1);
}

// The names in the _VARLIST sublists of every variable-list entry of libref.catalog.
std::vector<std::string> stored_names(const TempLibrary& lib, const std::string& catalog) {
  std::vector<std::string> out;
  Lists lists;
  for (const std::string& entry : entries_of(lib.libref(), catalog)) {
    if (entry.find(".RISK13") == std::string::npos) continue;
    SLIST* list = lists.make();
    EXPECT_EQ(load_entry(lib, catalog, entry.substr(0, entry.find('.')), "RISK13  ", list), 0);
    int id = 0;
    if (slgnl(list, "_VARLIST", -1, &id) != 0) continue;
    SLIST* variables = slistp(nullptr, id);
    for (int i = 1; i <= slnitm(variables); ++i) {
      SLITEM item{};
      slitem(variables, i, &item);
      out.emplace_back(item.name, item.name_len);
    }
  }
  return out;
}

// The names of the variables of the current environment that are not the system variables.
std::vector<std::string> own_names(RSKCON* con) {
  std::vector<std::string> out;
  for (RSKVAR* v = con->variables_head; v; v = v->next)
    if (v->env == con->environment && !is_engine_variable(con, v)) out.push_back(str(v->name));
  return out;
}

TEST_F(VariableLists, ASaveAndReopenKeepsEveryUserVariableWithoutARefusal) {
  define_mixed_set(con);
  const std::vector<std::string> mine = own_names(con);
  ASSERT_FALSE(mine.empty());
  ASSERT_EQ(rssvarx(con, con->environment), 0);
  // Only the user's variables are stored: the system variables are defined at every open.
  EXPECT_EQ(stored_names(lib, "VARS"), mine);
  StoreContext fresh(false);
  platform::clear_message_events();
  std::string log = capture_log([&] { ASSERT_EQ(open_env(fresh.con, "VARLIB.VARS", 0), 0); });
  EXPECT_EQ(log.find("reserved"), std::string::npos) << log;
  EXPECT_EQ(message_ids(), (std::vector<std::pair<int, int>>{})) << log;
  EXPECT_EQ(own_names(fresh.con), mine);
  ASSERT_NE(fresh.con->system_vars[kSysCashflow], nullptr);
  EXPECT_EQ(str(fresh.con->system_vars[kSysCashflow]->name), "_Cashflow_");
}

TEST_F(VariableLists, SystemVariablesInAnEntryOfAnEarlierSaveArePassedOver) {
  ASSERT_EQ(define(con, {.name = "Mine", .role = kRoleIr, .currency = "EUR"}), 0);
  // An entry as earlier saves wrote it: the system variables with the user's one.
  SLIST* entry = lists.make();
  SLIST* variables = nullptr;
  ASSERT_TRUE(slnewl(lists.pool, 0, &variables));
  for (RSKVAR* v : {con->system_vars[kSysCashflow], con->system_vars[kSysHolding],
                    find_var(con, "Mine")}) {
    SLIST* one = lists.make();
    ASSERT_EQ(rssvarg(con, v, one, lists.pool, ""), 0);
    ASSERT_EQ(slinsl(variables, slid(one), v->name.text, v->name.length, kSlAppend), 0);
  }
  ASSERT_EQ(slinsl(entry, slid(variables), "_VARLIST", -1, kSlAppend), 0);
  ASSERT_EQ(slinsi(entry, 9, "_LISTNO_", -1, kSlAppend), 0);
  ASSERT_EQ(save_entry(lib, "VARS", "_VARLIST00000009", "RISK13  ", entry), 0);
  StoreContext fresh(false);
  platform::clear_message_events();
  std::string log = capture_log([&] { ASSERT_EQ(open_env(fresh.con, "VARLIB.VARS", 0), 0); });
  EXPECT_EQ(message_ids(), (std::vector<std::pair<int, int>>{})) << log;
  EXPECT_EQ(own_names(fresh.con), std::vector<std::string>{"Mine"});
  EXPECT_EQ(fresh.con->env_state.varlist_counter, 9);
}

TEST_F(VariableLists, ASaveThatFailsLeavesTheStoredVariablesAsTheyWere) {
  for (int i = 0; i < 150; ++i) {
    std::string name = "V" + std::to_string(i);
    ASSERT_EQ(define(con, {.name = name.c_str(), .role = kRoleIr, .currency = "EUR"}), 0);
  }
  ASSERT_EQ(rssvarx(con, con->environment), 0);
  const std::vector<std::string> stored = {"INHERIT.RISK12", "_VARLIST00000001.RISK13",
                                           "_VARLIST00000002.RISK13"};
  ASSERT_EQ(entries_of("VARLIB", "VARS"), stored);
  Lists check;
  SLIST* before = check.make();
  ASSERT_EQ(load_entry(lib, "VARS", "_VARLIST00000002", "RISK13  ", before), 0);

  // A new variable, then the save fails at a write of an entry or at the deletion of an old
  // one (after every new entry was written): nothing of the save is stored.
  ASSERT_EQ(define(con, {.name = "Extra", .role = kRoleIr, .currency = "USD"}), 0);
  for (auto fault : {platform::library::Fault::Write, platform::library::Fault::Delete}) {
    SCOPED_TRACE(static_cast<int>(fault));
    platform::clear_message_events();
    platform::library::fail_next(fault, 1);
    EXPECT_EQ(rssvarx(con, con->environment), 1);
    platform::library::clear_faults();
    EXPECT_EQ(count_message(598, 3171), 1);
    EXPECT_EQ(count_message(598, fault == platform::library::Fault::Write ? 3145 : 3169), 1);
    EXPECT_TRUE(con->vardefs_changed);
    EXPECT_EQ(entries_of("VARLIB", "VARS"), stored);
    SLIST* after = check.make();
    ASSERT_EQ(load_entry(lib, "VARS", "_VARLIST00000002", "RISK13  ", after), 0);
    EXPECT_EQ(dump(after), dump(before));
  }
  // Saved again, the new entries replace the old ones.
  ASSERT_EQ(rssvarx(con, con->environment), 0);
  EXPECT_EQ(entries_of("VARLIB", "VARS").size(), 3u);
  EXPECT_EQ(entries_of("VARLIB", "VARS")[0], "INHERIT.RISK12");
  EXPECT_NE(entries_of("VARLIB", "VARS")[1], stored[1]);
}

}  // namespace
}  // namespace qor

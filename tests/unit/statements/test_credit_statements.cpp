// The counterparty and mitigation configurations as the statements fill them: containers with
// their system variables, variable registration, COUNTERPARTY/MITIGATION types, their data
// sources, and the PRINT listings of both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/code_tables.h"
#include "engine/data_sources.h"
#include "engine/methods.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "procrisk/rada_grammar.h"
#include "statements/credit_config.h"
#include "statements/statement_slots.h"
#include "statements/statements.h"
#include "tests/unit/statements/statement_test.h"
#include "support/hash_table.h"
#include "support/memory_dataset.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {
namespace {

using platform::clear_message_events;
using platform::message_events;

// Fixture that builds the counterparty and mitigation containers directly, without a DECLARE
// statement, then runs the credit statements against them. Results are read back from the
// containers' hash tables and from the recorded message events.
class CreditStatementTest : public StatementTest {
 protected:
  // The message numbers of one set issued since the last clear, in order.
  std::vector<int> numbers(int set = 598) {
    // Keeps duplicates and order, so comparing the whole vector also proves that no further
    // message of the set was issued. Messages of other sets are filtered out and need has()
    // instead.
    std::vector<int> out;
    for (const auto& e : message_events())
      if (e.set == set) out.push_back(e.number);
    return out;
  }
  bool has(int set, int number) {
    for (const auto& e : message_events())
      if (e.set == set && e.number == number) return true;
    return false;
  }
  // What DECLARE does for one configuration variable: the engine variable, then its
  // registration.
  void declare(int var_kind, const char* name, const char* type_word, const char* role_word) {
    // Type words are looked up in a class that goes with the kind of variable; a kind other than
    // the counterparty one is taken as mitigation.
    int type_kind = var_kind == kCptyVarKind ? kCptyTypeKind : kMitTypeKind;
    RSKVARDEF def = empty_request();
    def.name = stmt::name_of(name, static_cast<int>(std::strlen(name)));
    def.data_type = rskcddt(con, type_kind, type_word, -1);
    def.kind = var_kind;
    def.role = rskcdva(con, var_kind, role_word, -1);
    def.env = con->environment;
    RSKVAR* var = nullptr;
    ASSERT_EQ(rskvard(con, &var, &def), 0) << name;
    // Writable copies are needed because registration upper-cases the name and the role word in
    // place, which must not happen to a string literal.
    std::string n = name, label = "a label", role = role_word;
    int rc = var_kind == kCptyVarKind
                 ? con_add_cpty_var(con, n.data(), label.data(), role.data(), def.data_type, var)
                 : con_add_mit_var(con, n.data(), nullptr, role.data(), def.data_type, var);
    ASSERT_EQ(rc, 0) << name;
  }
  // Counterparty variables RATING (read) and SCORE (computed).
  void declare_counterparty() {
    // The container comes first, since registering a variable adds to its tables. Clearing the
    // events at the end keeps messages from this setup out of the numbers a test compares.
    ASSERT_EQ(initialize_cpty_con(con, 2), 0);
    declare(kCptyVarKind, "rating", "CHAR", "VAR");
    declare(kCptyVarKind, "score", "NUM", "COMPUTED");
    clear_message_events();
  }
  void declare_mitigation() {
    ASSERT_EQ(initialize_mit_con(con, 1), 0);
    declare(kMitVarKind, "haircut", "NUM", "VAR");
    clear_message_events();
  }
  template <class T>
  static T* value(const hash_table* table, const char* key) {
    hash_item* item = hash_query(table, key);
    return item ? static_cast<T*>(item->value) : nullptr;
  }
  // Lists the keys in the table's own enumeration order, which the tests rely on to be the order
  // of insertion.
  static std::vector<std::string> keys(const hash_table* table) {
    std::vector<std::string> out;
    for (hash_item* it = enumerate_table(table); it; it = it->next) out.emplace_back(it->key);
    return out;
  }
  // Reads through the counterparty container, so it may be called only after the container has
  // been initialised.
  cptytype* cpty_type(const char* name) { return value<cptytype>(con->counterparty->types, name); }
};

using Keys = std::vector<std::string>;

TEST_F(CreditStatementTest, ContainersStartWithTheirSystemVariables) {
  ASSERT_EQ(initialize_cpty_con(con, 3), 0);
  cptycon* c = con->counterparty;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(con->counterparty_marker, 55);
  // The two computed variables are registered before the two that are read from data. The order
  // matters to the tests below, which compare whole key lists.
  EXPECT_EQ(keys(c->variables), (Keys{"_LGD_", "_PD_", "CPTYTYPE", "CPTYID"}));
  EXPECT_EQ(keys(c->system_variables), keys(c->variables));
  EXPECT_EQ(c->variable_count, 4);
  // Computed variables take their place in the score record, read ones have none.
  EXPECT_EQ(value<cptyvar>(c->variables, "_LGD_")->offset, 0);
  EXPECT_EQ(value<cptyvar>(c->variables, "_PD_")->offset, 8);
  EXPECT_EQ(value<cptyvar>(c->variables, "CPTYID")->offset, -1);
  EXPECT_EQ(value<cptyvar>(c->variables, "CPTYID")->role, kCptyRoleVar);
  EXPECT_EQ(value<cptyvar>(c->variables, "_PD_")->type_code, 5);
  // Two computed variables of eight bytes each fill the score record: _LGD_ at 0 and _PD_ at 8,
  // which makes 16. The next computed variable therefore starts at 16.
  EXPECT_EQ(c->state_length, 16);
  EXPECT_EQ(c->next_offset, 16);
  // The counterparty id is as long as the engine's CounterpartyID.
  RSKVAR* id = con->system_vars[kSysCounterpartyID];
  if (id) {
    EXPECT_EQ(value<cptyvar>(c->variables, "CPTYID")->var->value_length, id->value_length);
  }

  // A second declaration grows the table and keeps what it held, in order.
  declare(kCptyVarKind, "rating", "CHAR", "VAR");
  ASSERT_EQ(initialize_cpty_con(con, 5), 0);
  // Growing the table must leave the container at the same address, so pointers to it stay valid.
  EXPECT_EQ(con->counterparty, c);
  EXPECT_EQ(keys(c->variables), (Keys{"_LGD_", "_PD_", "CPTYTYPE", "CPTYID", "RATING"}));
  EXPECT_GE(get_table_size(c->variables), 5);
  // 7755 reports a variable that is configured twice. Its absence shows that the second call does
  // not register the four system variables again.
  EXPECT_FALSE(has(598, 7755));

  ASSERT_EQ(initialize_mit_con(con, 0), 0);
  mitcon* m = con->mitigation;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(keys(m->system_variables),
            (Keys{"_EXPOSURE_", "_ADJEXPOSURE_", "_MITIGANT_VAL_", "_MITIGANT_ADJVAL_",
                  "EXPOSUREID", "MITIGANTID", "MITIGATIONTYPE"}));
  // The container keeps direct pointers to its four computed variables. They must be the very
  // records in the table, not copies, or a change made through one would not show in the other.
  EXPECT_EQ(m->exposure, value<mitvar>(m->variables, "_EXPOSURE_"));
  EXPECT_EQ(m->mitigant_value, value<mitvar>(m->variables, "_MITIGANT_VAL_"));
  EXPECT_EQ(m->adj_exposure, value<mitvar>(m->variables, "_ADJEXPOSURE_"));
  EXPECT_EQ(m->mitigant_adjvalue, value<mitvar>(m->variables, "_MITIGANT_ADJVAL_"));
  // Without this check the four comparisons above would also pass if both sides were null.
  EXPECT_NE(m->exposure, nullptr);
}

TEST_F(CreditStatementTest, VariableRegistration) {
  struct Case {
    int data_type, storage;
  };
  // Several data types share a storage code, such as 3 and 4, or 5, 6 and 9. Type 7 has none and
  // gives 0.
  for (Case c : {Case{1, 5}, {2, 1}, {3, 3}, {4, 3}, {5, 4}, {6, 4}, {9, 4}, {10, 2}, {7, 0}})
    EXPECT_EQ(credit_storage_code(c.data_type), c.storage) << c.data_type;
  // The word is matched without regard to case, and one that is not recognised gives 0, the same
  // as COMPUTED.
  for (auto [word, kind] : {std::pair{"var", 1}, {"NAME", 2}, {"COMPUTED", 0}, {"other", 0}})
    EXPECT_EQ(credit_input_kind(word), kind) << word;

  declare_counterparty();
  cptyvar* rating = value<cptyvar>(con->counterparty->variables, "RATING");
  ASSERT_NE(rating, nullptr);
  EXPECT_STREQ(rating->label, "a label");
  EXPECT_EQ(rating->offset, -1);
  // SCORE is computed, so it takes the first free place after _LGD_ and _PD_, two times eight
  // bytes in. RATING is read and has no place, hence -1.
  EXPECT_EQ(value<cptyvar>(con->counterparty->variables, "SCORE")->offset, 16);

  // A name configured twice keeps its first definition.
  int count = con->counterparty->variable_count;
  std::string name = "Rating", label = "other", kind = "computed";
  // Repeating a name is not an error: the call returns 0 with 7755, and both the record's address
  // and the variable count stay as they were.
  EXPECT_EQ(con_add_cpty_var(con, name.data(), label.data(), kind.data(), 1, rating->var), 0);
  EXPECT_EQ(name, "RATING");  // upper-cased in place
  EXPECT_EQ(kind, "COMPUTED");
  EXPECT_TRUE(has(598, 7755));
  EXPECT_EQ(value<cptyvar>(con->counterparty->variables, "RATING"), rating);
  EXPECT_EQ(con->counterparty->variable_count, count);
  // With neither a label nor an engine variable the call returns 1, where the duplicate above
  // returned 0.
  EXPECT_EQ(con_add_cpty_var(con, name.data(), nullptr, kind.data(), 2, nullptr), 1);
}

TEST_F(CreditStatementTest, SystemVariableNames) {
  struct Case {
    const char* name;
    int counterparty, mitigation;
  };
  // Names match whatever their case, and CounterpartyId is accepted as another name of CPTYID.
  // CPTYIDX must not match on its first six letters, and an empty name matches neither list.
  const Case cases[] = {
      {"_pd_", 1, 0},           {"CounterpartyId", 1, 0}, {"cptytype", 1, 0}, {"_Exposure_", 0, 1},
      {"mitigationtype", 0, 1}, {"RATING", 0, 0},         {"CPTYIDX", 0, 0},  {"", 0, 0}};
  for (const Case& c : cases) {
    int n = static_cast<int>(std::strlen(c.name));
    EXPECT_EQ(cpty_system_variable(n, c.name), c.counterparty) << c.name;
    EXPECT_EQ(mit_system_variable(n, c.name), c.mitigation) << c.name;
  }
  // Only the given length counts.
  EXPECT_EQ(cpty_system_variable(4, "_PD_XYZ"), 1);
}

TEST_F(CreditStatementTest, StatementsBeforeAnyDeclarationFail) {
  struct Case {
    const char* text;
    int message;
  };
  // Each statement has its own message for a container that does not exist yet. It must fail
  // without creating one, which the null checks after the loop confirm.
  const Case cases[] = {{"counterparty retail;", 7725},
                        {"cptydata book file=x;", 7735},
                        {"mitigation collateral;", 321},
                        {"mitdata pledges file=x;", 327}};
  for (const Case& c : cases) {
    clear_message_events();
    EXPECT_EQ(run(c.text), 1) << c.text;
    EXPECT_EQ(numbers(), std::vector<int>{c.message}) << c.text;
  }
  EXPECT_EQ(con->counterparty, nullptr);
  EXPECT_EQ(con->mitigation, nullptr);
}

TEST_F(CreditStatementTest, CounterpartyTypeTakesItsVariablesAndTheSystemOnes) {
  declare_counterparty();
  // A bad entry in VARIABLES costs only itself. counterpartyid is a system variable and is refused
  // with 7743, unknown gives 7732, rating is taken, and the statement returns 0.
  EXPECT_EQ(run("counterparty retail variables=(counterpartyid rating unknown) method=scoreit "
                "model=m1 function=f1 desc='Retail clients';"),
            0);
  EXPECT_EQ(numbers(), (std::vector<int>{7743, 7732}));
  cptytype* t = cpty_type("RETAIL");
  ASSERT_NE(t, nullptr);
  // The listed variables come first and the four system variables follow, giving 1 + 4 = 5.
  EXPECT_EQ(keys(t->variables), (Keys{"RATING", "_LGD_", "_PD_", "CPTYTYPE", "CPTYID"}));
  EXPECT_EQ(t->variable_count, 5);
  EXPECT_EQ(t->super, nullptr);
  ASSERT_NE(t->method, nullptr);
  // The method name is stored in upper case, while the model and function names keep the case they
  // were written in.
  EXPECT_EQ(std::string(t->method->name.text, t->method->name.length), "SCOREIT");
  ASSERT_NE(t->model, nullptr);
  EXPECT_STREQ(t->model->model.text, "m1");
  EXPECT_STREQ(t->model->function.text, "f1");
  EXPECT_STREQ(t->label, "Retail clients");
  // Variables are the container's own records.
  EXPECT_EQ(value<cptyvar>(t->variables, "RATING"),
            value<cptyvar>(con->counterparty->variables, "RATING"));

  // _PD_ in the list is refused; it still comes with the system variables.
  clear_message_events();
  EXPECT_EQ(run("cpty plain variables=(_pd_);"), 0);
  EXPECT_EQ(numbers(), std::vector<int>{7743});
  EXPECT_EQ(keys(cpty_type("PLAIN")->variables), (Keys{"_LGD_", "_PD_", "CPTYTYPE", "CPTYID"}));
  EXPECT_EQ(cpty_type("PLAIN")->method, nullptr);
  // A type without METHOD has a null method, but one without MODEL still has a model record whose
  // name is empty. Code that reads them has to test the two differently.
  EXPECT_EQ(cpty_type("PLAIN")->model->model.length, 0);
}

TEST_F(CreditStatementTest, BaseTypesAndRedefinitions) {
  declare_counterparty();
  ASSERT_EQ(run("counterparty base variables=(rating) method=basemethod;"), 0);
  // The base has to be defined first, because its name is looked up when the derived type is read;
  // a name not found fails with 7729, as ORPHAN shows.
  ASSERT_EQ(run("counterparty derived basetype=base variables=(score rating);"), 0);
  cptytype* d = cpty_type("DERIVED");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->super, cpty_type("BASE"));
  EXPECT_EQ(d->method, cpty_type("BASE")->method);  // inherited: it has none of its own
  // The base's five variables, then SCORE; RATING is counted for the base and for the list.
  EXPECT_EQ(keys(d->variables), (Keys{"RATING", "_LGD_", "_PD_", "CPTYTYPE", "CPTYID", "SCORE"}));
  EXPECT_EQ(d->variable_count, 6);

  clear_message_events();
  EXPECT_EQ(run("counterparty orphan basetype=nosuch;"), 1);
  EXPECT_EQ(numbers(), std::vector<int>{7729});
  // A failed base lookup must leave no half-built type behind in the table.
  EXPECT_EQ(cpty_type("ORPHAN"), nullptr);

  // A redefinition replaces the registration.
  ASSERT_EQ(run("counterparty base method=other;"), 0);
  EXPECT_EQ(get_num_items(con->counterparty->types), 2);
  EXPECT_EQ(std::string(cpty_type("BASE")->method->name.text, 5), "OTHER");
  // The new BASE is entered after DERIVED, so a redefinition removes the old entry and adds
  // another at the end. The number of types stays at two.
  EXPECT_EQ(keys(con->counterparty->types), (Keys{"DERIVED", "BASE"}));
}

TEST_F(CreditStatementTest, CounterpartyDataSourceMapsColumnsToInputVariables) {
  declare_counterparty();
  // Each pair is written column = variable, and a name alone stands for both. s = score is refused
  // with 7742 because SCORE is computed, and x = nosuch with 7740 because it is unknown; neither
  // fails the statement.
  EXPECT_EQ(run("cptydata book file=nolib.nodata variables=(id = cptyid rating s = score "
                "counterpartytype x = nosuch);"),
            0);
  // The data set is not on the search path (reported, kept); a computed and an unknown
  // variable are not mapped.
  EXPECT_EQ(numbers(), (std::vector<int>{1015, 7742, 7740}));
  auto* ds = value<cptydataset>(con->counterparty->datasets, "BOOK");
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(ds->mapping_used, 1);
  EXPECT_STREQ(ds->input->libref, "nolib.nodata");
  ASSERT_NE(ds->score_file, nullptr);
  EXPECT_EQ(keys(ds->variables), (Keys{"CPTYID", "RATING", "CPTYTYPE"}));
  // Mapped: a copy whose alias is the column. System variables the mapping left out: the
  // read ones are added, every one is counted.
  auto* id = value<cptyvar>(ds->variables, "CPTYID");
  EXPECT_EQ(std::string(id->alias.text, id->alias.length), "ID");
  // The data source holds its own copy, so the alias ID does not reach the container's record.
  // Both still point to the same engine variable.
  EXPECT_NE(id, value<cptyvar>(con->counterparty->variables, "CPTYID"));
  EXPECT_EQ(id->var, value<cptyvar>(con->counterparty->variables, "CPTYID")->var);
  auto* type = value<cptyvar>(ds->variables, "CPTYTYPE");
  // The statement wrote counterpartytype, but the variable is found and aliased under its system
  // name, CPTYTYPE.
  EXPECT_EQ(std::string(type->alias.text, type->alias.length), "CPTYTYPE");
  // Three mapped variables plus the two system variables that were not mapped, _LGD_ and _PD_,
  // make 5. Those two are computed, so they are counted without being entered in the table, and
  // the count exceeds the number of keys.
  EXPECT_EQ(ds->variable_count, 5);

  // Without a mapping: the read system variables alone.
  ASSERT_EQ(run("cptydata plain file=x;"), 0);
  auto* plain = value<cptydataset>(con->counterparty->datasets, "PLAIN");
  EXPECT_EQ(plain->mapping_used, 0);
  EXPECT_EQ(keys(plain->variables), (Keys{"CPTYTYPE", "CPTYID"}));

  clear_message_events();
  EXPECT_EQ(run("cptydata nofile;"), 1);
  // This message belongs to set 670, which numbers() leaves out by default, so has() is used.
  EXPECT_TRUE(has(670, 1094));
  EXPECT_EQ(value<cptydataset>(con->counterparty->datasets, "NOFILE"), nullptr);

  // The name of an instrument data source is refused.
  RSKOBJF* entry = nullptr;
  NameHead name = stmt::name_of("POSITIONS", 9);
  // Defines an instrument data source directly in the engine. The two sorts of data source share
  // one space of names, so CPTYDATA may not reuse POSITIONS, even written in lower case.
  ASSERT_EQ(rskdatd(con, &entry, &name, nullptr, kFormatSimple, nullptr, nullptr, nullptr), 0);
  clear_message_events();
  EXPECT_EQ(run("cptydata positions file=x;"), 1);
  EXPECT_EQ(numbers(), std::vector<int>{7753});
  EXPECT_EQ(value<cptydataset>(con->counterparty->datasets, "POSITIONS"), nullptr);
}

TEST_F(CreditStatementTest, MitigationTypesAndDataSources) {
  declare_mitigation();
  // The container exists by now, so this is not the 327 issued before any declaration. 302 is
  // issued because no mitigation type has been defined; the same form succeeds in the PRINT test
  // once there is one.
  EXPECT_EQ(run("mitdata pledges file=x;"), 1);
  EXPECT_EQ(numbers(), std::vector<int>{302});

  clear_message_events();
  ASSERT_EQ(run("mitigation collateral variables=(haircut _exposure_) method=apply "
                "desc='Pledged assets';"),
            0);
  EXPECT_EQ(numbers(), std::vector<int>{7743});
  auto* t = value<mittype>(con->mitigation->types, "COLLATERAL");
  ASSERT_NE(t, nullptr);
  // HAIRCUT and the seven system variables make 8. _exposure_ was refused in the list but is among
  // the seven.
  EXPECT_EQ(t->variable_count, 8);
  EXPECT_EQ(keys(t->variables).front(), "HAIRCUT");
  EXPECT_STREQ(t->label, "Pledged assets");

  clear_message_events();
  ASSERT_EQ(run("mitigation guarantee basetype=collateral;"), 0);
  // Without a METHOD of its own the derived type shares the base's method record, not a copy of
  // it.
  EXPECT_EQ(value<mittype>(con->mitigation->types, "GUARANTEE")->method, t->method);

  ASSERT_EQ(run("mitdata pledges file=x type=collateral variables=(cut = haircut);"), 0);
  auto* ds = value<mitdataset>(con->mitigation->datasets, "PLEDGES");
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(ds->type, t);
  EXPECT_EQ(keys(ds->variables), (Keys{"HAIRCUT", "EXPOSUREID", "MITIGANTID", "MITIGATIONTYPE"}));
  // The count starts at the number of configuration variables, then counts as for
  // counterparties.
  EXPECT_EQ(ds->variable_count, con->mitigation->variable_count + 1 + 7);

  clear_message_events();
  // An unknown TYPE is reported with 329 but does not fail the statement. The data source is
  // stored with a null type, so users of the type have to allow for that.
  ASSERT_EQ(run("mitdata other file=x type=nosuch;"), 0);
  EXPECT_TRUE(has(598, 329));
  EXPECT_EQ(value<mitdataset>(con->mitigation->datasets, "OTHER")->type, nullptr);
}

TEST_F(CreditStatementTest, PrintListsTypesAndDataSources) {
  declare_counterparty();
  declare_mitigation();
  ASSERT_EQ(run("counterparty retail variables=(rating) method=scoreit;"), 0);
  ASSERT_EQ(run("counterparty big basetype=retail;"), 0);
  ASSERT_EQ(run("cptydata book file=x variables=(id = cptyid);"), 0);
  ASSERT_EQ(run("mitigation collateral;"), 0);
  ASSERT_EQ(run("mitdata pledges file=y;"), 0);
  clear_message_events();
  ASSERT_EQ(run("print counterparty mitigation cptydata=(book nosuch) mitdata=(pledges);"), 0);
  // A type is listed as a heading, its variable count, one 2053 for each of its five variables and
  // its method. BIG names no variables and still prints five, all taken from RETAIL.
  std::vector<int> expected = {2051, 2052, 2053, 2053, 2053, 2053, 2053, 2054,  // RETAIL
                               2051, 2052, 2053, 2053, 2053, 2053, 2053, 2054,  // BIG
                               2056, 2057};
  // COLLATERAL has no variables of its own, so its seven lines are the system variables alone.
  expected.insert(expected.end(), 7, 2058);
  // BOOK gives two variable lines, the mapped CPTYID and the CPTYTYPE that was added. PLEDGES,
  // without a mapping, gives the three read system variables. The unknown name in the CPTYDATA
  // list adds nothing to this sequence.
  expected.insert(expected.end(), {2059, 2237, 2238, 2239, 2239, 2257, 2258});
  expected.insert(expected.end(), 3, 2239);
  EXPECT_EQ(numbers(), expected);
  const auto& events = message_events();
  EXPECT_EQ(events[0].args, (std::vector<std::string>{"RETAIL", ""}));
  // The second argument is the name of the base type, which is empty for RETAIL because it has
  // none.
  EXPECT_EQ(events[8].args, (std::vector<std::string>{"BIG", "RETAIL"}));
  EXPECT_EQ(events[1].args[0], "5");
  EXPECT_EQ(events[2].args[0], "0");
  EXPECT_EQ(events[2].args[1], "rating");  // the engine variable's name as declared
  EXPECT_EQ(events[7].args, (std::vector<std::string>{"", "SCOREIT"}));  // no such method yet
  // Position 26 follows from the sequence above: 8 events for RETAIL, 8 for BIG and 10 for
  // COLLATERAL come before BOOK's heading. A change to any of those listings moves the indexes
  // from here on.
  EXPECT_EQ(events[26].args, (std::vector<std::string>{"BOOK"}));
  EXPECT_EQ(events[27].args, (std::vector<std::string>{"x"}));
  // Variable lines are numbered from 0 and show the data set column before the variable it feeds.
  EXPECT_EQ(events[28].args, (std::vector<std::string>{"0", "ID", "CPTYID"}));
}

}  // namespace
}  // namespace qor

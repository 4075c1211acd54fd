// DECLARE and ARRAY turn their items into variables, report bad items and go on with the
// others; the data-set READ and WRITE statements move definitions through a data set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "credit/counterparty_config.h"
#include "credit/mitigation_config.h"
#include "engine/rskcon.h"
#include "engine/rskvar.h"
#include "engine/variables.h"
#include "host/missing.h"
#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "procrisk/rada_grammar.h"
#include "statements/statements.h"
#include "support/hash_table.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

using platform::clear_message_events;
using platform::message_events;

// Fixture that runs declaration statements and checks their outcome from both sides: which
// variables the context now holds, and how many times a given message was issued.
class DeclarationTest : public StatementTest {
 protected:
  // How often message (set, number) was issued since the events were last cleared.
  int count(int set, int number) {
    int n = 0;
    for (const auto& e : message_events()) n += e.set == set && e.number == number;
    return n;
  }
  RSKVAR* var(const std::string& name) {
    // The name head points into the caller's string without copying it, so the string must outlive
    // the lookup. The cast drops const because the head's text pointer is writable.
    NameHead n{0, static_cast<std::uint16_t>(name.size()), const_cast<char*>(name.data())};
    return rskvar(con, &n);
  }
  static std::string text(const RSKNAME& n) { return std::string(n.text, n.length); }
};

TEST_F(DeclarationTest, EveryGroupDefinesItsKindTypeAndRole) {
  ASSERT_EQ(run("declare instvars=(i1 char 8 var label='Instrument text' format=$char8. "
                "group=g1 drop nofx, i2 num class rollup=valwgt comptype=exposure)"
                " rfvars=(r1 num ir currency=EUR maturity=3 month category=(c1 c2),"
                " r2 num var refmap=(r1='key'))"
                " refvars=(f1 num var currency=USD fromcur=EUR)"
                " outvars=(o1 num computed)"
                " projvars=(p1 date var)"
                " statevars=(s1 num var)"
                " cptyvars=(k1 num var)"
                " mitvars=(m1 char 4 var);"),
            0);
  struct Expect {
    const char* name;
    int kind, data_type, role;
  };
  // The word VAR does not map to one role: it gives 201 for an instrument variable, 301 for a
  // reference, 221 for a project, 241 for a state, 901 for a counterparty and 910 for a mitigation
  // variable.
  const Expect expected[] = {
      {"i1", kKindInstrument, kTypeChar, 201},  {"i2", kKindInstrument, kTypeNum, kRoleClass},
      {"r1", kKindFactor, kTypeNum, kRoleIr},   {"r2", kKindFactor, kTypeNum, kRoleVar},
      {"f1", kKindReference, kTypeNum, 301},    {"o1", kKindOutput, kTypeNum, kRoleComputed},
      {"p1", kKindProject, kTypeDate, 221},     {"s1", kKindState, kTypeNum, 241},
      {"k1", kKindCounterparty, kTypeNum, 901}, {"m1", kKindMitigation, kTypeChar, 910},
  };
  for (const Expect& e : expected) {
    RSKVAR* v = var(e.name);
    ASSERT_NE(v, nullptr) << e.name;
    EXPECT_EQ(v->kind, e.kind) << e.name;
    EXPECT_EQ(v->data_type, e.data_type) << e.name;
    EXPECT_EQ(v->role, e.role) << e.name;
  }
  RSKVAR* i1 = var("i1");
  EXPECT_EQ(i1->value_length, 8);
  EXPECT_EQ(std::string(i1->group, i1->group_length), "g1");
  EXPECT_EQ(i1->drop, 1);
  EXPECT_EQ(i1->no_fx, 1);
  // Written as $char8. and stored in upper case, whereas the group name g1 keeps its case.
  EXPECT_EQ(text(i1->format), "$CHAR8.");
  EXPECT_EQ(var("i2")->rollup, 1);
  EXPECT_EQ(var("i2")->comptype, 3);

  RSKVAR* r1 = var("r1");
  EXPECT_EQ(std::string(r1->currency, 3), "EUR");
  EXPECT_EQ(r1->maturity, 3);
  // The unit code for MONTH happens to equal the maturity of 3 written in the statement; they are
  // separate fields. Without MATURITY, as for r2, the value is missing and the unit is 4.
  EXPECT_EQ(r1->maturity_unit, 3);
  EXPECT_EQ(r1->category_count, 2);
  EXPECT_EQ(var("r2")->pair_count, 1);
  RSKVAR* f1 = var("f1");
  // A reference variable keeps its two currencies as names, CURRENCY first and FROMCUR second,
  // while a factor such as r1 holds CURRENCY in its currency field.
  EXPECT_EQ(text(f1->ref_name1), "USD");
  EXPECT_EQ(text(f1->ref_name2), "EUR");
  EXPECT_TRUE(is_missing(var("r2")->maturity));
  EXPECT_EQ(var("r2")->maturity_unit, 4);
  // A declaration must leave all three rebuild flags set, so that variables, types and methods are
  // brought up to date before they are next used.
  EXPECT_EQ(con->var_rebuild_pending + con->type_rebuild_pending + con->method_rebuild_pending, 3);
  EXPECT_GT(con->last_declaration, 0);
}

TEST_F(DeclarationTest, ABadItemIsSkippedAndTheOthersAreDefined) {
  // An unknown role fails its item and its group; the group's other items and the other
  // groups are defined.
  EXPECT_EQ(run("declare instvars=(a num var) rfvars=(r1 num badrole, r2 num var)"
                " statevars=(s num var);"),
            1);
  // 1113 is the message for the role. The other two, 1090 and 1111, come once more in the bad type
  // case below, where 1112 takes the place of 1113.
  EXPECT_EQ(count(670, 1113), 1);
  EXPECT_EQ(count(670, 1090), 1);
  EXPECT_EQ(count(670, 1111), 1);
  EXPECT_NE(var("a"), nullptr);
  EXPECT_EQ(var("r1"), nullptr);
  EXPECT_NE(var("r2"), nullptr);
  EXPECT_NE(var("s"), nullptr);

  // A type that the group's type class does not hold (the grammar lets no such word through,
  // so the parsed node is changed) fails only its item.
  clear_message_events();
  RSKSTMT* s = parse("declare instvars=(t1 num var, t2 num var);");
  RSKSLOT* types = rskslot(s, 4);
  // Stops the test unless the slot really holds a list of texts, because the next step writes
  // straight into its buffer.
  ASSERT_EQ(types->list_kind, kPsListTexts);
  // Overwrites the three letters of the first item's type, without a terminator, so the list keeps
  // its layout and the second item is still NUM.
  std::memcpy(static_cast<char*>(types->list.buffer), "QQQ", 3);
  EXPECT_EQ(rspstmt(con, s), 1);
  EXPECT_EQ(count(670, 1112), 1);
  EXPECT_EQ(count(670, 1090), 1);
  EXPECT_EQ(count(670, 1111), 1);
  EXPECT_EQ(var("t1"), nullptr);
  EXPECT_NE(var("t2"), nullptr);
}

TEST_F(DeclarationTest, AShortCurrencyIsReportedAndTheVariableDefined) {
  EXPECT_EQ(run("declare rfvars=(r num var currency=EU);"), 0);
  EXPECT_NE(var("r"), nullptr);
  // 1111 accompanies a failed group in the test above. Its absence, with a result of 0, shows that
  // a currency of two letters does not count as a failed item.
  EXPECT_EQ(count(670, 1111), 0);
}

TEST_F(DeclarationTest, CounterpartyAndMitigationVariablesJoinTheirConfiguration) {
  EXPECT_EQ(run("declare cptyvars=(counterpartyid num var, rating num var)"
                " mitvars=(mitigantid num var, haircut num var);"),
            0);
  // The configurations' own system variables are not declared again: the one declared as
  // COUNTERPARTYID is CPTYID, which keeps the type its configuration gave it.
  EXPECT_EQ(count(598, 7743), 2);
  EXPECT_EQ(var("counterpartyid"), nullptr);
  ASSERT_NE(var("CPTYID"), nullptr);
  // The statement asked for NUM. The type is still CHAR, so the declaration did not overwrite the
  // existing variable.
  EXPECT_EQ(var("CPTYID")->data_type, kTypeChar);
  ASSERT_NE(var("MITIGANTID"), nullptr);
  EXPECT_EQ(var("MITIGANTID")->data_type, kTypeChar);

  ASSERT_NE(con->counterparty, nullptr);
  ASSERT_NE(con->mitigation, nullptr);
  ASSERT_NE(var("rating"), nullptr);
  EXPECT_EQ(var("rating")->kind, kKindCounterparty);
  // The configuration tables use upper-case keys, although the variable was declared, and is found
  // in the engine, as rating.
  EXPECT_NE(hash_query(con->counterparty->variables, "RATING"), nullptr);
  EXPECT_NE(hash_query(con->mitigation->variables, "HAIRCUT"), nullptr);
}

TEST_F(DeclarationTest, ArraysOverElementsOrATimeGrid) {
  ASSERT_EQ(run("declare rfvars=(z1 num ir currency=EUR maturity=1 year,"
                " z2 num ir currency=EUR maturity=2 year);"),
            0);
  clear_message_events();
  EXPECT_EQ(run("array curve ir elements=z1 z2 timegrid=g desc='Zero curve' currency=EUR;"), 0);
  // ELEMENTS and TIMEGRID exclude each other. Given both, the array is built from its elements,
  // 1002 is issued once, and array_flag stays 0; with the grid alone, as for vols, the flag is 1
  // and the grid's name is kept.
  EXPECT_EQ(count(670, 1002), 1);
  RSKVAR* curve = var("curve");
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->data_type, kTypeArray);
  EXPECT_EQ(curve->kind, kKindFactor);
  EXPECT_EQ(curve->array_flag, 0);
  int elements = 0;
  for (NameListNode* n = curve->elements_head; n; n = n->next) ++elements;
  EXPECT_EQ(elements, 2);

  EXPECT_EQ(run("array vols var timegrid=g;"), 0);
  ASSERT_NE(var("vols"), nullptr);
  EXPECT_EQ(var("vols")->array_flag, 1);
  EXPECT_EQ(text(var("vols")->lag_grid_name), "g");

  struct Case {
    const char* statement;
    int message;
  };
  // An array with neither elements nor a grid fails with 1006, and an unknown kind word with 1001.
  // In the second case the elements are valid, so the kind alone decides.
  const Case failing[] = {
      {"array bare var;", 1006},
      {"array odd nosuchkind elements=z1;", 1001},
  };
  for (const Case& c : failing) {
    clear_message_events();
    EXPECT_EQ(run(c.statement), 1) << c.statement;
    EXPECT_EQ(count(670, c.message), 1) << c.statement;
  }
  EXPECT_EQ(var("odd"), nullptr);
}

TEST_F(DeclarationTest, DataSetStatementsLocateTheirDataSet) {
  EXPECT_EQ(run("declare rfvars=(x num var label='Rate x' maturity=6 month);"), 0);
  clear_message_events();
  EXPECT_EQ(run("writevars out=vars_out;"), 0);
  EXPECT_EQ(count(670, 2011) + count(670, 1012), 0);

  NameHead x{0, 1, const_cast<char*>("x")};
  // Removes x from the context, so that finding it after READVARS proves it came from the data
  // set. The check that follows makes sure it is really gone.
  rskvarf(con, rskvar(con, &x));
  ASSERT_EQ(var("x"), nullptr);
  // WRITEVARS named the data set without a library and it is read back from WORK, which is where a
  // one-level name is placed.
  EXPECT_EQ(run("readvars data=work.vars_out;"), 0);
  ASSERT_NE(var("x"), nullptr);
  EXPECT_EQ(var("x")->maturity, 6);

  clear_message_events();
  // Cleared beforehand so that the 1 checked below can only come from READVARS, which asks for a
  // rebuild even when its data set is not found.
  con->var_rebuild_pending = 0;
  EXPECT_NE(run("readvars data=work.no_such_set;"), 0);
  EXPECT_EQ(count(670, 1010), 1);
  EXPECT_EQ(con->var_rebuild_pending, 1);

  // Instrument types go through a data set of their own, an empty set of types too.
  clear_message_events();
  EXPECT_EQ(run("writetypes out=types_out;"), 0);
  EXPECT_EQ(run("readtypes data=work.types_out;"), 0);
  EXPECT_EQ(count(670, 2011) + count(670, 1010) + count(670, 1011), 0);

  // Both flags are cleared to tell the two statements apart: a failed READTYPES asks for a rebuild
  // of the types and leaves the variables' flag alone, while READVARS above set the latter.
  con->var_rebuild_pending = con->type_rebuild_pending = 0;
  run("readtypes data=work.no_such_set;");
  EXPECT_EQ(con->var_rebuild_pending, 0);
  EXPECT_EQ(con->type_rebuild_pending, 1);
}

}  // namespace
}  // namespace qor

// The statements that define statistics sets, cross-classifications, transformation sets,
// time grids, parameter matrices and named filters: what each puts in the engine record,
// which failures store the object anyway and which store nothing.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/cross_classes.h"
#include "engine/filters.h"
#include "engine/market_data_registry.h"
#include "engine/parameter_matrices.h"
#include "engine/statistics_sets.h"
#include "engine/time_grids.h"
#include "engine/transformation_sets.h"
#include "envstore/environment.h"
#include "host/library.h"
#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "procrisk/rada_grammar.h"
#include "statements/statements.h"
#include "tests/unit/statements/statement_test.h"
#include "tests/unit/engine/filter_variables.h"

namespace qor {
namespace {

using platform::clear_message_events;
using testing::count_message;
using testing::text;

std::string str(const RSKNAME& n) { return std::string(n.text, n.length); }

// The statements run against the filter tests' variables: Notional (a number) and Rating (a
// character class variable) are instrument variables.
class SetStatements : public testing::FilterVariablesTest {
 protected:
  // Runs every statement of the text through the dispatcher; the largest result.
  int run(const std::string& statements) { return statements_.run(con, statements); }
  // The engine record of the object of that name, through the kind's lookup.
  template <class Record>
  Record* record(RSKOBJF* (*lookup)(RSKCON*, const NameHead*), const char* name) {
    NameHead n = text(name);
    RSKOBJF* object = lookup(con, &n);
    return object ? static_cast<Record*>(object->record) : nullptr;
  }
  // A matrix is a transformation once its market data source is registered.
  void register_market_data(const char* name) {
    NameHead source = text(name);
    RSKOBJF* registered = nullptr;
    ASSERT_EQ(
        rskidsd(con, &registered, &source, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0),
        0);
  }
  // Whether the current environment's catalog holds an entry of that name.
  bool stored(const char* name) {
    const RSKENV* env = con->environment;
    XLHANDLE* h = nullptr;
    if (xlopen(env->libref, env->catalog, env->catalog_length, kXlInput, &h) != 0) return false;
    XLDIR* dir = nullptr;
    bool found = false;
    if (xldopen(h, "*", &dir) == 0) {
      XLENTRY e;
      while (xldread(dir, &e) == 0) found = found || strcasecmp(e.name, name) == 0;
      xldclos(dir);
    }
    xlclose(h);
    return found;
  }
  ParsedStatements statements_;
};

TEST_F(SetStatements, StatisticsKeepTheAcceptedItemsAndFailForTheOthers) {
  EXPECT_EQ(run("statistics st1 desc='Sizes' n notional, sum notional = total, max rating,"
                " mean nosuch, min insttype;"),
            1);
  EXPECT_EQ(count_message(670, 1168), 1);  // Rating is not numeric
  EXPECT_EQ(count_message(670, 1150), 2);  // unknown, and a system variable
  auto* set = record<RSKTSG>(rsktsg, "st1");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 2);
  EXPECT_EQ(set->head->statistic, 4);  // N
  EXPECT_EQ(str(set->head->variable), "notional");
  EXPECT_EQ(set->head->result.length, 0);
  EXPECT_EQ(set->tail->statistic, 1);  // SUM
  EXPECT_EQ(str(set->tail->result), "total");
  EXPECT_TRUE(stored("st1"));  // stored although items failed

  clear_message_events();
  EXPECT_EQ(run("statistics st2 wgtmean notional, std notional, wgt notional;"), 0);
  auto* codes = record<RSKTSG>(rsktsg, "st2");
  ASSERT_EQ(codes->count, 3);
  EXPECT_EQ(codes->head->statistic, 3);
  EXPECT_EQ(codes->head->next->statistic, 7);
  EXPECT_EQ(codes->tail->statistic, 9);
  EXPECT_TRUE(stored("st2"));
}

TEST_F(SetStatements, StatisticKeywordsAreLookedUpInUpperCase) {
  // The grammar admits only the known keywords; a keyword changed after parsing shows what
  // the lookup does with it.
  struct Case {
    const char* keyword;
    int rc;
    int count;  // statistics in the stored set
  };
  const Case cases[] = {{"max", 0, 1}, {"Std", 0, 1}, {"xyz", 1, 0}};  // three letters
  for (const Case& c : cases) {
    clear_message_events();
    RSKSTMT* statement = statements_.parse("statistics sk sum notional;");
    ASSERT_NE(statement, nullptr);
    RSKSLOT* keywords = rskslot(statement, 3);
    ASSERT_NE(keywords, nullptr);
    ASSERT_EQ(keywords->list.used, 4);  // "SUM" and its terminator
    std::memcpy(keywords->list.buffer, c.keyword, 3);
    EXPECT_EQ(rspstmt(con, statement), c.rc) << c.keyword;
    EXPECT_EQ(count_message(670, 1149), c.rc) << c.keyword;
    auto* set = record<RSKTSG>(rsktsg, "sk");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, c.count) << c.keyword;
    EXPECT_TRUE(stored("sk"));
  }
}

TEST_F(SetStatements, CrossClassHierarchiesAndTheirCrossedVariables) {
  EXPECT_EQ(run("crossclass cc1 (instid rating * notional) (rating);"), 0);
  auto* ccs = record<RSKCCS>(rskccs, "cc1");
  ASSERT_NE(ccs, nullptr);
  ASSERT_EQ(ccs->count, 2);
  std::vector<std::string> first;
  for (ClassVariableNode* v = ccs->head->head; v; v = v->next)
    first.push_back((v->crossed ? "*" : "") + str(v->name));
  EXPECT_EQ(first, (std::vector<std::string>{"instid", "rating", "*notional"}));
  EXPECT_EQ(ccs->tail->count, 1);
  EXPECT_TRUE(stored("cc1"));

  // An unknown variable of the second hierarchy stores nothing.
  clear_message_events();
  EXPECT_EQ(run("crossclass cc2 (rating) (nosuch);"), 1);
  EXPECT_EQ(count_message(670, 1086), 1);
  EXPECT_FALSE(stored("cc2"));
}

TEST_F(SetStatements, TimeGridPointsAreYearsInAscendingOrder) {
  con->var_rebuild_pending = con->method_rebuild_pending = 0;
  EXPECT_EQ(run("timegrid g1 (1 y, 6 m, 2, 14 days);"), 0);
  auto* grid = record<RSKTGD>(rsktgd, "g1");
  ASSERT_NE(grid, nullptr);
  std::vector<double> years;
  for (TimeGridElement* e = grid->head; e; e = e->next) years.push_back(e->years);
  ASSERT_EQ(years.size(), 4u);
  EXPECT_NEAR(years[0], 14.0 / 365, 1e-3);
  EXPECT_DOUBLE_EQ(years[1], 0.5);
  EXPECT_DOUBLE_EQ(years[2], 1);
  EXPECT_DOUBLE_EQ(years[3], 2);  // without a unit: years
  EXPECT_EQ(grid->tail->unit, kUnitYear);
  EXPECT_TRUE(stored("g1"));
  // Variables and methods that name a grid are built again before they are used.
  EXPECT_EQ(con->var_rebuild_pending, 1);
  EXPECT_EQ(con->method_rebuild_pending, 1);
}

TEST_F(SetStatements, TransformationSetsStoreNothingAfterAnUnknownElement) {
  // The catalog outlives the test in this process: the names are this test's own (other tests
  // store instrument types t1, t2, ...).
  register_market_data("md1");
  EXPECT_EQ(run("parameter pm1 columns=(a b) data=md1 lintrans;"), 0);
  EXPECT_EQ(run("rftrans rft1 pm1;"), 0);
  auto* set = record<RSKPRS>(rskprs, "rft1");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 1);
  EXPECT_EQ(set->head->kind, kElementMatrix);
  EXPECT_TRUE(stored("rft1"));

  clear_message_events();
  EXPECT_NE(run("rftrans rft2 pm1 nosuch;"), 0);
  EXPECT_EQ(count_message(670, 1090), 0);
  EXPECT_EQ(count_message(670, 1089), 0);
  EXPECT_FALSE(stored("rft2"));
}

TEST_F(SetStatements, ParameterMatricesKeepTheirRowAndColumnNames) {
  EXPECT_EQ(run("parameter pm2 desc='Loadings' cols=(root1-root3 level) rows=x data=md2;"), 0);
  auto* m = record<RSKPMX>(rskpmx, "pm2");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cols.given, 1);
  ASSERT_EQ(m->cols.count, 4);
  EXPECT_EQ(std::string(m->cols.entries[2].name, m->cols.entries[2].length), "root3");
  EXPECT_EQ(std::string(m->cols.entries[3].name, m->cols.entries[3].length), "level");
  EXPECT_EQ(m->rows.given, 1);
  EXPECT_EQ(m->rows.count, 1);
  EXPECT_EQ(str(m->inputds), "md2");
  EXPECT_EQ(m->transform, 0);
  EXPECT_TRUE(stored("pm2"));

  EXPECT_EQ(run("parameter pm3;"), 0);
  auto* bare = record<RSKPMX>(rskpmx, "pm3");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->cols.given, 0);
  EXPECT_EQ(bare->rows.given, 0);
}

TEST_F(SetStatements, FilterStringsAreJoinedByBlanksWithTheirBreaks) {
  EXPECT_EQ(run("filter f1 where 'notional>1' 'and rating=\"AA\"';"), 0);
  auto* f = record<RSKWHR>(rskwhr, "f1");
  ASSERT_NE(f, nullptr);
  const std::string expected = "notional>1 and rating=\"AA\"";
  EXPECT_EQ(std::string(f->text.text, f->text.length), expected);
  EXPECT_EQ(f->text.capacity, expected.size() + 1);
  ASSERT_EQ(f->position_count, 2);
  EXPECT_EQ(f->positions[0], 10);
  EXPECT_EQ(f->positions[1], static_cast<int>(expected.size()));
  EXPECT_TRUE(stored("f1"));

  struct Case {
    const char* statement;
    int message;
  };
  const Case refused[] = {
      {"filter f2;", 1110},                        // no WHERE text
      {"filter f3 where 'nosuch = 1';", 1083},     // not an input variable
      {"filter f4 where 'notional >' '';", 1083},  // does not parse
  };
  for (const Case& c : refused) {
    clear_message_events();
    EXPECT_EQ(run(c.statement), 1) << c.statement;
    EXPECT_EQ(count_message(670, c.message), 1) << c.statement;
  }
  EXPECT_FALSE(stored("f2"));
  EXPECT_FALSE(stored("f3"));
  EXPECT_FALSE(stored("f4"));

  // A joined text longer than a text head counts is refused before anything is defined.
  std::string piece;
  while (piece.size() < 40000) piece += "notional > 1 or ";
  clear_message_events();
  EXPECT_EQ(run("filter f5 where '" + piece + "' '" + piece + "' 'notional > 2';"), 1);
  EXPECT_EQ(count_message(598, 2185), 1);
  EXPECT_EQ(record<RSKWHR>(rskwhr, "f5"), nullptr);
}

TEST_F(SetStatements, DeleteRemovesEveryKindOfSet) {
  register_market_data("md1");
  ASSERT_EQ(run("statistics s1 n notional; crossclass c1 (rating); timegrid g1 (1 y);"
                "parameter p1 data=md1; rftrans r1 p1; filter f1 where 'notional > 0';"),
            0);
  for (const char* name : {"s1", "c1", "g1", "p1", "r1", "f1"}) EXPECT_TRUE(stored(name)) << name;
  con->var_rebuild_pending = 0;
  EXPECT_EQ(run("delete statistics=s1 crossclass=c1 timegrid=g1 parameter=p1 rftrans=r1"
                " filter=f1;"),
            0);
  for (const char* name : {"s1", "c1", "g1", "p1", "r1", "f1"}) EXPECT_FALSE(stored(name)) << name;
  EXPECT_EQ(record<RSKTSG>(rsktsg, "s1"), nullptr);
  EXPECT_EQ(record<RSKWHR>(rskwhr, "f1"), nullptr);
  EXPECT_EQ(con->var_rebuild_pending, 1);  // a time grid went
  clear_message_events();
  EXPECT_EQ(run("delete timegrid=g1;"), 1);
  EXPECT_EQ(count_message(670, 1030), 1);
}

}  // namespace
}  // namespace qor

// The dialect translator: one table of dialect inputs and the SQLite text they become, the
// attributes kept from the select list, OUTER UNION CORR, column definitions and the
// failures that must be reported rather than passed on.
#include <gtest/gtest.h>

#include "platform/sql/sql_translate.h"

namespace qor::platform::sql {
namespace {

TEST(SqlTranslate, DialectBecomesSqliteText) {
  struct Case {
    const char* input;
    const char* lib;
    const char* expected;
  } cases[] = {
      // one-level names belong to the default library; two-level names keep theirs
      {"select a from t", "WORK", "SELECT \"a\" FROM \"WORK.T\" AS \"T\""},
      {"select x.a from res.states_a x", "WORK",
       "SELECT \"x\".\"a\" FROM \"RES.STATES_A\" AS \"x\""},
      {"select * from STATES_a a, STATES_v v", "RES",
       "SELECT * FROM \"RES.STATES_A\" AS \"a\", \"RES.STATES_V\" AS \"v\""},
      {"select * from res    .m", "WORK", "SELECT * FROM \"RES.M\" AS \"M\""},
      // comparisons are NULL-safe: missing equals missing
      {"select a from t where a = b and c ne d", "WORK",
       "SELECT \"a\" FROM \"WORK.T\" AS \"T\" WHERE \"a\" IS \"b\" AND \"c\" IS NOT \"d\""},
      {"select a from t where a eq 1 or a lt 2 or a ge 3 or a ^= 4", "W",
       "SELECT \"a\" FROM \"W.T\" AS \"T\" WHERE \"a\" IS 1.0 OR \"a\" < 2.0 OR \"a\" >= 3.0 OR "
       "\"a\" IS NOT 4.0"},
      // missing values are NULL; IS MISSING covers blank character values too
      {"select . as m, .A as n from t where x = .", "W",
       "SELECT NULL AS \"m\", NULL AS \"n\" FROM \"W.T\" AS \"T\" WHERE \"x\" IS NULL"},
      {"select a from t where t.b is missing and c is not null", "W",
       "SELECT \"a\" FROM \"W.T\" AS \"T\" WHERE qor_missing(\"t\".\"b\") AND NOT "
       "qor_missing(\"c\")"},
      {"select a from t where max(a, b) is missing", "W",
       "SELECT \"a\" FROM \"W.T\" AS \"T\" WHERE qor_missing(max(\"a\", \"b\"))"},
      // quoted strings of either kind; trailing blanks do not count in comparisons
      {"select \"it's\" as s from t where c = 'ab  '", "W",
       "SELECT 'it''s' AS \"s\" FROM \"W.T\" AS \"T\" WHERE \"c\" IS 'ab'"},
      // numbers are real so that division is never integer division; positions stay
      {"select a/2, 0. as z from t order by 1 desc, a", "W",
       "SELECT \"a\" / 2.0, 0. AS \"z\" FROM \"W.T\" AS \"T\" ORDER BY 1 DESC, \"a\""},
      // ORDER BY a name of the select list is that column even if the join makes it ambiguous
      {"select p.instnumber, s.statenumber from p p, s s order by instnumber, statenumber", "W",
       "SELECT \"p\".\"instnumber\", \"s\".\"statenumber\" FROM \"W.P\" AS \"p\", \"W.S\" AS "
       "\"s\" ORDER BY 1, 2"},
      // FORMAT= and LABEL= leave the text; CALCULATED repeats the named expression
      {"select v/f as r format=COMMA16.2 label='Ret', calculated r * 2 as d from t", "W",
       "SELECT \"v\" / \"f\" AS \"r\", (\"v\" / \"f\") * 2.0 AS \"d\" FROM \"W.T\" AS \"T\""},
      {"select a from t where calculated b > 0", "W", nullptr},
      // CASE, joins and subqueries pass through with their names translated
      {"select case when (c>0) then c else v end as x from t", "W",
       "SELECT CASE WHEN (\"c\" > 0.0) THEN \"c\" ELSE \"v\" END AS \"x\" FROM \"W.T\" AS \"T\""},
      {"select * from a left join lib.b on a.k = b.k", "W",
       "SELECT * FROM \"W.A\" AS \"A\" LEFT JOIN \"LIB.B\" AS \"B\" ON \"a\".\"k\" IS \"b\".\"k\""},
      {"select k from (select k from t) as s where k in (select k from u)", "W",
       "SELECT \"k\" FROM (SELECT \"k\" FROM \"W.T\" AS \"T\") AS \"s\" WHERE \"k\" IN (SELECT "
       "\"k\" FROM \"W.U\" AS \"U\")"},
      {"select mean(x), count(*) from t group by 1", "W",
       "SELECT avg(\"x\"), count(*) FROM \"W.T\" AS \"T\" GROUP BY 1"},
      // VALUES rows, the host's repeated VALUES among them
      {"values (1, 'a') values (., 'b')", "W", "VALUES (1.0, 'a'), (NULL, 'b')"},
      // names are checked as names; anything else is refused, never passed on
      {"select a from t; drop table x", "W", nullptr},
      {"select a from 9lib.t", "W", nullptr},
      {"select a from t where b = 'open", "W", nullptr},
      {"select a ** 2 from t", "W", nullptr},
      {"select * from t union corr select * from u", "W", nullptr},
      {"delete from t", "W", nullptr},
      {"select a length=1e99 from t", "W", nullptr},
  };
  for (const Case& c : cases) {
    Query q;
    std::string error;
    bool ok = translate_query(c.input, c.lib, &q, &error);
    if (!c.expected) {
      EXPECT_FALSE(ok) << c.input;
      EXPECT_FALSE(error.empty()) << c.input;
      continue;
    }
    ASSERT_TRUE(ok) << c.input << ": " << error;
    ASSERT_EQ(q.parts.size(), 1u) << c.input;
    EXPECT_EQ(q.parts[0], c.expected) << c.input;
  }
}

TEST(SqlTranslate, SelectItemsKeepTheirAttributes) {
  Query q;
  std::string error;
  ASSERT_TRUE(translate_query(
      "select a.x, y as z format=date9. label='When', s length=20, *, b.* from t a, u b", "W",
      &q, &error))
      << error;
  ASSERT_EQ(q.items.size(), 5u);
  EXPECT_EQ(q.items[0].name, "X");
  EXPECT_EQ(q.items[1].name, "Z");
  EXPECT_EQ(q.items[1].format, "date9.");
  EXPECT_EQ(q.items[1].label, "When");
  EXPECT_EQ(q.items[2].name, "S");
  EXPECT_EQ(q.items[2].length, 20);
  EXPECT_TRUE(q.items[3].star);
  EXPECT_TRUE(q.items[4].star);
  std::vector<TableRef> tables = {{"W", "T"}, {"W", "U"}};
  EXPECT_EQ(q.tables, tables);
}

TEST(SqlTranslate, OuterUnionCorrMatchesColumnsByName) {
  Query q;
  std::string error;
  ASSERT_TRUE(translate_query(
      "SELECT * FROM lib.c_1\n\tOUTER UNION CORR\n\tSELECT * FROM lib.c_3", "W", &q, &error));
  ASSERT_EQ(q.parts.size(), 2u);
  EXPECT_EQ(q.parts[1], "SELECT * FROM \"LIB.C_3\" AS \"C_3\"");
  std::vector<std::string> columns;
  std::string sql =
      outer_union_corr({"P1", "P2"}, {{"region", "MTM"}, {"Region", "desk", "mtm"}}, &columns);
  EXPECT_EQ(columns, (std::vector<std::string>{"region", "MTM", "desk"}));
  EXPECT_EQ(sql,
            "SELECT \"region\", \"MTM\", NULL AS \"desk\" FROM (P1) UNION ALL SELECT \"Region\", "
            "\"mtm\", \"desk\" FROM (P2)");
}

TEST(SqlTranslate, ColumnDefinitions) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t count;
  } cases[] = {
      {"a num, b char(8) label='Bee', c num format=comma10.2", true, 3},
      {"d date informat=date9. format=date9.", true, 1},
      {"a varchar(40000)", false, 0},
      {"a char(1e99)", false, 0},  // no length, and no exception either
      {"a char(.5)", false, 0},
      {"a blob", false, 0},
      {"9a num", false, 0},
      {"a num b num", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    std::vector<ColumnDef> defs;
    std::string error;
    EXPECT_EQ(parse_column_defs(c.text, &defs, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(defs.size(), c.count) << c.text;
    }
  }
  std::vector<ColumnDef> defs;
  std::string error;
  ASSERT_TRUE(parse_column_defs("b char(8) label='Bee', c num format=comma10.2", &defs, &error));
  EXPECT_TRUE(defs[0].character);
  EXPECT_EQ(defs[0].length, 8);
  EXPECT_EQ(defs[0].label, "Bee");
  EXPECT_FALSE(defs[1].character);
  EXPECT_EQ(defs[1].format, "comma10.2");
}

TEST(SqlTranslate, MemberNames) {
  struct Case {
    const char* text;
    bool ok;
    const char* lib;
    const char* mem;
  } cases[] = {
      {"work.x as", true, "WORK", "X"},
      {"x (a num)", true, "DEF", "X"},
      {"RES    .STATES as", true, "RES", "STATES"},
      {"toolonglib.x", false, "", ""},
      {"a.b-c", true, "A", "B"},
      {"'x'", false, "", ""},
  };
  for (const Case& c : cases) {
    TableRef t;
    std::size_t used = 0;
    ASSERT_EQ(parse_member_name(c.text, "DEF", &t, &used), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(t.libref, c.lib) << c.text;
    EXPECT_EQ(t.member, c.mem) << c.text;
  }
}

}  // namespace
}  // namespace qor::platform::sql

namespace qor::platform::sql {
namespace {

TEST(SqlTranslate, NestingHasALimitAndNoStackOverflow) {
  auto nested = [](int n) {
    return "select " + std::string(static_cast<std::size_t>(n), '(') + "a" +
           std::string(static_cast<std::size_t>(n), ')') + " from t";
  };
  struct Case {
    int depth;
    bool ok;
  } cases[] = {{100, true}, {10000, false}, {100000, false}};
  for (const Case& c : cases) {
    Query q;
    std::string error;
    EXPECT_EQ(translate_query(nested(c.depth), "W", &q, &error), c.ok) << c.depth;
    if (!c.ok) {
      EXPECT_NE(error.find("nest"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace qor::platform::sql

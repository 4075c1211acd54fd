// The SQL engine over the store: missing values to NULL and back, NULL-safe joins, the
// library of a view's one-level names, a view that refers to itself, DATASETS COPY of a data
// set and a view into another library, repeated columns, and deleting what is not there.
#include <gtest/gtest.h>

#include <cstring>

#include "host/missing.h"
#include "host/submit.h"
#include "platform/kernel/log_sink.h"
#include "platform/program/driver.h"
#include "platform/program/member_rows.h"
#include "platform/data/views.h"
#include "platform/sql/sql_engine.h"
#include "tests/unit/data/data_test_util.h"

namespace qor::platform::sql {
namespace {

using qor::testing::TempLibrary;

data::Column column(const char* name, int type, int length = 8) {
  data::Column c;
  c.name = name;
  c.type = type;
  c.length = length;
  return c;
}

// K (numeric) and C (character 4) with the given values.
void write_table(const std::string& lib, const std::string& mem,
                 const std::vector<std::pair<double, std::string>>& rows) {
  MemberRows d;
  d.columns = {column("K", kXoNumeric), column("C", kXoCharacter, 4)};
  d.row_length = data::layout_columns(&d.columns);
  for (const auto& [k, c] : rows) {
    std::vector<unsigned char> r(static_cast<std::size_t>(d.row_length), ' ');
    std::memcpy(r.data(), &k, 8);
    std::memcpy(r.data() + 8, c.data(), std::min<std::size_t>(c.size(), 4));
    d.rows.insert(d.rows.end(), r.begin(), r.end());
    ++d.count;
  }
  ASSERT_EQ(write_member_rows(lib, mem, d, false), 0);
}

double number_at(const Result& r, std::int64_t row, int col) {
  double v;
  std::memcpy(&v, r.rows.data() + row * r.row_length + r.columns[static_cast<std::size_t>(col)].offset, 8);
  return v;
}

std::string text_at(const Result& r, std::int64_t row, int col) {
  const data::Column& c = r.columns[static_cast<std::size_t>(col)];
  return std::string(reinterpret_cast<const char*>(r.rows.data() + row * r.row_length + c.offset),
                     static_cast<std::size_t>(c.length));
}

TEST(SqlEngine, MissingValuesMapToNullAndBack) {
  TempLibrary lib("SQLM");
  write_table("SQLM", "T", {{1, "a"}, {missing_value('A'), ""}, {missing_value(), "b"}});
  struct Case {
    const char* query;
    std::int64_t rows;
  } cases[] = {
      {"select k from sqlm.t where k is missing", 2},     // .A and . are both NULL
      {"select k from sqlm.t where c is missing", 1},     // a blank character value
      {"select k from sqlm.t where k = .", 2},
      {"select k from sqlm.t where k > 0", 1},
      {"select k from sqlm.t where c = ' '", 1},          // blanks equal the empty value
      {"select max(k, 0) as m from sqlm.t where max(k, 0) = 0", 2},  // missing is skipped
  };
  for (const Case& c : cases) {
    Result r;
    ASSERT_EQ(run_query(c.query, "WORK", &r), 0) << c.query;
    EXPECT_EQ(r.count, c.rows) << c.query;
  }
  Result r;
  ASSERT_EQ(run_query("select k, k + 1 as k1, c, . as m from sqlm.t", "WORK", &r), 0);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(number_at(r, 0, 1), 2.0);
  EXPECT_TRUE(is_missing(number_at(r, 1, 0)));
  EXPECT_TRUE(is_missing(number_at(r, 1, 1)));  // arithmetic on a missing value
  EXPECT_EQ(text_at(r, 1, 2), "    ");           // blank-padded to the source length
  EXPECT_EQ(r.columns[3].type, kXoNumeric);      // an all-NULL column is numeric
}

TEST(SqlEngine, JoinsMatchMissingKeys) {
  TempLibrary lib("SQLJ");
  write_table("SQLJ", "A", {{missing_value(), "base"}, {1, "one"}});
  write_table("SQLJ", "V", {{missing_value(), "x"}, {1, "y"}, {1, "z"}, {2, "w"}});
  Result r;
  ASSERT_EQ(run_query("select a.c, v.c as vc from sqlj.a a, sqlj.v v where a.k = v.k "
                      "order by vc",
                      "WORK", &r),
            0);
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(text_at(r, 0, 0), "base");
}

// A view whose opening replaces member SQLR.A with one of another layout (a character
// column of one byte, more rows), as another process may do at any moment.
class OneRow : public data::ViewRows {
 public:
  int next(unsigned char* row) override {
    if (done_) return kXoEndOfData;
    done_ = true;
    double v = 1;
    std::memcpy(row, &v, 8);
    return 0;
  }

 private:
  bool done_ = false;
};

TEST(SqlEngine, AMemberReplacedDuringAQueryIsReadAsOneVersion) {
  TempLibrary lib("SQLR");
  write_table("SQLR", "A", {{1, "one"}, {2, "two"}});
  data::register_view_provider(
      "REPLACING", [](const std::string&, std::vector<data::Column>* cols,
                      std::unique_ptr<data::ViewRows>* rows) {
        MemberRows d;
        d.columns = {column("Z", kXoCharacter, 1)};
        d.row_length = data::layout_columns(&d.columns);
        d.rows.assign(50, 'z');
        d.count = 50;
        if (write_member_rows("SQLR", "A", d, false) != 0) return kXoIoError;
        cols->push_back(column("I", kXoNumeric));
        data::layout_columns(cols);
        *rows = std::make_unique<OneRow>();
        return 0;
      });
  ASSERT_EQ(data::write_view_member(lib.dir() + "/v.qor7bvew", "REPLACING", "", ""), 0);
  // The table of A is declared first, then opening V replaces A before any row is read.
  Result r;
  ASSERT_EQ(run_query("select a.k, a.c from sqlr.a a, sqlr.v v order by a.k", "WORK", &r), 0);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(number_at(r, 0, 0), 1);
  EXPECT_EQ(text_at(r, 1, 1), "two ");
}

// MAX and MIN of one argument summarise a column (over each group with GROUP BY); of two or
// more they compare within the row. Missing values are skipped by both.
TEST(SqlEngine, MaxAndMinSummariseOneArgumentAndCompareSeveral) {
  TempLibrary lib("SQLX");
  write_table("SQLX", "T", {{3, "a"}, {missing_value(), "a"}, {7, "a"}, {5, "b"}, {-2, "b"}});
  struct Case {
    const char* query;
    std::vector<double> values;  // the first column of each row, in order
  } cases[] = {
      {"select max(k) from sqlx.t", {7}},
      {"select min(k) from sqlx.t", {-2}},
      {"select max(k) from sqlx.t group by c order by c", {7, 5}},
      {"select min(k) from sqlx.t group by c order by c", {3, -2}},
      {"select max(k, 4) from sqlx.t", {4, 4, 7, 5, 4}},
      {"select min(k, 4, 6) from sqlx.t", {3, 4, 4, 4, -2}},
      {"select max(c) as m, min(c) as n from sqlx.t", {}},  // text compares as text
  };
  for (const Case& c : cases) {
    Result r;
    ASSERT_EQ(run_query(c.query, "WORK", &r), 0) << c.query;
    if (c.values.empty()) {
      ASSERT_EQ(r.count, 1);
      EXPECT_EQ(text_at(r, 0, 0), "b");
      EXPECT_EQ(text_at(r, 0, 1), "a");
      continue;
    }
    ASSERT_EQ(r.count, static_cast<std::int64_t>(c.values.size())) << c.query;
    for (std::size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(number_at(r, static_cast<std::int64_t>(i), 0), c.values[i]) << c.query;
  }
  Result all_missing;
  ASSERT_EQ(run_query("select max(k) from sqlx.t where k is missing", "WORK", &all_missing), 0);
  ASSERT_EQ(all_missing.count, 1);
  EXPECT_TRUE(is_missing(number_at(all_missing, 0, 0)));
}

// A name that is no column is an error at its line and column, never a string; a text in
// double quotes is a string.
TEST(SqlEngine, FaultsNameTheirPlace) {
  TempLibrary lib("SQLE");
  write_table("SQLE", "T", {{1, "a"}, {2, "b"}});
  struct Case {
    const char* query;
    int message;
    std::vector<std::string> args;  // line, column, then the name
  } cases[] = {
      {"select sum(kk) from sqle.t", 21, {"3", "15", "KK"}},
      {"select xx from sqle.t", 21, {"3", "11", "XX"}},
      {"select k from sqle.t\n  where cc = 'a'", 21, {"4", "9", "CC"}},
      {"select t.zz from sqle.t t", 21, {"3", "11", "T.ZZ"}},
      {"select a.k from sqle.t a, sqle.t b where k = 1", 22, {"3", "45", "K"}},
      {"select nosuch(k) from sqle.t", 23, {"3", "11", "NOSUCH"}},
      {"select k from sqle.t where sum(k) > 1", 25, {"3", "31", "SUM"}},
      {"select k from from sqle.t", 26, {"3", "18", "FROM"}},
      {"select k from sqle.t where k = 'x", 28, {"3", "35", "a quoted string is not terminated"}},
  };
  for (const Case& c : cases) {
    clear_message_events();
    Result r;
    EXPECT_EQ(run_query(c.query, "WORK", &r, Place{3, 4}), 1) << c.query;
    std::vector<MessageEvent> ev = message_events();
    ASSERT_EQ(ev.size(), 1u) << c.query;
    EXPECT_EQ(ev[0].set, 73) << c.query;
    EXPECT_EQ(ev[0].number, c.message) << c.query;
    EXPECT_EQ(ev[0].args, c.args) << c.query;
  }
  Result r;
  ASSERT_EQ(run_query("select k from sqle.t where c = \"b\"", "WORK", &r), 0);
  EXPECT_EQ(r.count, 1);
}

// Runs a program; returns its result with the events it recorded.
int run(const std::string& program, std::vector<MessageEvent>* events) {
  clear_message_events();
  int rc = run_program_text(program);
  *events = message_events();
  return rc;
}

bool has_event(const std::vector<MessageEvent>& events, int set, int number) {
  for (const MessageEvent& e : events)
    if (e.set == set && e.number == number) return true;
  return false;
}

TEST(SqlEngine, ViewNamesBelongToTheViewsLibrary) {
  TempLibrary res("SQLRES");
  write_table("SQLRES", "STATES_A", {{1, "r"}});
  write_table("WORK", "STATES_A", {{1, "w"}, {2, "w"}});
  std::vector<MessageEvent> ev;
  ASSERT_EQ(run("proc sql; create view sqlres.states as select c from states_a; quit;", &ev), 0);
  Result r;
  ASSERT_EQ(run_query("select * from sqlres.states", "WORK", &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text_at(r, 0, 0), "r   ");
  // A view naming itself is refused when it is defined.
  EXPECT_EQ(run("proc sql; create view sqlres.loop as select * from sqlres.loop; quit;", &ev), 1);
  EXPECT_TRUE(has_event(ev, 73, 12));
}

TEST(SqlEngine, ViewsNestedInACycleFail) {
  TempLibrary lib("SQLC");
  write_table("SQLC", "T", {{1, "a"}});
  std::vector<MessageEvent> ev;
  ASSERT_EQ(run("proc sql; create view sqlc.v1 as select * from sqlc.t;"
                " create view sqlc.v2 as select * from sqlc.v1; quit;",
                &ev),
            0);
  // Redefine v1 over v2: reading either now goes round in a circle.
  ASSERT_EQ(run("proc sql; create view sqlc.v1 as select * from sqlc.v2; quit;", &ev), 0);
  Result r;
  EXPECT_EQ(run_query("select * from sqlc.v2", "WORK", &r), 1);
}

TEST(SqlEngine, DatasetsCopiesDataAndViews) {
  TempLibrary from("CPFROM"), to("CPTO");
  write_table("CPFROM", "T", {{1, "a"}, {2, "b"}});
  std::vector<MessageEvent> ev;
  ASSERT_EQ(run("proc sql; create view cpfrom.v as select k from t where k > 1; quit;"
                "proc datasets library=cpfrom nolist; copy out=cpto; select t / memtype=data;"
                " select v / memtype=view; run;",
                &ev),
            0);
  Result r;
  ASSERT_EQ(run_query("select * from cpto.t", "WORK", &r), 0);
  EXPECT_EQ(r.count, 2);
  // The copied view keeps its one-level names in its first library.
  ASSERT_EQ(run_query("select * from cpto.v", "WORK", &r), 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(run("proc datasets library=cpto nolist; delete t v(memtype=view) gone; run;", &ev), 0);
  EXPECT_TRUE(has_event(ev, 73, 41));
  EXPECT_TRUE(member_type({"CPTO", "T"}).empty());
  EXPECT_TRUE(member_type({"CPTO", "V"}).empty());
  EXPECT_EQ(run("proc datasets library=cpfrom nolist; copy out=cpfrom; run;", &ev), 1);
}

// A column of SELECT * that repeats one already in the result is left out: a warning when its
// values differ somewhere (something is lost), a note when they are the same in every row (the
// key of the join).
TEST(SqlEngine, ARepeatedColumnWarnsOnlyWhenItsValuesDiffer) {
  TempLibrary lib("SQLD");
  write_table("SQLD", "A", {{1, "a"}, {2, "b"}});
  write_table("SQLD", "B", {{1, "a"}, {2, "b"}});
  struct Case {
    const char* query;
    int number;  // 73/65 the same values, 73/4 other values
  };
  const Case cases[] = {
      {"select * from sqld.a a, sqld.b b where a.k = b.k", 65},
      {"select * from sqld.a a, sqld.b b where a.k < b.k", 4},
  };
  for (const Case& c : cases) {
    clear_message_events();
    Result r;
    ASSERT_EQ(run_query(c.query, "WORK", &r), 0) << c.query;
    ASSERT_EQ(r.columns.size(), 2u) << c.query;
    std::vector<MessageEvent> ev = message_events();
    EXPECT_TRUE(has_event(ev, 73, c.number)) << c.query;
    EXPECT_FALSE(has_event(ev, 73, c.number == 65 ? 4 : 65)) << c.query;
  }
}

// Generated code deletes what it builds again whether or not it is there: run as submitted
// code, a DELETE of a member that is not there is a note; in the user's program a warning.
TEST(SqlEngine, DeletingWhatIsNotThereWarnsOnlyInTheUsersOwnCode) {
  TempLibrary lib("SQLG");
  const std::string program = "proc datasets library=sqlg nolist; delete gone; run;";
  std::vector<MessageEvent> ev;
  ASSERT_EQ(run(program, &ev), 0);
  EXPECT_TRUE(has_event(ev, 73, 41));
  QORSUBMIT* area = nullptr;
  ASSERT_EQ(xalinit(&area), 0);
  clear_message_events();
  ASSERT_EQ(xalbufs(area, program.c_str(), -1), 0);
  ASSERT_EQ(xalstup(area, kXalEchoNone, 0, nullptr), 0);
  ASSERT_EQ(xalproc(area), 0);
  ev = message_events();
  xalterm(area);
  EXPECT_TRUE(has_event(ev, 73, 64));
  EXPECT_FALSE(has_event(ev, 73, 41));
}

}  // namespace
}  // namespace qor::platform::sql

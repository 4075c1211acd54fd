// The WHERE condition engine under the services and the DATA step: LIKE patterns that need
// backtracking over longer values, the diagnostics of refused conditions, and the WHERE-only
// operators staying out of ordinary statements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/data/where_condition.h"
#include "platform/language/compiler.h"

namespace qor::platform::data {
namespace {

// A condition over one character field of 40 characters at offset 0.
bool matches(const std::string& condition, const std::string& value) {
  WhereCondition c;
  EXPECT_EQ(c.parse(condition), WhereFault::None) << condition;
  // Every name is bound to the same field, so a condition passed here has in effect one variable.
  for (std::size_t i = 0; i < c.names().size(); ++i) c.bind(i, {true, 0, 40});
  EXPECT_EQ(c.compile(), WhereFault::None) << condition;
  char field[40];
  // The value must fit in 40 characters, as the copy below has no bound of its own; what it does
  // not cover stays blank.
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, value.data(), value.size());
  WhereEvaluator own(c);
  bool pooled = c.evaluate(field);
  // An evaluator of the caller's own and the condition's evaluate must give the same answer.
  EXPECT_EQ(own(field), pooled) << condition;
  return pooled;
}

TEST(WhereCondition, LikePatternsMatchWholeValues) {
  struct Case {
    const char* value;
    const char* pattern;
    bool match;
  } cases[] = {
      {"mississippi", "%iss%ppi", true},
      {"mississippi", "%iss%iss%ppi", true},
      {"mississippi", "%iss%iss%iss%", false},
      {"mississippi", "m_s%s_p%", true},
      {"mississippi", "mississipp", false},
      {"mississippi", "_ississippi_", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%a%a%ac", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%a%a%ab", true},
      {"50% off", "50!% %", true},
      {"500 off", "50!% %", false},
      {"a_b", "a!_b", true},
      {"axb", "a!_b", false},
      {"Case", "case", false},
  };
  for (const Case& c : cases) {
    std::string where = std::string("s like '") + c.pattern + "'";
    // The escape clause is added only where the pattern contains '!'. Then '!%' stands for a
    // literal percent sign: "50!% %" takes "50% off" but not "500 off", and '!_' in "a!_b" refuses
    // "axb".
    if (std::strchr(c.pattern, '!')) where += " escape '!'";
    EXPECT_EQ(matches(where, c.value), c.match) << c.value << " " << where;
  }
}

TEST(WhereCondition, RefusalsSayWhatAndWhere) {
  struct Case {
    const char* text;
    WhereFault fault;
    int message;  // of set 421
    int column;
  } cases[] = {
      {"s = 'a' and lag(s) = 'b'", WhereFault::Refused, 1170, 13},
      {"s = 'a' or symget('x') = s", WhereFault::Refused, 1170, 12},
      {"a{2} = 1", WhereFault::Refused, 1171, 1},
      {"s ? ", WhereFault::Syntax, 1001, 5},
      {"s between 'a'", WhereFault::Syntax, 1001, 14},
  };
  for (const Case& c : cases) {
    WhereCondition w;
    EXPECT_EQ(w.parse(c.text), c.fault) << c.text;
    ASSERT_EQ(w.diagnostics().count(), 1) << c.text;
    EXPECT_EQ(w.diagnostics().items()[0].number, c.message) << c.text;
    // Columns count from 1. In the first case lag starts at column 13; where the text ends too
    // early the column is one past its end, so the four characters of "s ? " give 5.
    EXPECT_EQ(w.diagnostics().items()[0].column, c.column) << c.text;
    EXPECT_FALSE(w.compiled());
    EXPECT_FALSE(w.evaluate("x"));
  }
}

TEST(WhereCondition, NamesMustBeBoundBeforeCompiling) {
  WhereCondition w;
  ASSERT_EQ(w.parse("a > 1 and b < 2"), WhereFault::None);
  w.bind(0, {false, 0, 8});
  // b has no binding yet, and one unbound name is enough to refuse the whole condition.
  EXPECT_EQ(w.compile(), WhereFault::Unbound);
  w.bind(1, {false, 8, 8});
  EXPECT_EQ(w.compile(), WhereFault::None);
  double row[2] = {2, 1};
  EXPECT_TRUE(w.evaluate(row));
  // A new binding drops the compiled form until the condition is compiled again.
  w.bind(1, {false, 0, 8});
  EXPECT_FALSE(w.compiled());
  EXPECT_EQ(w.compile(), WhereFault::None);
  // Both names now read offset 0, so with row {2, 1} the test 2 > 1 and 2 < 2 fails, where b at
  // offset 8 gave 1 < 2.
  EXPECT_FALSE(w.evaluate(row));
}

TEST(WhereCondition, WhereOperatorsStayOutOfOrdinaryStatements) {
  for (const char* statement : {"if x between 1 and 3 then y = 1", "y = s contains 'a'",
                                "y = s ? 'a'", "if s is missing then y = 1", "y = s like 'a%'"}) {
    // A new session for each statement keeps an error in one from affecting the next.
    language::CompileSession s;
    EXPECT_GT(s.push(statement, 1, 1), 0) << statement;
  }
}

}  // namespace
}  // namespace qor::platform::data

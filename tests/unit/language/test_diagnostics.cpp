// Compile errors: the numbered message, line and column for each kind of fault.
#include <gtest/gtest.h>

#include "tests/unit/language/language_test_util.h"

namespace qor::platform::language::testing {
namespace {

TEST(LanguageDiagnostics, EachFaultGivesItsNumberLineAndColumn) {
  struct Case {
    std::vector<std::string> statements;
    int number, line, column;
  };
  Case cases[] = {
      {{"x = (1 + "}, 1, 1, 10},
      {{"x = 'abc"}, 3, 1, 5},
      {{"x = 1 ? 2"}, 4, 1, 7},
      {{"averyveryveryveryveryverylongname_over32 = 1"}, 2, 1, 1},
      {{"frobnicate x"}, 5, 1, 1},
      {{"end"}, 6, 1, 1},
      {{"else x = 1"}, 7, 1, 1},
      {{"do i = 1 to 2", "x = i"}, 8, 1, 1},
      {{"goto nowhere"}, 9, 1, 1},
      {{"a: x = 1", "a: y = 2"}, 10, 2, 4},
      {{"x = nosuch(1)"}, 11, 1, 5},
      {{"x = sqrt(1, 2)"}, 12, 1, 5},
      {{"length c $ 3", "c + 1"}, 13, 2, 1},
      {{"length c $ 3", "length c 8"}, 14, 2, 1},
      {{"array a{2}", "x = a{1, 2}"}, 15, 2, 5},
      {{"array a{2}", "array a{3}"}, 16, 2, 1},
      {{"array a{2}", "x = a"}, 17, 2, 5},
      {{"put x nosuch12."}, 18, 1, 5},
      {{"leave"}, 19, 1, 1},
      {{"select", "x = 1"}, 20, 2, 1},
      {{"endsub"}, 21, 1, 1},
      {{"return (1)"}, 22, 1, 1},
      {{"modify work.a"}, 23, 1, 1},
      {{"set work.nosuchdata"}, 42, 1, 5},
      {{"by id"}, 45, 1, 1},
      {{"set work.nosuchdata(foo=1)"}, 1, 1, 25},
      {{"input x y-z"}, 34, 1, 9},
      {{"length c $ 0"}, 24, 1, 12},
      {{"array a{2} (1 2 3)"}, 25, 1, 1},
      {{"call nosuch(1)"}, 26, 1, 1},
      {{"x = 3abc"}, 27, 1, 5},
      {{"x = '31FEB2004'd"}, 28, 1, 5},
      {{"function abs(x)", "return (x)", "endsub"}, 29, 1, 1},
      {{"subroutine s(a)", "outargs b", "endsub"}, 30, 2, 9},
      {{"struct nosuch s"}, 33, 1, 1},
  };
  for (const Case& c : cases) {
    CompileSession s;
    int line = 1;
    for (const auto& st : c.statements) s.push(st, line++, 1);
    EXPECT_EQ(s.compile(), nullptr) << c.statements[0];
    const auto& d = s.diagnostics().items();
    ASSERT_FALSE(d.empty()) << c.statements[0];
    EXPECT_EQ(d[0].number, c.number) << c.statements[0];
    EXPECT_EQ(d[0].line, c.line) << c.statements[0];
    EXPECT_EQ(d[0].column, c.column) << c.statements[0];
  }
}

TEST(LanguageDiagnostics, LineAndColumnFollowNewlinesInsideAStatement) {
  CompileSession s;
  s.push("x = 1 +\n    2 +\n    ;", 10, 3);
  ASSERT_EQ(s.diagnostics().count(), 1);
  EXPECT_EQ(s.diagnostics().items()[0].line, 12);
  EXPECT_EQ(s.diagnostics().items()[0].column, 5);
}

TEST(LanguageDiagnostics, SessionRefusesStatementsAfterCompiling) {
  CompileSession s;
  EXPECT_EQ(s.push("x = 1", 1, 1), 0);
  EXPECT_NE(s.compile(), nullptr);
  EXPECT_GT(s.push("y = 2", 2, 1), 0);
  EXPECT_EQ(s.diagnostics().items().back().number, 41);
  EXPECT_EQ(s.compile(), nullptr);
}

}  // namespace
}  // namespace qor::platform::language::testing

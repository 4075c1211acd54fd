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
  // Columns count from 1 and point at the offending token: in x = 1 ? 2 the question mark is
  // column 7. When text runs out, the column is one past the end, so the nine characters of the
  // first row give 10. An unclosed do is reported at the do itself, not at the last statement.
  Case cases[] = {
      {{"x = (1 + "}, 1001, 1, 10},
      {{"x = 'abc"}, 1003, 1, 5},
      {{"x = 1 ? 2"}, 1004, 1, 7},
      {{"averyveryveryveryveryverylongname_over32 = 1"}, 1002, 1, 1},
      {{"frobnicate x"}, 1005, 1, 1},
      {{"end"}, 1006, 1, 1},
      {{"else x = 1"}, 1007, 1, 1},
      {{"do i = 1 to 2", "x = i"}, 1008, 1, 1},
      {{"goto nowhere"}, 1009, 1, 1},
      {{"a: x = 1", "a: y = 2"}, 1010, 2, 4},
      {{"x = nosuch(1)"}, 1011, 1, 5},
      {{"x = sqrt(1, 2)"}, 1012, 1, 5},
      {{"length c $ 3", "c + 1"}, 1013, 2, 1},
      {{"length c $ 3", "length c 8"}, 1014, 2, 1},
      {{"array a{2}", "x = a{1, 2}"}, 1015, 2, 5},
      {{"array a{2}", "array a{3}"}, 1016, 2, 1},
      {{"array a{2}", "x = a"}, 1017, 2, 5},
      {{"put x nosuch12."}, 1018, 1, 5},
      {{"leave"}, 1019, 1, 1},
      {{"select", "x = 1"}, 1020, 2, 1},
      {{"endsub"}, 1021, 1, 1},
      {{"return (1)"}, 1022, 1, 1},
      {{"modify work.a"}, 1023, 1, 1},
      {{"set work.nosuchdata"}, 1042, 1, 5},
      {{"by id"}, 1045, 1, 1},
      {{"set work.nosuchdata(foo=1)"}, 1001, 1, 25},
      {{"input x y-z"}, 1034, 1, 9},
      {{"length c $ 0"}, 1024, 1, 12},
      {{"array a{2} (1 2 3)"}, 1025, 1, 1},
      {{"call nosuch(1)"}, 1026, 1, 1},
      {{"x = 3abc"}, 1027, 1, 5},
      {{"x = '31FEB2004'd"}, 1028, 1, 5},
      {{"function abs(x)", "return (x)", "endsub"}, 1029, 1, 1},
      {{"subroutine s(a)", "outargs b", "endsub"}, 1030, 2, 9},
      {{"struct nosuch s"}, 1033, 1, 1},
  };
  // A fresh session for each row keeps names such as a and c from clashing with those of earlier
  // rows.
  for (const Case& c : cases) {
    CompileSession s;
    int line = 1;
    // Each case's diagnostic is read from the session below.
    for (const auto& st : c.statements) (void)s.push(st, line++, 1);
    // Compile comes before the diagnostics are read because a missing end is known only once no
    // more statements can follow.
    EXPECT_EQ(s.compile(), nullptr) << c.statements[0];
    const auto& d = s.diagnostics().items();
    ASSERT_FALSE(d.empty()) << c.statements[0];
    // Only the first diagnostic is compared, so a row may raise further ones.
    EXPECT_EQ(d[0].number, c.number) << c.statements[0];
    EXPECT_EQ(d[0].line, c.line) << c.statements[0];
    EXPECT_EQ(d[0].column, c.column) << c.statements[0];
  }
}

TEST(LanguageDiagnostics, LineAndColumnFollowNewlinesInsideAStatement) {
  CompileSession s;
  EXPECT_EQ(s.push("x = 1 +\n    2 +\n    ;", 10, 3), 1);
  ASSERT_EQ(s.diagnostics().count(), 1);
  EXPECT_EQ(s.diagnostics().items()[0].line, 12);
  EXPECT_EQ(s.diagnostics().items()[0].column, 5);
}

TEST(LanguageDiagnostics, SessionRefusesStatementsAfterCompiling) {
  CompileSession s;
  EXPECT_EQ(s.push("x = 1", 1, 1), 0);
  EXPECT_NE(s.compile(), nullptr);
  // A successful compile closes the session: the late statement is refused with 1041, and that
  // diagnostic makes the next compile answer null although the first gave a program.
  EXPECT_GT(s.push("y = 2", 2, 1), 0);
  EXPECT_EQ(s.diagnostics().items().back().number, 1041);
  EXPECT_EQ(s.compile(), nullptr);
}

}  // namespace
}  // namespace qor::platform::language::testing

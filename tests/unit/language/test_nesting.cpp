// Deep and long programs: nesting past the limits is a numbered compile error (no pass runs
// out of stack), and long operator chains and ELSE IF chains compile and run whatever their
// length, since no pass recurses per term or per link.
#include <gtest/gtest.h>

#include "tests/unit/language/language_test_util.h"

namespace qor::platform::language::testing {
namespace {

std::string repeated(const std::string& part, int n) {
  std::string s;
  s.reserve(part.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) s += part;
  return s;
}

// Statements pushed one by one; the first diagnostic's number, or 0 when it compiled.
int first_error(const std::vector<std::string>& statements) {
  CompileSession s;
  int line = 1;
  // The diagnostics are read from the session below.
  for (const std::string& st : statements) (void)s.push(st, line++, 1);
  bool compiled = s.compile() != nullptr;
  const auto& d = s.diagnostics().items();
  return compiled ? 0 : d.empty() ? -1 : d[0].number;
}

TEST(LanguageNesting, TooDeepNestingIsACompileError) {
  std::vector<std::string> nested_do(50000, "do");
  nested_do.push_back("x = 1");
  nested_do.insert(nested_do.end(), 50000, "end");
  std::vector<std::string> nested_select;
  for (int i = 0; i < 5000; ++i) {
    nested_select.push_back("select");
    nested_select.push_back("when (1) do");
  }
  struct Case {
    const char* what;
    std::vector<std::string> statements;
  } cases[] = {
      {"20,000 nested IF", {repeated("if x then ", 20000) + "y = 1"}},
      {"50,000 nested DO", nested_do},
      {"nested SELECT blocks", nested_select},
      {"10,000 parentheses", {"x = " + repeated("(", 10000) + "1" + repeated(")", 10000)}},
      {"10,000 NOTs", {"x = " + repeated("not ", 10000) + "1"}},
      {"10,000 powers", {"x = 1" + repeated(" ** 1", 10000)}},
  };
  for (const Case& c : cases) EXPECT_EQ(first_error(c.statements), 1031) << c.what;
}

TEST(LanguageNesting, LongChainsCompileAndRun) {
  Ran sum = run_text("x = 1" + repeated(" + 1", 49999));
  ASSERT_TRUE(sum.program);
  EXPECT_EQ(sum.num("X"), 50000);

  Ran mixed = run_text("x = 2" + repeated(" * 1 - 1 + 1", 30000) + " * 3");
  ASSERT_TRUE(mixed.program);
  EXPECT_EQ(mixed.num("X"), 4);  // the last term is 1 * 3

  Ran cat = run_text("length c $ 32767; c = 'a'" + repeated(" || 'b'", 99999));
  ASSERT_TRUE(cat.program);
  std::string c = cat.text("C");
  EXPECT_EQ(c.size(), 32767u);
  EXPECT_EQ(c.substr(0, 3), "abb");
  EXPECT_EQ(c.find_first_not_of("ab"), std::string::npos);

  Ran cmp = run_text("x = 0" + repeated(" or 0", 20000) + " or 1");
  ASSERT_TRUE(cmp.program);
  EXPECT_EQ(cmp.num("X"), 1);
}

TEST(LanguageNesting, LongElseIfChainsPickTheirBranch) {
  const int n = 50000;
  std::vector<std::string> statements = {"k = 41234", "if k = 0 then y = 0"};
  for (int i = 1; i < n; ++i)
    statements.push_back("else if k = " + std::to_string(i) + " then y = " + std::to_string(i));
  statements.push_back("else y = -1");
  CompileSession s;
  int line = 1;
  for (const std::string& st : statements) EXPECT_EQ(s.push(st, line++, 1), 0) << st;
  auto p = s.compile();
  ASSERT_TRUE(p) << (s.diagnostics().items().empty() ? 0 : s.diagnostics().items()[0].number);
  Frame f(p);
  f.set_loop_budget(1000000);
  EXPECT_EQ(f.run(), RunStatus::Done);
  EXPECT_EQ(f.number(p->find_symbol("Y")), 41234);
}

}  // namespace
}  // namespace qor::platform::language::testing

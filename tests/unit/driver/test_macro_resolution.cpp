// Resolution of macro references in statement text: &name and &name., && rescans, single
// quotes left alone, unresolved references left as they stand with one warning each.
#include <algorithm>

#include "driver_test_util.h"
#include "platform/program/macro_symbols.h"

namespace qor::testing {
namespace {

class MacroResolution : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    for (const auto& [n, v] : std::vector<std::pair<const char*, const char*>>{
             {"lib", "fixt"}, {"ds", "prices"}, {"i", "2"}, {"var2", "price"},
             {"ref", "ds"}, {"amp", "a&b"}, {"empty", ""}, {"q", "'x'"}})
      ASSERT_EQ(platform::set_macro_variable(n, v), 0);
  }
};

TEST_F(MacroResolution, ReferencesResolveAsUsersExpect) {
  struct Case {
    const char* text;
    const char* expected;
    std::vector<std::string> warnings;  // names reported as not set
  };
  const std::vector<Case> cases = {
      {"proc print data=&lib..&ds", "proc print data=fixt.prices", {}},
      {"data &ds._out", "data prices_out", {}},
      {"var &ds&i", "var prices2", {}},
      {"var &&var&i", "var price", {}},           // && rescans: &var2
      {"&&&ref", "prices", {}},                   // & then ds: &ds
      {"title 'cost &lib' \"in &lib\"", "title 'cost &lib' \"in fixt\"", {}},
      {"x = &empty.y", "x = y", {}},
      {"x = &AMP", "x = a&b", {}},                // a value is not scanned again
      {"x = &q", "x = 'x'", {}},
      {"a & b && c &1", "a & b & c &1", {}},      // no name after &: kept
      {"x = &nosuch..z &nosuch", "x = &nosuch..z &nosuch", {"nosuch", "nosuch"}},
      {"x = &&missing&i", "x = &missing2", {"missing2"}},
      {"no references", "no references", {}},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    std::string resolved;
    EXPECT_TRUE(platform::resolve_macro_references(c.text, 7, &resolved)) << c.text;
    EXPECT_EQ(resolved, c.expected) << c.text;
    std::vector<std::string> expected;
    for (const auto& w : c.warnings) expected.push_back("1/14 " + w + " 7");
    EXPECT_EQ(events(), expected) << c.text;
  }
}

// A statement is resolved when it is read, after the statements before it have run.
TEST_F(MacroResolution, LetTakesEffectForTheStatementsThatFollow) {
  int rc = platform::run_program_text(
      "%let x = one;\n%put a=&x;\n%let x = &x two ;\n%put b=&x.!;\n"
      "%let  Y=;\n%put c=[&y];\n");
  EXPECT_EQ(rc, 0);
  EXPECT_NE(log().find("a=one\nb=one two!\nc=[]\n"), std::string::npos) << log();
  EXPECT_TRUE(events().empty());
}

TEST_F(MacroResolution, BadLetStatementsFail) {
  struct Case {
    const char* program;
    const char* event;
  };
  const Case cases[] = {
      {"%let 9x = 1;", "1/16 9x 1"},
      {"%let = 1;", "1/16  1"},
      {"%let x;", "1/20 %LET 1"},
      {"%let sysjobid = 5;", "1/17 sysjobid"},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    EXPECT_EQ(platform::run_program_text(c.program), 1) << c.program;
    EXPECT_EQ(events(), std::vector<std::string>{c.event}) << c.program;
  }
}

// Each %LET doubles the value: resolution stops at its size limit with an error instead of
// growing without end, and the step that lost a statement to it does not run.
TEST_F(MacroResolution, ResolvedStatementsHaveASizeLimit) {
  std::string program = "%let d = x;\n";
  for (int i = 0; i < 30; ++i) program += "%let d = &d&d;\n";
  program += "data _null_; put \"&d&d&d\"; put 'ran'; run;\n";  // line 32
  platform::clear_message_events();
  EXPECT_EQ(platform::run_program_text(program), 1);
  std::vector<std::string> ev = events();
  const std::string limit = std::to_string(platform::kLongestResolvedStatement);
  EXPECT_NE(std::find(ev.begin(), ev.end(), "1/32 25 " + limit), ev.end());
  EXPECT_NE(std::find(ev.begin(), ev.end(), "1/32 32 " + limit), ev.end());
  EXPECT_EQ(log().find("ran"), std::string::npos) << "the step lost a statement and ran";
  std::string value;
  ASSERT_TRUE(platform::get_macro_variable("d", &value));
  EXPECT_EQ(value.size(), platform::kLongestResolvedStatement / 2);
}

}  // namespace
}  // namespace qor::testing

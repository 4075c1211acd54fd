// The method statements (METHOD, BEGINBLOCK, ENDBLOCK, ENDMETHOD, RUNMETHOD) of a session with a
// parse callback: the semantic-action callback names the labels, the statements become GOTO,
// labels, RETURN and LINK; and the dependencies of a computed symbol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/compiler.h"

namespace qor::testing {
namespace {

std::vector<std::string> g_actions;
int g_skip = 0;

void* grammar() { return &g_skip; }

// A small stand-in for the engine's callback: one method, labels as the engine names them.
int actions(CMPSACT* a) {
  g_actions.push_back(std::to_string(a->action) + "/" + std::to_string(a->sub) + "/" +
                      std::string(a->token, a->token_length));
  std::string label;
  if (a->action == 74 && a->sub == 0) label = "xLBLx0";
  else if (a->action == 74 && a->sub == 1) label = "xLBLx1";
  else if (a->action == 74 && (a->sub == 100 || a->sub == 101)) label = "xPASTMETHx0";
  else if (a->action == 75 && a->sub == 0) label = "xBBLx0";
  else if (a->action == 75 && a->sub == 1) label = "xBBLx1";
  else if (a->action == 74 && a->sub == 4 && a->value == 100) label = "xBBLx0";
  else if (a->action == 74 && a->sub == 4 && std::string(a->token, a->token_length) == "nope") {
    a->session->error_word = 3000;
    return 1;
  } else
    return 0;
  std::memcpy(a->token, label.data(), label.size());
  a->token_length = static_cast<int>(label.size());
  return 0;
}

TEST(MethodStatements, BecomeLabelsReturnAndLink) {
  CMPSESS s{};
  ASSERT_EQ(cmpints(&s), 0);
  s.parse_callback = grammar;
  s.semantic_callback = actions;
  g_actions.clear();
  struct Case {
    const char* stmt;
    int want;
  };
  const Case cases[] = {
      {"method bs kind=pricing desc='Black Scholes';", 0},
      {"beginblock main;", 0},
      {"v = s * 2;", 0},
      {"endblock;", 0},
      {"endmethod;", 0},
      {"runmethod nope;", 1},  // refused by the callback
      {"runmethod bs main;", 0},
      {"w = v + 1;", 0},
  };
  double spot = 21;
  CMPSYM* sym = cmpsymd("S", 1, 'v', 'n', s.program);
  sym->data = &spot;
  for (const Case& c : cases) {
    int rc = cmpprss(&s, c.stmt, 0, nullptr, nullptr);
    if (c.want) EXPECT_GT(rc, 0) << c.stmt;
    else EXPECT_EQ(rc, 0) << c.stmt;
  }
  EXPECT_EQ(s.error_word, 3000);
  std::vector<std::string> want = {"74/0/bs",  "74/3/PRICING", "74/2/Black Scholes", "74/100/",
                                   "75/0/MAIN", "75/1/",             "74/1/",        "74/101/",
                                   "74/4/nope", "74/4/bs",           "74/4/MAIN",    "74/4/"};
  EXPECT_EQ(g_actions, want);
  // The refused statement fails the compile; a fresh session with the good ones runs.
  cmpends(&s);
  ASSERT_EQ(cmpints(&s), 0);
  s.parse_callback = grammar;
  s.semantic_callback = actions;
  sym = cmpsymd("S", 1, 'v', 'n', s.program);
  sym->data = &spot;
  for (const Case& c : cases) {
    if (!c.want) {
      ASSERT_EQ(cmpprss(&s, c.stmt, 0, nullptr, nullptr), 0) << c.stmt;
    }
  }
  ASSERT_EQ(cmppdv(0, nullptr, 0, s.program), 0);
  ASSERT_EQ(cmpruni(0, s.program), 0);
  ASSERT_EQ(cmpfrun(s.program), 0);
  auto* w = static_cast<double*>(cmppdva(cmpsyms("W", 1, s.program), nullptr, nullptr));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(*w, 43);  // the method's code ran only through RUNMETHOD's LINK
  // W depends on V, and through V on S.
  ASSERT_EQ(cmpdfla(s.program, 10201, 0), 0);
  std::vector<std::string> deps;
  for (CMPDEP* d = cmpdeps(cmpsyms("W", 1, s.program)); d; d = cmpndep(d))
    deps.emplace_back(d->name, d->name_len);
  EXPECT_EQ(deps, (std::vector<std::string>{"V", "S"}));
  EXPECT_EQ(cmpinf2(&s, 102), 0);
  EXPECT_GT(cmpinf2(&s, 115), 0);
  cmpends(&s);
}

}  // namespace
}  // namespace qor::testing

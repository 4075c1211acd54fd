// The fixture of the statement tests: a run context with a bare environment, and statements
// parsed with procedure RADA's grammar and run through the dispatcher. The parsed nodes live
// until the test ends.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "procrisk/rada_grammar.h"
#include "statements/statements.h"
#include "tests/unit/engine/engine_context.h"

namespace qor::testing {

class StatementTest : public EnvironmentTest {
 protected:
  ~StatementTest() override {
    for (PSCB& cb : parsed_) xsfree(&cb);
  }
  RSKSTMT* parse(const std::string& text) {
    PSCB& cb = parsed_.emplace_back();
    cb.custom = rskcust;
    EXPECT_EQ(xsparse(riskg(), text.c_str(), &cb), 0) << text;
    return cb.statements;
  }
  // Runs every statement of the text through the dispatcher; the largest result.
  int run(const std::string& text) {
    int rc = 0;
    for (RSKSTMT* s = parse(text); s; s = s->next) rc = std::max(rc, rspstmt(con, s));
    return rc;
  }
  // How often message (set, number) was issued since the events were last cleared.
  int message_count(int set, int number) {
    int n = 0;
    for (const auto& e : platform::message_events()) n += e.set == set && e.number == number;
    return n;
  }
  bool has_message(int set, int number) { return message_count(set, number) > 0; }

 private:
  std::deque<PSCB> parsed_;  // a deque keeps every block where xsparse filled it
};

}  // namespace qor::testing

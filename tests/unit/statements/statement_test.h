// The fixture of the statement tests: an engine context with an environment, statements parsed
// with procedure RADA's grammar and run through the dispatcher.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/rskcon.h"
#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "procrisk/rada_grammar.h"
#include "statements/statements.h"
#include "tests/unit/engine/engine_context.h"

namespace qor {

// Statements parsed with procedure RADA's grammar; the nodes live as long as this object.
class ParsedStatements {
 public:
  ParsedStatements() { parsed_.reserve(16); }
  ~ParsedStatements() {
    for (PSCB& cb : parsed_) xsfree(&cb);
  }
  ParsedStatements(const ParsedStatements&) = delete;
  ParsedStatements& operator=(const ParsedStatements&) = delete;
  // The first statement node of the text.
  RSKSTMT* parse(const std::string& text) {
    parsed_.emplace_back();
    PSCB& cb = parsed_.back();
    cb.custom = rskcust;
    EXPECT_EQ(xsparse(riskg(), text.c_str(), &cb), 0) << text;
    return cb.statements;
  }
  // Runs every statement of the text through the dispatcher; the largest result.
  int run(RSKCON* con, const std::string& text) {
    int rc = 0;
    for (RSKSTMT* s = parse(text); s; s = s->next) rc = std::max(rc, rspstmt(con, s));
    return rc;
  }

 private:
  std::vector<PSCB> parsed_ = std::vector<PSCB>();
};

// Parses and runs statements in an engine context with an environment.
class StatementTest : public testing::EnvironmentTest {
 protected:
  RSKSTMT* parse(const std::string& text) { return statements_.parse(text); }
  int run(const std::string& text) { return statements_.run(con, text); }
  bool has_message(int set, int number) {
    for (const auto& e : platform::message_events())
      if (e.set == set && e.number == number) return true;
    return false;
  }
  ParsedStatements statements_;
};

}  // namespace qor

// The statement dispatcher and the handlers that only change run-context settings or report:
// names and deferred builds, TRACE and DEBUG settings, access codes, run options, CONVERT's
// results and DELETE of methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/options.h"
#include "engine/rskcon.h"
#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "procrisk/rada_grammar.h"
#include "statements/statements.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/statements/statement_test.h"

namespace qor {
namespace {

using platform::clear_message_events;
using platform::message_events;


// Feeds statement text through the parser and the dispatcher on the fixture's run context, con,
// and checks what is left behind: the return code, the fields of con and the recorded message
// events. Most tests pass text to run; those that need the parsed statement call parse and hand
// the result on themselves. Settings in con persist from one statement to the next within a test,
// so the order of calls matters and some expected values build on earlier ones.
TEST_F(StatementTest, DispatchUpperCasesNamesAndMarksFailures) {
  RSKSTMT* s = parse("trace submits;");
  EXPECT_EQ(rspstmt(con, s), 0);
  EXPECT_EQ(std::string(s->name, 5), "TRACE");
  EXPECT_EQ(con->static_trace.submit, 1);
  EXPECT_EQ(con->statement_failed, 0);

  // LAG defines nothing: it fails with the message that says how a factor is lagged.
  clear_message_events();
  EXPECT_EQ(run("lag l1 lagvar=(x 1 day);"), 1);
  EXPECT_EQ(con->statement_failed, 1);
  EXPECT_TRUE(has_message(670, 1182));
  // The grammar reads the spelling INSTRUMENTDATA; only INSTDATA defines a data source.
  clear_message_events();
  EXPECT_EQ(run("instrumentdata d file=work.d format=simple;"), 1);
  EXPECT_TRUE(has_message(670, 1183));
  EXPECT_NE(statement_handler("INSTRUMENTDATA", 14), instdata_stmt);
  EXPECT_EQ(statement_handler("INSTDATA", 8), instdata_stmt);
  EXPECT_EQ(statement_handler("ENV", 3), environment_stmt);
  EXPECT_EQ(statement_handler("PATH", 4), setpath_stmt);

}

TEST_F(StatementTest, DeferredBuildsRunBeforeTheFirstStatementThatNeedsThem) {
  struct Case {
    const char* statement;
    unsigned char variables, types, methods;  // requests still pending afterwards
  };
  // Which requests survive depends on the statement: TIMEGRID clears just the type request,
  // INSTRUMENT clears the variable and method requests, PRINT clears all three and DECLARE leaves
  // all three pending.
  const Case cases[] = {
      {"print options;", 0, 0, 0},
      {"timegrid g (1 day);", 1, 0, 1},
      {"instrument t;", 0, 1, 0},
      {"declare instvars=(a num var);", 1, 1, 1},
  };
  for (const Case& c : cases) {
    // All three requests are raised again for each case, since the previous statement may have
    // cleared some of them.
    con->var_rebuild_pending = con->type_rebuild_pending = con->method_rebuild_pending = 1;
    // One text can parse to a chain of statements, so the loop follows next and dispatches each in
    // turn.
    for (RSKSTMT* s = parse(c.statement); s; s = s->next) EXPECT_EQ(rspstmt(con, s), 0);
    EXPECT_EQ(con->var_rebuild_pending, c.variables) << c.statement;
    EXPECT_EQ(con->type_rebuild_pending, c.types) << c.statement;
    EXPECT_EQ(con->method_rebuild_pending, c.methods) << c.statement;
  }
}

TEST_F(StatementTest, TraceSettings) {
  auto& t = con->run_trace;
  // A reversed range is not an error: the statement returns 0, reports message 1100 and leaves the
  // range at 0 to 9 instead of 5 to 2.
  EXPECT_EQ(run("trace states=(5,2);"), 0);
  EXPECT_EQ(t.iter_from, 0);
  EXPECT_EQ(t.iter_to, 9);
  EXPECT_TRUE(has_message(670, 1100));
  EXPECT_EQ(run("trace states=(3,7);"), 0);
  EXPECT_EQ(t.iter_from, 3);
  EXPECT_EQ(t.iter_to, 7);

  // A flag missing from the coming FLOW list is switched on first, to show that the list replaces
  // the earlier selection rather than adding to it.
  con->static_trace.rfs = 1;
  run("trace flow=(pricing input);");
  EXPECT_EQ(con->static_trace.rfs, 0);
  EXPECT_EQ(con->static_trace.price, 1);
  EXPECT_EQ(con->static_trace.input, 1);
  run("trace flow=all;");
  EXPECT_EQ(con->static_trace.deps + con->static_trace.order + con->static_trace.setvars +
                con->static_trace.transm + con->static_trace.rfs,
            5);

  run("trace methods=(m1 m2);");
  EXPECT_EQ(t.exec, 0);
  // Names are stored upper-cased, each followed by a null byte, so M1 and M2 take 3 + 3 = 6 bytes.
  // The length is asserted first because the next line reads six bytes.
  ASSERT_EQ(t.exec_length, 6);
  EXPECT_EQ(std::string(t.exec_names, 6), std::string("M1\0M2\0", 6));
  run("trace methods=all;");
  EXPECT_EQ(t.exec, 1);
  EXPECT_EQ(t.exec_length, 6);  // the name list stays
  run("trace methods=none vars=(a b) level=detailed mcsim=(list trace);");
  // The exec field tells the three forms apart: 0 for a name list, 1 for ALL and 2 for NONE.
  EXPECT_EQ(t.exec, 2);
  EXPECT_EQ(t.var_length, 4);
  EXPECT_EQ(t.level, 2);
  EXPECT_EQ(con->static_trace.model, 0x90);

  struct Thread {
    const char* text;
    unsigned char threads;
    int number;
  };
  // Thread numbers count from 1 in the statement and from 0 in the field, so 4 is stored as 3.
  // THREAD=0 turns the setting off and also resets the number left by the case before it.
  for (const Thread& c : {Thread{"trace thread=1;", 1, 0}, Thread{"trace thread=4;", 1, 3},
                          Thread{"trace thread=0;", 0, 0}}) {
    run(c.text);
    EXPECT_EQ(t.threads, c.threads) << c.text;
    EXPECT_EQ(t.thread_number, c.number) << c.text;
  }
}

TEST_F(StatementTest, DebugSettings) {
  struct Case {
    const char* text;
    int debug, detailed, codegen, groups;
  };
  // The cases run in this order on one context without a reset, so a row may rely on settings left
  // by the row above. Reordering them can change the expected values.
  const Case cases[] = {
      {"debug codegen;", 0, 0, 1, 0},
      {"debug on details;", 1, 1, 1, 0},
      {"debug off;", 0, 0, 0, 0},
      {"debug groups nogrpoups;", 1, 0, 0, 1},
      {"debug all notimer;", 1, 1, 1, 1},
  };
  // The timer starts on so that a NOTIMER taking effect after ALL would show up below.
  con->timer = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.text), 0) << c.text;
    EXPECT_EQ(con->debug, c.debug) << c.text;
    EXPECT_EQ(con->debug_detailed, c.detailed) << c.text;
    EXPECT_EQ(con->debug_codegen, c.codegen) << c.text;
    EXPECT_EQ(con->debug_groups, c.groups) << c.text;
  }
  EXPECT_EQ(con->timer, 1);  // ALL ends the statement before TIMER/NOTIMER
  run("debug notimer;");
  EXPECT_EQ(con->timer, 0);
}

TEST_F(StatementTest, AccessCodesComeOnlyFromAccessOptions) {
  // NOAUTOSAVE and SAMPLE are flags 2 and 3 of ENVIRONMENT: they are no access options.
  RSKSTMT* s = parse("environment new=x noautosave sample;");
  // The guest setting decides the result: the same parsed statement gives no access bits once
  // guest is 0. With guest on, passing true adds the bits 0x300 to 0x07.
  con->guest = 1;
  EXPECT_EQ(get_security_access(con, s, false), 0x07);
  EXPECT_EQ(get_security_access(con, s, true), 0x307);
  con->guest = 0;
  EXPECT_EQ(get_security_access(con, s, false), 0);
}

TEST_F(StatementTest, SetOptionsAppliesSwitchesWithoutTheirNo) {
  OptionRecord* current = &con->options->records[1];
  // Starting from 1 makes the first switch a visible change; the second statement then has to
  // restore it.
  current->autosave = 1;
  EXPECT_EQ(run("setoptions noautosave;"), 0);
  EXPECT_EQ(current->autosave, 0);
  EXPECT_EQ(run("setoptions autosave;"), 0);
  EXPECT_EQ(current->autosave, 1);
}

TEST_F(StatementTest, ConvertFailsWhenTheConversionFails) {
  struct Case {
    const char* text;
    int rc;
    int message;
  };
  // A missing FROM or TO is reported but still returns 0; a conversion that is attempted and fails
  // returns 1.
  const Case cases[] = {
      {"convert from=a;", 0, 1063},
      {"convert to=b;", 0, 1063},
      {"convert from=old.env to=new.env;", 1, 1064},  // no version-6 environment here
  };
  for (const Case& c : cases) {
    clear_message_events();
    EXPECT_EQ(run(c.text), c.rc) << c.text;
    EXPECT_TRUE(has_message(670, c.message)) << c.text;
  }
}

TEST_F(StatementTest, DeleteWarnsThatMethodsAreNotDeleted) {
  EXPECT_EQ(run("delete method=(m1 m2);"), 0);
  int warnings = 0;
  // Matching events are counted, not just looked for, because the two named methods must give one
  // warning each.
  for (const auto& e : message_events()) warnings += e.set == 670 && e.number == 1107;
  EXPECT_EQ(warnings, 2);
  clear_message_events();
  EXPECT_EQ(run("delete project=nosuch;"), 1);
  EXPECT_TRUE(has_message(670, 1030));
}

}  // namespace
}  // namespace qor

TEST(TimeUnits, KnownCodesStayAndEveryOtherCodeIsYears) {
  const struct { int code, unit; } kCases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                                               {0, 4}, {9, 4}, {-1, 4}, {6, 4}};
  for (const auto& c : kCases) EXPECT_EQ(qor::get_time_unit(c.code), c.unit) << c.code;
}

// The procedure statement parser with the demonstration grammar: statements into slot dumps,
// malformed statements into set-166 messages and the parse error code, and the trace switches.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/procparse.h"
#include "platform/kernel/log_sink.h"
#include "platform/procparse/option_records.h"
#include "platform/program/driver.h"
#include "tests/unit/procparse/demo_grammar.h"

namespace {

using qor::platform::clear_message_events;
using qor::platform::message_events;
using qor::platform::procparse::dump_statement;

// Feeds statement text to xsparse with the demonstration grammar and compares what comes back: the
// return code, a text dump of each statement node, and the recorded message events. Many tests go
// through parse(), which runs one control block from creation to release; the node layout, trace,
// running-step and nesting tests need the block itself. Message events pile up in state shared by
// the whole process, so a test that looks at them clears them first. Two fixtures of its own
// complete the file: a procedure that parses its own step, and a grammar that refers to itself.
struct Parsed {
  int rc = 0;
  std::vector<std::string> dumps;
};

// The dumps are copied into strings before xsfree, because the statement list is gone once the
// block is freed. A caller that passes keep receives the block with its nodes still alive and must
// call xsfree itself.
Parsed parse(const std::string& text, qor::PSCB* keep = nullptr) {
  qor::PSCB cb{};
  Parsed p;
  p.rc = qor::xsparse(&demo::kDemoGrammar, text.c_str(), &cb);
  for (const qor::RSKSTMT* s = cb.statements; s; s = s->next) p.dumps.push_back(dump_statement(s));
  if (keep)
    *keep = cb;
  else
    qor::xsfree(&cb);
  return p;
}

// Each row is one statement that must give return code 0 and exactly one dump. Dates come out as
// days from 1 January 1960, so '31dec1959'd is -1, and times as seconds, so '10:30't is 10*3600 +
// 30*60 = 37800. A datetime joins both: 14610 days * 86400 + 36000 = 1262340000. HORIZON=(1 TO 7
// BY 3, 10) is stored expanded, as 1, 4, 7, 10.
TEST(StatementParser, StatementsBecomeSlotDumps) {
  struct Case {
    const char* text;
    const char* dump;
  } cases[] = {
      {"PROC DEMO DEBUGS NOSEQCHECK DATA=work.trades(where=(x>1)) OUT=res;",
       "DEMO flags{1,5} s1='work.trades(where=(x>1))' s2='res'"},
      {"ENV NEW=myenv DESC='My environment' AUTOSAVE ID_LENGTH=64;",
       "ENV flags{1} s1+['myenv'] s2=n'My environment' s9=64"},
      {"ENVIRONMENT OPEN=lib.envs INHERIT=();", "ENVIRONMENT s3+[] s4+['lib.envs']"},
      {"env save cptyid_length=8 inherit=(a, 'b c' lib.x);",
       "env s3+['a','b c','lib.x'] s7:=1 s9=8"},
      {"ENV /* a comment */ DESC='it''s' SAVE;", "ENV s2=n'it's' s7:=1"},
      {"CURRENCY KEEP=(usd eur) DROP=gbp ALL;", "CURRENCY flags{1} s1+['usd','eur'] s2+['gbp']"},
      {"FINDFILE 'a/b.txt' TYPE=DATASET;", "FINDFILE s1='a/b.txt' s2=n8'DATASET '"},
      {"SUBMIT 'data x; run;' \"proc print; run;\";",
       "SUBMIT s1+['data x; run;','proc print; run;']"},
      {"TRACE METHODS=ALL STATES=(10, 20) THREAD=3 SUBMITS MCSIM=(LIST PRINT);",
       "TRACE flags{1,8,9,11} s4+[10,20] s5+[3]"},
      {"TRACE METHODS=();", "TRACE s1+[]"},
      {"trace exec=(price_a price_b) mcsimulation=debug;",
       "trace flags{10} s1+['price_a','price_b']"},
      {"INSTDATA bonds FILE=work.bonds FORMAT=SPARSE TYPE=bond VARIABLES=(a = x, b c = y) "
       "LABEL='Bonds';",
       "INSTDATA s1='bonds' s2=n'Bonds' s3:=2 s4='work.bonds' s5='bond' s6+['a','b','c'] "
       "s7+['x','y'] s8#[1,-1,2]"},
      {"DECLARE INSTVARS=(a NUM VAR LABEL='x', b CHAR 8 VAR);",
       "DECLARE s1+[3,1] s2#[1,2] s3+['a','b'] s4+[1,2] s5+[1,1] s6+[8] s7+['x']"},
      {"PROJECT p1 FILTER=(A08-A10 b1-b1, c) HORIZON=(1 TO 7 BY 3, 10) "
       "DATES=('01jan1960'd '02JAN60'd '31dec1959'd);",
       "PROJECT s1=n'p1' s2+['A08','A09','A10','b1','c'] s3+[0,1,-1] s4+[1,4,7,10]"},
      {"PROJECT p FILTER=(A8-A10) ASOF='01jan2000:10:00:00'dt FORMAT=comma12.2 CUTOFF=.A "
       "OUTPUT=lib.cat.entry WEIGHT=0.25;",
       "PROJECT s1=n'p' s2+['A8','A9','A10'] s5=1262340000 s6='comma12.2' s7=.A "
       "s8='lib.cat.entry' s9=0.25"},
      {"PROJECT q ASOF='10:30't HORIZON=(-2 TO 2 BY 2) CUTOFF=-1.5E2;",
       "PROJECT s1=n'q' s4+[-2,0,2] s5=37800 s7=-150"},
      {"PROJECT r FILTER=(a1-A3) CUTOFF=.;", "PROJECT s1=n'r' s2+['a1','a2','a3'] s7=."},
      {"PRINT ALL INSTRUMENTS;", "PRINT flags{1,31}"},
      {"RUNQORFILE 'x.qor';", "RUNQORFILE s1+['x.qor']"},
      {"RUNQORFILE job1;", "RUNQORFILE s2=n'job1'"},
      {"UNITTEST;", "UNITTEST"},
  };
  for (auto& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.rc, 0) << c.text;
    // Stops the test here when the count is wrong, since the next line indexes the first dump.
    ASSERT_EQ(p.dumps.size(), 1u) << c.text;
    EXPECT_EQ(p.dumps[0], c.dump) << c.text;
  }
}

TEST(StatementParser, StepKeepsSourceOrderAndSkipsNodelessStatements) {
  // The lone semicolon and DUMMY are accepted without an error but leave no node, so five
  // statements give three dumps.
  Parsed p = parse("proc demo debugd;\n;\nENV NEW=x;\nDUMMY;\nPRINT ALL;\n");
  EXPECT_EQ(p.rc, 0);
  std::vector<std::string> want = {"demo flags{2}", "ENV s1+['x']", "PRINT flags{31}"};
  EXPECT_EQ(p.dumps, want);
}

TEST(StatementParser, NodeLayoutAsHandlersReadIt) {
  qor::PSCB cb{};
  // The return code is dropped here because the kept block carries the same outcome in cb.error,
  // checked further down.
  parse("PRINT ALL; CURRENCY KEEP=(usd eur); DEMO;", &cb);
  const qor::RSKSTMT* print = cb.statements;
  ASSERT_NE(print, nullptr);
  // The name field is 32 characters padded with blanks, so it is read by length and not as a
  // terminated string: 5 letters and 27 blanks.
  EXPECT_EQ(std::string(print->name, 32), "PRINT" + std::string(27, ' '));
  // Flags count from 0 with the highest bit of each byte first: 31 = 3*8 + 7, which is byte 3 and
  // mask 0x80 >> 7 = 0x01.
  EXPECT_EQ(print->flags[3], 0x01);  // flag 31 lies in the fourth byte, lowest bit
  const qor::RSKSTMT* cur = print->next;
  ASSERT_NE(cur, nullptr);
  const qor::RSKSLOT* keep = qor::rskslot(cur, 1);
  EXPECT_EQ(keep->fill, 1);
  EXPECT_EQ(keep->list.used, 8);  // "usd\0eur\0"
  std::vector<std::string> names;
  // A null position asks for the first text; after that, each returned pointer is handed back to
  // reach the next one, until null ends the list.
  for (const char* n = qor::rsknext(&keep->list, nullptr); n; n = qor::rsknext(&keep->list, n))
    names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"usd", "eur"}));
  // Slot numbers start at 1. Asking this node for slot 3 gives null, so a handler must test the
  // pointer before reading through it.
  EXPECT_EQ(qor::rskslot(cur, 3), nullptr);
  EXPECT_EQ(cb.error, qor::kPsSyntaxError);  // DEMO after other statements
  // Balances the keep argument above; xsfree also resets the block's pointers, which the next two
  // checks rely on.
  qor::xsfree(&cb);
  EXPECT_EQ(cb.statements, nullptr);
  EXPECT_EQ(cb.pool, nullptr);
}

// With terminators the 252 names take 1147 bytes: 3 for x1, 27 for A1 to A9, 360 for A10 to A99,
// 755 for A100 to A250 and 2 for z. The names on both sides of the range show that order survives
// as well.
TEST(StatementParser, LongNameRangesGrowTheListWithoutLosingNames) {
  Parsed p = parse("PROJECT p FILTER=(x1 A1-A250 z);");
  ASSERT_EQ(p.rc, 0);
  std::string want = "PROJECT s1=n'p' s2+['x1'";
  for (int i = 1; i <= 250; ++i) want += ",'A" + std::to_string(i) + "'";
  want += ",'z']";
  EXPECT_EQ(p.dumps.at(0), want);
}

// A well-formed value outside its limits gives kPsValueError, while text that cannot be read as
// the expected item gives kPsSyntaxError: ID_LENGTH=300 against ID_LENGTH=64.5. Neighbouring rows
// separate similar failures. A12345678901 does not fit a 32-bit number (message 35), whereas
// A99999999 fits but asks for too many names (message 37). The INSTDATA name is 26 + 7 = 33
// characters, one over the 32 that a name may have.
TEST(StatementParser, MalformedStatementsGiveMessagesAndTheParseErrorCode) {
  std::string long_desc(41, 'd');
  std::string desc_stmt = "ENV DESC='" + long_desc + "';";
  struct Case {
    std::string text;
    int number;  // message of set 166
    int code;    // parse error code
  } cases[] = {
      {"ENV NEW=x ID_LENGTH=300;", 4, qor::kPsValueError},
      {"ENV NEW=x ID_LENGTH=7;", 4, qor::kPsValueError},
      {"PROJECT p HORIZON=(-101);", 18, qor::kPsValueError},
      {"ENV NEW=x ID_LENGTH=64.5;", 1, qor::kPsSyntaxError},
      {"ENV NEWW=x;", 3, qor::kPsSyntaxError},
      {"BOGUS a;", 2, qor::kPsSyntaxError},
      {"PROC PRINT;", 2, qor::kPsSyntaxError},
      {"ENV DESC='abc;", 6, qor::kPsSyntaxError},
      {"DEMO DATA=a(where=(x>1);", 17, qor::kPsSyntaxError},
      {desc_stmt, 5, qor::kPsValueError},
      {"ENV NEW=x", 9, qor::kPsSyntaxError},
      {"ENV NEW=;", 1, qor::kPsSyntaxError},
      {"TRACE METHODS=(a b;", 1, qor::kPsSyntaxError},
      {"TRACE STATES=(1, 32001);", 4, qor::kPsValueError},
      {"CURRENCY KEEP=(usd eurodollar);", 5, qor::kPsValueError},
      {"CURRENCY KEEP=();", 15, qor::kPsValueError},
      {"INSTDATA x FORMAT=DENSE;", 10, qor::kPsValueError},
      {"DECLARE INSTVARS=(a NUM VAR, b);", 1, qor::kPsSyntaxError},
      {"DECLARE INSTVARS=(a NUM 0 VAR);", 4, qor::kPsValueError},
      {"PROJECT p FILTER=(A3-A1);", 34, qor::kPsValueError},
      {"PROJECT p FILTER=(A1-B3);", 33, qor::kPsValueError},
      {"PROJECT p FILTER=(A-A3);", 36, qor::kPsValueError},
      {"PROJECT p FILTER=(A1-A12345678901);", 35, qor::kPsValueError},
      {"PROJECT p FILTER=(A1-A99999999);", 37, qor::kPsValueError},
      {"PROJECT p ASOF='31feb2020'd;", 8, qor::kPsSyntaxError},
      {"PROJECT p ASOF='25:00't;", 8, qor::kPsSyntaxError},
      {"PROJECT p HORIZON=(1 TO 10 BY -1);", 12, qor::kPsValueError},
      {"PROJECT p HORIZON=(1 TO 5 BY 0);", 12, qor::kPsValueError},
      {"PROJECT p HORIZON=(1 TO 5000000);", 13, qor::kPsValueError},
      {"PROJECT p CUTOFF=-.A;", 1, qor::kPsSyntaxError},
      {"PROJECT p WEIGHT=.A;", 1, qor::kPsSyntaxError},
      {"ENV NEW=x; DEMO;", 16, qor::kPsSyntaxError},
      {"ENV NEW=x @;", 7, qor::kPsSyntaxError},
      {"ENV NEW=12abc;", 7, qor::kPsSyntaxError},
      {"INSTDATA abcdefghijklmnopqrstuvwxyz1234567;", 14, qor::kPsSyntaxError},
      {"UNITTEST now;", 3, qor::kPsSyntaxError},
  };
  for (auto& c : cases) {
    // Without this the first event could belong to an earlier row, and the checks below read only
    // ev[0].
    clear_message_events();
    Parsed p = parse(c.text);
    EXPECT_EQ(p.rc, c.code) << c.text;
    auto ev = message_events();
    ASSERT_FALSE(ev.empty()) << c.text;
    EXPECT_EQ(ev[0].set, 166) << c.text;
    EXPECT_EQ(ev[0].number, c.number) << c.text;
    // The malformed statement is left out; the ones before it stay.
    for (auto& d : p.dumps) EXPECT_EQ(d.rfind("ENV s1+['x']", 0), 0u) << c.text;
  }
}

// The arguments follow the kind of fault: a descending range names both its ends, while a number
// that is too large is named together with the largest 32-bit signed value.
TEST(StatementParser, RangeMessagesNameTheRange) {
  clear_message_events();
  parse("PROJECT p FILTER=(A3-A1);");
  auto ev = message_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].args, (std::vector<std::string>{"A3", "A1"}));
  clear_message_events();
  parse("PROJECT p FILTER=(A1-A12345678901);");
  ev = message_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].args, (std::vector<std::string>{"A12345678901", "2147483647"}));
}

// Three of the five statements fail, with messages 4, 2 and 17, yet the return code stays that of
// the first, kPsValueError. The PRINT and the last ENV parse normally, which shows that the parser
// picks up again after the semicolon of a failed statement.
TEST(StatementParser, ParsingGoesOnAfterAnErrorAndKeepsTheFirstCode) {
  clear_message_events();
  Parsed p =
      parse("ENV NEW=x ID_LENGTH=300;\nPRINT ALL;\nBOGUS;\nINSTDATA i FILE=a(keep=x;\nENV SAVE;");
  EXPECT_EQ(p.rc, qor::kPsValueError);
  EXPECT_EQ(p.dumps, (std::vector<std::string>{"PRINT flags{31}", "ENV s7:=1"}));
  auto ev = message_events();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].number, 4);
  EXPECT_EQ(ev[1].number, 2);
  EXPECT_EQ(ev[1].args.at(1), "3");  // line of BOGUS
  EXPECT_EQ(ev[2].number, 17);       // the unclosed options end at their statement's ';'
}

// The four rows are all the combinations of the two switches, so each must work without the other
// and stay silent when off.
TEST(StatementParser, TraceSwitchesLogTokensAndRecords) {
  struct Case {
    unsigned char syntax, semantic;
    bool want_syntax, want_semantic;
  } cases[] = {{0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true}, {1, 1, true, true}};
  for (auto& c : cases) {
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    // The log is sent to a temporary file for this one parse, so that its text can be read back.
    qor::platform::set_log_stream(log);
    qor::PSCB cb{};
    cb.syntax_trace = c.syntax;
    cb.semantic_trace = c.semantic;
    qor::xsparse(&demo::kDemoGrammar, "ENV NEW=x SAVE;", &cb);
    qor::xsfree(&cb);
    std::fflush(log);
    // A stream that was written must be flushed and repositioned before it is read; reading starts
    // again at the first line.
    std::rewind(log);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, log)) text += buf;
    // The log must point back to stderr before the file is closed, or later messages would go to a
    // closed stream.
    qor::platform::set_log_stream(stderr);
    std::fclose(log);
    // Compares presence with the expected value, so unwanted output fails just as missing output
    // does. Columns count from 1: in "ENV NEW=x" the N stands in column 5.
    EXPECT_EQ(text.find("SYNTAX: line 1 column 5: the name NEW") != std::string::npos,
              c.want_syntax);
    EXPECT_EQ(text.find("SEMANTIC: ENV s1+['x'] s7:=1") != std::string::npos, c.want_semantic);
    EXPECT_EQ(text.find("SEMANTIC: ENV s7 := 1") != std::string::npos, c.want_semantic);
  }
}

// A platform procedure that parses its own step with the demonstration grammar.
struct StepParse {
  // Starts at a value other than 0, so a step that never ran cannot pass for a successful parse.
  int rc = -1;
  std::vector<std::string> dumps;
} step_parse;

// Null text tells xsparse to read the statements of the step now running. The dumps of an earlier
// run are cleared first, and the parse code is returned so that a failed parse also makes the
// program fail.
int run_demo_step(const qor::platform::Step&) {
  qor::PSCB cb{};
  step_parse.rc = qor::xsparse(&demo::kDemoGrammar, nullptr, &cb);
  step_parse.dumps.clear();
  for (const qor::RSKSTMT* s = cb.statements; s; s = s->next)
    step_parse.dumps.push_back(dump_statement(s));
  qor::xsfree(&cb);
  return step_parse.rc;
}

TEST(StatementParser, ParsesTheRunningStepWithProgramPositions) {
  // A static initializer runs once per process, so repeating the test does not register the
  // procedure again.
  static bool registered = [] {
    qor::platform::register_procedure("DEMO", run_demo_step);
    return true;
  }();
  (void)registered;
  clear_message_events();
  EXPECT_EQ(qor::platform::run_program_text(
                "proc demo debugs;\n  ENV NEW=x\n      SAVE;\n  PRINT ALL; run;\n"),
            0);
  EXPECT_EQ(step_parse.rc, 0);
  EXPECT_EQ(step_parse.dumps,
            (std::vector<std::string>{"demo flags{1}", "ENV s1+['x'] s7:=1", "PRINT flags{31}"}));
  clear_message_events();
  EXPECT_NE(
      qor::platform::run_program_text("data _null_; run;\nPROC DEMO;\n\n  ENV  NEWW=x; RUN;\n"), 0);
  EXPECT_EQ(step_parse.rc, qor::kPsSyntaxError);
  bool found = false;
  // Searches the events instead of taking the first, so other messages of the run do not matter.
  for (auto& e : message_events())
    if (e.set == 166 && e.number == 3) {
      found = true;
      EXPECT_EQ(e.args, (std::vector<std::string>{"NEWW", "4", "8", "ENV"}));
    }
  EXPECT_TRUE(found);
  // No step runs here.
  clear_message_events();
  qor::PSCB cb{};
  // Null text outside a running step has nothing to parse: a syntax error and the single message
  // 19.
  EXPECT_EQ(qor::xsparse(&demo::kDemoGrammar, nullptr, &cb), qor::kPsSyntaxError);
  ASSERT_EQ(message_events().size(), 1u);
  EXPECT_EQ(message_events()[0].number, 19);
  qor::xsfree(&cb);
}

}  // namespace

// A grammar whose group holds itself: TREE NODE=(a NODE=(b ...)).
namespace nesting {
// Declared before its definition because the option and the array refer to each other; extern also
// gives the const array the linkage that such a declaration needs.
extern const qor::PSOPTION kNode[];
inline constexpr qor::PSOPTION kNodeOption = {.words = "NODE", .form = qor::kPsGroup,
                                              .slot = 2, .slot2 = 1, .items = kNode};
// The second entry is the NODE option itself, which lets a group contain another group; the empty
// entry ends the table.
const qor::PSOPTION kNode[] = {
    {.form = qor::kPsAppend, .accepts = qor::kPsTokName, .kind = qor::kPsText, .slot = 1,
     .maxlen = 32},
    kNodeOption,
    {}};
const qor::PSOPTION kTree[] = {kNodeOption, {}};
const qor::PSSTATEMENT kStatements[] = {{"TREE", 2, qor::kPsOrdinary, kTree}, {}};
const qor::PSGRAMMAR kGrammar = {"TREE", kStatements};
}  // namespace nesting

TEST(StatementParser, GroupsNestOnlySoDeep) {
  // Builds nested groups, for example depth 2 gives "TREE NODE=(n0 NODE=(n1));".
  auto text = [](int depth) {
    std::string s = "TREE";
    for (int i = 0; i < depth; ++i) s += " NODE=(n" + std::to_string(i);
    return s + std::string(static_cast<std::size_t>(depth), ')') + ";";
  };
  // The parser's depth limit lies somewhere between 50, which must pass, and 100000, which must
  // end in an ordinary error with message 39.
  struct Case {
    int depth;
    int rc;
  } cases[] = {{3, 0}, {50, 0}, {100000, qor::kPsSyntaxError}};
  for (const Case& c : cases) {
    clear_message_events();
    qor::PSCB cb{};
    EXPECT_EQ(qor::xsparse(&nesting::kGrammar, text(c.depth).c_str(), &cb), c.rc) << c.depth;
    bool reported = false;
    for (const auto& e : message_events()) reported |= e.set == 166 && e.number == 39;
    // Message 39 must appear exactly when the parse fails, so a refusal for some other reason does
    // not count.
    EXPECT_EQ(reported, c.rc != 0) << c.depth;
    qor::xsfree(&cb);
  }
}

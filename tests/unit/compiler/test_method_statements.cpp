// METHOD, BEGINBLOCK, ENDBLOCK, ENDMETHOD and RUNMETHOD: methods compile to labelled code that
// runs only through RUNMETHOD's LINK, the statements are refused where they do not belong,
// symbols of engine variables get their compiled shape, and errors name the running method.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rskcon.h"
#include "host/missing.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

using testing::CompilerContext;
using testing::count_message;

// The position of each statement matters: METHOD is statement 0 and MAIN's ENDBLOCK is statement
// 6, the distance the test below checks through end_statement. Adding or moving a statement here
// changes that number, and the block label numbers follow the order of the blocks.
const std::vector<std::string> kBlackScholes = {
    "method bs kind=pricing desc='Black Scholes';",
    "beginblock init;",
    "n = n + 1;",
    "endblock;",
    "beginblock main;",
    "v = s * 2;",
    "endblock;",
    "endmethod;",
};

// Compiles two methods, runs one of them from an action's code, then reads the session's records.
// The two RUNMETHOD statements show how blocks are chosen. The one without a block name runs MAIN,
// giving v = 21 * 2 = 42, and the one naming INIT adds 1 to n. Had the first also run INIT, n
// would end at 2.
TEST(MethodStatements, MethodsCompileToLabelsAndRunThroughRunmethod) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  double s = 21, v = 0, n = 0;
  ctx.bind("S", &s);
  ctx.bind("V", &v);
  ctx.bind("N", &n);
  for (const auto& statement : kBlackScholes) ASSERT_EQ(ctx.push(statement), 0) << statement;
  // One push can hold several statements. This method is never run; it is here to take the next
  // pair of labels and to be looked up by name.
  ASSERT_EQ(ctx.push("method other kind=project; w = 1; endmethod;"), 0);
  ctx.add_action();
  ASSERT_EQ(ctx.push("_ACT1_MAIN: ; runmethod BS; runmethod bs init; return;"), 0);
  ASSERT_EQ(rskgcmp(ctx.con), 0);
  rskmact(ctx.con, nullptr, kBlockMain, 1, 0);
  ASSERT_EQ(rskrcmp(ctx.con, nullptr, 1), 0);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(n, 1);

  MethodSession* session = ctx.block()->methods;
  MethodRecord* bs = find_method(session, "BS", 2);
  ASSERT_NE(bs, nullptr);
  // Each method takes two numbers from the session's label counter, so bs has 0 and 1 and other
  // has 2 and 3. Blocks count separately under their own prefix: INIT has 0 and 1, MAIN has 2 and
  // 3.
  EXPECT_STREQ(bs->start_label, "xLBLx0");
  EXPECT_STREQ(bs->end_label, "xLBLx1");
  EXPECT_EQ(bs->kind, 'P');
  EXPECT_EQ(std::string(bs->description, bs->description_length), "Black Scholes");
  EXPECT_TRUE(bs->complete && bs->defined_here && bs->referenced);
  EXPECT_EQ(bs->block_bits, 0x80 | 0x20);
  ASSERT_NE(bs->blocks_head, nullptr);
  EXPECT_STREQ(bs->blocks_head->start_label, "xBBLx0");
  EXPECT_STREQ(bs->blocks_tail->end_label, "xBBLx3");
  EXPECT_EQ(bs->blocks_tail->end_statement - bs->start_statement, 6);
  MethodRecord* other = find_method(session, "other", 5);
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other->start_label, "xLBLx2");
  EXPECT_STREQ(other->end_label, "xLBLx3");
  // The name was declared as "other", so this lookup also shows that case is ignored.
  EXPECT_EQ(rskcompm(&ctx.block()->session, "Other", 5), 1);
  EXPECT_EQ(rskcompm(&ctx.block()->session, "none", 4), 0);
}

// A compile context of its own, as procedure COMPILE and the editors use.
struct OwnContext {
  // Must stay declared before context: members are initialised in declaration order, and context's
  // initialiser reads this pointer.
  MethodSession* session = rskcompi(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  CMPSESS* context = session ? session->context : nullptr;
  ~OwnContext() { rskcompe(context); }
  int push(const std::string& text) { return cmpprss(context, text.c_str(), 0, nullptr, nullptr); }
};

// Pushes each case into a fresh context, because error_word and the methods already defined would
// otherwise leak into the next one. Some errors surface late: a METHOD without KIND is taken and
// only its ENDMETHOD is refused. A pricing method with blocks but no MAIN is likewise refused at
// ENDMETHOD, while a project method may omit MAIN.
TEST(MethodStatements, AreRefusedWhereTheyDoNotBelong) {
  // The lengths sit at the limits: a name of 33 characters is refused, as is a description of 41,
  // while one of 40 is taken.
  std::string long_name(33, 'm'), desc40(40, 'd'), desc41(41, 'd');
  struct Case {
    std::vector<std::string> statements;  // the last one is refused with the message
    int message;                          // 0: every statement is taken
  } cases[] = {
      {{"method m;", "x = 1;", "endmethod;"}, 1005},
      {{"method a kind=price;", "method b kind=price;"}, 1000},
      {{"method " + long_name + " kind=price;"}, 1002},
      {{"method m kind=price;", "endmethod;", "method M kind=trans;"}, 1003},
      {{"method m kind=price desc='" + desc41 + "';"}, 1007},
      {{"method m kind=price desc='" + desc40 + "';", "endmethod;"}, 0},
      {{"method m kind=weird;"}, 1009},
      {{"runmethod nope;"}, 1008},
      {{"method m kind=price;", "endmethod;", "runmethod m init;"}, 1020},
      {{"endmethod;"}, 1019},
      {{"beginblock main;"}, 2001},
      {{"method m kind=price;", "beginblock main;", "beginblock init;"}, 2000},
      {{"method m kind=price;", "beginblock main;", "endblock;", "beginblock main;"}, 2003},
      {{"method m kind=price;", "beginblock main;", "endmethod;"}, 2007},
      {{"method m kind=price;", "endblock;"}, 2009},
      {{"method m kind=price;", "beginblock init;", "endblock;", "beginblock term;", "endblock;",
        "endmethod;"},
       2008},
      {{"method m kind=project;", "beginblock init;", "endblock;", "beginblock term;", "endblock;",
        "endmethod;"},
       0},
  };
  for (const Case& c : cases) {
    OwnContext own;
    ASSERT_NE(own.context, nullptr);
    platform::clear_message_events();
    for (std::size_t i = 0; i < c.statements.size(); ++i) {
      int rc = own.push(c.statements[i]);
      // True just for the last statement of a case that expects a message, so an earlier refusal
      // fails the test too. A positive return code means refused.
      bool refused = c.message && i + 1 == c.statements.size();
      EXPECT_EQ(rc > 0, refused) << c.statements[i];
    }
    if (c.message) {
      EXPECT_EQ(count_message(672, c.message), 1) << c.statements.back();
      EXPECT_EQ(own.context->error_word, kErrorStatement) << c.statements.back();
    } else {
      EXPECT_EQ(own.context->error_word, 0) << c.statements.back();
    }
  }
}

// The refused METHOD must neither replace the current method nor leave a record behind, or later
// statements would be filed under the wrong method.
TEST(MethodStatements, AMethodInsideAMethodLeavesTheOuterOneOpen) {
  OwnContext own;
  ASSERT_EQ(own.push("method outer kind=price;"), 0);
  EXPECT_GT(own.push("method inner kind=price;"), 0);
  ASSERT_NE(own.session->current, nullptr);
  EXPECT_STREQ(own.session->current->name, "outer");
  EXPECT_EQ(find_method(own.session, "inner", 5), nullptr);
}

TEST(MethodStatements, AMethodLeftOpenIsReportedAtTheEnd) {
  OwnContext own;
  ASSERT_EQ(own.push("method m kind=price;"), 0);
  ASSERT_EQ(own.push("x = 1;"), 0);
  // The check returns 0 even though the method is still open, so the failure shows only in the log
  // and in error_word.
  std::string log = testing::capture_log([&] { EXPECT_EQ(method_endcheck(own.context), 0); });
  EXPECT_NE(log.find("ENDMETHOD statement missing."), std::string::npos) << log;
  EXPECT_EQ(own.context->error_word, kErrorStatement);
}

// The whole suffix has to match: DER2 has an index, but DERS gives -1, as does an empty suffix.
TEST(MethodStatements, CastSuffixesAreFoundWithoutRegardToCase) {
  struct Case {
    const char* suffix;
    int index;
  } cases[] = {{"mat", 0},     {"DIM", 1},    {"Lags", 4},    {"DER2", 8},  {"svol", 10},
               {"CFNOTE", 17}, {"VAR_L", 26}, {"MEDIAN", 29}, {"DERS", -1}, {"", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(castsuffix(c.suffix, static_cast<int>(std::strlen(c.suffix))), c.index) << c.suffix;
}

TEST(MethodStatements, EngineVariablesAreDeclaredInTheirCompiledShape) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  // Sized up front because the addresses of the elements are handed to the catalogue; growing the
  // vector later could move them.
  std::vector<RSKVAR> vars(4);
  struct Def {
    const char* name;
    int data_type, kind;
    double dimension;
  } defs[] = {{"Arr", kTypeArray, kKindInstrument, 5},
              {"Pmx", kTypeParameter, kKindParameterMatrix, 0},
              {"Label", kTypeChar, kKindInstrument, 0},
              {"Ref", kTypeNum, kKindReference, 0}};
  for (std::size_t i = 0; i < vars.size(); ++i) {
    std::memset(&vars[i], 0, sizeof vars[i]);
    rskname(ctx.con, &vars[i].name, defs[i].name, -1);
    vars[i].data_type = defs[i].data_type;
    vars[i].kind = defs[i].kind;
    vars[i].dimension = defs[i].dimension;
    ASSERT_EQ(rsksymd(ctx.con, catalogue_table(ctx.con, kCatVariables), &vars[i].name, &vars[i]),
              0);
  }
  CMPSESS* context = &ctx.block()->session;
  // A method has to be open here, since the loop below reads the session's current method and its
  // provisional flag.
  ASSERT_EQ(ctx.push("method m kind=price;"), 0);

  // The expected shapes follow the engine variable, not the class and type asked for. Arr has
  // dimension 5, so it becomes a matrix of 5 and arr.DIM is 5. Pmx has no size yet, so it gets a
  // provisional 100 elements with 10 rows, and the method is flagged. Names the catalogue doesn't
  // hold, such as OTHER, become plain numeric variables.
  struct Case {
    const char* name;
    char cls, type;
    int count;     // matrix elements, or -1 for no matrix
    double value;  // the value of a numeric cell, NaN for none
    bool provisional;
  } cases[] = {
      {"ARR", 'm', 'n', 5, NAN, false},
      {"arr.DIM", 'v', 'n', -1, 5, false},
      {"PMX", 'm', 'n', 100, NAN, true},
      {"Pmx.nrows", 'v', 'n', -1, 10, true},
      {"LABEL", 'v', 'c', -1, NAN, false},
      {"Ref.LAGS", 'm', 'n', 100, NAN, true},
      {"Spot.VOL", 'v', 'n', -1, NAN, false},
      {"_cashflow_leg.MATDATE", 'm', 'n', 100, NAN, false},
      {"_cashflow_leg.NUM", 'v', 'n', -1, 0, false},
      {"OTHER", 'v', 'n', -1, NAN, false},
  };
  for (const Case& c : cases) {
    MethodRecord* m = ctx.block()->methods->current;
    // Cleared each time so that the flag checked below can come only from this declaration.
    m->provisional = 0;
    CMPSYM* sym = rskcmpd(c.name, static_cast<int>(std::strlen(c.name)), 'v', 'n', context);
    ASSERT_NE(sym, nullptr) << c.name;
    EXPECT_EQ(sym->cls, c.cls) << c.name;
    EXPECT_EQ(sym->type, c.type) << c.name;
    if (c.count >= 0) {
      ASSERT_NE(sym->matrix, nullptr) << c.name;
      EXPECT_EQ(sym->matrix->count, c.count) << c.name;
      // Looks at the last element, which shows that the fill with missing values reaches the end
      // of the matrix.
      EXPECT_TRUE(is_missing(sym->matrix->data[c.count - 1])) << c.name;
    }
    // NaN marks a case without an expected value; it can't be compared directly because it is
    // unequal even to itself.
    if (!std::isnan(c.value)) {
      EXPECT_EQ(*static_cast<double*>(sym->data), c.value) << c.name;
    }
    EXPECT_EQ(m->provisional, c.provisional) << c.name;
    // A second declaration gives the symbol as it is.
    EXPECT_EQ(rskcmpd(c.name, static_cast<int>(std::strlen(c.name)), 'v', 'c', context), sym);
  }
  // A method of provisional shape is noted where it is run.
  ctx.block()->methods->current->provisional = 1;
  ASSERT_EQ(ctx.push("endmethod;"), 0);
  // Message 1017 is a note and not a refusal: the push still returns 0.
  ASSERT_EQ(ctx.push("runmethod m;"), 0);
  EXPECT_EQ(count_message(672, 1017), 1);
}

TEST(MethodStatements, ErrorsNameThePhaseAndMethodOfTheRunningAction) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  RSKACT* action = ctx.add_action("PRICE_IT");
  action->first_line = 10;
  action->last_line = 20;
  MethodSession* session = ctx.block()->methods;
  session->phase = 'P';
  struct Case {
    // A double because the session's action number is one: compiled code assigns it through a
    // numeric variable bound to that cell.
    double action_number;
    int line;
    const char* text;
    int message;  // 0: nothing is added
  } cases[] = {
      {1, 12, "bad value", 3440}, {1, 12, nullptr, 3441}, {1, 30, nullptr, 3442},
      {0, 12, nullptr, 0},        {2, 12, nullptr, 0},
  };
  for (const Case& c : cases) {
    session->action_number = c.action_number;
    platform::clear_message_events();
    CMPERR error{c.line, 1, c.text, c.text ? static_cast<int>(std::strlen(c.text)) : 0, 0};
    std::string log = testing::capture_log([&] { cmpErrCallback(&error, &ctx.block()->session); });
    // The bool compares as 1 or 0, so the expected message must appear exactly once and the other
    // two not at all. With message 0 none of the three may appear.
    for (int n : {3440, 3441, 3442}) EXPECT_EQ(count_message(598, n), n == c.message) << n;
    if (c.message) {
      EXPECT_NE(log.find("PRICE_IT"), std::string::npos) << log;
      EXPECT_NE(log.find("pricing"), std::string::npos) << log;
    }
  }
  cmpErrCallback(nullptr, nullptr);  // no error, no session: nothing to add
  // A statement the compiler refuses while the action runs names it too.
  session->action_number = 1;
  platform::clear_message_events();
  EXPECT_GT(ctx.push("x = ;"), 0);
  // The callback is reached through the compiler this time, and the refusal carries its own text,
  // hence 3440 and not 3441.
  EXPECT_EQ(count_message(598, 3440), 1);
}

}  // namespace
}  // namespace qor

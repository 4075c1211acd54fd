// The compile session of a run context: actions pushed, compiled and run block by block; a
// failed statement reported with the compiler's own text; a session reused until it is
// compiled and never after; the echo of pushed statements; a compiler that cannot be
// installed; program copies, action slots, memory use and the symbol lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/module.h"
#include "platform/kernel/modules.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

using testing::CompilerContext;
using testing::count_message;

const char* const kAction1 = "_ACT1_MAIN: ; _RSKACT_ = 1; x = x + 1; _RSKACT_ = 0; return;";
const char* const kAction2 = "_ACT2_MAIN: ; _RSKACT_ = 2; y = x * 10; _RSKACT_ = 0; return;";

TEST(CompileSession, TwoActionsCompileAndRunBlockByBlock) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  double x = 0, y = 0;
  ctx.bind("X", &x);
  ctx.bind("Y", &y);
  RSKACT* first = ctx.add_action();
  ctx.add_action();
  EXPECT_EQ(ctx.push(kAction1), 0);
  EXPECT_EQ(ctx.push(kAction2), 0);
  ASSERT_EQ(rskgcmp(ctx.con), 0);
  EXPECT_EQ(ctx.block()->state, kCmpCompiled);

  struct Step {
    RSKACT* action;  // null: every block
    int on;
    double x, y;
  } steps[] = {
      {nullptr, 1, 1, 10},  // both actions run, in block order
      {nullptr, 1, 2, 20},
      {first, 0, 2, 20},  // only the second runs: x stays
      {first, 1, 3, 20},  // switched on again, it runs after the second
  };
  for (const Step& s : steps) {
    rskmact(ctx.con, s.action, kBlockMain, s.on, 0);
    ASSERT_EQ(rskrcmp(ctx.con, nullptr, 1), 0);
    EXPECT_EQ(x, s.x);
    EXPECT_EQ(y, s.y);
  }
}

TEST(CompileSession, AFailedStatementIsReportedWithTheCompilersText) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  std::string log = testing::capture_log([&] { EXPECT_GT(ctx.push("x = ;"), 0); });
  EXPECT_EQ(count_message(598, 3433), 1);
  EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
  EXPECT_EQ(ctx.block()->statement_failed, 1);
  // Without capture nothing is reported, but the failure is still remembered.
  platform::clear_message_events();
  EXPECT_GT(ctx.push("y = ;", kCaptureNone), 0);
  EXPECT_EQ(count_message(598, 3433), 0);
  EXPECT_EQ(ctx.block()->statement_failed, 1);
}

TEST(CompileSession, IsReusedUntilCompiledAndNeverAfter) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  double b = 0;
  ctx.bind("B", &b);
  ASSERT_EQ(ctx.push("a = 1;"), 0);
  CMPPGM* program = ctx.program();
  CMPSYM* sym = cmpsyms("B", 1, program);
  sym->flags[0] = sym->flags[1] = 0xFF;
  sym->work = 9;
  auto* node = static_cast<DynamicStorage*>(xmtaska(sizeof(DynamicStorage), kPoolCleared));
  node->size = 64;
  node->buffer = xmtaska(node->size, kPoolCleared);
  program->dynamic_list = node;
  program->dynamic_count = 1;
  // fresh 0: the same program with what was pushed before; the marks of the last generation
  // and its dynamic storage are gone.
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 0), 0);
  EXPECT_EQ(ctx.program(), program);
  EXPECT_EQ(cmpsyms("B", 1, ctx.program()), sym);
  EXPECT_EQ(sym->flags[0], 0x1F);
  EXPECT_EQ(sym->flags[1], 0x1F);
  EXPECT_EQ(sym->work, 0);
  EXPECT_EQ(program->dynamic_list, nullptr);
  EXPECT_EQ(program->dynamic_count, 0);
  ASSERT_EQ(ctx.push("b = a + 1;"), 0);
  ASSERT_EQ(rskgcmp(ctx.con), 0);
  ASSERT_EQ(cmpfrun(ctx.program()), 0);  // no block switched on: nothing runs
  EXPECT_EQ(b, 0);
  ctx.program()->runtime.active_list = nullptr;
  ASSERT_EQ(rskrcmp(ctx.con, nullptr, 0), 0);  // the whole program from its start
  EXPECT_EQ(b, 2);
  // A compiled session takes no statement and is not reused.
  EXPECT_GT(ctx.push("c = 1;"), 0);
  EXPECT_EQ(count_message(598, 3433), 1);
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 0), 0);
  EXPECT_EQ(ctx.block()->state, kCmpNothing);
  EXPECT_EQ(cmpsyms("B", 1, ctx.program()), nullptr);
  // A session whose last statement failed is not reused either.
  ctx.bind("D", &b);
  EXPECT_GT(ctx.push("e = ;"), 0);
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 0), 0);
  EXPECT_EQ(cmpsyms("D", 1, ctx.program()), nullptr);
  EXPECT_EQ(ctx.block()->statement_failed, 0);
  // A failed compile leaves the session failed: the next open starts a new one.
  struct Failure {
    const char* text;
    int message;
  } failures[] = {
      {"f = 1; /* never closed", 3439},  // the source ends inside a statement
      {"if 1 then do;", 3431},           // the program does not compile
  };
  for (const Failure& f : failures) {
    ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
    platform::clear_message_events();
    ctx.push(f.text);
    EXPECT_EQ(rskgcmp(ctx.con), 1) << f.text;
    EXPECT_EQ(count_message(598, f.message), 1) << f.text;
    EXPECT_EQ(ctx.block()->state, kCmpFailed);
    ASSERT_EQ(rskicmp(0, 0, ctx.con, 0), 0);
    EXPECT_EQ(ctx.block()->state, kCmpNothing);
  }
}

TEST(CompileSession, EchoNumbersThePushedStatementsInTheListing) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(1, 0, ctx.con, 1), 0);
  std::string listing = testing::capture_listing([&] {
    ctx.push("a = 1;");
    ctx.push("b = 2;");
    EXPECT_EQ(rskgcmp(ctx.con), 0);
  });
  EXPECT_EQ(count_message(598, 3414), 1);
  EXPECT_EQ(count_message(598, 3411), 3);  // two statements and the common return label
  EXPECT_NE(listing.find("1  a = 1;"), std::string::npos) << listing;
  EXPECT_NE(listing.find("2  b = 2;"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(kCmpEndMarker), std::string::npos) << listing;
}

TEST(CompileSession, ACompilerThatCannotBeInstalledFailsTheSession) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  rskecmp(ctx.con);
  ASSERT_EQ(wideprt(kCompilerKey), 0u);
  platform::register_builtin_appendage(kCompilerVector, [] { return 1u; });
  platform::clear_message_events();
  RSKCMP* second = rskxcmp();
  EXPECT_EQ(count_message(598, 3400), 1);
  EXPECT_EQ(rskicmp(0, 0, ctx.con, 1), 1);
  EXPECT_EQ(count_message(598, 3401), 1);
  EXPECT_FALSE(ctx.block()->open);
  EXPECT_EQ(rskcmp0(ctx.con, nullptr, 0, 0, nullptr), 1);
  // Installed again, sessions open.
  platform::register_builtin_appendage(kCompilerVector, cmp_install_vector);
  EXPECT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  xmtaskf(second, sizeof(RSKCMP));
}

TEST(CompileSession, TheEnvironmentCatalogsAreTheFunctionLibraries) {
  CompilerContext ctx;
  struct Node {
    Node* next;
    Node* previous;
    RSKENV* env;
  };
  RSKENV first{}, second{};
  char key1[] = "WORK.ENVONE", key2[] = "WORK.BASE";
  first.key = key1;
  first.key_length = 11;
  second.key = key2;
  second.key_length = 9;
  Node n2{nullptr, nullptr, &second}, n1{&n2, nullptr, &first};
  n2.previous = &n1;
  ctx.con->inherit_head = &n1;
  ctx.con->inherit_tail = &n2;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  ASSERT_EQ(ctx.block()->session.library_count, 2);
  EXPECT_EQ(std::string(ctx.block()->session.libraries[0]->text,
                        ctx.block()->session.libraries[0]->length),
            "WORK.ENVONE");
  EXPECT_EQ(ctx.block()->session.libraries[1]->length, 9);
  EXPECT_NE(ctx.con->function_libraries.handle, nullptr);
  // The descriptors live in the session pool: they go with the session.
  rskecmp(ctx.con);
  EXPECT_EQ(ctx.con->function_libraries.descriptors, nullptr);
  ctx.con->inherit_head = ctx.con->inherit_tail = nullptr;
}

TEST(CompileSession, ProcedureCompileSetsUpItsOwnSession) {
  CompilerContext ctx;
  CMPTEXT library{9, 9, const_cast<char*>("WORK.LIBS")};
  CMPTEXT* libraries[] = {&library};
  ASSERT_EQ(rskcmp0(ctx.con, nullptr, 0, 1, libraries), 0);
  EXPECT_EQ(ctx.block()->mode, kCmpModeCompile);
  EXPECT_EQ(ctx.block()->session.declaration_callback, &rskcmpd);
  // On a given handle: the program is procedure COMPILE's and is left to it.
  CMPSESS own{};
  ASSERT_EQ(cmpints(&own), 0);
  ASSERT_EQ(rskcmp0(ctx.con, own.program, 1, 0, nullptr), 0);
  EXPECT_EQ(ctx.program(), own.program);
  EXPECT_TRUE(ctx.block()->open);
  rskecmp(ctx.con);
  EXPECT_EQ(ctx.program(), nullptr);
  EXPECT_EQ(cmpprss(&own, "z = 1;", 0, nullptr, nullptr), 0);
  cmpends(&own);
}

TEST(CompileSession, CopiesSlotsAndMemory) {
  CompilerContext ctx;
  EXPECT_EQ(rskmcmp(nullptr), 0);
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  // Without a program per worker every copy number gives copy 0.
  EXPECT_EQ(rskcmpg(ctx.con, 3), ctx.program());
  EXPECT_EQ(rskcmp_copies(ctx.con), 1);
  // Slots come one per copy; the table grows ten slots at a time.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(rskaref(ctx.block()), i);
  EXPECT_EQ(ctx.block()->slots_allocated, 20);
  ctx.push("a = 1;");
  ASSERT_EQ(rskgcmp(ctx.con), 0);
  EXPECT_GT(rskmcmp(ctx.con), static_cast<long>(sizeof(ActionSlot) * 20));
  EXPECT_EQ(rskocmp(ctx.block(), 10, 1), 0);
  EXPECT_EQ(ctx.block()->session.options[10], 1);
}

TEST(CompileSession, SymbolsAndElementsAreFoundForPostProcessing) {
  CompilerContext ctx;
  ASSERT_EQ(rskicmp(0, 0, ctx.con, 1), 0);
  double horizon = 5, cells[4] = {1, 2, 3, 4}, a1 = 7, a2 = 8;
  ctx.bind("_HORIZON_", &horizon);
  CMPSYM* m = cmpsymd("CURVE", 5, 'm', 'n', ctx.program());
  m->matrix = cmpmtrx(ctx.program());
  m->matrix->dims = 1;
  m->matrix->count = 4;
  m->matrix->data = cells;
  CMPSYM* a = cmpsymd("LEGS", 4, 'a', 'n', ctx.program());
  void* elements[] = {&a1, &a2};
  a->array = cmparay(ctx.program());
  a->array->count = 2;
  a->array->elements = elements;
  cmpsymd("NAME", 4, 'v', 'c', ctx.program());

  void* address = &a1;
  EXPECT_EQ(lookup_sym(ctx.con, "_HORIZON_", 9, nullptr, &address), &horizon);
  EXPECT_EQ(address, &horizon);
  EXPECT_EQ(lookup_sym(ctx.con, "NAME", 4, nullptr, &address), cmpsyms("NAME", 4, ctx.program()));
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(lookup_sym(ctx.con, "NONE", 4, nullptr, &address), nullptr);

  struct Case {
    const char* text;
    void* want;
    bool warned;
  } cases[] = {
      {"CURVE[3]", &cells[2], false},    {"curve[ 1 ]", &cells[0], false},
      {"LEGS[1]", &a1, false},           {"LEGS[2]", &a2, false},
      {"LEGS[3]", nullptr, false},       {"CURVE[0]", nullptr, false},
      {"_HORIZON_[9]", &horizon, false}, {"NAME[1]", nullptr, false},
      {"MISSING[1]", nullptr, false},    {"CURVE[x]", nullptr, true},
      {"CURVE", nullptr, true},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    NameHead text{0, static_cast<std::uint16_t>(std::strlen(c.text)), const_cast<char*>(c.text)};
    std::string log = testing::capture_log([&] { lookup_array(ctx.con, &text, &address); });
    EXPECT_EQ(address, c.want) << c.text;
    EXPECT_EQ(log.find("Cannot find") != std::string::npos, c.warned) << c.text << log;
  }
}

}  // namespace
}  // namespace qor

// Compile sessions of routine vector 139 used as the engine uses them: statements pushed one by
// one, an installed function with a compile-time check, symbols and structures bound to caller
// buffers, labelled blocks switched per copy and run once per state, copies on several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/compiler.h"
#include "host/module.h"

namespace qor::testing {
namespace {

// _TALLY(amount, counter): the check wants a literal amount and marks what the routine reads
// and writes; the routine adds the amount to the counter.
int tally_check(CMPCALL* call, CMPSYM** args, int n) {
  if (n != 2 || args[0]->cls != 'l' || args[1]->cls != 'v') return 1;
  args[0]->flags[0] |= 0x40;
  args[1]->flags[0] |= 0x02;
  args[1]->flags[3] |= 0x80;
  *call->site = call->user;
  return 0;
}
int tally_run(CMPCALL*, CMPARGS* a, CMPPGM*, void* pdv, void* second) {
  double amount = *static_cast<double*>(cmppdva(&a->args[0], pdv, second));
  double now = *static_cast<double*>(cmppdva(&a->args[1], pdv, second)) + amount;
  return cmppdvs(&a->args[1], &now, 8);
}

struct Market {
  double spot, vol;
};
struct Result {
  double price, delta, order;
};

CMPTEXT text_of(const char* s) {
  return CMPTEXT{static_cast<std::uint16_t>(std::strlen(s)),
                 static_cast<std::uint16_t>(std::strlen(s)), const_cast<char*>(s)};
}

// The engine-style session: two structures, the action selector bound per copy, one installed
// function, and two actions whose MAIN blocks end with RETURN.
class EngineSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cmpints(&s), 0);
    CMPPGM* p0 = s.program;
    ASSERT_NE(p0, nullptr);
    CMPTYPE types[2] = {{2, 0, 0, 0, 0}, {2, 0x20, 0, 0, 0}};
    CMPTYPE result{1, 0, 0, 0, 0};
    ASSERT_EQ(cmpinst("_TALLY", 2, types, &result, &marker, tally_check, tally_run, 0, p0), 0);
    CMPTYPE num{2, 0, 0, 0, 0};
    CMPTYPE mtypes[2] = {num, num}, vtypes[3] = {num, num, num};
    CMPTEXT mnames[2] = {text_of("SPOT"), text_of("VOL")};
    CMPTEXT vnames[3] = {text_of("PRICE"), text_of("DELTA"), text_of("ORDER")};
    int moff[2] = {0, 8}, voff[3] = {0, 8, 16};
    for (int c = 0; c < kCopies; ++c) {
      CMPPGM* p = cmpcopy(p0, c);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(cmpinss("_RISK_MKT_STRUCT_", -1, 2, mtypes, mnames, moff, sizeof(Market), p, 0), 0);
      ASSERT_EQ(cmpinss("_RISK_VALUE_STRUCT_", -1, 3, vtypes, vnames, voff, sizeof(Result), p, 0), 0);
      mkt[c] = cmpstri("_RISK_MKT_STRUCT_", 17, "_RISK_MKT_INST_", 15, 1, 1, p);
      val[c] = cmpstri("_RISK_VALUE_STRUCT_", 19, "_RISK_VALUE_INST_", 17, 1, 1, p);
      ASSERT_NE(mkt[c], nullptr);
      ASSERT_NE(val[c], nullptr);
      CMPSYM* act = cmpsymd("_RSKACT_", 8, 'v', 'n', p);
      ASSERT_NE(act, nullptr);
      act->data = &action[c];
      act->length = 8;
      act->binding = 'a';
      act->flags[0] |= 0x22;
      action[c] = -1;
    }
  }
  void TearDown() override { cmpends(&s); }

  int push(const char* stmt) { return cmpprss(&s, stmt, 0, &msg, &err); }

  void push_two_actions() {
    const char* stmts[] = {"_ACT1_MAIN: ;",   "_RSKACT_ = 1;",   "if missing(hits) then hits = 0;", "call _TALLY(1, HITS);",
                           "PRICE = SPOT * 2;", "ORDER = ORDER * 10 + 1;", "_RSKACT_ = 0;",
                           "return;",          "_ACT2_MAIN: ;",   "_RSKACT_ = 2;",
                           "DELTA = SPOT + VOL;", "ORDER = ORDER * 10 + 2;", "_RSKACT_ = 0;",
                           "return;",          "_RSKLBL_: ;"};
    for (const char* st : stmts) ASSERT_EQ(push(st), 0) << st << ": " << std::string(msg_buf);
    ASSERT_EQ(push(kCmpEndMarker), kCmpEnded);
  }

  void compile() {
    CMPPGM* p0 = s.program;
    char work[64] = {};
    ASSERT_EQ(cmppdv(0, work, 0, p0), 0);
    ASSERT_EQ(cmpgen(p0), 0);
    ASSERT_EQ(cmpexi(1, 0, 0, p0), 0);
    ASSERT_EQ(cmpruni(0, p0), 0);
    cmpcurp(p0);
    CMPTEXT l1 = text_of("_ACT1_MAIN"), l2 = text_of("_ACT2_MAIN"), ret = text_of("_RSKLBL_");
    act1 = cmpgetl(&l1, work);
    act2 = cmpgetl(&l2, work);
    p0->runtime.common_return = cmpgetl(&ret, work);
    ASSERT_GT(act1, 0);
    ASSERT_GT(act2, 0);
    ASSERT_GT(p0->runtime.common_return, 0);
  }

  static constexpr int kCopies = 2;
  CMPSESS s{};
  int marker = 7;
  char msg_buf[2048] = {}, err_buf[1024] = {};
  CMPTEXT msg{2048, 0, msg_buf}, err{1024, 0, err_buf};
  CMPSYM* mkt[kCopies] = {};
  CMPSYM* val[kCopies] = {};
  double action[kCopies] = {};
  int act1 = 0, act2 = 0;
};

TEST_F(EngineSession, OnlyActiveBlocksRunInSwitchOrderIntoTheRightBuffer) {
  push_two_actions();
  compile();
  // Copy 0 runs action 2 then action 1; copy 1 runs action 1 only.
  int list0[2] = {act2, act1}, list1[2] = {act1, 0};
  CMPPGM* p0 = cmpcopy(s.program, 0);
  CMPPGM* p1 = cmpcopy(s.program, 1);
  p0->runtime.active_list = list0;
  p0->runtime.active_count = 2;
  p1->runtime.active_list = list1;
  p1->runtime.active_count = 1;
  Market states[3] = {{100, 0.2}, {110, 0.3}, {90, 0.25}};
  Result out[2][3] = {};
  for (int st = 0; st < 3; ++st) {
    for (int c = 0; c < 2; ++c) {
      mkt[c]->data = &states[st];
      val[c]->data = &out[c][st];
      cmpcopy(s.program, c)->runtime.state = st + 1;
      ASSERT_EQ(cmpfrun(cmpcopy(s.program, c)), 0);
    }
  }
  for (int st = 0; st < 3; ++st) {
    EXPECT_EQ(out[0][st].price, states[st].spot * 2);
    EXPECT_EQ(out[0][st].delta, states[st].spot + states[st].vol);
    EXPECT_EQ(out[0][st].order, 21) << "copy 0 runs its blocks in the order switched on";
    EXPECT_EQ(out[1][st].price, states[st].spot * 2);
    EXPECT_EQ(out[1][st].delta, 0) << "action 2 is not switched on in copy 1";
    EXPECT_EQ(out[1][st].order, 1);
  }
  // Each copy's action selector is its own; each block set it back to 0.
  EXPECT_EQ(action[0], 0);
  EXPECT_EQ(action[1], 0);
  // The installed routine ran once per state in each copy, on the copy's own counter.
  auto* hits0 = static_cast<double*>(cmppdva(cmpsyms("HITS", 4, p0), nullptr, nullptr));
  ASSERT_NE(hits0, nullptr);
  EXPECT_EQ(*hits0, 3);
  // The check's marks stay on the argument symbol.
  CMPSYM* hits = cmpsyms("HITS", 4, p0);
  EXPECT_EQ(hits->flags[0] & 0x02, 0x02);
  EXPECT_EQ(hits->flags[3] & 0x80, 0x80);
  // An empty active list runs nothing.
  p1->runtime.active_count = 0;
  Result untouched{};
  val[1]->data = &untouched;
  ASSERT_EQ(cmpfrun(p1), 0);
  EXPECT_EQ(untouched.price, 0);
}

TEST_F(EngineSession, RepointedBufferNeedsNoRecompile) {
  push_two_actions();
  compile();
  int list[1] = {act1};
  CMPPGM* p0 = s.program;
  p0->runtime.active_list = list;
  p0->runtime.active_count = 1;
  Market m1{5, 0}, m2{7, 0};
  Result r1{}, r2{};
  mkt[0]->data = &m1;
  val[0]->data = &r1;
  ASSERT_EQ(cmpfrun(p0), 0);
  mkt[0]->data = &m2;
  val[0]->data = &r2;
  ASSERT_EQ(cmpfrun(p0), 0);
  EXPECT_EQ(r1.price, 10);
  EXPECT_EQ(r2.price, 14);
  // A copy whose structure is not pointed anywhere fails its run instead of writing anywhere.
  val[0]->data = nullptr;
  EXPECT_NE(cmpfrun(p0), 0);
}

// Pushes that fail, with what the captures hold and whether the session takes more.
TEST_F(EngineSession, FailedPushReportsAndSessionIsReusableUntilCompiled) {
  struct Case {
    const char* stmt;
    bool fails;
  };
  const Case cases[] = {
      {"x = (1 + ;", true},              // syntax error
      {"call _TALLY(HITS, HITS);", true},  // refused by the installed function's check
      {"call _TALLY(1, 2, 3);", true},   // refused by the check (argument count)
      {"y = 2;", false},
      {"z = 3", false},                  // incomplete: waits for its semicolon
      {";", false},
  };
  for (const Case& c : cases) {
    int rc = push(c.stmt);
    if (c.fails) {
      EXPECT_GT(rc, 0) << c.stmt;
      EXPECT_GT(msg.length, 0) << c.stmt;
      EXPECT_GT(err.length, 0) << c.stmt;
      EXPECT_NE(std::string(msg_buf, msg.length).find("ERROR"), std::string::npos) << c.stmt;
    } else {
      EXPECT_LE(rc, 0) << c.stmt << ": " << std::string(msg_buf, msg.length);
      EXPECT_EQ(err.length, 0) << c.stmt;
    }
  }
  EXPECT_EQ(push("w = 1"), kCmpIncomplete);
  EXPECT_EQ(push(";"), 0);
  EXPECT_EQ(push(kCmpEndMarker), kCmpEnded);
  // The statements that failed make the compile fail; the session takes nothing more.
  char work[64] = {};
  EXPECT_NE(cmppdv(0, work, 0, s.program), 0);
  EXPECT_GT(s.program->error_count, 0);
  EXPECT_GT(push("v = 1;"), 0);
  EXPECT_NE(std::string(msg_buf, msg.length).find("compiled"), std::string::npos);
}

TEST_F(EngineSession, CompiledSessionRefusesStatements) {
  push_two_actions();
  compile();
  EXPECT_GT(push("x = 1;"), 0);
  EXPECT_GT(err.length, 0);
  CMPTEXT missing = text_of("_ACT9_MAIN");
  char work[64] = {};
  EXPECT_EQ(cmpgetl(&missing, work), 0);
}

// Four workers run their own copies of one program at the same time over their own buffers.
TEST(CompileSessionCopies, FourWorkersRunTheirCopiesAtOnce) {
  constexpr int kWorkers = 4, kStates = 500;
  CMPSESS s{};
  ASSERT_EQ(cmpints(&s), 0);
  CMPTYPE num{2, 0, 0, 0, 0};
  CMPTYPE mtypes[2] = {num, num}, vtypes[3] = {num, num, num};
  CMPTEXT mnames[2] = {text_of("SPOT"), text_of("VOL")};
  CMPTEXT vnames[3] = {text_of("PRICE"), text_of("DELTA"), text_of("ORDER")};
  int moff[2] = {0, 8}, voff[3] = {0, 8, 16};
  CMPSYM* mkt[kWorkers];
  CMPSYM* val[kWorkers];
  for (int c = 0; c < kWorkers; ++c) {
    CMPPGM* p = cmpcopy(s.program, c);
    ASSERT_EQ(cmpinss("MKT", 3, 2, mtypes, mnames, moff, sizeof(Market), p, 0), 0);
    ASSERT_EQ(cmpinss("VAL", 3, 3, vtypes, vnames, voff, sizeof(Result), p, 0), 0);
    mkt[c] = cmpstri("MKT", 3, "MKTI", 4, 1, 1, p);
    val[c] = cmpstri("VAL", 3, "VALI", 4, 1, 1, p);
  }
  for (const char* st : {"_ACT1_MAIN: ;", "t = 0;", "do i = 1 to 20;", "t = t + spot * vol / 20;",
                         "end;", "price = t;", "delta = spot + i;", "return;", "_RSKLBL_: ;"})
    ASSERT_EQ(cmpprss(&s, st, 0, nullptr, nullptr), 0) << st;
  ASSERT_EQ(cmpprss(&s, kCmpEndMarker, 0, nullptr, nullptr), kCmpEnded);
  ASSERT_EQ(cmppdv(0, nullptr, 0, s.program), 0);
  ASSERT_EQ(cmpruni(0, s.program), 0);
  CMPTEXT l = text_of("_ACT1_MAIN");
  int address = cmpgetl(&l, nullptr);
  ASSERT_GT(address, 0);
  std::vector<Market> states(kStates);
  for (int i = 0; i < kStates; ++i) states[i] = {100.0 + i, 0.01 * (i % 7 + 1)};
  std::vector<std::vector<Result>> out(kWorkers, std::vector<Result>(kStates));
  std::vector<int> lists(kWorkers, address);
  std::vector<int> failures(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      CMPPGM* p = cmpcopy(s.program, w);
      p->runtime.active_list = &lists[w];
      p->runtime.active_count = 1;
      for (int st = 0; st < kStates; ++st) {
        mkt[w]->data = &states[(st + w * 97) % kStates];
        val[w]->data = &out[w][st];
        failures[w] += cmpfrun(p);
      }
    });
  for (auto& t : workers) t.join();
  for (int w = 0; w < kWorkers; ++w) {
    EXPECT_EQ(failures[w], 0);
    for (int st = 0; st < kStates; ++st) {
      const Market& m = states[(st + w * 97) % kStates];
      EXPECT_NEAR(out[w][st].price, m.spot * m.vol, 1e-9);
      EXPECT_EQ(out[w][st].delta, m.spot + 21);
    }
  }
  cmpends(&s);
}

TEST(CompileSessionVector, InstalledThroughTheModuleLoader) {
  ASSERT_EQ(wiinstl(kCompilerKey, kCompilerModule, 1), 0u);
  auto** table = static_cast<void**>(hivector(kCompilerVector));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[3 + cmp_slot::cmpints], reinterpret_cast<void*>(&cmpints));
  EXPECT_EQ(table[3 + cmp_slot::cmpprss], reinterpret_cast<void*>(&cmpprss));
  EXPECT_EQ(table[3 + cmp_slot::cmpfrun], reinterpret_cast<void*>(&cmpfrun));
  EXPECT_EQ(table[3 + cmp_slot::cmpgetl], reinterpret_cast<void*>(&cmpgetl));
}

}  // namespace
}  // namespace qor::testing

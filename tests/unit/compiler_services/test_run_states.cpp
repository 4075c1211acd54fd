// A program copy run over a block of market states at once (run_states) against the same copy
// run state by state (cmpfrun): the same results in every state's buffer, the same codes, in
// batch when the method allows it and state by state when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/missing.h"
#include "platform/compsession/run_states.h"

namespace qor::testing {
namespace {

struct Market {
  double spot, vol;
};
struct Value {
  double price, delta;
};

CMPTEXT text(const char* s) {
  return CMPTEXT{static_cast<std::uint16_t>(std::strlen(s)),
                 static_cast<std::uint16_t>(std::strlen(s)), const_cast<char*>(s)};
}

// One session, two copies (0 runs state by state, 1 runs the block), the market and value
// structures bound per copy, and one action block.
class StateBlock : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_EQ(cmpints(&s), 0); }
  void TearDown() override { cmpends(&s); }

  void compile(const std::vector<const char*>& body) {
    CMPTYPE num{2, 0, 0, 0, 0};
    CMPTYPE mtypes[2] = {num, num}, vtypes[2] = {num, num};
    CMPTEXT mnames[2] = {text("SPOT"), text("VOL")}, vnames[2] = {text("PRICE"), text("DELTA")};
    int moff[2] = {0, 8}, voff[2] = {0, 8};
    for (int c = 0; c < 2; ++c) {
      CMPPGM* p = cmpcopy(s.program, c);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(cmpinss("MKT_T", -1, 2, mtypes, mnames, moff, sizeof(Market), p, 0), 0);
      ASSERT_EQ(cmpinss("VAL_T", -1, 2, vtypes, vnames, voff, sizeof(Value), p, 0), 0);
      mkt[c] = cmpstri("MKT_T", 5, "MKT", 3, 1, 1, p);
      val[c] = cmpstri("VAL_T", 5, "VAL", 3, 1, 1, p);
      ASSERT_NE(mkt[c], nullptr);
      ASSERT_NE(val[c], nullptr);
    }
    char msg_buf[1024] = {}, err_buf[512] = {};
    CMPTEXT msg{1024, 0, msg_buf}, err{512, 0, err_buf};
    std::vector<const char*> all = {"_ACT1_MAIN: ;"};
    all.insert(all.end(), body.begin(), body.end());
    all.push_back("return;");
    for (const char* st : all) ASSERT_EQ(cmpprss(&s, st, 0, &msg, &err), 0) << st;
    ASSERT_EQ(cmpprss(&s, kCmpEndMarker, 0, &msg, &err), kCmpEnded);
    char work[64] = {};
    ASSERT_EQ(cmppdv(0, work, 0, s.program), 0);
    ASSERT_EQ(cmpgen(s.program), 0);
    ASSERT_EQ(cmpexi(1, 0, 0, s.program), 0);
    for (int c = 0; c < 2; ++c) ASSERT_EQ(cmpruni(0, cmpcopy(s.program, c)), 0);
    cmpcurp(s.program);
    CMPTEXT label = text("_ACT1_MAIN");
    act = cmpgetl(&label, work);
    ASSERT_GT(act, 0);
    for (int c = 0; c < 2; ++c) {
      cmpcopy(s.program, c)->runtime.active_list = &act;
      cmpcopy(s.program, c)->runtime.active_count = 1;
    }
  }

  // Both ways over the same states; the results and codes must agree bit for bit.
  void compare(const std::vector<Market>& states) {
    int m = static_cast<int>(states.size());
    std::vector<Value> one(m, Value{-1, -1}), block(m, Value{-1, -1});
    std::vector<int> codes_one(m), codes_block(m);
    CMPPGM* p0 = cmpcopy(s.program, 0);
    for (int i = 0; i < m; ++i) {
      mkt[0]->data = const_cast<Market*>(&states[i]);
      val[0]->data = &one[i];
      codes_one[i] = cmpfrun(p0);
    }
    struct Bind {
      StateBlock* t;
      const std::vector<Market>* states;
      std::vector<Value>* out;
    } bind{this, &states, &block};
    auto point = [](void* user, int i, CMPPGM*) {
      auto* b = static_cast<Bind*>(user);
      b->t->mkt[1]->data = const_cast<Market*>(&(*b->states)[i]);
      b->t->val[1]->data = &(*b->out)[i];
    };
    int failed = platform::compsession::run_states(cmpcopy(s.program, 1), m, point, &bind,
                                                   codes_block.data());
    int failed_one = 0;
    for (int i = 0; i < m; ++i) {
      EXPECT_EQ(std::memcmp(&one[i], &block[i], sizeof(Value)), 0) << "state " << i;
      EXPECT_EQ(codes_one[i], codes_block[i]) << "state " << i;
      failed_one += codes_one[i];
    }
    EXPECT_EQ(failed, failed_one);
  }

  // cmpfrunn (state by state unless batch) over the states laid out at their strides (the
  // value records `gap` records apart) against cmpfrun per state: the same results and codes,
  // and the same runs noted with an arithmetic fault (how many, and the first state's number;
  // some when `faults`). With no_slot the market's strided symbol is copy 0's, which has no
  // slot in copy 1: the call fails.
  void compare_strided(const std::vector<Market>& states, bool faults = false, int batch = 0,
                       int gap = 1, bool no_slot = false) {
    constexpr double kFirstState = 41;
    int m = static_cast<int>(states.size());
    std::vector<Value> one(m, Value{-1, -1}), strided(m * gap, Value{-1, -1});
    std::vector<int> codes_one(m), codes_strided(m, -1);
    CMPPGM* p0 = cmpcopy(s.program, 0);
    CMPPGM* p1 = cmpcopy(s.program, 1);
    cmpmflt(p0, nullptr, 1);
    cmpmflt(p1, nullptr, 1);
    int failed_one = 0;
    for (int i = 0; i < m; ++i) {
      mkt[0]->data = const_cast<Market*>(&states[i]);
      val[0]->data = &one[i];
      p0->runtime.state = kFirstState + i;
      failed_one += codes_one[i] = cmpfrun(p0);
    }
    mkt[1]->data = const_cast<Market*>(states.data());
    val[1]->data = strided.data();
    CMPSTRIDE strides[2] = {{no_slot ? mkt[0] : mkt[1], sizeof(Market)},
                            {val[1], static_cast<long>(sizeof(Value)) * gap}};
    p1->runtime.state = kFirstState;
    const int failed = cmpfrunn(p1, m, strides, 2, batch, codes_strided.data());
    if (no_slot) {
      EXPECT_EQ(failed, -1);
      return;
    }
    EXPECT_EQ(failed, failed_one);
    EXPECT_EQ(p1->runtime.state, kFirstState);
    for (int i = 0; i < m; ++i) {
      EXPECT_EQ(std::memcmp(&one[i], &strided[i * gap], sizeof(Value)), 0) << "state " << i;
      EXPECT_EQ(codes_one[i], codes_strided[i]) << "state " << i;
    }
    double first_one = -1, first_strided = -1;
    const long noted_one = cmpmflt(p0, &first_one, 1);
    if (faults) {
      EXPECT_GT(noted_one, 0);
    }
    EXPECT_EQ(cmpmflt(p1, &first_strided, 1), noted_one);
    if (noted_one > 0) {
      EXPECT_EQ(first_strided, first_one);
    }
  }

  std::vector<Market> states(int m) {
    std::vector<Market> v(m);
    for (int i = 0; i < m; ++i) v[i] = {80.0 + i % 41, 0.05 + (i % 9) * 0.05};
    v[3].spot = missing_value();
    v[5].vol = 0;
    v[7].spot = -80;  // LOG of a negative number: an arithmetic fault noted for the run
    return v;
  }

  CMPSESS s{};
  CMPSYM* mkt[2] = {};
  CMPSYM* val[2] = {};
  int act = 0;
};

TEST_F(StateBlock, MethodRunsInBatchWithTheScalarResults) {
  compile({"sq = VOL * sqrt(0.5);", "d1 = (log(SPOT / 100) + 0.5 * VOL ** 2 * 0.5) / sq;",
           "PRICE = SPOT * probnorm(d1) - 100 * probnorm(d1 - sq);",
           "if SPOT > 100 then DELTA = probnorm(d1); else DELTA = -1;"});
  compare(states(700));
}

TEST_F(StateBlock, MethodThatCarriesAValueRunsStateByState) {
  compile({"if SPOT > 100 then last = SPOT;", "PRICE = last;", "DELTA = n + 1;", "n = n + 1;"});
  compare(states(300));
}

// A method whose code is all machine code (missing values and a zero divisor hand states back
// to the VM) and one that is not, state by state at strides.
TEST_F(StateBlock, StatesAtStridesRunOneByOneAsCmpfrunRunsThem) {
  compile({"sq = VOL * sqrt(0.5);", "d1 = (log(SPOT / 100) + 0.5 * VOL ** 2 * 0.5) / sq;",
           "PRICE = SPOT * probnorm(d1) - 100 * probnorm(d1 - sq);", "DELTA = exp(-d1) / VOL;"});
  // A zero divisor and LOG of a negative number are arithmetic faults noted for their runs.
  compare_strided(states(300), true);
}

// States at strides through a method that is all machine code, which runs them in one loop:
// stretches of every length, states handed back to the VM (a missing spot) first, last,
// together or everywhere, and a value carried from state to state.
TEST_F(StateBlock, StatesAtStridesInOneLoopOfMachineCode) {
  compile({"retain n 0;", "n = n + 1;", "sq = VOL * sqrt(0.5);",
           "PRICE = SPOT * probnorm(log(SPOT / 100) / sq) + n;", "DELTA = n * VOL;"});
  struct Case {
    const char* name;
    int count;
    std::vector<int> back;  // states with a missing spot
  };
  const Case cases[] = {{"one state", 1, {}},
                        {"one state handed back", 1, {0}},
                        {"two states, the first back", 2, {0}},
                        {"two states, the last back", 2, {1}},
                        {"many states, runs of them back", 40, {0, 1, 2, 17, 18, 39}},
                        {"every state back", 5, {0, 1, 2, 3, 4}},
                        {"many states, none back", 300, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Market> st(static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i)
      st[static_cast<std::size_t>(i)] = {90.0 + i % 23, 0.1 + i % 5 * 0.05};
    for (int i : c.back) st[static_cast<std::size_t>(i)].spot = missing_value();
    compare_strided(st);
  }
}

TEST_F(StateBlock, StatesAtStridesOfAMethodWithBranches) {
  compile({"if SPOT > 100 then last = SPOT;", "PRICE = last / VOL;", "DELTA = n + 1;",
           "n = n + 1;"});
  compare_strided(states(300));
}

// One copy run by cmpfrunn call after call, as a pass prices instrument after instrument:
// each call takes its own strides and count (the same as the call before, a new step for a
// symbol, a symbol without a slot), in batch or state by state, and notes the faults of its
// own states only: the results, codes and noted runs of cmpfrun over the same states.
TEST_F(StateBlock, CallAfterCallTakesEachCallsStridesAndFaults) {
  compile({"sq = VOL * sqrt(0.5);", "d1 = (log(SPOT / 100) + 0.5 * VOL ** 2 * 0.5) / sq;",
           "PRICE = SPOT * probnorm(d1) - 100 * probnorm(d1 - sq);",
           "if SPOT > 100 then DELTA = probnorm(d1); else DELTA = -1;"});
  const std::vector<Market> all = states(400);
  struct Case {
    const char* name;
    int first, count;  // states all[first, first + count): 3, 5 and 7 fault or are missing
    int gap;           // the value records lie gap records apart
    int batch;
    bool no_slot = false;  // a strided symbol of another copy, which has no slot here
    bool faults = false;   // a state of the run faults: the faults are noted
  };
  const Case cases[] = {
      {"in batch, faults", 0, 300, 1, 1, false, true},
      {"in batch, no fault", 8, 100, 1, 1},
      {"in batch, the value records further apart", 0, 101, 2, 1},
      {"the same strides state by state", 0, 99, 2, 0},
      {"a strided symbol without a slot", 0, 10, 1, 1, true},
      {"in batch, two states", 8, 2, 1, 1},
      {"in batch, one state that faults", 7, 1, 1, 1, false, true},
      {"in batch, the first strides again", 0, 300, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    compare_strided(std::vector<Market>(all.begin() + c.first, all.begin() + c.first + c.count),
                    c.faults, c.batch, c.gap, c.no_slot);
  }
}

TEST_F(StateBlock, UnboundStorageFailsItsStateOnly) {
  compile({"PRICE = SPOT * 2;"});
  std::vector<Market> st = states(10);
  std::vector<Value> out(10);
  std::vector<int> codes(10);
  struct Bind {
    StateBlock* t;
    std::vector<Market>* st;
    std::vector<Value>* out;
  } bind{this, &st, &out};
  auto point = [](void* user, int i, CMPPGM*) {
    auto* b = static_cast<Bind*>(user);
    b->t->mkt[1]->data = i == 6 ? nullptr : &(*b->st)[i];
    b->t->val[1]->data = &(*b->out)[i];
  };
  EXPECT_EQ(platform::compsession::run_states(cmpcopy(s.program, 1), 10, point, &bind, codes.data()), 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(codes[i], i == 6 ? 1 : 0) << i;
  EXPECT_EQ(out[2].price, st[2].spot * 2);
}

}  // namespace
}  // namespace qor::testing

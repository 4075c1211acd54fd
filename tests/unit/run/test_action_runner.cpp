// The action runner: each group runner runs its actions' blocks once in the base case, in list
// order, and leaves copy 0 with nothing switched on; a set failure flag runs nothing; a failing
// pricing action is reported and leaves the base price missing without failing the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/resolution.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "host/missing.h"
#include "run/driver/action_runner.h"
#include "records/execution_block.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

using testing::count_message;

// Three actions: 1 and 3 have MAIN blocks that append their digit, 2 has INIT (digit 2) and
// MAIN (digit 3) blocks; a fourth action fails when it runs.
struct Runner : testing::CompilerContext {
  double seq = 0;
  RSKACT* acts[4] = {};
  RSKEXEC exec{};

  Runner() {
    testing::EngineContext::bare_environment(con);
    con->exec = &exec;
    EXPECT_EQ(rskicmp(0, 0, con, 1), 0);
    CMPSYM* s = cmpsymd("SEQ", 3, 'v', 'n', program());
    s->data = &seq;
    s->binding = 'a';
    int digit = 1;
    for (int a = 0; a < 3; ++a) {
      acts[a] = new_action();
      std::vector<int> kinds =
          a == 1 ? std::vector<int>{kBlockInit, kBlockMain} : std::vector<int>{kBlockMain};
      for (int kind : kinds) {
        EXPECT_EQ(rsksact(con, acts[a], kind), 0);
        EXPECT_EQ(push("seq = seq * 10 + " + std::to_string(digit++) + "; return;"), 0);
      }
    }
    acts[3] = new_action();
    EXPECT_EQ(rsksact(con, acts[3], kBlockMain), 0);
    EXPECT_EQ(push("array a[2]; i = 3; a[i] = 1; return;"), 0);
    EXPECT_EQ(rskgcmp(con), 0);
  }
  ~Runner() {
    if (RunResolution* r = run_resolution(con)) {
      r->projects = ActionList{};
      r->transformations = ActionList{};
    }
    con->exec = nullptr;
  }
  static void link(ActionList* list, std::vector<RSKACT*> actions) {
    *list = ActionList{};
    for (RSKACT* a : actions) {
      a->next = nullptr;
      if (list->tail)
        list->tail->next = a;
      else
        list->head = a;
      list->tail = a;
      ++list->count;
    }
  }
  int active() { return block()->active_counts[0]; }
};

TEST(ActionRunner, GroupRunnersRunTheirBlocksOnceInListOrder) {
  Runner r;
  RunResolution* res = run_resolution(r.con);
  ASSERT_NE(res, nullptr);
  Runner::link(&res->projects, {r.acts[2], r.acts[1]});
  Runner::link(&res->transformations, {r.acts[0], r.acts[1]});
  struct Case {
    int (*runner)(RSKCON*, int);
    int block;
    double seq;
  } cases[] = {
      {rskexaw, kBlockMain, 43},  // action 3, then action 2's MAIN
      {rskexaw, kBlockInit, 2},   // only action 2 has INIT
      {rskexay, kBlockMain, 13},
      {rskexay, kBlockTerm, 0},  // no TERM blocks: nothing runs
  };
  for (const Case& c : cases) {
    r.seq = 0;
    EXPECT_EQ(c.runner(r.con, c.block), 0);
    EXPECT_EQ(r.seq, c.seq);
    EXPECT_EQ(r.active(), 0);
  }
}

TEST(ActionRunner, ASetFailureFlagRunsNothing) {
  Runner r;
  Runner::link(&run_resolution(r.con)->projects, {r.acts[0]});
  r.exec.failure = 1;
  r.seq = 0;
  EXPECT_EQ(rskexaw(r.con, kBlockMain), 1);
  EXPECT_EQ(rskexay(r.con, kBlockMain), 1);
  EXPECT_EQ(rskexaz(r.con, kBlockMain), 1);
  EXPECT_EQ(rskexac(r.con, r.acts[0]), 1);
  EXPECT_EQ(rskexpr(r.con), 1);
  EXPECT_EQ(r.seq, 0);
}

TEST(ActionRunner, ASingleActionRunsItsMainBlock) {
  Runner r;
  r.seq = 0;
  EXPECT_EQ(rskexac(r.con, r.acts[1]), 0);
  EXPECT_EQ(r.seq, 3);
  EXPECT_EQ(r.active(), 0);
}

TEST(ActionRunner, AFailingPricingActionLeavesTheBasePriceMissingAndReturnsZero) {
  Runner r;
  RSKCLS type{};
  type.price.set = 1;
  type.price_action = *r.acts[3];
  type.price_action.type = kActionTypeDeltaGamma;  // a pricing action whatever its method
  r.exec.base_pricing.stored_base_price = 5;
  r.exec.setup.base_exposure = 5;
  platform::clear_message_events();
  EXPECT_EQ(rskexab(r.con, &type, kBlockMain), 0);
  EXPECT_TRUE(is_missing(r.exec.base_pricing.stored_base_price));
  EXPECT_TRUE(is_missing(r.exec.setup.base_exposure));
  EXPECT_EQ(count_message(598, 3404), 1);
  EXPECT_EQ(r.active(), 0);
}

TEST(ActionRunner, NoTypeInUseRunsNothing) {
  Runner r;
  r.seq = 0;
  EXPECT_EQ(rskexaz(r.con, kBlockMain), 0);
  EXPECT_EQ(r.seq, 0);
}

TEST(ActionRunner, BasePricingWithoutAPricingActionSetsTheFailureFlag) {
  Runner r;
  RSKCLS type{};
  r.exec.current_type = &type;
  EXPECT_EQ(rskexpr(r.con), 1);
  EXPECT_EQ(r.exec.failure, 1);
}

}  // namespace
}  // namespace qor

// The action runner: each group runner runs its actions' blocks once in the base case, in list
// order, and leaves copy 0 with nothing switched on; a set failure flag runs nothing; a failing
// pricing action is reported and leaves the base price missing without failing the caller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/resolution.h"
#include "engine/context_blocks.h"
#include "engine/instrument_types.h"
#include "host/missing.h"
#include "run/driver/action_runner.h"
#include "records/execution_block.h"
#include "results/output_datasets.h"
#include "tests/unit/compiler/compiler_context.h"

namespace qor {
namespace {

using testing::count_message;

// The run's array variables: the one of node, or none (null).
void set_arrays(RSKCON* con, VariableListNode* node) {
  con->lists.arrays = VariableList{};
  con->lists.arrays.head = con->lists.arrays.tail = node;
  con->lists.arrays.count = node ? 1 : 0;
}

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

// A type's step before or after its pricing runs the block its pricing action has for it; for a
// block it has none, what another action left switched on runs all the same, and with nothing
// on nothing runs.
TEST(ActionRunner, ATypeStepRunsItsBlockOrWhatIsSwitchedOn) {
  struct Case {
    const char* what;
    int block;
    bool other_on;  // action 1's MAIN block is switched on in copy 0
    double seq;
  };
  const Case cases[] = {
      {"its INIT block", kBlockInit, false, 2},
      {"its MAIN block", kBlockMain, false, 3},
      {"a block it has not, nothing on", kBlockTerm, false, 0},
      {"a block it has not, another action on", kBlockTerm, true, 1},
      {"its INIT block, another action on", kBlockInit, true, 12},
  };
  for (const Case& c : cases) {
    Runner r;
    RSKCLS type{};
    type.price.set = 1;
    type.price_action = *r.acts[1];
    if (c.other_on) rskmact(r.con, r.acts[0], kBlockMain, 1, 0);
    r.seq = 0;
    EXPECT_EQ(rskexab(r.con, &type, c.block), 0) << c.what;
    EXPECT_EQ(r.seq, c.seq) << c.what;
    EXPECT_EQ(r.active(), c.other_on ? 1 : 0) << c.what;
  }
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

// The base pricing's derivatives for SENS: the two-double area of copy 0 and an array's
// derivative vectors are scaled by the position (short: negated) and converted, without
// exposures; an array's non-missing elements reach their element variables' slots; copy 1 gets
// the area. With SENS closed nothing changes.
TEST(ActionRunner, BaseDerivativesArePostProcessedForSens) {
  struct Case {
    const char* name;
    bool sens_open, sens_requested, dvar_requested;
    int short_flag, fx_flag;
    double rate;
    double factor;  // what a raw derivative is multiplied by
  } cases[] = {
      {"long position", true, false, false, 0, 0, 1.0, 10},
      {"short position, converted", true, false, false, 1, 1, 0.5, -5},
      // A run's analyses open SENS after the pricing: requested is enough.
      {"SENS requested, opened after the pricing", false, true, false, 0, 0, 1.0, 10},
      // A delta-normal value at risk takes the scaled deltas as well.
      {"DVAR requested", false, false, true, 1, 0, 1.0, -10},
      {"neither SENS nor DVAR written", false, false, false, 0, 0, 1.0, 1},
  };
  for (const Case& c : cases) {
    Runner r;
    RSKEXEC& x = r.exec;
    OutputRunState outputs{};
    x.output_state = &outputs;
    output_descriptor(&outputs, kOutSens)->open = c.sens_open ? 1 : 0;
    output_descriptor(&outputs, kOutSens)->requested = c.sens_requested ? 1 : 0;
    output_descriptor(&outputs, kOutDvar)->requested = c.dvar_requested ? 1 : 0;
    output_descriptor(&outputs, kOutErrors)->open = 1;
    x.exposure = 1;
    x.setup.position.quantity = 10;
    x.setup.position.short_flag = c.short_flag;
    x.setup.position.sign = 1;
    // Copies 0 and 1 of the market state vector: one double before the area of two factors.
    double copy0[5] = {0, 2.0, 3.0, missing_value(kMissingUnderscore), 4.0};
    double copy1[5] = {};
    x.pdv0 = reinterpret_cast<unsigned char*>(copy0);
    x.pdv1 = reinterpret_cast<unsigned char*>(copy1);
    x.pair_offset = 8;
    x.pair_area = copy0 + 1;
    x.pair_slots = 4;
    x.pair_bytes = 32;
    // An array of two elements: the first element's slots are the second factor's.
    RSKVAR element{}, missing_element{}, array{};
    element.pair_cells[0] = copy0 + 3;
    element.pair_cells[1] = copy0 + 4;
    missing_element.pair_cells[0] = missing_element.pair_cells[1] = nullptr;
    VariableListNode element_nodes[2] = {{nullptr, &element, {}}, {nullptr, &missing_element, {}}};
    VariableListNode* vector[2] = {&element_nodes[0], &element_nodes[1]};
    double first[2] = {7.0, missing_value()}, second[2] = {missing_value(), 1.0};
    array.dimension = 2;
    array.first_derivatives = first;
    array.second_derivatives = second;
    array.element_vector = vector;
    VariableListNode array_node{nullptr, &array, {}};
    set_arrays(r.con, &array_node);
    const double fx = c.rate;
    post_process_derivatives(r.con, c.fx_flag, &fx);
    EXPECT_EQ(copy0[1], 2.0 * c.factor) << c.name;
    EXPECT_EQ(copy0[2], 3.0 * c.factor) << c.name;
    // The element's first derivative comes from the array; its missing second one does not
    // overwrite the slot.
    const bool sens = c.sens_open || c.sens_requested || c.dvar_requested;
    if (sens)
      EXPECT_EQ(copy0[3], 7.0 * c.factor) << c.name;
    else
      EXPECT_TRUE(is_missing(copy0[3])) << c.name;
    EXPECT_EQ(copy0[4], 4.0 * c.factor) << c.name;
    EXPECT_EQ(first[0], 7.0 * c.factor) << c.name;
    EXPECT_EQ(second[1], 1.0 * c.factor) << c.name;
    for (int i = 1; i < 5; ++i)
      EXPECT_EQ(std::memcmp(&copy1[i], sens ? &copy0[i] : &copy1[0], 8), 0)
          << c.name << " slot " << i;
    EXPECT_EQ(x.exposure, 1) << c.name;
    EXPECT_EQ(output_descriptor(&outputs, kOutErrors)->open, 1) << c.name;
    set_arrays(r.con, nullptr);
    x.output_state = nullptr;
  }
}

// Each base pricing starts with every derivative not set: the derivative slots, an array's
// vectors and a curve's points in its element variables' own fields, so that a method that
// adds to a point's derivative starts from nothing for each instrument.
TEST(ActionRunner, BasePricingStartsWithEveryDerivativeNotSet) {
  Runner r;
  RSKEXEC& x = r.exec;
  double copy0[3] = {1.0, 2.0, 3.0}, copy1[3] = {0.5, 0.25, 0.125};
  x.pdv0 = reinterpret_cast<unsigned char*>(copy0);
  x.pdv1 = reinterpret_cast<unsigned char*>(copy1);
  x.xpdvsize = sizeof copy0;
  x.pair_area = copy0 + 1;
  x.pair_slots = 2;
  RSKVAR point1{}, point2{}, curve{};
  point1.first_derivative = 4.0;
  point1.second_derivative = 5.0;
  point2.first_derivative = 6.0;
  VariableListNode nodes[2] = {{nullptr, &point1, {}}, {nullptr, &point2, {}}};
  VariableListNode* vector[2] = {&nodes[0], &nodes[1]};
  double first[2] = {7.0, 8.0};
  curve.dimension = 2;
  curve.first_derivatives = first;
  curve.element_vector = vector;
  VariableListNode curve_node{nullptr, &curve, {}};
  set_arrays(r.con, &curve_node);
  reset_working_state(r.con);
  EXPECT_EQ(copy0[0], 0.5);
  for (double d : {copy0[1], copy0[2], first[0], first[1], point1.first_derivative,
                   point1.second_derivative, point2.first_derivative})
    EXPECT_EQ(missing_code(d), kMissingUnderscore);
  set_arrays(r.con, nullptr);
}

}  // namespace
}  // namespace qor

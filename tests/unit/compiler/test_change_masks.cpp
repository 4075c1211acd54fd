// Change masks: which transformations run in a state (activation chains through the closed
// matrix, suppression of an action whose output the state sets directly), the state's
// change-mask bitmap, the base case, the per-state masks of simulations, and whether a pricing
// action's dependency mask meets a state's change mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "records/change_masks.h"
#include "engine/analysis_kinds.h"
#include "engine/market_state_buffer.h"
#include "tests/unit/compiler/resolution_fixture.h"

namespace qor {
namespace {

TEST(ChangeMasks, MasksMeet) {
  const std::uint32_t dep[3] = {0x1, 0x0, 0x80000000u};
  const std::uint32_t none[3] = {0x2, 0xFFFFFFFFu, 0x7FFFFFFFu};
  const std::uint32_t last[3] = {0x0, 0x0, 0x80000000u};
  EXPECT_EQ(change_masks_meet(0, dep, none, 3), 0);
  EXPECT_EQ(change_masks_meet(0, dep, last, 3), 1);
  EXPECT_EQ(change_masks_meet(0, dep, last, 2), 0);  // only the words given count
  EXPECT_EQ(change_masks_meet(1, dep, none, 3), 1);  // run-all
  EXPECT_EQ(change_masks_meet(0, nullptr, last, 3), 0);
  RSKEXEC exec{};
  EXPECT_EQ(rskrsvc(&exec, dep, none, 3), 0);
  exec.run_all = 1;
  EXPECT_EQ(rskrsvc(&exec, dep, none, 3), 1);
}

// Factors A, B, C, X, Y, Z, P, Q, each a price argument with its own change bit (its position
// in the factor list, which is in name order). A test defines its actions and set S, marks the
// variables that feed pricing and resolves.
class ChangeMaskTest : public testing::ResolutionTest {
 protected:
  void SetUp() override {
    ResolutionTest::SetUp();
    factors({"A", "B", "C", "X", "Y", "Z", "P", "Q"});
    int bit = 0;
    for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) {
      n->var->change_bit = bit++;
      n->var->in_states = 1;
    }
    exec.change_flags = flags;
    exec.change_flag_bytes = 4;
  }
  void resolve(const std::vector<const char*>& priced) {
    EXPECT_EQ(resolve_sets({"S"}), 0);
    for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next) n->var->price_arg = 1;
    for (const char* v : priced) var(v)->used_price = 1;
    testing::capture_log([&] { EXPECT_EQ(rskrsvd(con, 0), 0); });
    platform::clear_message_events();
  }
  void set_changes(const std::map<std::string, double>& shifts) {
    rskrsvz(con);
    for (auto& [name, value] : shifts) var(name.c_str())->shift = value;
  }
  int status(const RSKACT* a) { return exec.active_actions->activity[a->sequence - 1]; }
  // The names of the factors whose bit the current change mask holds.
  std::string mask_names(const unsigned char* set) {
    std::string out;
    for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next)
      if (change_bit(set, n->var->change_bit)) out += std::string(n->var->name.text, 1);
    return out;
  }
  unsigned char flags[8] = {};
};

// T1: A -> X, T2: X -> Y, T3: B -> Z, T4: C -> P, Q. Y, Z, P and Q feed pricing, so every
// action is used.
class StateLists : public ChangeMaskTest {
 protected:
  void SetUp() override {
    ChangeMaskTest::SetUp();
    transformation("T1", {{"A", true, false}, {"X", false, true}});
    transformation("T2", {{"X", true, false}, {"Y", false, true}});
    transformation("T3", {{"B", true, false}, {"Z", false, true}});
    transformation("T4", {{"C", true, false}, {"P", false, true}, {"Q", false, true}});
    set("S", {{kElementMethod, "T1"},
              {kElementMethod, "T2"},
              {kElementMethod, "T3"},
              {kElementMethod, "T4"}});
    resolve({"Y", "Z", "P", "Q"});
  }
  // The status of each action, T1 to T4.
  std::vector<int> statuses() {
    std::vector<int> out;
    for (const char* t : {"T1", "T2", "T3", "T4"}) out.push_back(status(action(t)));
    return out;
  }
};

TEST_F(StateLists, ActivationFollowsTheClosedMatrixAndSuppressionHolds) {
  struct Case {
    const char* what;
    std::map<std::string, double> shifts;
    bool run_all;
    std::vector<int> status;  // T1..T4: 0 inactive, 1 active, 2 suppressed
    const char* mask;         // changed price arguments
  } cases[] = {
      {"nothing changes", {}, false, {0, 0, 0, 0}, ""},
      {"an input activates the chain", {{"A", 0.5}}, false, {1, 1, 0, 0}, "AXY"},
      {"an independent input", {{"B", 2}}, false, {0, 0, 1, 0}, "BZ"},
      {"X set directly suppresses T1 and activates T2",
       {{"A", 0.5}, {"X", 1.0}},
       false,
       {2, 1, 0, 0},
       "AXY"},
      {"X changed but not set directly never suppresses", {{"X", 0.5}}, false, {0, 1, 0, 0}, "XY"},
      {"a second output not set directly reactivates",
       {{"C", 0.5}, {"P", 1.0}},
       false,
       {0, 0, 0, 1},
       "CPQ"},
      {"both outputs set directly keep the suppression",
       {{"C", 0.5}, {"P", 1.0}, {"Q", 1.0}},
       false,
       {0, 0, 0, 2},
       "CPQ"},
      {"run-all: everything runs, the mask follows the changes",
       {{"B", 1.0}},
       true,
       {1, 1, 1, 1},
       "BPQXYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_changes(c.shifts);
    exec.run_all = c.run_all;
    ASSERT_EQ(rskrsvx(con, 0, 0), 0);
    EXPECT_EQ(statuses(), c.status);
    EXPECT_EQ(mask_names(flags + 4), c.mask);
    EXPECT_EQ(rskrsvv(con, var("Y")), std::string(c.mask).find('Y') != std::string::npos);
  }
  exec.run_all = 0;
}

TEST_F(StateLists, TracingReportsConflictingInputs) {
  // X set directly suppresses T1 and activates T2, which Y (set directly too) then suppresses:
  // X is an input of an activated and of a suppressed action.
  set_changes({{"A", 0.5}, {"X", 1.0}, {"Y", 1.0}});
  std::string log = testing::capture_log([&] { ASSERT_EQ(rskrsvx(con, 0, 1), 0); });
  EXPECT_EQ(statuses(), (std::vector<int>{2, 2, 0, 0}));
  EXPECT_EQ(testing::count_message(598, 2226), 1);  // T1 stays suppressed when A activates it
  EXPECT_EQ(testing::count_message(598, 2227), 1);
  EXPECT_EQ(message_args(2227), std::vector<std::string>{"X"});
  // Without tracing nothing is reported.
  platform::clear_message_events();
  ASSERT_EQ(rskrsvx(con, 0, 0), 0);
  EXPECT_TRUE(testing::message_ids().empty());
}

TEST_F(StateLists, BaseCaseRunsEverythingAndKeepsItsMask) {
  var("A")->has_data = 1;
  var("B")->has_data = 1;
  exec.active_actions = &resolution()->state_list;
  ASSERT_EQ(rskrsvb(con), 0);
  EXPECT_EQ(var("A")->shift, 2.0);
  EXPECT_EQ(var("C")->shift, 0.0);
  const ActiveActions& base = resolution()->base_list;
  for (int i = 0; i < base.count; ++i) EXPECT_EQ(base.activity[i], 1);
  EXPECT_EQ(exec.active_actions, &resolution()->state_list);
  ASSERT_NE(exec.base_change_flags, nullptr);
  EXPECT_EQ(mask_names(exec.base_change_flags), "ABPQXYZ");
}

TEST_F(StateLists, SimulationMasksCompareStateRows) {
  // Four state rows of one double per factor; state s of replication r at time 0 lies in
  // row s * W * K + r * W (B = 0, W = 1, K = 2).
  const int factors_count = con->lists.risk_factors.count;
  const std::int64_t area = 8 * factors_count;
  std::vector<double> rows(6 * factors_count, 1.0);
  int offset = 0;
  for (VariableListNode* n = con->lists.risk_factors.head; n; n = n->next, offset += 8)
    n->var->buffer_offset = offset;
  exec.state_vectors = reinterpret_cast<unsigned char*>(rows.data());
  exec.state_count = 6;
  exec.area_size = area;
  auto slot = [&](int row, const char* name) -> double& {
    return rows[row * factors_count + var(name)->buffer_offset / 8];
  };
  unsigned char base_mask[4] = {0xA5, 0, 0, 0};
  exec.base_change_flags = base_mask;
  std::vector<unsigned char> uncond(4 * 3, 0xFF), rep(4 * 3, 0xFF);
  AnalysisProcessing aps{};
  aps.uncond_masks = uncond.data();
  aps.rep_masks = rep.data();
  aps.row_step = 1;
  aps.step_count = 2;
  aps.replication_divisor = 1;
  set_changes({});
  exec.active_actions = &resolution()->state_list;
  ASSERT_EQ(rskrsvx(con, 0, 0), 0);
  // Replication 1 of state 1 compares rows 1 and 3 (unconditional) and rows 2 and 3
  // (repricing); replication 0 compares rows 0 and 2, and rows 2 and 2. A pair of missing
  // slots is no change, one missing slot is.
  slot(2, "B") = slot(3, "B") = 7;
  slot(1, "Z") = slot(3, "Z") = 4;
  slot(1, "P") = slot(2, "P") = slot(3, "P") = missing_value();
  slot(2, "Q") = slot(3, "Q") = missing_value();
  struct Case {
    const char* what;
    std::int64_t state, replication;
    const char* uncond;
    const char* rep;
  } cases[] = {
      {"state 0 is the base mask", 0, 0, nullptr, nullptr},
      {"state 1 of replication 1", 1, 1, "BQ", "Z"},
      {"state 1 of replication 0: the rows coincide for repricing", 1, 0, "BPQ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(set_uncond_changemask(con, &aps, c.state, c.replication, 0), 0);
    ASSERT_EQ(set_rep_changemask(con, &aps, c.state, c.replication, 0), 0);
    const unsigned char* u = uncond.data() + 4 * c.state;
    const unsigned char* r = rep.data() + 4 * c.state;
    if (!c.uncond) {
      EXPECT_EQ(std::memcmp(u, base_mask, 4), 0);
      EXPECT_EQ(std::memcmp(r, base_mask, 4), 0);
      continue;
    }
    EXPECT_EQ(mask_names(u), c.uncond);
    EXPECT_EQ(mask_names(r), c.rep);
  }
  // A missing mask array fails.
  aps.uncond_masks = nullptr;
  EXPECT_EQ(set_uncond_changemask(con, &aps, 1, 1, 0), 1);
  exec.state_vectors = nullptr;
  exec.base_change_flags = nullptr;
}

// Linear transformation L over three inputs A, B, C (its rows) and two outputs X, Y (its
// columns); T reads X and writes Z. Z and Y feed pricing.
TEST_F(ChangeMaskTest, LinearTransformationRunsWhenAnInputChanges) {
  transformation("T", {{"X", true, false}, {"Z", false, true}});
  RSKPMX* l = linear("L", {"A", "B", "C"}, {"X", "Y"});
  ASSERT_NE(l, nullptr);
  set("S", {{kElementMethod, "T"}, {kElementMatrix, "L"}});
  resolve({"Y", "Z"});
  const RSKACT* a = linear_action(l);
  ASSERT_NE(a, nullptr);
  struct Case {
    const char* what;
    std::map<std::string, double> shifts;
    std::vector<int> status;  // L, T: 0 inactive, 1 active, 2 suppressed
    const char* mask;
  } cases[] = {
      {"an input activates L and, through X, T", {{"C", 0.5}}, {1, 1}, "CXYZ"},
      {"an output changed only activates its reader", {{"X", 0.5}}, {0, 1}, "XZ"},
      {"both outputs set directly suppress L", {{"B", 0.5}, {"X", 1.0}, {"Y", 1.0}}, {2, 1},
       "BXYZ"},
      {"an unrelated factor", {{"P", 0.5}}, {0, 0}, "P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_changes(c.shifts);
    ASSERT_EQ(rskrsvx(con, 0, 0), 0);
    EXPECT_EQ((std::vector<int>{status(a), status(action("T"))}), c.status);
    EXPECT_EQ(mask_names(flags + 4), c.mask);
  }
}

}  // namespace
}  // namespace qor

// Resolution of a run's transformation actions: transformation sets (nesting, repeated and
// missing entries), the execution order (input-free actions first, producers before
// consumers), write conflicts, loop-backs, the closed matrix and the used marking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/resolution.h"
#include "compiler/writer_lists.h"
#include "tests/unit/compiler/resolution_fixture.h"

namespace qor {
namespace {

using testing::RefSpec;

class DependencyResolution : public testing::ResolutionTest {
 protected:
  void SetUp() override {
    ResolutionTest::SetUp();
    factors({"A", "B", "X", "Y", "Z", "W"});
    platform::clear_message_events();
  }
};

TEST_F(DependencyResolution, ProducersRunBeforeConsumersInputFreeFirst) {
  // T1 reads nothing and writes X, T2 reads X and writes Y, T3 reads Y, T4 reads nothing.
  transformation("T1", {{"X", false, true}});
  transformation("T2", {{"X", true, false}, {"Y", false, true}});
  transformation("T3", {{"Y", true, false}, {"Z", false, true}});
  transformation("T4", {{"W", false, true}});
  struct Case {
    std::vector<const char*> list;
    std::vector<std::string> order;
  } cases[] = {
      {{"T1", "T2", "T3", "T4"}, {"T1", "T4", "T2", "T3"}},
      {{"T3", "T2", "T4", "T1"}, {"T4", "T1", "T2", "T3"}},
      {{"T2", "T3", "T1", "T4"}, {"T1", "T4", "T2", "T3"}},
      {{"T4", "T3", "T1", "T2"}, {"T4", "T1", "T2", "T3"}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, const char*>> elements;
    for (const char* t : c.list) elements.emplace_back(kElementMethod, t);
    std::string name = "S" + std::string(c.list[0]);
    SCOPED_TRACE(name);
    set(name.c_str(), elements);
    ASSERT_EQ(resolve_sets({name.c_str()}), 0);
    ASSERT_EQ(rskrsvd(con, 0), 0);
    EXPECT_EQ(order(), c.order);
    EXPECT_EQ(action("T1")->input_free, 2);
    EXPECT_EQ(action("T2")->input_free, 0);
    // Closure: T3 depends on T1 through T2; nothing depends on T3 or T4.
    const DependencyMatrix& m = resolution()->matrix;
    auto bit = [&](const char* u, const char* p) {
      return dependency_bit(m, action(u)->matrix_index, action(p)->matrix_index);
    };
    EXPECT_TRUE(bit("T2", "T1"));
    EXPECT_TRUE(bit("T3", "T2"));
    EXPECT_TRUE(bit("T3", "T1"));
    EXPECT_FALSE(bit("T1", "T3"));
    EXPECT_FALSE(bit("T4", "T1"));
    EXPECT_EQ(action("T1")->dependency_flags, kHasDependents);
    EXPECT_EQ(action("T3")->dependency_flags, kHasProducers);
    EXPECT_TRUE(var("X")->written_input_free);
    EXPECT_TRUE(var("X")->written_by_set);
    EXPECT_TRUE(var("Y")->defined);
  }
}

TEST_F(DependencyResolution, OrderTracePrintsTheOrderedList) {
  transformation("T1", {{"X", false, true}});
  transformation("T2", {{"X", true, false}, {"Y", false, true}});
  set("S", {{kElementMethod, "T2"}, {kElementMethod, "T1"}});
  ASSERT_EQ(resolve_sets({"S"}), 0);
  con->static_trace.order = 1;
  std::string log = testing::capture_log([&] { EXPECT_EQ(rskrsvd(con, 0), 0); });
  con->static_trace.order = 0;
  EXPECT_EQ(log, "   1. Method T1\n   2. Method T2\n");
}

TEST_F(DependencyResolution, DebugListingsShowFactorFlagsWritersAndReaders) {
  transformation("T1", {{"A", true, false}, {"X", false, true}});
  set("S", {{kElementMethod, "T1"}});
  ASSERT_EQ(resolve_sets({"S"}), 0);
  var("X")->used_price = var("X")->price_arg = 1;
  con->static_trace.rfs = con->static_trace.deps = 1;
  std::string listing;
  testing::capture_log(
      [&] { listing = testing::capture_listing([&] { EXPECT_EQ(rskrsvd(con, 0), 0); }); });
  con->static_trace.rfs = con->static_trace.deps = 0;
  EXPECT_NE(listing.find("Risk factors of the run:"), std::string::npos) << listing;
  // The system variable _date_ comes first among the factors.
  EXPECT_NE(listing.find("  2. A NUM  8 ref\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  4. X NUM  8 def used_price price_arg\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Variable X\n  Written by:\n  1. Method T1\n  Read by:\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("Variable A\n  Written by:\n  Read by:\n  1. Method T1\n"),
            std::string::npos)
      << listing;
}

TEST_F(DependencyResolution, UsedActionsPullInTheirProducers) {
  transformation("T1", {{"X", false, true}});
  transformation("T2", {{"X", true, false}, {"Y", false, true}});
  transformation("T3", {{"A", true, false}, {"Z", false, true}});
  set("S", {{kElementMethod, "T2"}, {kElementMethod, "T1"}, {kElementMethod, "T3"}});
  ASSERT_EQ(resolve_sets({"S"}), 0);
  var("Y")->used_price = 1;  // what the pricing actions mark
  ASSERT_EQ(rskrsvd(con, 0), 0);
  EXPECT_EQ(action("T2")->used, 1);
  EXPECT_EQ(action("T1")->used, 1);  // through the dependency of a used action
  EXPECT_EQ(action("T3")->used, 0);
  EXPECT_EQ(var("X")->used_price, 1);
  EXPECT_EQ(var("A")->used_price, 0);

  // A model variable marks only its first writer and the producers that one needs.
  action("T1")->used = action("T2")->used = 0;
  EXPECT_EQ(rskrsvs(con, var("Y")), 0);
  EXPECT_EQ(action("T2")->used, 1);
  EXPECT_EQ(action("T1")->used, 1);
  EXPECT_EQ(action("T3")->used, 0);
}

TEST_F(DependencyResolution, WriteSlotsConflictBetweenActionsOnly) {
  struct Case {
    const char* what;
    std::vector<RefSpec> first, second;
    int rc;
  } cases[] = {
      {"two actions write X in slot 0", {{"X", false, true}}, {{"X", false, true}}, 1},
      {"two actions write X in different slots",
       {{"X", false, true, 0}},
       {{"X", false, true, 3}},
       0},
      {"one action writes two slots of X",
       {{"X", false, true, 0}, {"X", false, true, 5}},
       {{"Y", false, true}},
       0},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string a = "P" + std::to_string(i), b = "Q" + std::to_string(i),
                s = "C" + std::to_string(i);
    ++i;
    transformation(a.c_str(), c.first);
    transformation(b.c_str(), c.second);
    set(s.c_str(), {{kElementMethod, a.c_str()}, {kElementMethod, b.c_str()}});
    ASSERT_EQ(resolve_sets({s.c_str()}), 0);
    platform::clear_message_events();
    std::string log = testing::capture_log([&] { EXPECT_EQ(rskrsvd(con, 0), c.rc); });
    EXPECT_EQ(testing::count_message(598, 2225), c.rc);
    if (c.rc) {
      EXPECT_EQ(message_args(2225), (std::vector<std::string>{"X", b, a}));
      // The second action and the first writer are printed with their methods.
      EXPECT_EQ(testing::count_message(598, 2205), 2);
    }
  }
}

TEST_F(DependencyResolution, LoopBackNamesTheFirstActionInSequence) {
  // T1 reads Y and writes X, T2 reads X and writes Y: the walk reaches T2 from T1.
  transformation("T1", {{"Y", true, false}, {"X", false, true}});
  transformation("T2", {{"X", true, false}, {"Y", false, true}});
  set("Loop", {{kElementMethod, "T1"}, {kElementMethod, "T2"}});
  ASSERT_EQ(resolve_sets({"Loop"}), 0);
  std::string log = testing::capture_log([&] { EXPECT_EQ(rskrsvd(con, 0), 1); });
  EXPECT_EQ(action("T2")->sequence, 1);
  EXPECT_EQ(action("T1")->sequence, 2);
  EXPECT_EQ(testing::count_message(598, 2228), 1);
  EXPECT_EQ(message_args(2228), std::vector<std::string>{"T2"});
  const DependencyMatrix& m = resolution()->matrix;
  EXPECT_TRUE(dependency_bit(m, action("T1")->matrix_index, action("T1")->matrix_index));
  EXPECT_TRUE(dependency_bit(m, action("T2")->matrix_index, action("T2")->matrix_index));
}

TEST_F(DependencyResolution, TransformationSetsResolveOnceAndNestThirtyLevels) {
  transformation("M", {{"X", false, true}});
  transformation("N", {{"Y", false, true}});
  // Chains Dn0 -> Dn1 -> ... -> Dn(k-1), the last holding method M (or N).
  auto chain = [&](const char* prefix, int sets, const char* method) {
    for (int i = sets - 1; i >= 0; --i) {
      std::string name = prefix + std::to_string(i), next = prefix + std::to_string(i + 1);
      if (i == sets - 1)
        set(name.c_str(), {{kElementMethod, method}});
      else
        set(name.c_str(), {{kElementSet, next.c_str()}});
    }
  };
  chain("Deep", 31, "M");    // the method lies at depth 30
  chain("Deeper", 32, "N");  // one level too deep
  set("Empty", {});
  set("Shallow", {{kElementMethod, "M"}});
  set("Twice", {{kElementMethod, "M"}, {kElementSet, "Shallow"}});
  struct Case {
    const char* what;
    std::vector<const char*> sets;
    int rc;
    int message;  // 0: none
    int actions;
  } cases[] = {
      {"thirty levels", {"Deep0"}, 0, 0, 1},
      {"thirty-one levels", {"Deeper0"}, 10, 1226, 0},
      {"an empty set", {"Empty"}, 0, 0, 0},
      {"a method named twice", {"Twice"}, 0, 0, 1},
      {"a set that is not defined", {"Nowhere"}, 9, 1225, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::clear_message_events();
    EXPECT_EQ(resolve_sets(c.sets), c.rc);
    if (c.message) {
      EXPECT_EQ(testing::count_message(598, c.message), 1);
    } else {
      EXPECT_TRUE(testing::message_ids().empty());
    }
    EXPECT_EQ(resolution()->transformations.count, c.actions);
    // With no actions the matrix is not made and the checks pass at once.
    EXPECT_EQ(rskrsvd(con, 0), 0);
    if (c.actions == 0) {
      EXPECT_EQ(resolution()->matrix.bits, nullptr);
    }
  }
}

TEST_F(DependencyResolution, ResetTracesListedMethodsAndFixesTheStateRange) {
  transformation("T1", {{"X", false, true}});
  static char names[] = "T1\0quad_value\0Nothing";
  con->run_trace.exec_names = names;
  con->run_trace.exec_length = sizeof names - 1;
  con->run_trace.iter_from = 5;
  con->run_trace.iter_to = 3;
  var("A")->shift = 2;
  ASSERT_EQ(rskrsv0(con), 0);
  EXPECT_EQ(method("T1")->trace, 1);
  EXPECT_EQ(resolution()->quad_trace, 1);
  EXPECT_EQ(testing::message_ids(), (std::vector<std::pair<int, int>>{{598, 3128}}));
  EXPECT_EQ(con->run_trace.iter_from, 0);
  EXPECT_EQ(con->run_trace.iter_to, 9);
  EXPECT_EQ(var("A")->shift, 0);
  con->run_trace.exec_names = nullptr;
  con->run_trace.exec_length = 0;
}

TEST_F(DependencyResolution, UndefinedVariablesAreReportedWithTheirReaders) {
  transformation("T1", {{"A", true, false}, {"X", false, true}});
  transformation("T2", {{"A", true, false}, {"Y", false, true}});
  set("S", {{kElementMethod, "T1"}, {kElementMethod, "T2"}});
  ASSERT_EQ(resolve_sets({"S"}), 0);
  var("B")->used_price = 1;
  std::string log = testing::capture_log([&] { EXPECT_EQ(rskrsvd(con, 1), 0); });
  EXPECT_EQ(testing::count_message(598, 1251), 1);
  EXPECT_EQ(message_args(1251), std::vector<std::string>{"A"});
  EXPECT_NE(log.find("T1, T2"), std::string::npos) << log;
  EXPECT_EQ(message_args(1249), std::vector<std::string>{"B"});
}

TEST_F(DependencyResolution, LinearTransformationReadsItsRowsAndWritesItsColumns) {
  // L has three rows A, B, W (its inputs) and two columns X, Y (its outputs). T0 writes the
  // input A, T2 reads the output X: T0 runs before L and L before T2, whatever the set's order.
  transformation("T0", {{"A", false, true}});
  transformation("T2", {{"X", true, false}, {"Z", false, true}});
  RSKPMX* l = linear("L", {"A", "B", "W"}, {"X", "Y"});
  ASSERT_NE(l, nullptr);
  set("S", {{kElementMethod, "T2"}, {kElementMatrix, "L"}, {kElementMethod, "T0"}});
  ASSERT_EQ(resolve_sets({"S"}), 0);
  RSKACT* a = linear_action(l);
  ASSERT_NE(a, nullptr);
  auto names = [&](bool outputs) {
    std::vector<std::string> out;
    for (int i = 0, n = linear_variable_count(a, outputs); i < n; ++i)
      if (RSKVAR* v = linear_variable(a, outputs, i)) out.emplace_back(v->name.text, v->name.length);
    return out;
  };
  EXPECT_EQ(names(false), (std::vector<std::string>{"A", "B", "W"}));
  EXPECT_EQ(names(true), (std::vector<std::string>{"X", "Y"}));

  var("Z")->used_price = 1;  // what the pricing actions mark
  ASSERT_EQ(rskrsvd(con, 0), 0);
  EXPECT_EQ(order(), (std::vector<std::string>{"T0", "L", "T2"}));
  const DependencyMatrix& m = resolution()->matrix;
  EXPECT_TRUE(dependency_bit(m, a->matrix_index, action("T0")->matrix_index));
  EXPECT_TRUE(dependency_bit(m, action("T2")->matrix_index, a->matrix_index));
  EXPECT_FALSE(dependency_bit(m, a->matrix_index, action("T2")->matrix_index));
  // The outputs are written by L alone and count as defined; the inputs are read by it.
  std::vector<std::string> written;
  for (auto* w = static_cast<WrittenNode*>(a->written_head); w; w = w->next)
    written.emplace_back(w->var->name.text, w->var->name.length);
  EXPECT_EQ(written, (std::vector<std::string>{"X", "Y"}));
  EXPECT_TRUE(var("X")->defined && var("Y")->defined);
  for (const char* input : {"A", "B", "W"}) {
    SCOPED_TRACE(input);
    auto* reader = static_cast<DependencyNode*>(var(input)->readers_head);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->action, a);
    // Used through T2: L's inputs become market factors of the pricing.
    EXPECT_EQ(var(input)->used_price, 1);
  }
  EXPECT_EQ(var("X")->readers_head != nullptr, true);
  EXPECT_EQ(var("Y")->readers_head, nullptr);
  EXPECT_EQ(a->used, 1);
  EXPECT_EQ(action("T0")->used, 1);

  // A model variable that L writes pulls in L and the first writer of its inputs.
  a->used = action("T0")->used = action("T2")->used = 0;
  EXPECT_EQ(rskrsvs(con, var("Y")), 0);
  EXPECT_EQ(a->used, 1);
  EXPECT_EQ(action("T0")->used, 1);
  EXPECT_EQ(action("T2")->used, 0);
}

}  // namespace
}  // namespace qor

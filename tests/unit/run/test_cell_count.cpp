// The estimate of the cells of a cross-classification: every non-empty subset of a crossing's
// class variables contributes the product of its level counts, capped by the number of
// instruments; variables of one level add nothing, InstID without levels counts one level per
// instrument, and a variable without levels is reported and left out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/cross_classes.h"
#include "engine/rskcon.h"
#include "host/options.h"
#include "platform/kernel/log_sink.h"
#include "run/driver/cell_count.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor {
namespace {

using testing::AnalysisRun;
using testing::count_message;

TEST(CellCount, EverySubsetOfACrossingIsCappedByTheInstruments) {
  struct Case {
    // With 2, 3, 4 and 5 levels and 10 instruments, only the pairs 2 * 3 = 6 and 2 * 4 = 8 stay
    // below the cap. The other four pairs count 10 each, giving 54, and the four triples and the
    // full crossing count 10 each as well.
    std::vector<double> levels;
    double instruments;
    double cells;
  } cases[] = {
      {{3, 4}, 100, 19},       // 12 + 3 + 4
      {{3, 4}, 5, 12},         // 5 + 3 + 4
      {{2, 3, 4, 5}, 1000, 359},  // (3 * 4 * 5 * 6) - 1: every subset uncapped
      {{2, 3, 4, 5}, 10, 118},    // 14 + 54 + 40 + 10
      {{7}, 100, 7},
      {{7}, 3, 3},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(crossing_cells(static_cast<int>(c.levels.size()), c.levels.data(),
                                    c.instruments),
                     c.cells)
        << c.levels.size() << " levels, N = " << c.instruments;
}

TEST(CellCount, TheRecursionAddsTheSmallerSubsetsOnly) {
  // From the full crossing of 3 x 4: the two margins and the empty subset.
  double levels[] = {3, 4};
  // A mark stands for a variable dropped from the crossing. Dropping the first leaves 4, dropping
  // both leaves 1 and dropping the second leaves 3. The product 12 passed in is not added;
  // crossing_cells gives 19 for the same levels, which is 12 + 4 + 3 without the 1 of the empty
  // subset.
  unsigned char used[2] = {};
  double total = 0;
  count_cells(2, 0, levels, used, 100, 12, &total);
  EXPECT_DOUBLE_EQ(total, 4 + 1 + 3);
  EXPECT_EQ(used[0] + used[1], 0);  // every mark is taken back
}

TEST(CellCount, KilobytesRoundDownAndAreAtLeastOne) {
  struct Case {
    // The last case settles the divisor: 19000 bytes give 19, where division by 1024 would give
    // 18. A single cell of 100 bytes would round down to 0 and is raised to 1.
    int cell_size;
    double cells;
    long kb;
  } cases[] = {{100, 1, 1}, {1024, 1, 1}, {1024, 2, 2}, {512, 3, 1}, {512, 4, 2}, {1000, 19, 19}};
  for (const auto& c : cases) EXPECT_EQ(cell_kilobytes(c.cell_size, c.cells), c.kb);
}

// A cross-classification of one hierarchy over variables with given level counts.
struct Crossing : AnalysisRun {
  // The catalogue and the hierarchy keep raw pointers to these objects. Holding them through
  // unique_ptr keeps their addresses fixed while the vectors grow.
  std::vector<std::unique_ptr<RSKVAR>> vars;
  std::vector<std::unique_ptr<ClassVariableNode>> nodes;
  HierarchyNode hierarchy{};
  RSKCCS ccs{};
  void SetUp() override {
    AnalysisRun::SetUp();
    rskname(con, &ccs.name, "CC", 2);
    rskname(con, &project.portfolio_file, "PF", 2);
    ccs.head = ccs.tail = &hierarchy;
    ccs.count = 1;
    // The estimate is reported only while NOTES is on, so the option is switched on here and its
    // earlier value is put back in TearDown.
    EXPECT_EQ(xoptbgt("NOTES", &notes_before), 0);
    EXPECT_EQ(xoptbst("NOTES", 1), 0);
    set_generic(0);
    analysis_layout(con)->cell_size = 100;
  }
  void TearDown() override {
    EXPECT_EQ(xoptbst("NOTES", notes_before), 0);
    AnalysisRun::TearDown();
  }
  // Appends a class variable to the single hierarchy. With defined false the node is linked but no
  // variable enters the catalogue, which leaves a name that cannot be resolved.
  void add(const char* name, int levels, bool defined = true) {
    auto node = std::make_unique<ClassVariableNode>();
    rskname(con, &node->name, name, static_cast<int>(std::strlen(name)));
    if (defined) {
      auto v = std::make_unique<RSKVAR>();
      rskname(con, &v->name, name, static_cast<int>(std::strlen(name)));
      v->level_count = levels;
      EXPECT_EQ(rsksymd(con, catalogue_table(con, kCatVariables), &v->name, v.get()), 0);
      vars.push_back(std::move(v));
    }
    if (hierarchy.tail)
      hierarchy.tail->next = node.get();
    else
      hierarchy.head = node.get();
    hierarchy.tail = node.get();
    ++hierarchy.count;
    nodes.push_back(std::move(node));
  }
  // The cell total noted by 598/4122.
  std::string noted_total() {
    // The total is the last argument of the message, as text. An empty string means that no total
    // was noted.
    for (const auto& e : platform::message_events())
      if (e.set == 598 && e.number == 4122) return e.args.back();
    return "";
  }
  int notes_before = 0;
};

TEST_F(Crossing, TheEstimateAddsEachCrossingToTheGrandTotal) {
  add("Region", 3);
  add("Rating", 4);
  report_max_cells(con, &ccs, &project, 100);
  EXPECT_EQ(noted_total(), "20");  // 1 + 19
  EXPECT_EQ(count_message(598, 7813), 1);
  EXPECT_EQ(count_message(598, 4123), 1);
}

TEST_F(Crossing, OneLevelVariablesAddNothingButTheCrossingsCell) {
  add("Desk", 1);
  add("Book", 1);
  report_max_cells(con, &ccs, &project, 100);
  // The grand total counts 1 and the crossing 1. Counted as ordinary levels, the two variables
  // would have given 1 + 1 + 1 for the crossing.
  EXPECT_EQ(noted_total(), "2");
}

TEST_F(Crossing, InstIdWithoutLevelsCountsOneLevelPerInstrument) {
  add("InstID", 0);
  add("Rating", 4);
  report_max_cells(con, &ccs, &project, 50);
  // 1 + min(200, 50) + 50 + 4.
  EXPECT_EQ(noted_total(), "105");
  // The assumed level count is written back into the variable, where later readers find it.
  EXPECT_EQ(vars[0]->level_count, 50);
}

TEST_F(Crossing, AVariableWithoutLevelsIsReportedAndLeftOut) {
  add("Region", -1);
  add("Rating", 4);
  report_max_cells(con, &ccs, &project, 100);
  EXPECT_EQ(count_message(598, 4124), 1);
  // Only Rating remains: 1 for the grand total and 4 for its levels.
  EXPECT_EQ(noted_total(), "5");
}

TEST_F(Crossing, NothingIsNotedWithoutInstrumentsOrWithNotesOff) {
  add("Rating", 4);
  report_max_cells(con, &ccs, &project, 0);
  EXPECT_TRUE(platform::message_events().empty());
  // The first call shows that zero instruments alone silence the report; this one has instruments
  // again but no notes.
  EXPECT_EQ(xoptbst("NOTES", 0), 0);
  report_max_cells(con, &ccs, &project, 100);
  EXPECT_TRUE(platform::message_events().empty());
}

TEST_F(Crossing, AnUndefinedClassVariableIsAnInternalError) {
  add("Ghost", 3, false);
  report_max_cells(con, &ccs, &project, 100);
  EXPECT_EQ(exec.internal_errors, 1);
  // The unresolved name does not stop the estimate. The crossing is left without variables and
  // counts as one cell beside the grand total.
  EXPECT_EQ(noted_total(), "2");
}

TEST_F(AnalysisRun, WithoutACrossClassificationNothingIsDefined) {
  EXPECT_EQ(rskrung(con, &project), 0);
  EXPECT_TRUE(platform::message_events().empty());
}

}  // namespace
}  // namespace qor

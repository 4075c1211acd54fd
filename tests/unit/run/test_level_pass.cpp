// The stored-results pass of the cube levels: each analysis' kind re-runs the rows of the
// descriptor's kind into the caller's action, with the analysis' identity in the record;
// SUMMARY adds the summary level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/delta_gamma.h"
#include "working/processing_structure.h"
#include "engine/rskvar.h"
#include "run/driver/level_pass.h"
#include "tests/unit/run/analysis_run_context.h"

namespace qor {
namespace {

using testing::AnalysisRun;
using testing::count_message;

std::vector<std::string> g_levels;

std::string field(const char* text, int size) {
  std::string s(text, strnlen(text, static_cast<std::size_t>(size)));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Records "analysis/name/name2" of each row handed over.
int record_level(RSKCON* con, RSKOUTD*) {
  const OutputRecord& r = output_run_state(con)->record;
  g_levels.push_back(field(r.analysis_name, 32) + "/" + field(r.name, 32) + "/" +
                     field(r.name2, 32));
  return 0;
}

struct Factor {
  RSKVAR var{};
  VariableListNode node{};
  explicit Factor(const char* name) {
    var.name.text = const_cast<char*>(name);
    var.name.length = static_cast<std::uint16_t>(std::strlen(name));
    node.var = &var;
  }
};

void name_structure(testing::Structure& s, const char* name, int label) {
  s.a.name.text = const_cast<char*>(name);
  s.a.name.length = static_cast<std::uint16_t>(std::strlen(name));
  s.aps.label_message = label;
}

TEST_F(AnalysisRun, StoredResultsHandTheirLevelRowsToTheAction) {
  AnalysisRunLayout* run = analysis_layout(con);
  ASSERT_NE(run, nullptr);
  // A sensitivity of two factors with cross gammas, a position equivalent, a failed P/L curve
  // (passed over) and a scenario analysis without results laid out (no rows).
  Factor r1("R1"), r2("R2");
  r1.node.next = &r2.node;
  testing::Structure sens(2), poseq(12), curve(3), scenario(5);
  name_structure(sens, "SE", 5602);
  name_structure(poseq, "PQ", 5604);
  name_structure(curve, "PC", 5606);
  name_structure(scenario, "SC", 5605);
  sens.a.cross_gamma = 1;
  sens.aps.run_factors.head = &r1.node;
  sens.aps.run_factors.tail = &r2.node;
  sens.aps.run_factors.count = 2;
  curve.aps.failed = 1;
  sens.aps.next = &poseq.aps;
  poseq.aps.next = &curve.aps;
  curve.aps.next = &scenario.aps;
  run->head = &sens.aps;
  run->tail = &scenario.aps;
  unsigned char cell[64] = {};
  struct Case {
    int kind;
    int rc;
    std::vector<std::string> levels;
    int not_available;
  } cases[] = {
      {kOutSens, 0, {"SE//", "SE//", "SE//", "SE/R1/", "SE/R2/"}, 0},
      {kOutSens2, 0, {"SE//", "SE//", "SE/R1/R1", "SE/R2/R2"}, 0},
      {kOutCombine, 0, {"SE/R1/R1", "SE/R2/R2", "SE//DELTA", "SE//GAMMA", "PQ//"}, 0},
      {kOutSummary, 0, {"PQ//", "Analysis Summary//"}, 0},
  };
  for (const Case& c : cases) {
    platform::clear_message_events();
    g_levels.clear();
    RSKOUTD* d = descriptor(c.kind);
    ASSERT_NE(d, nullptr);
    d->kind = c.kind;
    EXPECT_EQ(analyses_levels(con, cell, d, &record_level), c.rc) << c.kind;
    EXPECT_EQ(g_levels, c.levels) << c.kind;
    EXPECT_EQ(count_message(598, 2898), c.not_available) << c.kind;
    EXPECT_EQ(con->analysis, nullptr);
  }
  run->head = run->tail = nullptr;
}

// rsadel9 knows the kinds of its rows only.
TEST_F(AnalysisRun, DeltaGammaLevelsOfAnotherKindAreAnInternalError) {
  testing::Structure sens(2);
  RSKOUTD* d = descriptor(kOutPlcurve);
  d->kind = kOutPlcurve;
  g_levels.clear();
  EXPECT_EQ(rsadel9(con, &sens.aps, nullptr, &record_level, d), 1);
  EXPECT_TRUE(g_levels.empty());
}

}  // namespace
}  // namespace qor

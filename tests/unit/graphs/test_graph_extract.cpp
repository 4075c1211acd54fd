// The plot data extractions against reference tables computed with pandas from the same fixture
// tables (tests/reference/graph_extraction.py), one table per kind, and the scale rule.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "graphs/graph_extract.h"
#include "graphs/graph_opens.h"
#include "tests/unit/graphs/extract_fixture.h"

namespace qor {
namespace {

using namespace testing_graphs;

// Runs the plot data extractions on small fixture tables and compares the lists they fill, their
// return codes and their scales with precomputed reference records; the first test covers the
// scale rule alone. In the fixture, open prepares the navigator and its group keys, each_group
// steps through the groups, and compare runs the extraction passed in as a lambda and matches its
// records by name. The lists a and b receive the output, and what each one holds depends on the
// extraction.
TEST(GraphScale, PowersOfAThousand) {
  const double dot = missing_value();
  struct Case {
    std::vector<double> column;
    double scale;  // missing: no value
  };
  // The largest absolute value decides: 2.5E6 gives 1E6 and -1000 gives 1E3. Below 1 the scale
  // drops under the nearest lower power, so 0.5 gives 1E-6 and 0.0004 gives 1E-9. Zero and the
  // tiny 1E-17 give 1, and a column with no value gives missing.
  const Case cases[] = {
      {{2.5E6, -1.0}, 1E6}, {{999.0}, 1.0},   {{0.5, dot}, 1E-6}, {{dot, dot}, dot},
      {{1E-17}, 1.0},       {{-1000.0}, 1E3}, {{}, dot},          {{0.0}, 1.0},
      {{-2.5E9, 3E9}, 1E9}, {{0.0004}, 1E-9},
  };
  for (const Case& c : cases) {
    double s = getscale(static_cast<int>(c.column.size()), c.column.data());
    // An expected missing scale needs its own check. This branch prints the column's size because
    // an empty column has no first value to print.
    if (is_missing(c.scale)) {
      EXPECT_TRUE(is_missing(s)) << c.column.size();
    } else {
      EXPECT_DOUBLE_EQ(s, c.scale) << c.column[0];
    }
  }
  // Missing, zero and a vanishingly small number all count as not set, which is why the tests can
  // preset a scale to missing and let the extraction choose one.
  EXPECT_TRUE(rskg_unset_scale(dot));
  EXPECT_TRUE(rskg_unset_scale(0.0));
  EXPECT_TRUE(rskg_unset_scale(1E-160));
  EXPECT_FALSE(rskg_unset_scale(1E-6));
}

// One fixture data set read by a navigator with one BY variable, its plot variables given by a
// description list through mbynavvd.
class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = slpool_new(16);
    slnewl(pool, kGraphListAttributes, &a);
    slnewl(pool, kGraphListAttributes, &b);
  }
  // nav is still null when a test fails before opening it. It is closed while the pool exists.
  void TearDown() override {
    if (nav) zbynavc(nav);
    slpool_free(pool);
  }
  // The keys are built last, once the navigator has its BY variable and its plot variables. descs
  // is kept because the extractions take the same description list again.
  void open(const char* member, const char* by, SLIST* list) {
    descs = list;
    ASSERT_EQ(open_nav(&nav, member), 0);
    ASSERT_EQ(role(nav, by, 0), 0);
    ASSERT_EQ(mbynavvd(pool, nav, descs, 1), 0);
    ASSERT_EQ(zbynavb(nav, nullptr, nullptr, &keys), 0);
  }
  // Runs extract on every group in data order and compares with the reference of
  // "<kind>/<group number>".
  void each_group(const std::string& kind, const std::function<void(Records*)>& extract) {
    for (int k = 1; k <= keys->ngroups; ++k) {
      int rc = zbynavp(nav, k == 1 ? kZbyFirst : kZbyNext, nullptr, nullptr, nullptr, nullptr);
      // A move may answer 0, 2 or 3; with another status the walk ends before the extraction reads
      // a group.
      ASSERT_TRUE(rc == 0 || rc == 2 || rc == 3) << rc;
      compare(kind + "/" + std::to_string(k), extract);
    }
  }
  void compare(const std::string& name, const std::function<void(Records*)>& extract) {
    const auto& ref = reference_records();
    auto it = ref.find(name);
    // The lookup comes before the extraction, so a name without a reference fails under that name
    // and nothing is extracted.
    ASSERT_NE(it, ref.end()) << name;
    Records got;
    extract(&got);
    EXPECT_EQ(lines(got), lines(it->second)) << name;
  }
  static void scalar(Records* out, const char* item, const std::string& value) {
    out->push_back({"", item, value});
  }

  SLPOOL* pool = nullptr;
  ZBYNAV* nav = nullptr;
  ZBYKEYS* keys = nullptr;
  SLIST* descs = nullptr;
  SLIST *a = nullptr, *b = nullptr;
  Capture capture;
};

TEST_F(Extraction, CurveKeepsTheScaleOfItsFirstGroup) {
  load_fixture("work", "xcurve", "curve", "", kCurveInput);
  open("xcurve", "grp", description_list(pool, {"FACTOR1", "PL", "PLPCT", "VALUE"}));
  // Declared outside the lambda, so the scale chosen in group 1 is passed on to the later groups,
  // which have to keep it. The surface and density tests declare theirs inside and start each
  // group from missing.
  double scale = missing_value();
  each_group("curve", [&](Records* out) {
    int rc = mbynavg_plc(pool, nav, descs, a, &scale);
    dump_list(a, "COORDS", out);
    scalar(out, "RC", std::to_string(rc));
    scalar(out, "SCALE", number_text(scale));
  });
}

TEST_F(Extraction, SurfaceCountsItsGridAndScalesEachGroup) {
  load_fixture("work", "xsurf", "surface", "", kSurfaceInput);
  open("xsurf", "grp", description_list(pool, {"FACTOR1", "FACTOR2", "PL", "PLPCT", "VALUE"}));
  each_group("surface", [&](Records* out) {
    double scale = missing_value();
    // Preset to -1, so a count that was not written shows up in the comparison.
    int nx = -1, nz = -1;
    int rc = mbynavg_pls(pool, nav, descs, a, &nx, &nz, &scale);
    dump_list(a, "COORDS", out);
    scalar(out, "RC", std::to_string(rc));
    scalar(out, "NXVALS", std::to_string(nx));
    scalar(out, "NZVALS", std::to_string(nz));
    scalar(out, "SCALE", number_text(scale));
  });
}

TEST_F(Extraction, DensityIsScaledToItsLargestValue) {
  load_fixture("work", "xdens", "density", "", kDensityInput);
  open("xdens", "grp", description_list(pool, {"PROFIT", "PLPCT", "PDF", "CDF"}));
  each_group("density", [&](Records* out) {
    double scale = missing_value();
    int rc = mbynavg_d(pool, nav, descs, a, &scale);
    dump_list(a, "COORDS", out);
    scalar(out, "RC", std::to_string(rc));
    scalar(out, "SCALE", number_text(scale));
  });
}

// The part label is added by hand, as a sublist with NAME and TYPE, so that a test can leave it
// out and get the 150 checked below.
SLIST* simstat_list(SLPOOL* pool, bool with_label) {
  SLIST* list = description_list(
      pool, {"$SIMULATIONPART", "VAR", "VAR_L", "VAR_U", "VARPCT", "VARPCT_L", "VARPCT_U", "MEAN"});
  if (with_label) {
    SLIST* d = rskg_new_sublist(pool, list, "SIMULATIONPARTLABEL");
    EXPECT_EQ(slinsc(d, "SIMULATIONPARTLABEL", -1, "NAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(d, "C", 1, "TYPE", -1, kSlAppend), 0);
  }
  return list;
}

TEST_F(Extraction, StatisticsGiveLimitsByDistributionType) {
  load_fixture("work", "xstat", "stats", kStatsDecl, kStatsInput);
  open("xstat", "analysisnumber", simstat_list(pool, true));
  each_group("statistics", [&](Records* out) {
    char type = 0;
    // Here a takes the statistics and b the limits, whereas mbynavg_stat further down puts
    // coordinates in a and statistics in b.
    int rc = mbynavg_s(pool, nav, descs, 1000.0, a, b, &type);
    dump_list(b, "LIMITS", out);
    dump_list(a, "STATS", out);
    scalar(out, "RC", std::to_string(rc));
    scalar(out, "DISTTYPE", std::string(1, type));
  });
}

TEST_F(Extraction, StatisticsWithoutAPartLabelAreNotUsable) {
  load_fixture("work", "xstat", "stats", kStatsDecl, kStatsInput);
  open("xstat", "analysisnumber", simstat_list(pool, false));
  ASSERT_EQ(zbynavp(nav, kZbyFirst, nullptr, nullptr, nullptr, nullptr), 2);
  char type = 0;
  EXPECT_EQ(mbynavg_s(pool, nav, descs, 1000.0, a, b, &type), 150);
}

TEST_F(Extraction, ImportanceSkipsEmptyLabels) {
  load_fixture("work", "ximp", "importance", kImportanceDecl, kImportanceInput);
  open("ximp", "grp", description_list(pool, {"RI", "$NAME"}));
  each_group("importance", [&](Records* out) {
    int rc = mbynavg_h(pool, nav, descs, a, b);
    dump_list(a, "VLIST", out);
    dump_list(b, "HLIST", out);
    scalar(out, "RC", std::to_string(rc));
  });
}

TEST_F(Extraction, OverTimeMatchesThePartWithoutRegardToCase) {
  load_fixture("work", "xtime", "overtime", kOverTimeDecl, kOverTimeInput);
  SLIST* list =
      description_list(pool, {"$SIMULATIONPART", "$RESULTNAME", "SIMULATIONTIME", "_DATE_", "VAR",
                              "VAR_L", "VAR_U", "VARPCT", "$SIMULATIONPARTLABEL"});
  open("xtime", "analysisnumber", list);
  // The empty name has length 0 and is compared with the reference called first. The navigator
  // goes back to the first group for each name, so the three runs start alike.
  for (const char* part : {"Exposure", "NOPART", ""}) {
    ASSERT_EQ(zbynavp(nav, kZbyFirst, nullptr, nullptr, nullptr, nullptr), 2);
    compare(std::string("overtime/") + (*part ? part : "first"), [&](Records* out) {
      RSKGNAME sp{};
      // The name field is padded with blanks and gets no terminator, so its length has to be set
      // with it.
      std::memset(sp.name, ' ', sizeof sp.name);
      std::memcpy(sp.name, part, std::strlen(part));
      sp.length = static_cast<short>(std::strlen(part));
      double scale = missing_value();
      char type = 0;
      int rc = mbynavg_stat(pool, nav, descs, a, b, &sp, &type, &scale);
      dump_list(b, "STATS", out);
      dump_list(a, "COORDS", out);
      scalar(out, "RC", std::to_string(rc));
      scalar(out, "SCALE", number_text(scale));
      scalar(out, "DISTTYPE", std::string(1, type));
    });
  }
}

TEST_F(Extraction, SensitivityOverTimeCountsTheFirstTime) {
  load_fixture("work", "xsens", "sensitivity", kSensitivityDecl, kSensitivityInput);
  open("xsens", "analysisnumber",
       description_list(
           pool, {"$SIMULATIONPART", "$RESULTNAME", "SIMULATIONTIME", "_DATE_", "RI", "$NAME"}));
  ASSERT_EQ(zbynavp(nav, kZbyFirst, nullptr, nullptr, nullptr, nullptr), 2);
  compare("sensitivity/Exposure", [&](Records* out) {
    RSKGNAME sp{};
    std::memset(sp.name, ' ', sizeof sp.name);
    std::memcpy(sp.name, "Exposure", 8);
    sp.length = 8;
    char type = 0;
    int nh = -1;
    double hmax = -1;
    int rc = mbynavg_sens(pool, nav, descs, &sp, &type, a, &nh, &hmax);
    dump_list(a, "HLIST", out);
    scalar(out, "RC", std::to_string(rc));
    scalar(out, "NHVALS", std::to_string(nh));
    scalar(out, "HMAX", number_text(hmax));
  });
}

// One description is too few for either extraction; the tests above give the curve four and the
// surface five. Both return 120 without a group having been positioned, and the output list stays
// empty.
TEST_F(Extraction, TooFewDescriptions) {
  load_fixture("work", "xcurve", "curve", "", kCurveInput);
  open("xcurve", "grp", description_list(pool, {"FACTOR1"}));
  double scale = missing_value();
  EXPECT_EQ(mbynavg_plc(pool, nav, descs, a, &scale), 120);
  int nx = 0, nz = 0;
  EXPECT_EQ(mbynavg_pls(pool, nav, descs, a, &nx, &nz, &scale), 120);
  EXPECT_EQ(slnitm(a), 0);
}

}  // namespace
}  // namespace qor

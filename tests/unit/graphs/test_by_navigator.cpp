// The BY-group navigator over small data sets written by DATA steps: building the groups, every
// group and selector move with its result, reading a group, and the error state.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/log_sink.h"
#include "platform/library/fault_hooks.h"
#include "tests/unit/graphs/navigator_fixture.h"

namespace qor {
namespace {

using namespace testing_graphs;

// Two BY variables: region with the character total "+", year with a numeric total (the special
// missing value ._, whose text ends with "_"); x is the plotted variable.
const char* kTwoBy =
    "data two; length region $ 4;"
    " region='A'; year=2020; x=1; output; year=2020; x=2; output; year=2021; x=3; output;"
    " year=._; x=4; output;"
    " region='B'; year=2020; x=5; output; year=2021; x=6; output; x=7; output;"
    " region='+'; year=2020; x=8; output; year=2021; x=9; output; year=._; x=10; output;"
    " run;";

class Navigator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { make(kTwoBy); }
  void SetUp() override {
    ASSERT_EQ(open_nav(&nav, "two"), 0);
    ASSERT_EQ(role(nav, "region", 0), 0);
    ASSERT_EQ(role(nav, "year", 0), 0);
    ASSERT_EQ(role(nav, "x", 1), 0);
    ASSERT_EQ(zbynavb(nav, &nby, &info, &keys), 0);
  }
  void TearDown() override { zbynavc(nav); }

  ZBYNAV* nav = nullptr;
  int nby = 0;
  BYNAV_INFO* info = nullptr;
  ZBYKEYS* keys = nullptr;
  Capture capture;
};

TEST_F(Navigator, BuildsGroupsValuesAndTotals) {
  EXPECT_EQ(nby, 2);
  EXPECT_EQ(nav->NBYGroups, 8);
  EXPECT_EQ(nav->TotObs, 10);
  EXPECT_EQ(nav->MaxObs, 2);
  EXPECT_EQ(keys->ngroups, 8);
  EXPECT_EQ(keys->key_length, 4 + 12);
  for (int i = 1; i < keys->ngroups; ++i)
    EXPECT_LT(std::memcmp(keys->keys[i - 1], keys->keys[i], 16), 0) << i;
  // Region: "+" sorts first and is the total, so the first value is index 1.
  EXPECT_EQ(info[0].NValues, 3);
  EXPECT_EQ(info[0].total, 0);
  EXPECT_EQ(std::string(info[0].values, 4), "+   ");
  EXPECT_EQ(info[1].NValues, 3);
  EXPECT_EQ(info[1].total, 0);
  EXPECT_EQ(std::string(info[1].values, 12), "           _");
  EXPECT_EQ(zbynavt(nav, 0), 1);
  EXPECT_EQ(zbynavt(nav, 1), 1);
  EXPECT_EQ(nav->by[0].first, 1);
  EXPECT_EQ(nav->by[0].last, 2);
  EXPECT_EQ(std::string(nav->BYLine), "region=\"A\" year=2020");
}

struct Move {
  int action;
  int rc, group, nobs;
  const char* line;
};

TEST_F(Navigator, GroupMovesInDataOrder) {
  const Move moves[] = {
      {kZbyPrev, 2, 1, 2, "region=\"A\" year=2020"},  // at the first group it stays
      {kZbyNext, 0, 2, 1, "region=\"A\" year=2021"},
      {kZbyNext, 0, 3, 1, "region=\"A\""},  // year stands on its total
      {kZbyLast, 3, 8, 1, ""},              // both on their totals
      {kZbyNext, 3, 8, 1, ""},              // at the last group it stays
      {kZbyPrev, 0, 7, 1, "year=2021"},
      {kZbyReset, 2, 1, 2, "region=\"A\" year=2020"},  // no find yet: the first group
      {kZbyFirst, 2, 1, 2, "region=\"A\" year=2020"},
  };
  for (const Move& m : moves) {
    int nobs, group, len;
    char* line;
    EXPECT_EQ(zbynavp(nav, m.action, &nobs, &group, &line, &len), m.rc) << m.action;
    EXPECT_EQ(group, m.group) << m.action;
    EXPECT_EQ(nobs, m.nobs) << m.action;
    EXPECT_EQ(std::string(line, len), m.line) << m.action;
  }
}

TEST_F(Navigator, GroupSetFindsByTheCallersIndexes) {
  int nobs, group, len;
  char* line;
  info[0].Index = 2;  // B
  info[1].Index = 2;  // 2021
  EXPECT_EQ(zbynavp(nav, kZbySet, &nobs, &group, &line, &len), 0);
  EXPECT_EQ(group, 5);
  EXPECT_EQ(nobs, 2);
  EXPECT_EQ(std::string(line, len), "region=\"B\" year=2021");
  // The group left behind is the previous one that RESET returns to.
  EXPECT_EQ(zbynavp(nav, kZbyReset, &nobs, &group, &line, &len), 2);
  EXPECT_EQ(group, 1);
  info[0].Index = 2;  // B
  info[1].Index = 0;  // total: no (B, total) group
  EXPECT_EQ(zbynavp(nav, kZbySet, &nobs, &group, &line, &len), 1);
  EXPECT_EQ(nav->PosFlag, 0);
  // Codes the group moves do not know leave the navigator usable.
  EXPECT_EQ(zbynavp(nav, kZbyTotal, &nobs, &group, &line, &len), kZbyInternal);
  EXPECT_EQ(zbynavp(nav, 8, &nobs, &group, &line, &len), kZbyInternal);
  EXPECT_EQ(zbynavp(nav, kZbyFirst, &nobs, &group, &line, &len), 2);
  EXPECT_NE(capture.log().find("zbynavp: invalid code 5."), std::string::npos);
}

struct Select {
  int var, action, value;
  int rc, group, index;
  const char* line;
};

TEST_F(Navigator, SelectorMovesOfOneVariable) {
  const Select moves[] = {
      {1, kZbyNext, 0, 3, 2, 2, "region=\"A\" year=2021"},  // to the last value
      {1, kZbyNext, 0, 3, 2, 2, "region=\"A\" year=2021"},  // NEXT on the last stays
      {1, kZbyPrev, 0, 2, 1, 1, "region=\"A\" year=2020"},  // on the first value
      {1, kZbyTotal, 0, 0, 3, 0, "region=\"A\""},
      {1, kZbyReset, 0, 2, 1, 1, "region=\"A\" year=2020"},  // back to the value before
      {0, kZbyLast, 0, 3, 4, 2, "region=\"B\" year=2020"},
      {0, kZbyTotal, 0, 0, 6, 0, "year=2020"},
      {1, kZbyLast, 0, 3, 7, 2, "year=2021"},
      {0, kZbyFirst, 0, 2, 2, 1, "region=\"A\" year=2021"},
      {0, kZbySet, 2, 3, 5, 2, "region=\"B\" year=2021"},
      {1, kZbyTotal, 0, 1, 0, 0, "region=\"B\" year=2021"},  // no (B, total) group
  };
  for (const Select& m : moves) {
    int nobs, group, len;
    char* line;
    EXPECT_EQ(zbynav1(nav, m.var, m.action, m.value, &nobs, &group, &line, &len), m.rc)
        << m.var << "/" << m.action;
    EXPECT_EQ(group, m.group) << m.var << "/" << m.action;
    EXPECT_EQ(info[m.var].Index, m.index) << m.var << "/" << m.action;
    EXPECT_EQ(std::string(line, len), m.line) << m.var << "/" << m.action;
  }
}

TEST_F(Navigator, ReadsTheXValuesOfTheCurrentGroup) {
  int nobs, group;
  double** num;
  info[0].Index = 2;
  info[1].Index = 2;
  int n, g, len;
  char* line;
  ASSERT_EQ(zbynavp(nav, kZbySet, &n, &g, &line, &len), 0);
  ASSERT_EQ(zbynavg(nav, &nobs, &group, 1, &num, 0, nullptr), 0);
  EXPECT_EQ(nobs, 2);
  EXPECT_EQ(group, 5);
  EXPECT_EQ(num[0][0], 6);
  EXPECT_EQ(num[0][1], 7);
  ASSERT_EQ(zbynavp(nav, kZbyLast, &n, &g, &line, &len), 3);
  ASSERT_EQ(zbynavg(nav, &nobs, &group, 1, &num, 0, nullptr), 0);
  EXPECT_EQ(nobs, 1);
  EXPECT_EQ(num[0][0], 10);
}

TEST_F(Navigator, ArgumentFaultsAndTheLastingErrorState) {
  int nobs, group, len;
  char* line;
  double** num;
  EXPECT_EQ(zbynav1(nav, 2, kZbyFirst, 0, &nobs, &group, &line, &len), kZbyInternal);
  EXPECT_EQ(zbynavp(nav, kZbyFirst, &nobs, &group, &line, &len), kZbyErrorState);
  EXPECT_EQ(zbynavg(nav, &nobs, &group, 1, &num, 0, nullptr), kZbyErrorState);
  EXPECT_EQ(zbynavt(nav, 0), kZbyErrorState);
  EXPECT_NE(capture.log().find("zbynav1: invalid BY variable index 2."), std::string::npos);
}

TEST_F(Navigator, SelectorArgumentFaults) {
  struct Case {
    int var, action, value;
    const char* text;
  };
  const Case cases[] = {
      {-1, kZbyFirst, 0, "zbynav1: invalid BY variable index -1."},
      {0, 0, 0, "zbynav1: invalid action code 0."},
      {0, 8, 0, "zbynav1: invalid action code 8."},
      {0, kZbySet, 3, "zbynav1: SET: bad index 3 for region."},
      {1, kZbySet, -1, "zbynav1: SET: bad index -1 for year."},
  };
  for (const Case& c : cases) {
    ZBYNAV* n2;
    ASSERT_EQ(open_nav(&n2, "two"), 0);
    role(n2, "region", 0);
    role(n2, "year", 0);
    role(n2, "x", 1);
    ASSERT_EQ(zbynavb(n2, nullptr, nullptr, nullptr), 0);
    int nobs, group, len;
    char* line;
    EXPECT_EQ(zbynav1(n2, c.var, c.action, c.value, &nobs, &group, &line, &len), kZbyInternal);
    EXPECT_EQ(zbynav1(n2, 0, kZbyFirst, 0, &nobs, &group, &line, &len), kZbyErrorState);
    EXPECT_NE(capture.log().find(c.text), std::string::npos) << c.text;
    zbynavc(n2);
  }
}

TEST_F(Navigator, ReadingWhenNotPositionedIsAnError) {
  int nobs, group, len;
  char* line;
  double** num;
  EXPECT_EQ(zbynav1(nav, 0, kZbySet, 2, &nobs, &group, &line, &len), 3);  // (B, 2020)
  EXPECT_EQ(zbynav1(nav, 1, kZbyTotal, 0, &nobs, &group, &line, &len), 1);
  EXPECT_EQ(zbynavg(nav, &nobs, &group, 1, &num, 0, nullptr), 110);
  EXPECT_EQ(zbynavg(nav, &nobs, &group, 1, &num, 0, nullptr), kZbyErrorState);
}

TEST_F(Navigator, ReadRequestsBeyondTheXVariables) {
  int nobs, group;
  double** num;
  char** chr;
  EXPECT_EQ(zbynavg(nav, &nobs, &group, 2, &num, 0, nullptr), kZbyInternal);
  EXPECT_NE(capture.log().find("zbynavg: 2 outut vars requested by only 1 defined."),
            std::string::npos);
  EXPECT_EQ(zbynavg(nav, &nobs, &group, 1, &num, 0, &chr), kZbyErrorState);
}

TEST_F(Navigator, BuildRunsOnce) {
  EXPECT_EQ(zbynavb(nav, nullptr, nullptr, nullptr), kZbyInternal);
  EXPECT_EQ(zbynavb(nav, nullptr, nullptr, nullptr), kZbyErrorState);
  EXPECT_NE(capture.log().find("zbynavb: cannot call twice."), std::string::npos);
}

TEST_F(Navigator, DumpMatchesTheGoldenListing) {
  zbynavd(nav);
  std::string got = capture.listing();
  std::string path = std::string(QOR_SOURCE_DIR) + "/tests/unit/graphs/golden/zbynavd_two.txt";
  std::ifstream in(path);
  if (!in) {
    std::ofstream(path + ".new") << got;
    FAIL() << "no golden listing; wrote " << path << ".new";
  }
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str());
}

// Data sets with one concern each; the result of the build and what the groups look like.
struct Shape {
  const char* name;
  const char* program;
  const char* by;  // BY variable, or empty
  int build_rc;
  int groups;
};

TEST(NavigatorShapes, BuildResults) {
  const Shape shapes[] = {
      {"ungrouped", "data ungrouped; k='A'; x=1; output; k='B'; output; k='A'; output; run;", "k",
       150, 2},
      {"unsorted", "data unsorted; k='B'; x=1; output; output; k='A'; output; k='C'; output; run;",
       "k", 0, 3},
      {"alike", "data alike; k=1; x=1; output; k=1.00000000000001; output; k=2; output; run;", "k",
       0, 2},
      {"blanklead", "data blanklead; length k $ 2; k=' '; x=1; output; output; k='A'; output; run;",
       "k", 0, 2},
      {"nobyvar", "data nobyvar; k=1; x=1; output; x=2; output; x=3; output; run;", "", 9, 0},
  };
  for (const Shape& s : shapes) {
    Capture capture;
    make(s.program);
    ZBYNAV* nav;
    ASSERT_EQ(open_nav(&nav, s.name), 0) << s.name;
    if (*s.by) {
      EXPECT_EQ(role(nav, s.by, 0), 0) << s.name;
    }
    EXPECT_EQ(role(nav, "x", 1), 0) << s.name;
    EXPECT_EQ(zbynavb(nav, nullptr, nullptr, nullptr), s.build_rc) << s.name;
    if (s.build_rc == 150) {
      // Data that are not grouped are no internal error: the graph names the fault.
      EXPECT_EQ(capture.log().find("Internal error"), std::string::npos);
    } else {
      EXPECT_EQ(nav->NBYGroups, s.groups) << s.name;
    }
    zbynavc(nav);
  }
}

// Two numeric class variables (desk, year) whose totals the run writes as the standard missing
// value, or as ._ or with a format: both forms are the total, so that the selector (desk) and
// the class variable (year) each move to their total, and a numeric cross-classification opens
// on its value, not on a total.
TEST(NavigatorShapes, NumericTotalsInEitherMissingForm) {
  struct Case {
    const char* name;
    const char* total;   // the total as the data step writes it
    const char* format;  // the variables' format, or empty
  };
  const Case cases[] = {{"dottotal", ".", ""},
                        {"undertotal", "._", ""},
                        {"fmttotal", ".", "format desk year comma8.1;"}};
  for (const Case& c : cases) {
    Capture capture;
    std::string t = c.total;
    make("data " + std::string(c.name) + "; " + c.format + " desk=1; year=2020; x=1; output;" +
         " year=2021; x=2; output; year=" + t + "; x=3; output;" + " desk=2; year=2020; x=4;" +
         " output; year=" + t + "; x=5; output; desk=" + t + "; year=2020; x=6; output;" +
         " year=2021; x=7; output; year=" + t + "; x=8; output; run;");
    ZBYNAV* nav = nullptr;
    ASSERT_EQ(open_nav(&nav, c.name), 0) << c.name;
    ASSERT_EQ(role(nav, "desk", 0), 0);
    ASSERT_EQ(role(nav, "year", 0), 0);
    ASSERT_EQ(role(nav, "x", 1), 0);
    int nby = 0;
    BYNAV_INFO* info = nullptr;
    ASSERT_EQ(zbynavb(nav, &nby, &info, nullptr), 0) << c.name;
    for (int v = 0; v < 2; ++v) {
      ASSERT_GE(info[v].total, 0) << c.name << " " << v;
      EXPECT_EQ(zbynavt(nav, v), 1) << c.name;
      // The first and the current values are values, not the total.
      EXPECT_NE(nav->by[v].first, info[v].total) << c.name;
      EXPECT_NE(info[v].Index, info[v].total) << c.name;
    }
    EXPECT_EQ(std::string(nav->BYLine), c.format[0] ? "desk=1.0 year=2,020.0" : "desk=1 year=2020");
    int nobs, group, len;
    char* line;
    // BYTOTAL: the class variable to its total, (1, total).
    EXPECT_EQ(zbynav1(nav, 1, kZbyTotal, 0, &nobs, &group, &line, &len), 0) << c.name;
    EXPECT_EQ(info[1].Index, info[1].total) << c.name;
    EXPECT_EQ(std::string(line, len), c.format[0] ? "desk=1.0" : "desk=1") << c.name;
    // SELTOTAL: the selector variable to its total, (total, total).
    EXPECT_EQ(zbynav1(nav, 0, kZbyTotal, 0, &nobs, &group, &line, &len), 0) << c.name;
    EXPECT_EQ(info[0].Index, info[0].total) << c.name;
    EXPECT_EQ(len, 0) << c.name;
    EXPECT_EQ(nobs, 1) << c.name;
    zbynavc(nav);
  }
}

TEST(NavigatorShapes, WithoutByVariablesTheDataSetIsOneGroup) {
  Capture capture;
  make("data whole; k=1; x=1; output; x=2; output; x=3; output; run;");
  ZBYNAV* nav;
  ASSERT_EQ(open_nav(&nav, "whole"), 0);
  ASSERT_EQ(role(nav, "x", 1), 0);
  ASSERT_EQ(zbynavb(nav, nullptr, nullptr, nullptr), 9);
  const struct {
    int action, rc;
  } moves[] = {{kZbyFirst, 2}, {kZbyLast, 3}, {kZbyNext, 3}, {kZbyPrev, 2}, {kZbyReset, 2}};
  for (auto m : moves) {
    int nobs, group, len;
    char* line;
    EXPECT_EQ(zbynavp(nav, m.action, &nobs, &group, &line, &len), m.rc);
    EXPECT_EQ(nobs, 3);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(len, 0);
  }
  int nobs, group, len;
  char* line;
  EXPECT_EQ(zbynavp(nav, kZbySet, &nobs, &group, &line, &len), kZbyInternal);
  double** num;
  ASSERT_EQ(zbynavg(nav, &nobs, &group, 1, &num, 0, nullptr), 0);
  EXPECT_EQ(nobs, 3);
  EXPECT_EQ(num[0][2], 3);
  zbynavc(nav);
}

// A data set that cannot be put back on a group's observations fails the navigator (598/9752)
// instead of reading other observations for the group.
TEST(NavigatorShapes, ObservationsThatCannotBeFoundAgainAreNotRead) {
  struct Case {
    const char* what;
    bool by;      // BY variables, or the data set as one group
    bool build;   // the fault while the groups are built, or while one is read
    int passing;  // positionings that succeed before the one that fails
  };
  const Case cases[] = {{"rewinding before the groups are built", true, true, 0},
                        {"noting where a group starts", true, true, 1},
                        {"going to the current group", true, false, 0},
                        {"rewinding before the observations are counted", false, true, 0},
                        {"rewinding after they are counted", false, true, 1},
                        {"rewinding to read the one group", false, false, 0}};
  make(kTwoBy);
  for (const Case& c : cases) {
    Capture capture;
    ZBYNAV* nav = nullptr;
    ASSERT_EQ(open_nav(&nav, "two"), 0) << c.what;
    if (c.by) {
      ASSERT_EQ(role(nav, "region", 0), 0) << c.what;
      ASSERT_EQ(role(nav, "year", 0), 0) << c.what;
    }
    ASSERT_EQ(role(nav, "x", 1), 0) << c.what;
    platform::clear_message_events();
    if (c.build) platform::library::fail_after(platform::library::Fault::Position, c.passing);
    int rc = zbynavb(nav, nullptr, nullptr, nullptr);
    if (!c.build) {
      ASSERT_EQ(rc, c.by ? 0 : 9) << c.what;
      int nobs, group, len;
      char* line;
      double** num;
      ASSERT_EQ(zbynavp(nav, kZbyFirst, &nobs, &group, &line, &len), 2) << c.what;
      platform::library::fail_after(platform::library::Fault::Position, c.passing);
      rc = zbynavg(nav, &nobs, &group, 1, &num, 0, nullptr);
    }
    platform::library::clear_faults();
    EXPECT_EQ(rc, kZbyInternal) << c.what;
    int logged = 0;
    for (const auto& e : platform::message_events()) logged += e.set == 598 && e.number == 9752;
    EXPECT_EQ(logged, 1) << c.what;
    zbynavc(nav);
  }
}

TEST(NavigatorShapes, WithoutXVariablesTheNavigatorStaysInError) {
  Capture capture;
  make("data nox; k=1; x=1; output; run;");
  ZBYNAV* nav;
  ASSERT_EQ(open_nav(&nav, "nox"), 0);
  ASSERT_EQ(role(nav, "k", 0), 0);
  EXPECT_EQ(zbynavb(nav, nullptr, nullptr, nullptr), 120);
  int nobs, group, len;
  char* line;
  EXPECT_EQ(zbynavp(nav, kZbyFirst, &nobs, &group, &line, &len), kZbyErrorState);
  EXPECT_EQ(zbynav1(nav, 0, kZbyFirst, 0, &nobs, &group, &line, &len), kZbyErrorState);
  zbynavc(nav);
}

TEST(NavigatorShapes, ALongCharacterValueKeepsTheByLineWithinItsRoom) {
  Capture capture;
  make("data longby; length k $ 2000 j $ 10; k=repeat('w', 1999); j='jj'; x=1; output; run;");
  ZBYNAV* nav;
  ASSERT_EQ(open_nav(&nav, "longby"), 0);
  ASSERT_EQ(role(nav, "k", 0), 0);
  ASSERT_EQ(role(nav, "j", 0), 0);
  ASSERT_EQ(role(nav, "x", 1), 0);
  ASSERT_EQ(zbynavb(nav, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nav->BYLineLen, kZbyLineMax);
  EXPECT_EQ(std::string(nav->BYLine, 3), "k=\"");
  zbynavc(nav);
}

TEST(NavigatorShapes, OpenAndRoleFaults) {
  Capture capture;
  make(
      "data onevar; x=1; run; data novs; x=1; y=2; stop; run;"
      " data typed; c='a'; x=1; run;");
  ZBYNAV* nav;
  EXPECT_EQ(open_nav(&nav, "onevar"), 150);
  zbynavc(nav);
  EXPECT_EQ(open_nav(&nav, "novs"), 150);
  zbynavc(nav);
  EXPECT_EQ(open_nav(&nav, "nothere"), 160);
  zbynavc(nav);

  ASSERT_EQ(open_nav(&nav, "typed"), 0);
  EXPECT_EQ(role(nav, "c", 1, kXoNumeric), 130);
  EXPECT_EQ(role(nav, "c", 1), kZbyErrorState);
  zbynavc(nav);

  ASSERT_EQ(open_nav(&nav, "typed"), 0);
  EXPECT_EQ(role(nav, "x", 2), 180);
  EXPECT_EQ(role(nav, "x", 1, 4), kZbyErrorState);
  zbynavc(nav);

  ASSERT_EQ(open_nav(&nav, "typed"), 0);
  EXPECT_EQ(role(nav, "zz", 1), 1);  // an X variable that is missing is tolerated
  EXPECT_EQ(role(nav, "zz", 0, 3, 0), 1);
  EXPECT_EQ(role(nav, "x", 1), 0);
  EXPECT_EQ(role(nav, "zz", 0, 3, 1), 1);  // a required BY variable is not
  EXPECT_EQ(role(nav, "x", 1), kZbyErrorState);
  zbynavc(nav);
}

TEST(TreeWalk, VisitsEveryNodeInKeyOrderAndRestoresTheRoot) {
  struct Node {
    ZTRENODE* left;
    ZTRENODE* right;
    short balance;
    int key;
  };
  auto cmp = [](const void* a, const void* b, int, int) {
    int x = static_cast<const Node*>(a)->key, y = static_cast<const Node*>(b)->key;
    return x < y ? -1 : x > y;
  };
  for (int n : {0, 1, 2, 7, 1000}) {
    std::vector<Node> nodes(static_cast<std::size_t>(n));
    ZTRENODE* root = nullptr;
    for (int i = 0; i < n; ++i) {
      nodes[static_cast<std::size_t>(i)].key = (i * 7919) % 1009;
      ztrebdf(&root, reinterpret_cast<ZTRENODE*>(&nodes[static_cast<std::size_t>(i)]), 4,
              static_cast<int>(offsetof(Node, key)), cmp);
    }
    ZTRENODE* root_left = root ? root->left : nullptr;
    short root_balance = root ? root->balance : 0;
    std::vector<int> seen;
    for (ZTRENODE* p = ztreord(root); p; p = ztreord(root))
      seen.push_back(reinterpret_cast<Node*>(p)->key);
    EXPECT_EQ(static_cast<int>(seen.size()), n);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    if (root) {
      EXPECT_EQ(root->left, root_left);
      EXPECT_EQ(root->balance, root_balance);
    }
  }
}

}  // namespace
}  // namespace qor

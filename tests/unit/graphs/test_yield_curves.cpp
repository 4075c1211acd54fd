// The yield-curve data: data sets written by DATA steps read as curves (pairs, missing points,
// point names, named variables, the listing echo, colours and the picked and visible curves),
// bond lists read as curves (the 999 limit, bonds without points, default names) and the
// write-back of edited curves, also after two list reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphs/graph_lists.h"
#include "graphs/yield_curves.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"
#include "tests/unit/graphs/navigator_fixture.h"

namespace qor::testing_graphs {
namespace {

// Each comparison adds 0 or 1, so the sum is the number of matching events since the events were
// last cleared.
int count_message(int set, int number) {
  int n = 0;
  for (const auto& e : platform::message_events()) n += e.set == set && e.number == number;
  return n;
}

std::string text_of(const SLIST* list, const char* name) {
  char buf[300];
  int n = 0;
  if (!list || slgnc(list, name, -1, buf, sizeof buf, &n) != 0) return "<none>";
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string name_at(const SLIST* list, int p) {
  char buf[64];
  int n = slitmn(list, p, buf, sizeof buf);
  return n >= 0 ? std::string(buf, static_cast<std::size_t>(n)) : "<none>";
}

// Copies the bytes without the terminating zero; the length says where the text ends. The caller
// must pass a text that fits in l.text.
RSKGLABEL label_of(const char* text) {
  RSKGLABEL l{};
  l.length = static_cast<short>(std::strlen(text));
  std::memcpy(l.text, text, std::strlen(text));
  return l;
}

class YieldCurves : public ::testing::Test {
 protected:
  // The message events are cleared last, so that a test counts only messages from its own steps
  // and none from rskgyi.
  void SetUp() override {
    pool = slpool_new(16);
    ASSERT_EQ(rskgyi(pool, &state), 0);
    platform::clear_message_events();
  }
  // The state goes first, since it was made in the pool that is freed after it.
  void TearDown() override {
    rskgyt(pool, state);
    slpool_free(pool);
  }
  // The library name is padded with blanks to eight characters. With vars left null the reader
  // pairs the variables by itself; otherwise the list names the pairs.
  int read_set(const char* member, const SLIST* vars = nullptr) {
    RSKGNAME m = graph_name(member);
    RSKGLABEL l = label_of("Curves");
    return rskgyrd(pool, 1, state, "WORK    ", &m, &l, vars);
  }
  // These helpers look their sublist up anew at each call, so they stay right after a read has
  // replaced the curves.
  SLIST* curve(int p) { return rskg_sublist_at(state->bonds, p); }
  SLIST* attr(int p) { return rskg_sublist_named(curve(p), "ATTR"); }
  SLIST* coords(int p) { return rskg_sublist_named(curve(p), "COORDS"); }
  double point(int curve_no, int p, const char* item) {
    double v = -1;
    EXPECT_EQ(slgnd(rskg_sublist_at(coords(curve_no), p), item, -1, &v, -1), 0);
    return v;
  }
  // A bond list: one bond per entry; an entry with no points has no COORDS.
  SLIST* bonds(const std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>>& b,
               bool with_coords = true) {
    SLIST* list = nullptr;
    slnewl(pool, kGraphListAttributes, &list);
    for (const auto& [name, pts] : b) {
      SLIST* bond = rskg_new_sublist(pool, list, name.c_str());
      // A bond without points stays in the list but gets no COORDS, which is the case the reader
      // has to pass over.
      if (!with_coords || pts.empty()) continue;
      SLIST* c = rskg_new_sublist(pool, bond, "COORDS");
      int i = 0;
      for (auto [m, y] : pts) {
        SLIST* pt = rskg_new_sublist(pool, c, std::to_string(++i).c_str());
        // The pairs are maturity, then yield, and LOGMATUR is the natural logarithm of the
        // maturity, so a maturity of 1 gives 0.
        EXPECT_EQ(slinsd(pt, std::log(m), "LOGMATUR", -1, kSlAppend), 0);
        EXPECT_EQ(slinsd(pt, y, "YIELD", -1, kSlAppend), 0);
        EXPECT_EQ(slinsd(pt, m, "MATURITY", -1, kSlAppend), 0);
      }
    }
    return list;
  }
  SLPOOL* pool = nullptr;
  RSKGYSTATE* state = nullptr;
};

TEST_F(YieldCurves, DataSetPairsMissingPointsAndListingEcho) {
  // Four observations feed two curves, m1 with y1 and m2 with y2. Curve 1 keeps observations 1 and
  // 2, curve 2 keeps 1 and 3, and the fourth is missing throughout. The second step only labels
  // y1.
  make("data work.yc1; input m1 y1 m2 y2; datalines;\n"
       "1 2 1 3\n5 2.5 120 3.5\n10 -1 10 4\n. . . .\n;\n"
       "data work.yc1; set work.yc1; label y1='Short yield'; run;");
  Capture capture;
  EXPECT_EQ(read_set("YC1"), 2);
  ASSERT_EQ(slnitm(state->bonds), 2);
  EXPECT_EQ(name_at(state->bonds, 1), "y1");
  EXPECT_EQ(name_at(state->bonds, 2), "y2");
  // Curve 1: the negative yield of observation 3 is missing; curve 2: maturity 120.
  ASSERT_EQ(slnitm(coords(1)), 2);
  ASSERT_EQ(slnitm(coords(2)), 2);
  EXPECT_EQ(name_at(coords(1), 1), "1");
  EXPECT_EQ(name_at(coords(1), 2), "2");
  // A point is named for its observation and not for its place in the curve: curve 2 has lost
  // observation 2, so its second point is called 3.
  EXPECT_EQ(name_at(coords(2), 2), "3");
  EXPECT_DOUBLE_EQ(point(1, 2, "YIELD"), 2.5);
  EXPECT_DOUBLE_EQ(point(1, 2, "MATURITY"), 5);
  EXPECT_DOUBLE_EQ(point(1, 2, "LOGMATUR"), std::log(5.0));
  EXPECT_DOUBLE_EQ(point(2, 2, "YIELD"), 4);
  // y1 has a label and uses it; y2 has none and falls back to its variable name.
  EXPECT_EQ(text_of(attr(1), "LABEL"), "Short yield");
  EXPECT_EQ(text_of(attr(2), "LABEL"), "y2");
  EXPECT_EQ(text_of(attr(1), "COLOR"), "BLUE");
  EXPECT_EQ(text_of(attr(2), "COLOR"), "CYAN");
  EXPECT_EQ(text_of(attr(1), "PICKED"), "N");
  EXPECT_EQ(text_of(attr(2), "PICKED"), "Y");
  EXPECT_EQ(text_of(attr(1), "EDITED"), "N");
  EXPECT_EQ(text_of(rskg_sublist_named(curve(1), "XFORM"), "TYPE"), "NONE");
  EXPECT_EQ(text_of(state->master, "MEMNAME"), "YC1");
  EXPECT_EQ(text_of(state->master, "LIBNAME"), "WORK");
  EXPECT_EQ(text_of(state->master, "LABEL"), "Curves");
  SLIST* entry = rskg_sublist_at(state->varlist, 1);
  EXPECT_EQ(text_of(entry, "MATNAME"), "m1");
  EXPECT_EQ(text_of(entry, "YIELDNAME"), "y1");
  EXPECT_EQ(text_of(entry, "YIELDLABEL"), "Short yield");
  // The listing echoes each observation: its number from 0, then every value read.
  const std::string listing = capture.listing();
  const std::string path = std::string(QOR_SOURCE_DIR) + "/tests/unit/graphs/golden/yield_echo.txt";
  std::ifstream in(path);
  // Without the golden file the listing is written beside it as .new and the test fails, so a new
  // listing has to be accepted by hand.
  if (!in) {
    std::ofstream(path + ".new") << listing;
    FAIL() << "no golden listing; wrote " << path << ".new";
  }
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(listing, want.str());
  EXPECT_NE(capture.log().find("Opening WORK.YC1."), std::string::npos);
}

TEST_F(YieldCurves, PointNamesTakeTheWidthOfTheCount) {
  make("data work.ten; do i = 1 to 10; m = i; y = i / 10; output; end; drop i; run;"
       "data work.nine; set work.ten(obs=9); run;");
  EXPECT_EQ(read_set("TEN"), 1);
  // The names are right-aligned to the digits of the count: ten points give " 1" and "10", while
  // nine points give plain "1".
  EXPECT_EQ(name_at(coords(1), 1), " 1");
  EXPECT_EQ(name_at(coords(1), 10), "10");
  // The same state is read into again, and curve 1 is now the one with nine points: a data set
  // read replaces the curves, whereas bond-list reads add to them.
  EXPECT_EQ(read_set("NINE"), 1);
  ASSERT_EQ(slnitm(coords(1)), 9);
  EXPECT_EQ(name_at(coords(1), 1), "1");
}

TEST_F(YieldCurves, ColoursAndVisibleCurveOfADataSet) {
  std::string vars, line;
  // Builds ten pairs, m1 y1 to m10 y10, and a single observation in which each maturity is 1 and
  // the yields run from 1 to 10.
  for (int i = 1; i <= 10; ++i) {
    vars += " m" + std::to_string(i) + " y" + std::to_string(i);
    line += " 1 " + std::to_string(i);
  }
  make("data work.many; input" + vars + "; datalines;\n" + line + "\n;");
  EXPECT_EQ(read_set("MANY"), 10);
  // Curve 10 is BLUE, the colour curve 1 has in the first test, and follows the YELLOW of curve 9.
  EXPECT_EQ(text_of(attr(10), "COLOR"), "BLUE");
  EXPECT_EQ(text_of(attr(9), "COLOR"), "YELLOW");
  for (int c = 1; c <= 10; ++c) {
    // One curve is picked and one is visible, and they are not the same: curve 2 and curve 6.
    EXPECT_EQ(text_of(attr(c), "PICKED"), c == 2 ? "Y" : "N") << c;
    EXPECT_EQ(text_of(attr(c), "VISIBILE"), c == 6 ? "Y" : "N") << c;
  }
}

TEST_F(YieldCurves, UnusableDataSetsAnswerMinus998) {
  // ONE has a single numeric variable, so no pair can be made. PAIR has the pair m and y, plus the
  // character variable c that a case below needs.
  make("data work.one; length c $ 4; input x c $; datalines;\n1 a\n;\n"
       "data work.pair; length c $ 4; input m y c $; datalines;\n1 2 a\n;");
  EXPECT_EQ(read_set("ONE"), kYieldBadDataset);
  EXPECT_EQ(read_set("NOSUCH"), kYieldBadDataset);
  struct Case {
    const char* mat;
    const char* yield;
    int message;
  };
  // zz is not in the data set and gives message 1002; c is there but is character and gives 1003.
  // The return code is the same for both, so only the message tells them apart.
  for (Case c : {Case{"m", "zz", 1002}, Case{"c", "y", 1003}}) {
    platform::clear_message_events();
    SLIST* vars = nullptr;
    slnewl(pool, kGraphListAttributes, &vars);
    SLIST* e = rskg_new_sublist(pool, vars, "CURVE");
    EXPECT_EQ(slinsc(e, c.mat, -1, "MATNAME", -1, kSlAppend), 0);
    EXPECT_EQ(slinsc(e, c.yield, -1, "YIELDNAME", -1, kSlAppend), 0);
    EXPECT_EQ(read_set("PAIR", vars), kYieldBadDataset) << c.mat;
    EXPECT_EQ(count_message(598, c.message), 1) << c.mat;
  }
}

TEST_F(YieldCurves, VariableListDropsEntriesThatNameNoPair) {
  make("data work.pair; input m y m2 y2; datalines;\n1 2 2 3\n;");
  SLIST* vars = nullptr;
  slnewl(pool, kGraphListAttributes, &vars);
  // BAD names a maturity but no yield and is dropped. GOOD names its curve, and its m2 and y2 are
  // 2 and 3 in the observation 1 2 2 3, hence the yield of 3.
  SLIST* bad = rskg_new_sublist(pool, vars, "BAD");
  EXPECT_EQ(slinsc(bad, "m", -1, "MATNAME", -1, kSlAppend), 0);
  SLIST* good = rskg_new_sublist(pool, vars, "GOOD");
  EXPECT_EQ(slinsc(good, "m2", -1, "MATNAME", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(good, "y2", -1, "YIELDNAME", -1, kSlAppend), 0);
  EXPECT_EQ(read_set("PAIR", vars), 1);
  EXPECT_EQ(name_at(state->bonds, 1), "GOOD");
  EXPECT_DOUBLE_EQ(point(1, 1, "YIELD"), 3);
  EXPECT_EQ(slnitm(state->varlist), 1);
}

TEST_F(YieldCurves, BondListsGiveCurvesWithDefaultNames) {
  std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> b = {
      {"B1", {{1, 2}}}, {"B2", {}}, {"B3", {{1, 3}, {2, 4}}}, {"B4", {{1, 1}}},
      {"B5", {{1, 1}}}, {"B6", {{1, 1}}}};
  SLIST* list = bonds(b);
  EXPECT_EQ(slinsc(rskg_sublist_at(list, 1), "M1", -1, "MATNAME", -1, kSlAppend), 0);
  RSKGLABEL l = label_of("");
  ASSERT_EQ(rskgyrl(pool, 1, state, list, &l), 0);
  ASSERT_EQ(slnitm(state->bonds), 5);
  EXPECT_EQ(name_at(state->bonds, 2), "B3");
  EXPECT_EQ(text_of(attr(2), "COLOR"), "GREEN");  // B2 used up CYAN
  EXPECT_EQ(text_of(attr(1), "PICKED"), "Y");
  // Curve 5 is B6, the sixth entry, because B2 has no points and gave no curve; curve 4 is B5.
  EXPECT_EQ(text_of(attr(5), "VISIBILE"), "Y");
  EXPECT_EQ(text_of(attr(4), "VISIBILE"), "N");
  SLIST* second = rskg_sublist_at(state->varlist, 2);
  // The default names end in the number of the curve, not of the list entry: B3 is the third entry
  // but the second curve, so its names end in 2.
  EXPECT_EQ(text_of(second, "MATNAME"), "MATURITY2");
  // A list read keeps the yield name as YLDNAME, while a data set read keeps it as YIELDNAME.
  EXPECT_EQ(text_of(second, "YLDNAME"), "YIELD2");
  EXPECT_EQ(text_of(second, "MATLABEL"), "Bond maturity");
  EXPECT_EQ(text_of(rskg_sublist_at(state->varlist, 1), "MATNAME"), "M1");
  // The label passed in was empty, so the default text takes its place.
  EXPECT_EQ(text_of(state->master, "LABEL"), "Yield Curve");
  EXPECT_DOUBLE_EQ(point(2, 2, "YIELD"), 4);
}

TEST_F(YieldCurves, BondListLimitsAndEmptyList) {
  std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> b;
  // 1200 bonds are more than the limit. The read still answers 0 and holds the curves at
  // kYieldMaxBonds.
  for (int i = 1; i <= 1200; ++i) b.push_back({"B" + std::to_string(i), {{1, 1}}});
  RSKGLABEL l = label_of("L");
  ASSERT_EQ(rskgyrl(pool, 1, state, bonds(b), &l), 0);
  EXPECT_EQ(slnitm(state->bonds), kYieldMaxBonds);
  SLIST* empty = nullptr;
  slnewl(pool, kGraphListAttributes, &empty);
  EXPECT_EQ(rskgyrl(pool, 1, state, empty, &l), kYieldEmptyList);
}

TEST_F(YieldCurves, WriteBackReachesTheCurvesOfTheLastBondList) {
  RSKGLABEL l = label_of("L");
  ASSERT_EQ(rskgyrl(pool, 1, state, bonds({{"A1", {{1, 1}}}, {"A2", {{1, 1}}}}), &l), 0);
  ASSERT_EQ(rskgyrl(pool, 1, state, bonds({{"C1", {{1, 1}}}, {"C2", {{2, 2}}}}), &l), 0);
  // The curves of both reads are kept: 1 and 2 are A1 and A2, 3 and 4 are C1 and C2. bond_list is
  // the last list only, so curve 4 belongs to its bond 2.
  ASSERT_EQ(slnitm(state->bonds), 4);
  EXPECT_EQ(rskgywl(pool, state), 0);  // nothing edited: nothing written
  EXPECT_EQ(text_of(rskg_sublist_at(state->bond_list, 1), "EDITED"), "<none>");
  // An edit of an earlier list's curve is passed over; the last list's curves are written.
  for (int c : {1, 4}) {
    // Sets the flag together with the new yield, the same pair of changes that an edit in the
    // display leaves on a curve.
    slsnc(attr(c), "EDITED", -1, "Y", 1);
    slsnd(rskg_sublist_at(coords(c), 1), "YIELD", -1, 7.5);
  }
  // Two curves are marked but one is written. Matching by position alone would put the edit of A1
  // into C1, which the last check rules out by finding no EDITED there.
  EXPECT_EQ(rskgywl(pool, state), 1);
  SLIST* c2 = rskg_sublist_at(state->bond_list, 2);
  EXPECT_EQ(text_of(c2, "EDITED"), "Y");
  double y = 0;
  EXPECT_EQ(slgnd(rskg_sublist_at(rskg_sublist_named(c2, "COORDS"), 1), "YIELD", -1, &y, 0), 0);
  EXPECT_DOUBLE_EQ(y, 7.5);
  EXPECT_EQ(text_of(rskg_sublist_at(state->bond_list, 1), "EDITED"), "<none>");
}

}  // namespace
}  // namespace qor::testing_graphs

// The BY-group and selector actions on a graph whose navigator stands on a two-BY data set: the
// checks and messages of the decode, the group moves in step and the BY lists that follow them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphs/graph_actions.h"
#include "host/log.h"
#include "tests/unit/graphs/navigator_fixture.h"

namespace qor {
namespace {

using namespace testing_graphs;

// Puts a risk graph on the data set gtwo, with BY variables region and year, and checks the ways
// to move it: by action name, by group number, by selected values and to totals. The fixture opens
// the navigator, builds the BY lists from its value and key tables, and fills in the current and
// selected values. After a direct move a test runs bygroup, and bycopy where the selection
// matters, to bring those lists up to the new group.
const char* kTwo =
    "data gtwo; length region $ 4;"
    " region='A'; year=2020; x=1; output; year=2021; x=3; output; year=._; x=4; output;"
    " region='B'; year=2020; x=5; output; year=2021; x=6; output;"
    " region='+'; year=2020; x=8; output; year=2021; x=9; output; year=._; x=10; output;"
    " run;"
    " data gother; length region $ 4; region='A'; year=2020; x=1; output;"
    " region='B'; year=2021; x=2; output; run;";

SLIST* add_list(SLPOOL* pool, SLIST* parent, const char* name) {
  SLIST* h = nullptr;
  int id = slnewl(pool, 84, &h);
  EXPECT_EQ(slinsl(parent, id, name, -1, kSlAppend), 0);
  return h;
}

// The order of the role calls is the order of the BY variables: the actions know region as number
// 1 and year as number 2. x gets the other role and forms no groups.
ZBYNAV* open_two(const char* member) {
  ZBYNAV* nav = nullptr;
  EXPECT_EQ(open_nav(&nav, member), 0);
  role(nav, "region", 0);
  role(nav, "year", 0);
  role(nav, "x", 1);
  return nav;
}

class GraphActions : public ::testing::Test {
 protected:
  // gtwo has eight groups, numbered in data order: 1 to 3 are A with 2020, 2021 and total, 4 and 5
  // are B with 2020 and 2021, 6 to 8 are + with 2020, 2021 and total. B has no total. The total is
  // written as + in region and ._ in year.
  static void SetUpTestSuite() { make(kTwo); }
  void SetUp() override {
    pool = slpool_new(16);
    ASSERT_EQ(rskgint(pool, &g), 0);
    g->nav[0] = open_two("gtwo");
    ASSERT_EQ(zbynavb(g->nav[0], &g->nby, &g->info[0], &g->keys), 0);
    g->nbylist = 1;  // region
    g->nclass = 1;   // year
    add_list(pool, g->ccvars, "YEAR");
    const char* names[] = {"REGION", "YEAR"};
    for (int i = 0; i < 2; ++i) {
      SLIST* info = add_list(pool, g->byinfo, names[i]);
      SLIST* values = add_list(pool, info, "VALUES");
      // The values lie end to end in cells of ValSize characters. len must hold the full width
      // while the cell's offset is worked out, and only then shrinks as blanks are cut from both
      // ends.
      for (int k = 0; k < g->info[0][i].NValues; ++k) {
        int len = g->info[0][i].ValSize;
        const char* v = g->info[0][i].values + k * len;
        while (len > 0 && v[len - 1] == ' ') --len;
        while (len > 0 && *v == ' ') ++v, --len;
        EXPECT_EQ(slinsc(values, v, len, "", 0, kSlAppend), 0);
      }
      add_list(pool, g->bygroup, names[i]);
    }
    add_list(pool, g->byselect, "REGION");
    add_list(pool, g->ccselect, "YEAR");
    for (int k = 0; k < g->keys->ngroups; ++k) {
      SLIST* grp = add_list(pool, g->bygrpinfo, "");
      std::string key(g->keys->keys[k], 16);
      // An all-blank text comes out empty: the first erase starts at npos + 1, which is 0, and
      // removes everything.
      auto strip = [](std::string s) {
        s.erase(s.find_last_not_of(' ') + 1);
        s.erase(0, s.find_first_not_of(' '));
        return s;
      };
      // The key holds the BY values side by side, region in the first 4 characters and year in the
      // rest.
      std::string r = strip(key.substr(0, 4)), y = strip(key.substr(4));
      EXPECT_EQ(slinsc(grp, r.c_str(), static_cast<int>(r.size()), "REGION", -1, kSlAppend), 0);
      EXPECT_EQ(slinsc(grp, y.c_str(), static_cast<int>(y.size()), "YEAR", -1, kSlAppend), 0);
    }
    // bygroup has to run first, since both selections are copied from the list it fills.
    ASSERT_EQ(bygroup(pool, g->info[0], g->nby, g->bygroup), 0);
    ASSERT_EQ(bycopy(pool, g->bygroup, g->byselect), 0);
    ASSERT_EQ(bycopy(pool, g->bygroup, g->ccselect), 0);
    rec.capacity = sizeof text;
    rec.text = text;
  }
  void TearDown() override {
    rskgtrm(pool, g);
    slpool_free(pool);
  }
  std::string message() { return std::string(text, static_cast<std::size_t>(rec.length)); }
  std::string catalogue(int number) {
    char buf[256];
    int n = wkread(598, number, buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, static_cast<std::size_t>(n));
  }
  int group() { return g->nav[0]->curgroup->number; }

  SLPOOL* pool = nullptr;
  RSKGRAF* g = nullptr;
  char text[256] = {};
  RSKGMSG rec{};
  Capture capture;
};

// SEL and BY actions share codes, SELNEXT and BYNEXT both being 3, and the family tells them
// apart. A SEL action needs a BY variable number of 1 or 2, so 0 and 3 give 180 with message 7042.
// Region's value numbers are 1 for +, 2 for A and 3 for B; the graph stands on A, so SELSET gives
// 0 for value 2 and 7 for value 3. Case and surrounding blanks in the name do not matter.
TEST_F(GraphActions, DecodeChecksAndMessages) {
  struct Case {
    const char* name;
    int byvar, valno;
    int code, family, message;  // message 0: none
  };
  const Case cases[] = {
      {"SELFIRST", 1, 0, 1, 0, 7050},
      {"SELPREV", 1, 0, 4, 0, 7052},
      {"SELLAST", 1, 0, 2, 0, 7056},
      {"SELNEXT", 1, 0, 3, 0, 7055},
      {"SELTOTAL", 1, 0, 5, 0, 7053},
      {"SELTOTAL", 2, 0, 0, 0, 7043},
      {"SELSET", 1, 2, 0, 0, 7059},
      {"SELSET", 1, 3, 7, 0, 7058},
      {"SELRESET", 1, 0, 6, 0, 0},
      {"SELFIRST", 0, 0, 180, 0, 7042},
      {"SELRESET", 3, 0, 180, 0, 7042},
      {" selNext  ", 2, 0, 3, 0, 7055},
      {"NOSUCH", 1, 0, kGraphUnknownAction, 0, 7040},
      {"BYTOTAL", 0, 0, 5, 1, 0},
      {"BYGROUP", 4, 0, 8, -1, 0},
      {"BYNEXT", 0, 0, 3, 1, 0},
  };
  for (const Case& c : cases) {
    rec.length = 0;
    int family = 99;
    EXPECT_EQ(bycode(pool, g, c.name, static_cast<int>(std::strlen(c.name)), c.byvar, c.valno,
                     &family, &rec),
              c.code)
        << c.name << c.byvar;
    if (c.code != kGraphUnknownAction) {
      EXPECT_EQ(family, c.family) << c.name;
    }
    EXPECT_EQ(message(), c.message ? catalogue(c.message) : "") << c.name << c.byvar;
  }
  // Without a class variable BYTOTAL gives 180, here with no message. The family pointer may be
  // null.
  g->nclass = 0;
  rec.length = 0;
  EXPECT_EQ(bycode(pool, g, "BYTOTAL", 7, 0, 0, nullptr, &rec), 180);
  EXPECT_EQ(rec.length, 0);
}

TEST_F(GraphActions, NothingToDoOnTheFirstValue) {
  ASSERT_EQ(byaction(pool, kZbyLast, g), 0);  // (+, total): both on value number 1
  ASSERT_EQ(bygroup(pool, g->info[0], g->nby, g->bygroup), 0);
  for (const char* name : {"SELFIRST", "SELPREV"}) {
    rec.length = 0;
    EXPECT_EQ(bycode(pool, g, name, static_cast<int>(std::strlen(name)), 1, 0, nullptr, &rec), 0);
    EXPECT_EQ(message(), catalogue(7051));
  }
}

// For BYGROUP the byvar argument carries the group number, and both 0 and 9 lie outside the eight
// keys. BYSET reads the selection from BYSELECT: region has three values, so 0, 4 and a missing
// VALNO all give 100. Each refusal must leave the graph on its group.
TEST_F(GraphActions, UpdateRejectsBadSelectionsAndGroups) {
  struct Case {
    const char* name;
    int byvar;
    const char* valno;  // VALNO of BYSELECT's REGION, or null to delete it
    int rc;
  };
  const Case cases[] = {
      {"BYSET", 0, "0", 100},    {"BYSET", 0, nullptr, 100}, {"BYSET", 0, "4", 100},
      {"BYGROUP", 0, "1", 110},  {"BYGROUP", 9, "1", 110},   {"NOSUCH", 0, "1", 180},
      {"SELFIRST", 5, "1", 180},
  };
  SLIST* sel = nullptr;
  for (const Case& c : cases) {
    sel = slistp(nullptr, [&] {
      int id = 0;
      slitml(g->byselect, 1, &id);
      return id;
    }());
    slclear(sel, 0);
    if (c.valno) {
      EXPECT_EQ(slinsi(sel, std::atol(c.valno), "VALNO", -1, kSlAppend), 0);
    }
    int before = group();
    EXPECT_EQ(rskgupd(pool, 0, g, c.name, static_cast<int>(std::strlen(c.name)), c.byvar, 0, &rec),
              c.rc)
        << c.name << (c.valno ? c.valno : "-");
    EXPECT_EQ(group(), before) << c.name;
  }
  EXPECT_EQ(message(), catalogue(7042));
}

// With no BY variables the name is not judged at all: even NOSUCH gives 0 and no message.
TEST_F(GraphActions, WithoutByVariablesEveryActionIsDone) {
  g->nby = 0;
  for (const char* name : {"BYNEXT", "SELFIRST", "NOSUCH"}) {
    rec.length = 0;
    EXPECT_EQ(rskgupd(pool, 0, g, name, static_cast<int>(std::strlen(name)), 1, 1, &rec), 0);
    EXPECT_EQ(rec.length, 0);
  }
}

// A move by group number stands on the group of that number's key, from whichever group it
// starts, in either order; numbers outside the key table move nothing.
TEST_F(GraphActions, EveryGroupIsReachedByItsNumber) {
  const int n = g->keys->ngroups;
  ASSERT_GT(n, 2);
  struct Case {
    const char* order;
    int first, step;
  };
  for (const Case& c : {Case{"ascending", 1, 1}, Case{"descending", n, -1}}) {
    for (int k = c.first; k >= 1 && k <= n; k += c.step) {
      ASSERT_EQ(bysetgroup(pool, g, k), 0) << c.order << k;
      // Key order differs from data order, so the check compares the BY values and not the number
      // in curgroup.
      const ZBYNAV* nav = g->nav[0];
      EXPECT_EQ(std::string(nav->BYValue, static_cast<std::size_t>(nav->Size)),
                std::string(g->keys->keys[k - 1], static_cast<std::size_t>(nav->Size)))
          << c.order << k;
    }
  }
  int before = group();
  for (int k : {0, -1, n + 1}) EXPECT_EQ(bysetgroup(pool, g, k), 110) << k;
  EXPECT_EQ(group(), before);
}

TEST_F(GraphActions, MovesByNumberSelectionAndTotals) {
  // Group 5 in key order is (A, 2020), the first group in data order.
  ASSERT_EQ(byaction(pool, kZbyLast, g), 0);
  EXPECT_EQ(bysetgroup(pool, g, 5), 0);
  EXPECT_EQ(group(), 1);
  EXPECT_EQ(bysetgroup(pool, g, 1), 0);  // (+, total)
  EXPECT_EQ(group(), 8);
  EXPECT_EQ(bytotal(pool, g, 1), 0);  // first group, then year to its total: (A, total)
  EXPECT_EQ(group(), 3);
  ASSERT_EQ(bygroup(pool, g->info[0], g->nby, g->bygroup), 0);
  ASSERT_EQ(bycopy(pool, g->bygroup, g->byselect), 0);
  SLIST* sel = slistp(nullptr, [&] {
    int id = 0;
    slitml(g->byselect, 1, &id);
    return id;
  }());
  long valno = 0;
  EXPECT_EQ(slgni(sel, "VALNO", -1, &valno, 0), 0);
  EXPECT_EQ(valno, 2);
  char value[8] = {};
  EXPECT_EQ(slgnc(sel, "VALUE", -1, value, sizeof value, nullptr), 0);
  EXPECT_STREQ(value, "A");
  // Selecting B in the selector and 2021 for the class variable.
  slclear(sel, 0);
  EXPECT_EQ(slinsi(sel, 3, "VALNO", -1, kSlAppend), 0);
  SLIST* cc = slistp(nullptr, [&] {
    int id = 0;
    slitml(g->ccselect, 1, &id);
    return id;
  }());
  slclear(cc, 0);
  EXPECT_EQ(slinsi(cc, 3, "VALNO", -1, kSlAppend), 0);
  // VALNO 3 is B in region and 2021 in year, whose values run total, 2020, 2021. The graph
  // therefore goes to (B, 2021), group 5 in data order.
  EXPECT_EQ(byset(pool, g), 0);
  EXPECT_EQ(group(), 5);
  int nobs, grp, len;
  char* line;
  // Only region changes: year keeps its 2021, and the returned line names year alone. The value +
  // is 0 in this call but VALNO 1 in the lists.
  EXPECT_EQ(mbynav1(g, 0, kZbySet, 0, &nobs, &grp, &line, &len), 0);  // region "+": (+, 2021)
  EXPECT_EQ(grp, 7);
  EXPECT_EQ(std::string(line, static_cast<std::size_t>(len)), "year=2021");
}

// gother holds only (A, 2020) and (B, 2021), so group 8, (+, total), and group 2, (A, 2021), have
// no partner in it. The mismatch goes to the log, while byaction still returns 0 and the primary
// moves.
TEST_F(GraphActions, ASecondaryWithOtherGroupsIsReportedAndTheGraphMovesOn) {
  g->nav[1] = open_two("gother");
  ASSERT_EQ(zbynavb(g->nav[1], nullptr, &g->info[1], nullptr), 0);
  EXPECT_EQ(byaction(pool, kZbyLast, g), 0);
  EXPECT_EQ(group(), 8);
  EXPECT_EQ(byaction(pool, kZbyFirst, g), 0);
  EXPECT_EQ(byaction(pool, kZbyNext, g), 0);
  EXPECT_EQ(group(), 2);
  EXPECT_NE(capture.log().find("byaction: data set not in synch 2: "), std::string::npos);
}

}  // namespace
}  // namespace qor

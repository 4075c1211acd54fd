// BY groups over sorted data sets: group boundaries over character and numeric BY variables
// (missing values first), descending order, rewinding a group, and unsorted data.
#include "data_test_util.h"
#include "host/missing.h"
#include "platform/kernel/log_sink.h"

namespace qor::testing {
namespace {

// Reads all groups; each group as the list of its x values.
int read_groups(XODS* h, std::vector<std::vector<double>>* groups) {
  int g;
  // The loop runs while xbynext hands back a positive group number. A zero or negative result is
  // returned as it stands, so 0 tells the caller that the groups ran out.
  while ((g = xbynext(h)) > 0) {
    // The list is added before the first row is read, so a group that opens but yields no row
    // shows up as an empty list in the comparison.
    groups->emplace_back();
    int rc;
    while ((rc = xybyget(h)) == 0) {
      double x;
      EXPECT_EQ(xvget1f(h, 1, &x), 0);
      groups->back().push_back(x);
    }
    // End of data from xybyget closes the current group only; another status ends the whole read.
    if (rc != kXoEndOfData) return rc;
  }
  return g;
}

TEST(ByGroups, SplitsSortedDataIntoGroups) {
  // The first case fixes the sort order of these values: the '_' missing value, then the plain
  // one, then 'A', then numbers from -1 up. Each distinct missing value forms a group of its own.
  const double dot = missing_value(), under = missing_value('_'), a = missing_value('A');
  struct Case {
    const char* what;
    std::vector<TestRow> rows;  // numbers: x, key; texts: ckey
    std::vector<std::string> by;
    bool descending;
    int rc;
    std::vector<std::vector<double>> groups;
  } cases[] = {
      {"numeric key with missing values first",
       {{{1, under}, {"a"}}, {{2, dot}, {"a"}}, {{3, dot}, {"a"}}, {{4, a}, {"a"}},
        {{5, -1}, {"a"}}, {{6, 2}, {"a"}}, {{7, 2}, {"a"}}},
       {"key"}, false, 0, {{1}, {2, 3}, {4}, {5}, {6, 7}}},
      {"character then numeric key",
       {{{1, 1}, {"a"}}, {{2, 2}, {"a"}}, {{3, 2}, {"a"}}, {{4, 1}, {"b"}}},
       {"ckey", "key"}, false, 0, {{1}, {2, 3}, {4}}},
      {"descending numeric key",
       {{{1, 3}, {"a"}}, {{2, 3}, {"a"}}, {{3, 1}, {"a"}}, {{4, dot}, {"a"}}},
       {"key"}, true, 0, {{1, 2}, {3}, {4}}},
      {"no BY variables: one group", {{{1, 5}, {"a"}}, {{2, 1}, {"b"}}}, {}, false, 0, {{1, 2}}},
      {"unsorted data", {{{1, 1}, {"a"}}, {{2, 3}, {"a"}}, {{3, 2}, {"a"}}}, {"key"}, false,
       kXoNotSorted, {{1}, {2}}},
      {"empty data set", {}, {"key"}, false, 0, {}},
  };
  for (const Case& c : cases) {
    TempLibrary lib;
    ASSERT_EQ(write_test_dataset("T", "d", {{"x"}, {"key"}, {"ckey", 4}}, c.rows), 0);
    XODS* h = open_member("T", "d", kXoModeInput);
    ASSERT_NE(h, nullptr);
    // ybyinit starts the BY list and each ybydef adds one variable to it. With none added, both
    // rows of the "no BY variables" case land in one group.
    ASSERT_EQ(ybyinit(h), 0);
    for (const std::string& name : c.by) {
      int n = 0;
      ASSERT_EQ(xvfind(h, name.c_str(), static_cast<int>(name.size()), &n, 0), 0);
      ASSERT_EQ(ybydef(h, n, c.descending ? 1 : 0), 0);
    }
    // Cleared after the setup so that a message from an earlier case cannot count as a report of
    // this one.
    platform::clear_message_events();
    std::vector<std::vector<double>> groups;
    EXPECT_EQ(read_groups(h, &groups), c.rc) << c.what;
    EXPECT_EQ(groups, c.groups) << c.what;
    bool reported = false;
    for (const auto& e : platform::message_events()) reported |= e.set == 203 && e.number == 41;
    EXPECT_EQ(reported, c.rc == kXoNotSorted) << c.what;
    (void)xoclose(h, 0);
  }
}

TEST(ByGroups, RewindsToTheGroupOrTheFirstGroup) {
  TempLibrary lib;
  ASSERT_EQ(write_test_dataset("T", "d", {{"x"}, {"key"}},
                               {{{1, 1}, {}}, {{2, 2}, {}}, {{3, 2}, {}}, {{4, 3}, {}}}),
            0);
  XODS* h = open_member("T", "d", kXoModeInput);
  EXPECT_EQ(ybyinit(h), 0);
  EXPECT_EQ(ybydef(h, 2, 0), 0);
  xbylog(0);
  ASSERT_EQ(xbynext(h), 1);
  ASSERT_EQ(xbynext(h), 2);  // skips the unread rest of group 1
  double x;
  ASSERT_EQ(xybyget(h), 0);
  ASSERT_EQ(xybyget(h), 0);
  ASSERT_EQ(xybyget(h), kXoEndOfData);
  // Group 2 holds x = 2 and 3 and is read to its end. This rewind makes its first row readable
  // again without another xbynext.
  ASSERT_EQ(xbyrwnd(h, kXoByGroup), 0);
  ASSERT_EQ(xybyget(h), 0);
  EXPECT_EQ(xvget1f(h, 1, &x), 0);
  EXPECT_EQ(x, 2);
  // With flag 0 the rewind goes back before the first group, so the numbering starts at 1 again.
  ASSERT_EQ(xbyrwnd(h, 0), 0);
  ASSERT_EQ(xbynext(h), 1);
  ASSERT_EQ(xybyget(h), 0);
  EXPECT_EQ(xvget1f(h, 1, &x), 0);
  EXPECT_EQ(x, 1);
  xbylog(1);
  (void)xoclose(h, 0);
}

}  // namespace
}  // namespace qor::testing

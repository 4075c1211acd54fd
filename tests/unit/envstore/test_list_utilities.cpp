// The list and text utilities: numbers of a mixed list, typed runs by position, the list
// difference, the count under old names, intervals to and from list items, the quick decimal
// logarithm against its reference values, the byte search and the case-insensitive equality.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "envstore/list_utilities.h"
#include "host/missing.h"
#include "tests/unit/envstore/store_fixture.h"

namespace qor {
namespace {

using testing::list_line;
using testing::Lists;

// 'N' 1.5, text, 'I' 2, sublist, 'S' -3, 'N' missing.
SLIST* mixed(Lists& lists) {
  // The order matters to the tests: the text and the sublist stand between the numbers, so a
  // reader that stops at the first other item would find only 1.5.
  SLIST* list = lists.make();
  EXPECT_EQ(slinsd(list, 1.5, "A", -1, kSlAppend), 0);
  EXPECT_EQ(slinsc(list, "skip", -1, "T", -1, kSlAppend), 0);
  EXPECT_EQ(slinsi(list, 2, "B", -1, kSlAppend), 0);
  EXPECT_EQ(slinsl(list, slid(lists.make()), "L", -1, kSlAppend), 0);
  EXPECT_EQ(slinss(list, -3, "C", -1, kSlAppend), 0);
  EXPECT_EQ(slinsd(list, missing_value(), "M", -1, kSlAppend), 0);
  return list;
}

TEST(ListUtilities, NumbersOfAMixedListSkipOtherItems) {
  Lists lists;
  SLIST* list = mixed(lists);
  // Asked for 2, the routine stops after 1.5 and 2. Asked for 6, it stores 1.5, 2, -3 and the
  // missing value, returns 4 and fills the last two elements with missing values. The return value
  // counts the list's own missing number, so it is not a count of usable values.
  struct Case {
    int count;
    int stored;
  } cases[] = {{0, 0}, {2, 2}, {4, 4}, {6, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    // 42 occurs nowhere in the list, so an element that still holds it was not written.
    std::vector<double> values(6, 42);
    EXPECT_EQ(zgetnum(list, c.count, values.data()), c.stored);
    const double expected[] = {1.5, 2, -3};
    // At most three are compared here, because the fourth number stored is the missing one and
    // needs is_missing instead of an equality.
    for (int i = 0; i < std::min(c.stored, 3); ++i) {
      EXPECT_EQ(values[i], expected[i]);
    }
    // The list's own missing number, and the elements not reached, hold the missing value.
    for (int i = 3; i < c.count; ++i) {
      EXPECT_TRUE(is_missing(values[i]));
    }
    // Elements past count are not written.
    for (int i = c.count; i < 6; ++i) {
      EXPECT_EQ(values[i], 42);
    }
  }
  double one = 0;
  // Even without a list the output is filled: the 0 set above becomes missing while the count
  // returned is 0.
  EXPECT_EQ(zgetnum(nullptr, 1, &one), 0);
  EXPECT_TRUE(is_missing(one));
}

TEST(ListUtilities, RunsByPositionStopAtTheFirstItemThatFails) {
  Lists lists;
  SLIST* list = lists.make();
  // The set routines only overwrite positions that exist, so the list is given its three items
  // beforehand.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(slinsi(list, 0, "", 0, kSlAppend), 0);
  // These routines take the list's id instead of a pointer.
  int id = slid(list);
  const int ints[] = {4, 5, 6};
  EXPECT_EQ(zslseti(id, 1, ints, 3), 0);
  int back[3] = {};
  EXPECT_EQ(zslgeti(id, 1, back, 3), 0);
  EXPECT_EQ(std::vector<int>(back, back + 3), std::vector<int>(ints, ints + 3));
  const double numbers[] = {0.5, 0.25};
  // Two numbers from position 2 replace the integers 5 and 6, and the items change from integer to
  // number with them.
  EXPECT_EQ(zslsetd(id, 2, numbers, 2), 0);
  EXPECT_EQ(list_line(list), "(=4 =0.5 =0.25 )");
  EXPECT_EQ(zslsetd(id, 3, numbers, 2), -1);  // position 4 does not exist
  // Position 1 was not touched by the number runs and still reads as an integer, so the failure
  // that follows comes from the type of item 2.
  EXPECT_EQ(zslgeti(id, 1, back, 1), 0);
  EXPECT_EQ(zslgeti(id, 2, back, 1), -1);  // a number is no integer item
  EXPECT_EQ(zslseti(0, 1, ints, 1), -1);   // no list
}

TEST(ListUtilities, DifferenceKeepsItemsNotInTheSecondList) {
  auto make = [](Lists& lists, std::vector<std::string> texts) {
    SLIST* list = lists.make();
    for (const auto& t : texts) EXPECT_EQ(slinsc(list, t.data(), -1, "", 0, kSlAppend), 0);
    return list;
  };
  // left is both the return value and the number of items that remain. When nothing remains there
  // is no list at all, shown by a null after. Case counts: "apple" stays although "APPLE" is in
  // the second list.
  struct Case {
    std::vector<std::string> first;
    std::vector<std::string> second;
    int left;
    const char* after;
  } cases[] = {
      {{"APPLE", "BANANA", "CHERRY"}, {"BANANA"}, 2, "(=\"APPLE\" =\"CHERRY\" )"},
      {{"APPLE", "BANANA", "CHERRY"}, {"APPLE", "BANANA", "CHERRY"}, 0, nullptr},
      {{"APPLE", "BANANA"}, {}, 2, "(=\"APPLE\" =\"BANANA\" )"},
      {{}, {"APPLE"}, 0, nullptr},
      {{"APPLE", "apple"}, {"APPLE"}, 1, "(=\"apple\" )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    Lists lists;
    SLIST* first = make(lists, c.first);
    SLIST* second = make(lists, c.second);
    std::string before = list_line(first);
    // Starts as the first list, so that a null result must have been written by the call and a new
    // list differs from the starting value.
    SLIST* out = first;
    EXPECT_EQ(slcmplc(lists.pool, first, second, &out), c.left);
    if (c.after) {
      ASSERT_NE(out, nullptr);
      // The remaining items come back in a new list, and the first list is left as it was, which
      // the last check of the loop confirms.
      EXPECT_NE(out, first);
      EXPECT_EQ(list_line(out), c.after);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(list_line(first), before);
  }
  // Items that are not text stay.
  Lists lists;
  SLIST* numbers = lists.make();
  EXPECT_EQ(slinsd(numbers, 1, "N", -1, kSlAppend), 0);
  SLIST* out = nullptr;
  // The number 1 is not matched by the text "1", since no conversion takes place.
  EXPECT_EQ(slcmplc(lists.pool, numbers, make(lists, {"1"}), &out), 1);
  // out still holds the list from the call before, so the null check below shows that it is reset.
  EXPECT_EQ(slcmplc(lists.pool, nullptr, numbers, &out), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(ListUtilities, CountsItemsUnderOldNamesOfRealRenames) {
  Lists lists;
  SLIST* pairs = lists.make();
  // A null argument leaves the item out of the pair, while "" adds it with an empty text; the two
  // are different cases for the routine.
  auto pair = [&](const char* old_name, const char* new_name) {
    SLIST* p = lists.make();
    if (old_name) {
      EXPECT_EQ(slinsc(p, old_name, -1, "OLD", -1, kSlAppend), 0);
    }
    if (new_name) {
      EXPECT_EQ(slinsc(p, new_name, -1, "NEW", -1, kSlAppend), 0);
    }
    EXPECT_EQ(slinsl(pairs, slid(p), "", 0, kSlAppend), 0);
  };
  pair("RATE", "YIELD");   // counts: RATE twice
  pair("COUNT", "count");  // same name in another case: no rename
  pair("SUB", nullptr);    // no NEW
  pair("", "X");           // empty OLD
  pair("GAP", "GAPS");     // counts: GAP once
  // An item that is no sublist must be passed over and not end the count.
  EXPECT_EQ(slinsc(pairs, "not a pair", -1, "", 0, kSlAppend), 0);
  SLIST* names = lists.make();
  const char* item_names[] = {"RATE", "COUNT", "rate", "SUB", "GAP", "YIELD"};
  // Only the names matter here, the value 1 is a filler.
  for (const char* n : item_names) EXPECT_EQ(slinsd(names, 1, n, -1, kSlAppend), 0);
  // RATE and rate both match the first pair, as case is ignored, and GAP matches the last, which
  // makes 3. COUNT and SUB belong to pairs that rename nothing, and YIELD is a new name, not an
  // old one.
  EXPECT_EQ(zslsrch(lists.pool, pairs, names), 3);
  EXPECT_EQ(zslsrch(lists.pool, pairs, lists.make()), 0);
  EXPECT_EQ(zslsrch(lists.pool, nullptr, names), 0);
}

// A list with the items the interval routines set by name.
SLIST* interval_list(Lists& lists) {
  // The items must exist before zintqax runs, because it sets them by name and fails on a list
  // that lacks them.
  SLIST* list = lists.make();
  const char* names[] = {"INTERVAL", "TIMEUNIT", "SINTERVAL", "IDFORMAT"};
  for (const char* n : names) EXPECT_EQ(slinsc(list, "", 0, n, -1, kSlAppend), 0);
  EXPECT_EQ(slinss(list, 0, "NSEASONS", -1, kSlAppend), 0);
  return list;
}

TEST(ListUtilities, IntervalsGoIntoAListAndComeBack) {
  // The unit follows the interval and not the season: HOUR gives DT, OBS gives N, and both DAY and
  // MONTH give D.
  struct Case {
    const char* interval;
    const char* season;  // null: no seasonal record
    const char* unit;
  } cases[] = {
      {"DAY", nullptr, "D"},
      {"HOUR", "DTDAY", "DT"},
      {"OBS", nullptr, "N"},
      {"MONTH", "YEAR", "D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    Lists lists;
    SLIST* list = interval_list(lists);
    ZINTERVAL interval{};
    ASSERT_EQ(zintstr(c.interval, -1, &interval), 0);
    ZSEASON season{};
    if (c.season) {
      ASSERT_EQ(zintstr(c.season, -1, &season.season), 0);
      // The same 12 is used for each seasonal row, HOUR included, since only its way into the list
      // and back is checked.
      season.nseasons = 12;
      // Comes before zintqax because the IDFORMAT text expected at the end is put together from
      // the idname and idwidth of this record.
      intervals::set_identifier_format(&interval, &season);
    }
    ASSERT_EQ(zintqax(&interval, c.season ? &season : nullptr, list), 0);
    char unit[8] = {};
    int unit_len = 0;
    EXPECT_EQ(slgnc(list, "TIMEUNIT", -1, unit, sizeof unit, &unit_len), 0);
    EXPECT_STREQ(unit, c.unit);
    ZINTERVAL back{};
    ZSEASON season_back{};
    // A season record is asked for only where one was written; otherwise SINTERVAL is still empty
    // and the read would fail.
    ASSERT_EQ(zqaxint(list, &back, c.season ? &season_back : nullptr), 0);
    EXPECT_EQ(std::string(back.name, back.namelen), c.interval);
    EXPECT_EQ(back.code, interval.code);
    EXPECT_EQ(back.kind, interval.kind);
    if (!c.season) continue;
    EXPECT_EQ(std::string(season_back.season.name, season_back.season.namelen), c.season);
    EXPECT_EQ(season_back.nseasons, 12);
    EXPECT_EQ(std::string(season_back.idname, season_back.idnamelen),
              std::string(season.idname, season.idnamelen));
    char format[24] = {};
    int format_len = 0;
    EXPECT_EQ(slgnc(list, "IDFORMAT", -1, format, sizeof format, &format_len), 0);
    // The list holds name, width and a dot in one text, so a name X with width 2 would be stored
    // as "X2.", while the record read back has the bare name again.
    EXPECT_EQ(std::string(format),
              std::string(season.idname, season.idnamelen) + std::to_string(season.idwidth) + ".");
  }
}

TEST(ListUtilities, IntervalRoutinesRefuseWhatTheyCannotDo) {
  Lists lists;
  SLIST* list = interval_list(lists);
  ZINTERVAL interval{};
  ASSERT_EQ(zintstr("DAY", -1, &interval), 0);
  // The name stays DAY, so the unit UND can only come from the kind. Such an interval is still
  // written with return code 0.
  interval.kind = 'u';
  ASSERT_EQ(zintqax(&interval, nullptr, list), 0);
  char unit[8] = {};
  int unit_len = 0;
  EXPECT_EQ(slgnc(list, "TIMEUNIT", -1, unit, sizeof unit, &unit_len), 0);
  EXPECT_STREQ(unit, "UND");
  EXPECT_EQ(zintqax(nullptr, nullptr, list), -1);
  EXPECT_EQ(zintqax(&interval, nullptr, nullptr), -1);
  EXPECT_EQ(zintqax(&interval, nullptr, lists.make()), -1);  // no items to set
  EXPECT_EQ(zqaxint(list, nullptr, nullptr), -1);
  // zqaxint takes the interval from this text, so an unknown name has to be refused there.
  slsnc(list, "INTERVAL", -1, "NOSUCH", -1);
  EXPECT_EQ(zqaxint(list, &interval, nullptr), -1);
  ZSEASON season{};
  // Puts a valid interval back, so that the next failure can only be due to the empty SINTERVAL.
  slsnc(list, "INTERVAL", -1, "DAY", -1);
  EXPECT_EQ(zqaxint(list, &interval, &season), -1);  // SINTERVAL is empty
}

TEST(ListUtilities, QuickLogarithmMatchesItsReferenceValues) {
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/quick_log10.csv");
  ASSERT_TRUE(in) << "quick_log10.csv";
  std::string line;
  // The first line is read and dropped, so the file must begin with a heading.
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string x, estimate, log10;
    std::getline(fields, x, ',');
    std::getline(fields, estimate, ',');
    std::getline(fields, log10, ',');
    SCOPED_TRACE(line);
    double value = std::stod(x);
    // Compared for exact equality, so the reference file needs enough digits for each estimate to
    // be read back as the same double.
    EXPECT_EQ(zqlog10(value), std::stod(estimate));
    // The small allowance covers rounding in the reference logarithm; apart from that the estimate
    // may only be too high.
    EXPECT_GE(zqlog10(value), std::stod(log10) - 1e-12);  // never below the logarithm
    ++rows;
  }
  // A file with nothing but its heading would otherwise pass without a single comparison.
  EXPECT_GT(rows, 0);
  EXPECT_EQ(zqlog10(1), 0);
  // 8 is 2 to the power 3, so the result is exactly three times the logarithm of 2; 0.5 is 2 to
  // the power -1 and gives its negative.
  EXPECT_EQ(zqlog10(8), 3 * 0.3010299956640383);
  EXPECT_EQ(zqlog10(0.5), -0.3010299956640383);
}

TEST(ListUtilities, ByteSearchAndCaseInsensitiveEquality) {
  // Offsets start at 0 and -1 means not found. In the last row the byte 0xff would be -1 in a
  // signed char, so it is found at 1 only if the text is compared as unsigned bytes.
  struct Case {
    const char* text;
    int byte;
    int at;
  } searches[] = {
      {"abc", 'c', 2}, {"abc", 'x', -1}, {"abc", 'a', 0}, {"", 'a', -1}, {"a\xff", 0xff, 1}};
  for (const auto& c : searches)
    EXPECT_EQ(vzsetl(c.text, static_cast<int>(std::strlen(c.text)), c.byte), c.at) << c.text;
  // Lengths must agree as well as letters: a trailing blank makes "abc " differ from "abc", unlike
  // the object-type check of the list routines, which ignores padding.
  struct Equal {
    const char* a;
    const char* b;
    int equal;
  } equals[] = {{"abc", "ABC", 1},
                {"abc", "abcd", 0},
                {"", "", 1},
                {"abc", "abd", 0},
                {"Mixed Case", "mIXED cASE", 1},
                {"abc ", "abc", 0}};
  for (const auto& c : equals)
    EXPECT_EQ(
        wzsteqn(c.a, static_cast<int>(std::strlen(c.a)), c.b, static_cast<int>(std::strlen(c.b))),
        c.equal)
        << c.a << "|" << c.b;
}

}  // namespace
}  // namespace qor

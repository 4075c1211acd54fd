// The seasonal cycle of an interval and the number of intervals in one season.
#include <cstring>
#include <string>

#include "calendar_test_util.h"

namespace {

using calendar_test::interval;
using calendar_test::kMissing;

TEST(IntervalSeasonality, SeasonAndCount) {
  struct Case {
    const char* name;
    double reference;
    int rc;
    const char* season;  // name of the seasonal interval, "" when zero-filled
    int nseasons;
  };
  // The count is how many intervals fill one season, and a multiplier has to divide it: "HOUR8"
  // gives 24 / 8 = 3, while "HOUR5" does not divide 24 and returns 1. For weekdays the count is
  // the number of working days, so "WEEKDAY1W" gives 6.
  const Case cases[] = {
      {"MONTH", 0, 0, "YEAR", 12},
      {"MONTH3", 0, 0, "YEAR", 4},
      {"MONTH6.3", 0, 0, "YEAR", 2},
      {"DTMONTH", 0, 0, "DTYEAR", 12},
      {"WEEKDAY", 0, 0, "WEEK", 5},
      {"WEEKDAY1W", 0, 0, "WEEK", 6},
      {"WEEKDAY2", 0, 0, "WEEK", 5},
      {"DTWEEKDAY", 0, 0, "DTWEEK", 5},
      {"HOUR", 0, 0, "DTDAY", 24},
      {"HOUR8", 0, 0, "DTDAY", 3},
      {"HOUR5", 0, 1, "", 0},
      {"MINUTE15", 0, 0, "DTHOUR", 4},
      {"SECOND30", 0, 0, "DTMINUTE", 2},
      {"SECOND7", 0, 1, "", 0},
      {"DAY", 0, 0, "WEEK", 7},
      {"DAY2", 0, 1, "", 0},  // 2-day intervals do not tile weeks
      {"WEEK", 0, 0, "YEAR", 52},
      {"WEEK26", 0, 0, "YEAR", 2},
      {"TENDAY", 0, 0, "YEAR", 36},
      {"TENDAY18", 0, 0, "YEAR", 2},
      {"SEMIMONTH", 0, 0, "YEAR", 24},
      {"QTR", 0, 0, "YEAR", 4},
      {"QTR2", 0, 0, "YEAR", 2},
      {"SEMIYEAR", 0, 0, "YEAR", 2},
      {"YEAR", 0, 0, "YEAR", 1},
      {"MONTH12", 0, 0, "YEAR", 1},  // measured
      {"MONTH12", kMissing, 0, "YEAR", 1},
      {"MONTH5", 0, 1, "", 0},
      {"QTR4", 1000, 0, "YEAR", 1},
      {"YEAR2", 0, 1, "", 0},
      {"OBS", 0, 1, "", 0},
  };
  for (const auto& c : cases) {
    auto r = interval(c.name);
    qor::ZINTERVAL season;
    // The fill and the count of -1 below make sure that a failing call really clears both outputs.
    std::memset(&season, 0x5A, sizeof season);
    std::int32_t n = -1;
    ASSERT_EQ(qor::zintsea(&r, c.reference, &season, &n), c.rc) << c.name;
    EXPECT_EQ(n, c.nseasons) << c.name;
    EXPECT_STREQ(season.name, c.season) << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(season.mult, 1);
      EXPECT_EQ(season.shift, 0);
      // The kind follows the season's name, not the interval's: "HOUR" has no DT prefix, yet its
      // season "DTDAY" is of kind 's'.
      EXPECT_EQ(season.kind, std::string(c.season).rfind("DT", 0) == 0 ? 's' : 'd') << c.name;
    } else {
      EXPECT_EQ(season.code, 0) << c.name;
    }
  }
}

TEST(IntervalSeasonality, NoInterval) {
  // The braces zero the record. Such a record counts as no interval and gives the same code as a
  // null pointer.
  qor::ZINTERVAL empty{}, season;
  std::int32_t n = -1;
  EXPECT_EQ(qor::zintsea(&empty, 0, &season, &n), 2);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(qor::zintsea(nullptr, 0, &season, &n), 2);
}

}  // namespace

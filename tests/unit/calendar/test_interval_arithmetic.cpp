// Counting and advancing by intervals: the edge cases, then counts and advances of DAY, WEEK,
// MONTH, QTR and YEAR intervals over 1950-2050 against reference values computed with
// Python's datetime (tests/reference/calendar_intervals.py).
#include <string>
#include <vector>

#include "calendar_test_util.h"

namespace {

using calendar_test::day;
using calendar_test::interval;
using calendar_test::kMissing;
using qor::is_missing;

// Compares two results where either may be the missing value.
void expect_value(double got, double want, const std::string& what) {
  // A missing result is recognised through is_missing, so the check does not depend on how the
  // missing value is represented. A numeric result must match exactly, with no tolerance.
  if (is_missing(want)) {
    EXPECT_TRUE(is_missing(got)) << what << " gave " << got;
  } else {
    EXPECT_EQ(got, want) << what;
  }
}

// zintck2 counts the interval boundaries passed on the way from a to b, not the elapsed length: 31
// January to 1 February is 1 month, 1 to 31 January is 0. Swapping the two values changes the
// sign.
TEST(IntervalArithmetic, Counts) {
  struct Case {
    const char* name;
    double a, b, want;
  };
  // Day 0 is Friday 1 January 1960. OBS2 groups observations as 4-5, 6-7, 8-9, so 5 to 8 passes
  // two boundaries. WEEKDAY2 pairs working days as 0 and 3, 4 and 5, 6 and 7, so 0 to 7 also gives
  // 2. The accepted days run from -138061 to 6589335 inclusive; one day outside on either side
  // gives a missing count, while OBS counts are not held to these limits.
  const Case cases[] = {
      {"MONTH", day(1960, 1, 31), day(1960, 2, 1), 1},
      {"MONTH", day(1960, 2, 1), day(1960, 1, 31), -1},
      {"MONTH", day(1960, 1, 1), day(1960, 1, 31), 0},
      {"WEEK", 0, 2, 1},  // Friday to Sunday
      {"WEEK", 2, 8, 0},  // Sunday to the next Saturday
      {"OBS2", 5, 8, 2},
      {"OBS", 5, 8, 3},
      {"DAY", 0.9, 1.2, 1},  // values are floored
      {"DTDAY", 86399, 86400, 1},
      {"DTMONTH", day(1960, 1, 31) * 86400, day(1960, 2, 1) * 86400, 1},
      {"HOUR", 3599, 3600, 1},
      {"HOUR2.2", 3600, 10799, 0},  // 2-hour intervals starting at odd hours
      {"HOUR2.2", 3600, 10800, 1},
      {"SECOND", 10, 4, -6},
      {"TENDAY", day(1960, 1, 10), day(1960, 1, 11), 1},
      {"TENDAY", day(1960, 1, 21), day(1960, 2, 1), 1},
      {"SEMIMONTH", day(1960, 1, 15), day(1960, 1, 16), 1},
      {"QTR", day(1960, 3, 31), day(1960, 4, 1), 1},
      {"YEAR.4", day(1960, 3, 31), day(1960, 4, 1), 1},
      {"WEEKDAY", 0, 3, 1},          // Friday to Monday
      {"WEEKDAY", 1, 2, 0},          // Saturday to Sunday: both count as Friday
      {"WEEKDAY", 0, 7, 5},
      {"WEEKDAY2", 0, 7, 2},
      {"WEEKDAY1W", 1, 2, 0},        // Saturday works, Sunday does not
      {"WEEKDAY1W", 0, 1, 1},
      {"DAY", -138061, 6589335, 6589335 + 138061},
      {"DAY", -138062, 0, kMissing},  // before the first date
      {"DAY", 0, 6589336, kMissing},
      {"DAY", kMissing, 0, kMissing},
      {"DAY", 0, 1.4e152, kMissing},
      {"OBS", 0, 1.3e152, 1.3e152},
  };
  for (const auto& c : cases) {
    auto r = interval(c.name);
    expect_value(qor::zintck2(&r, c.a, c.b), c.want,
                 std::string(c.name) + " " + std::to_string(c.a) + ".." + std::to_string(c.b));
  }
}

// A record is usable only when its kind letter agrees with its base code. Counting and advancing
// must both answer a mismatch with the missing value instead of computing in the wrong unit.
TEST(IntervalArithmetic, KindMustFitTheCode) {
  auto month = interval("MONTH");
  auto obs = interval("OBS");
  auto hour = interval("HOUR");
  // The altered records start as copies of parsed ones and have a single field changed, so the
  // rejection can only come from that field.
  qor::ZINTERVAL bad = month;
  bad.kind = 'u';
  // This record comes straight from the parser, unaltered: a name that parses is not necessarily
  // one the arithmetic accepts.
  qor::ZINTERVAL tobs = interval("TOBS");  // an observation code marked as seconds
  // HOUR works in seconds; kind 'd' would have its values read as days.
  qor::ZINTERVAL dhour = hour;
  dhour.kind = 'd';
  qor::ZINTERVAL time_code = hour;  // codes no interval name produces
  time_code.code = 12;
  qor::ZINTERVAL date_code = month;
  date_code.code = 47;
  for (auto* r : {&bad, &tobs, &dhour, &time_code, &date_code}) {
    EXPECT_TRUE(is_missing(qor::zintck2(r, 0, 100)));
    EXPECT_TRUE(is_missing(qor::zintnx2(r, 0, 1)));
  }
  // The plain OBS record is the control: it counts normally, so the missing result for TOBS above
  // is due to its kind and not to the observation code.
  EXPECT_EQ(qor::zintck2(&obs, 0, 3), 3);
  EXPECT_TRUE(is_missing(qor::zintck2(nullptr, 0, 1)));
  EXPECT_TRUE(is_missing(qor::zintnx3(nullptr, 0, 1, "S")));
}

// zintnx2 finds the interval containing x, moves n intervals and returns the beginning of the one
// reached; n = 0 therefore snaps x back to its own interval's start. zintnx3 does the same move
// but places the result by an alignment letter.
TEST(IntervalArithmetic, Advances) {
  struct Case {
    const char* name;
    double x, n;
    const char* align;  // null: zintnx2
    double want;
  };
  // DAY3 groups start at 0, 3, 6, so 4 snaps to 3; DAY3.2 starts one day later, at 1, 4, 7, so 3
  // snaps to 1. "S" keeps the position within the interval and clips it to the month's length: 31
  // January plus one month is 29 February 1960. 25 January is the fifth day of its TENDAY period,
  // hence 5 February. An unknown letter acts as "B". The step 2147483648 does not fit a 32-bit
  // int, while 2147483647 does and must be caught later.
  const Case cases[] = {
      {"DAY3", 4, 0, nullptr, 3},
      {"DAY3.2", 4, 0, nullptr, 4},
      {"DAY3.2", 3, 0, nullptr, 1},
      {"YEAR.4", day(1961, 2, 15), 0, nullptr, day(1960, 4, 1)},
      {"YEAR.4", day(1961, 2, 15), 1, nullptr, day(1961, 4, 1)},
      {"WEEKDAY", 1, 0, nullptr, 0},  // Saturday -> Friday
      {"WEEKDAY", 1, 1, nullptr, 3},  // -> Monday
      {"WEEKDAY", 3, -1, nullptr, 0},
      {"WEEKDAY", 3, 5, nullptr, 10},
      {"WEEKDAY", 3, -6, nullptr, -7},
      {"WEEKDAY2", 3, 0, nullptr, 0},  // pairs of working days from Friday 1 January
      {"WEEKDAY2", 4, 0, nullptr, 4},
      {"WEEKDAY2", 4, 1, nullptr, 6},
      {"WEEKDAY2", 5, -1, nullptr, 0},
      {"WEEKDAY56W", 1, 0, nullptr, 1},  // Saturday works, Thursday and Friday do not
      {"WEEKDAY56W", 0, 0, nullptr, -2},
      {"WEEKDAY56W", -2, 1, nullptr, 1},
      {"DTWEEKDAY", 1.5 * 86400, 1, nullptr, 3 * 86400},
      {"MONTH", day(1960, 1, 15), 0, "E", day(1960, 1, 31)},
      {"MONTH", day(1960, 1, 15), 0, "M", 15},
      {"MONTH", day(1960, 1, 15), 0, "B", day(1960, 1, 1)},
      {"MONTH", day(1960, 1, 15), 0, "x", day(1960, 1, 1)},
      {"QTR", day(1960, 1, 31), 1, "S", day(1960, 4, 30)},
      {"MONTH", day(1960, 1, 31), 1, "S", day(1960, 2, 29)},
      {"MONTH", day(1960, 1, 15), 1, "S", day(1960, 2, 15)},
      {"YEAR", day(1960, 2, 29), 1, "S", day(1961, 2, 28)},
      {"WEEK", 0, 1, "S", 7},
      {"DAY", 5, 2, "S", 7},
      {"TENDAY", day(1960, 1, 25), 1, "S", day(1960, 2, 5)},
      {"DTDAY", 90000, 1, nullptr, 172800},
      {"DTMONTH", day(1960, 2, 10) * 86400 + 5, 1, nullptr, day(1960, 3, 1) * 86400},
      {"DTMONTH", day(1960, 2, 10) * 86400 + 5, 0, "E", day(1960, 3, 1) * 86400 - 1},
      {"HOUR2.2", 7200, 0, nullptr, 3600},
      {"HOUR", 5000, 1, "E", 10799},
      {"OBS2", 5, 1, nullptr, 6},
      {"OBS", 5, 1, nullptr, 6},
      {"TENDAY", day(1960, 1, 25), 1, nullptr, day(1960, 2, 1)},
      {"TENDAY", day(1960, 1, 1), -1, nullptr, day(1959, 12, 21)},
      {"SEMIMONTH", day(1960, 1, 16), 1, nullptr, day(1960, 2, 1)},
      {"SEMIMONTH", day(1960, 1, 15), 1, nullptr, day(1960, 1, 16)},
      {"SEMIYEAR", day(1960, 8, 15), -1, nullptr, day(1960, 1, 1)},
      {"MONTH3.2", day(1960, 1, 15), 0, nullptr, day(1959, 11, 1)},
      {"DAY", 1.9999999999999, 0, nullptr, 2},  // representation error absorbed
      {"DAY", 0, 2147483648.0, nullptr, kMissing},
      {"DAY", 0, kMissing, "E", kMissing},
      {"DAY", 0, kMissing, nullptr, kMissing},
      {"DAY", 6589336, 0, nullptr, kMissing},
      {"DAY", 6589335, 1, nullptr, kMissing},
      {"DAY", 6589334, 1, nullptr, 6589335},
      {"DAY", -138061, -1, nullptr, kMissing},
      {"YEAR", 0, 2147483647.0, nullptr, kMissing},  // overflow guard
      {"WEEK", 0, 400000000, nullptr, kMissing},
      {"MONTH", 0, 1000000, nullptr, kMissing},  // beyond the last date
  };
  for (const auto& c : cases) {
    auto r = interval(c.name);
    // A null align selects the call without an alignment argument, so one table covers both entry
    // points.
    double got = c.align ? qor::zintnx3(&r, c.x, c.n, c.align) : qor::zintnx2(&r, c.x, c.n);
    expect_value(got, c.want,
                 std::string(c.name) + " x=" + std::to_string(c.x) + " n=" + std::to_string(c.n) +
                     " " + (c.align ? c.align : "-"));
  }
}

TEST(IntervalArithmetic, MatchesIndependentCalendar) {
  auto rows = calendar_test::read_reference();
  // read_reference returns no rows when the file cannot be opened, and the loop below would then
  // pass without checking anything. The assertion stops the test in that case and when the table
  // is cut short.
  ASSERT_GT(rows.size(), 2000u);
  for (const auto& row : rows) {
    auto r = interval(row.interval);
    std::string what = row.interval + " a=" + std::to_string(row.a) + " b=" +
                       std::to_string(row.b) + " n=" + std::to_string(row.n);
    EXPECT_EQ(qor::zintck2(&r, row.a, row.b), row.count) << what;
    EXPECT_EQ(qor::zintnx2(&r, row.a, row.n), row.begin) << what;
    EXPECT_EQ(qor::zintnx3(&r, row.a, row.n, "M"), row.middle) << what;
    EXPECT_EQ(qor::zintnx3(&r, row.a, row.n, "E"), row.end) << what;
    EXPECT_EQ(qor::zintnx3(&r, row.a, row.n, "S"), row.same) << what;
    // The same intervals on datetimes: DT names over seconds within the day.
    auto dt = interval("DT" + row.interval);
    // Adding 3600 to a and 86399 to b, the last second of its day, keeps both on their dates, so
    // the datetime count must equal the date count.
    EXPECT_EQ(qor::zintck2(&dt, row.a * 86400 + 3600, row.b * 86400 + 86399), row.count) << what;
    // Starting at noon must not carry into the result: the advance lands on midnight of the
    // beginning day, which is begin * 86400.
    EXPECT_EQ(qor::zintnx2(&dt, row.a * 86400 + 43200, row.n), row.begin * 86400) << what;
  }
}

}  // namespace

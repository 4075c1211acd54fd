// INTCK and INTNX in QOR programs: interval names of every family (datetime, time, working
// day, tenday, shifted, multiplied), the method and alignment words, invalid arguments, and
// the DAY/WEEK/MONTH/QTR/YEAR reference table computed with Python's datetime
// (tests/reference/calendar_intervals.py).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/unit/calendar/calendar_test_util.h"
#include "tests/unit/language/language_test_util.h"

namespace qor::platform::language::testing {
namespace {

using calendar_test::day;
using calendar_test::kMissing;

// Seconds from midnight of 1 January 1960.
double dt(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  // Days since 1 January 1960 times 86400 seconds, plus the time of day, so dt(1960, 1, 2, 0, 0,
  // 1) is 86401. A date before 1960 gives a negative number.
  return day(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

// Runs the expression as the right side of an assignment and reads X back. A program that does not
// compile is already recorded as a failure here, so the kMissing returned then cannot hide it from
// a case that expects a missing value.
double value_of(const std::string& expr) {
  Ran r = run_text("x = " + expr);
  EXPECT_TRUE(r.program) << expr;
  return r.program ? r.num("X") : kMissing;
}

// A missing value is a NaN, which compares unequal even to itself, so it has to be tested with
// is_missing and not with EXPECT_EQ. Other results must match exactly, without a tolerance.
void expect_value(const std::string& expr, double want) {
  double got = value_of(expr);
  if (is_missing(want))
    EXPECT_TRUE(is_missing(got)) << expr << " gave " << got;
  else
    EXPECT_EQ(got, want) << expr;
}

// The wanted value is a plain number in the unit of the expression: a count for INTCK, and for
// INTNX days for a date or seconds for a time or datetime.
struct Case {
  const char* expr;
  double want;
};

// Without a method INTCK counts the interval starts passed between the two values, not the time
// elapsed. A single second from 10:59:59 to 11:00:00 is therefore one hour, and going backwards
// gives a negative count.
TEST(IntervalFunctions, CountsOverIntervalNames) {
  // MINUTE15 from 10:14 to 10:46 passes 10:15, 10:30 and 10:45, hence 3. TENDAY periods begin on
  // the 1st, 11th and 21st, so 1 to 31 January passes two starts. MONTH2.2 has two-month periods
  // beginning in even months, so 1 December starts a new one. January 2024 has 23 weekdays, and
  // the starting Monday is not counted, which leaves 22.
  const Case cases[] = {
      {"intck('dtday', '01jan2024:23:00:00'dt, '02jan2024:01:00:00'dt)", 1},
      {"intck('DTMONTH', '31jan2024:12:00:00'dt, '01feb2024:00:00:00'dt)", 1},
      {"intck('hour', '01jan2024:10:59:59'dt, '01jan2024:11:00:00'dt)", 1},
      {"intck('hour2', '10:30't, '13:15't)", 1},
      {"intck('minute15', '10:14't, '10:46't)", 3},
      {"intck('second', '10:00:00't, '10:01:00't)", 60},
      {"intck('weekday', '05jan2024'd, '08jan2024'd)", 1},  // Friday to Monday
      {"intck('weekday', '01jan2024'd, '31jan2024'd)", 22},
      {"intck('weekday1w', '05jan2024'd, '07jan2024'd)", 1},  // only Sunday off
      {"intck('tenday', '10jan2024'd, '11jan2024'd)", 1},
      {"intck('tenday', '01jan2024'd, '31jan2024'd)", 2},
      {"intck('semimonth', '15jan2024'd, '16jan2024'd)", 1},
      {"intck('semiyear', '30jun2024'd, '01jul2024'd)", 1},
      {"intck('year.4', '31mar2024'd, '01apr2024'd)", 1},
      {"intck('year.4', '01jan2024'd, '31mar2024'd)", 0},
      {"intck('qtr', '01jan2024'd, '31dec2024'd)", 3},
      {"intck('week', '07jan2024'd, '08jan2024'd)", 0},    // weeks start on Sunday
      {"intck('week.2', '07jan2024'd, '08jan2024'd)", 1},  // ... or on Monday
      {"intck('month2.2', '30nov2023'd, '01dec2023'd)", 1},
      {"intck('  Month ', '31jan2024'd, '01feb2024'd)", 1},
      {"intck('month', '15mar2024'd, '15feb2024'd)", -1},
      {"intck('obs3', 2, 7)", 2},
  };
  for (const auto& c : cases) expect_value(c.expr, c.want);
}

// The continuous method measures from the first value itself instead of from calendar boundaries.
// From 10:30 to 11:15 no whole hour has passed, though the default method counts 1. The blank
// method and the D spellings must give the default count.
TEST(IntervalFunctions, ContinuousCountsWholeIntervalsFromTheStart) {
  // The pairs sit on both sides of a limit: 15 January to 14 February is 0 months and to 15
  // February is 1. Backwards, 15 March to 16 February is still 0, and only 15 February makes it
  // -1.
  const Case cases[] = {
      {"intck('month', '15jan2024'd, '14feb2024'd, 'c')", 0},
      {"intck('month', '15jan2024'd, '15feb2024'd, 'continuous')", 1},
      {"intck('month', '31jan2024'd, '29feb2024'd, 'cont')", 1},  // capped at the month's end
      {"intck('month', '15jan2024'd, '14feb2024'd, 'discrete')", 1},
      {"intck('month', '15jan2024'd, '14feb2024'd, 'd')", 1},
      {"intck('month', '15jan2024'd, '14feb2024'd, ' ')", 1},
      {"intck('month', '15mar2024'd, '16feb2024'd, 'c')", 0},
      {"intck('month', '15mar2024'd, '15feb2024'd, 'c')", -1},
      {"intck('year', '15jun2020'd, '14jun2024'd, 'c')", 3},
      {"intck('qtr', '15jan2024'd, '15apr2024'd, 'c')", 1},
      {"intck('week', '10jan2024'd, '16jan2024'd, 'c')", 0},
      {"intck('week', '10jan2024'd, '17jan2024'd, 'c')", 1},
      {"intck('day', '10jan2024'd, '17jan2024'd, 'c')", 7},
      {"intck('day3', 4, 6, 'c')", 0},
      {"intck('day3', 4, 7, 'c')", 1},
      {"intck('dtday', '01jan2024:12:00:00'dt, '02jan2024:11:59:59'dt, 'c')", 0},
      {"intck('dtday', '01jan2024:12:00:00'dt, '02jan2024:12:00:00'dt, 'c')", 1},
      {"intck('hour', '10:30't, '11:15't, 'c')", 0},
      {"intck('hour', '10:30't, '11:15't)", 1},
      {"intck('weekday', '05jan2024'd, '08jan2024'd, 'c')", 1},
  };
  for (const auto& c : cases) expect_value(c.expr, c.want);
}

// INTNX finds the interval that holds the start, moves by the increment, then picks a point in the
// interval reached: its beginning by default, or the middle, the end or the same position.
TEST(IntervalFunctions, AdvancesOverIntervalNamesAndAlignments) {
  // The middle is rounded down: the hour from 11:00:00 to 11:59:59 gives 11:29:59. Fractional
  // increments are cut towards zero, so 2.9 moves two months and -1.5 moves one back. Saturday 6
  // January belongs to Friday's interval, so an increment of 0 gives the 5th and 1 gives Monday
  // the 8th. DAY3 periods begin at multiples of 3: from 4 the next begins at 6, while SAME adds 3
  // and gives 7.
  const Case cases[] = {
      {"intnx('dtday', '15jan2024:10:30:00'dt, 1)", dt(2024, 1, 16, 0, 0, 0)},
      {"intnx('dtday', '15jan2024:10:30:00'dt, 1, 'same')", dt(2024, 1, 16, 10, 30, 0)},
      {"intnx('dtmonth', '15jan2024:10:30:00'dt, 1, 'end')", dt(2024, 2, 29, 23, 59, 59)},
      {"intnx('dtmonth', '15jan2024:10:30:00'dt, 1, 's')", dt(2024, 2, 15, 10, 30, 0)},
      {"intnx('dthour', '15jan2024:10:30:00'dt, 2)", dt(2024, 1, 15, 12, 0, 0)},
      {"intnx('hour', '10:30't, 1, 'm')", 11 * 3600 + 29 * 60 + 59},
      {"intnx('minute', '10:30:45't, -1, 'b')", 10 * 3600 + 29 * 60},
      {"intnx('weekday', '05jan2024'd, 1)", day(2024, 1, 8)},
      {"intnx('weekday', '06jan2024'd, 0)", day(2024, 1, 5)},
      {"intnx('weekday', '06jan2024'd, 1, 's')", day(2024, 1, 8)},
      {"intnx('tenday', '15jan2024'd, 1)", day(2024, 1, 21)},
      {"intnx('semimonth', '10jan2024'd, 1, 'e')", day(2024, 1, 31)},
      {"intnx('semiyear', '15mar2024'd, 1)", day(2024, 7, 1)},
      {"intnx('qtr', '31jan2024'd, 1, 's')", day(2024, 4, 30)},
      {"intnx('qtr', '15may2024'd, 0, 'middle')", day(2024, 5, 16)},
      {"intnx('year', '29feb2024'd, 1, 'sameday')", day(2025, 2, 28)},
      {"intnx('year', '15jun2024'd, -1, 'beginning')", day(2023, 1, 1)},
      {"intnx('year.4', '15feb2024'd, 0)", day(2023, 4, 1)},
      {"intnx('month2.2', '15jan2024'd, 0)", day(2023, 12, 1)},
      {"intnx('week.2', '10jan2024'd, 0)", day(2024, 1, 8)},
      {"intnx('day3', 4, 1)", 6},
      {"intnx('day3', 4, 1, 's')", 7},
      {"intnx('month', '15jan2024'd, 2.9)", day(2024, 3, 1)},
      {"intnx('month', '15jan2024'd, -1.5)", day(2023, 12, 1)},
      {"intnx(' MONTH ', '15jan2024'd, 1, ' e ')", day(2024, 2, 29)},
  };
  for (const auto& c : cases) expect_value(c.expr, c.want);
}

// Each of these programs must still compile, because value_of fails the test otherwise: a bad
// name, method or alignment shows only as a missing result at run time.
TEST(IntervalFunctions, InvalidArgumentsGiveMissing) {
  struct Invalid {
    const char* expr;
    const char* why;
  };
  const Invalid cases[] = {
      {"intck('fortnight', 0, 10)", "unknown name"},
      {"intck('', 0, 10)", "no name"},
      {"intck('month.0', 0, 10)", "shift below 1"},
      {"intck('year.13', 0, 10)", "a year has twelve months to shift by"},
      {"intck('month', 0, 10, 'x')", "unknown method"},
      {"intck('month', 1e10, 0)", "far beyond the last date"},
      {"intck('month', ., 10)", "missing value"},
      {"intnx('month', 0, 1, 'q')", "unknown alignment"},
      {"intnx('month', 0, 1, '')", "blank alignment"},
      {"intnx('month', 7000000, 1)", "beyond the last date"},
      {"intnx('month', 0, 3e9)", "increment beyond the integer range"},
      {"intnx('month', 0, .)", "missing increment"},
      {"intnx('dtmonth', ., 1)", "missing start"},
  };
  for (const auto& c : cases) {
    // Adds the reason to the failure message, since the expression alone does not say which
    // argument is invalid.
    SCOPED_TRACE(c.why);
    expect_value(c.expr, kMissing);
  }
}

// Multiplier written in a DAY interval name (DAY3.2 -> 3).
double day_multiplier(const std::string& name) {
  // std::stoi stops at the first character that is not a digit, so "3.2" yields 3 and the shift is
  // dropped. A name without digits has the multiplier 1.
  std::size_t digits = name.find_first_of("0123456789");
  return digits == std::string::npos ? 1 : std::stoi(name.substr(digits));
}

// Compares one count and four alignments per reference row. For names beginning with DAY the
// wanted SAME value is worked out here instead of read from the row: DAY3 with a = 4 and n = 1
// gives 4 + 1 * 3 = 7.
TEST(IntervalFunctions, MatchIndependentCalendar) {
  auto rows = calendar_test::read_reference();
  // With few or no rows the loop below would pass while checking next to nothing.
  ASSERT_GT(rows.size(), 2000u);
  for (const auto& r : rows) {
    std::ostringstream prog;
    prog.precision(17);
    // The cast to long writes the dates as whole numbers; std::to_string on a double would add six
    // decimals.
    std::string args = "'" + r.interval + "', " + std::to_string(static_cast<long>(r.a)) + ", ";
    // All five calls go into one program, so each row is compiled and run only once. INTCK takes
    // the second date b, the INTNX calls take the increment n.
    prog << "c = intck(" << args << static_cast<long>(r.b) << ");"
         << "b = intnx(" << args << static_cast<long>(r.n) << ");"
         << "m = intnx(" << args << static_cast<long>(r.n) << ", 'middle');"
         << "e = intnx(" << args << static_cast<long>(r.n) << ", 'end');"
         << "s = intnx(" << args << static_cast<long>(r.n) << ", 'same')";
    Ran ran = run_text(prog.str());
    ASSERT_TRUE(ran.program) << prog.str();
    // The language keeps the offset within fixed-width intervals: DAYn moves by n days.
    double same = r.interval.rfind("DAY", 0) == 0 ? r.a + r.n * day_multiplier(r.interval) : r.same;
    std::string what = r.interval + " a=" + std::to_string(r.a) + " n=" + std::to_string(r.n);
    EXPECT_EQ(ran.num("C"), r.count) << what << " b=" << r.b;
    EXPECT_EQ(ran.num("B"), r.begin) << what;
    EXPECT_EQ(ran.num("M"), r.middle) << what;
    EXPECT_EQ(ran.num("E"), r.end) << what;
    EXPECT_EQ(ran.num("S"), same) << what;
  }
}

}  // namespace
}  // namespace qor::platform::language::testing

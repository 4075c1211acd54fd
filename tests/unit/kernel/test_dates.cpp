// Clock and calendar conversions: host dates from 1 January 1960, Julian day numbers,
// (year, month, day), the valid range, and the generic printing of dates and times.
#include <gtest/gtest.h>

#include <ctime>

#include "host/dates.h"
#include "host/generic.h"
#include "host/missing.h"
#include "host/options.h"

namespace {

TEST(Dates, HostDatesAndTheirCalendarDays) {
  struct Case {
    int y, m, d;
    double date;
  };
  const Case cases[] = {
      {1960, 1, 1, 0},        {1959, 12, 31, -1},      {1960, 3, 1, 60},  // 1960 is a leap year
      {1970, 1, 1, 3653},     {2000, 2, 29, 14669},    {2024, 12, 14, 23724},
      {1582, 1, 1, -138061},  {20000, 12, 31, 6589340}, {1900, 3, 1, -21855},
  };
  for (const auto& c : cases) {
    // ziddmdy takes month, day, year, while zjulymd below takes year, month, day. The arguments
    // are all numbers, so a wrong order would still compile.
    EXPECT_EQ(qor::ziddmdy(c.m, c.d, c.y), c.date) << c.y << '-' << c.m << '-' << c.d;
    int m = 0, d = 0, y = 0;
    // For date -1 the sum is -0.25, whose floor is -1, 31 December 1959; dropping the fraction
    // would give 0, 1 January 1960.
    ASSERT_EQ(qor::zidmdyd(c.date + 0.75, &m, &d, &y), 0);  // the floor of the date counts
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    double jdn = qor::zjulymd(c.y, c.m, c.d);
    // The two scales differ by a constant, the day number of date 0: date 3653 is day 2440588.
    EXPECT_EQ(jdn, c.date + 2436935);
    EXPECT_EQ(qor::zdatjul(jdn), c.date);
    EXPECT_EQ(qor::zjuldat(c.date), jdn);
    double yy, mm, dd;
    ASSERT_EQ(qor::zymdjul(jdn, &yy, &mm, &dd), 0);
    EXPECT_EQ(yy, c.y);
    EXPECT_EQ(mm, c.m);
    EXPECT_EQ(dd, c.d);
  }
}

TEST(Dates, InvalidDatesAreRefused) {
  struct Ymd {
    int y, m, d;
  };
  // 1900 is a century year not divisible by 400, so it has no 29 February. The dates in 1581 and
  // 20001 lie just outside the valid range.
  const Ymd bad[] = {{1900, 2, 29}, {2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                     {2024, 4, 31}, {1581, 12, 31}, {20001, 1, 1}, {2024, 1, 0}};
  for (const auto& b : bad) {
    EXPECT_TRUE(qor::is_missing(qor::ziddmdy(b.m, b.d, b.y))) << b.y << '-' << b.m << '-' << b.d;
    EXPECT_TRUE(qor::is_missing(qor::zjulymd(b.y, b.m, b.d)));
  }
  EXPECT_TRUE(qor::is_missing(qor::zjulymd(2024.5, 1, 1)));
  int m, d, y;
  EXPECT_NE(qor::zidmdyd(qor::missing_value(), &m, &d, &y), 0);
  // One day beyond each end: -138061 and 6589340 in the table above are still valid.
  EXPECT_NE(qor::zidmdyd(-138062, &m, &d, &y), 0);
  EXPECT_NE(qor::zidmdyd(6589341, &m, &d, &y), 0);
  EXPECT_TRUE(qor::is_missing(qor::zjuldat(qor::missing_value())));
  double yy, mm, dd;
  EXPECT_NE(qor::zymdjul(qor::missing_value(), &yy, &mm, &dd), 0);
}

TEST(Clock, CurrentDateTimeCountsFrom1960) {
  double now = qor::wzdttme();
  // Counts days from 1970, so the check adds 3653, the days between the two starting points.
  double unix_days = static_cast<double>(std::time(nullptr)) / 86400.0;
  // Within a day of the UTC clock (local time zones differ by at most 14 hours).
  EXPECT_NEAR(now / 86400.0, unix_days + 3653, 1.0);
  EXPECT_LE(now, qor::wzdttme());
}

TEST(GenericOutput, PathsDatesAndTimes) {
  struct Case {
    bool generic;
    std::string got, want;
  };
  // The texts are made while each array is built, so the option must be set before it. The
  // comparisons at the end use the stored strings and no longer depend on the option.
  EXPECT_EQ(qor::xoptbst("GENERIC", 0), 0);
  const Case plain[] = {
      {false, qor::path_text("/tmp/x/data.qor7bdat"), "/tmp/x/data.qor7bdat"},
      {false, qor::date_text(23724), "14DEC2024"},
      {false, qor::date_text(qor::missing_value()), "."},
      {false, qor::time_text(8 * 3600 + 5 * 60 + 9), "08:05:09"},
      {false, qor::datetime_text(23724 * 86400.0 + 3661), "14DEC2024:01:01:01"},
      {false, qor::elapsed_text(1.25), "1.25 seconds"},
  };
  EXPECT_EQ(qor::xoptbst("GENERIC", 1), 0);
  const Case generic[] = {
      {true, qor::path_text("/tmp/x/data.qor7bdat"), "<path>/data.qor7bdat"},
      {true, qor::path_text("work/"), "<path>/work"},
      {true, qor::date_text(23724), "<date>"},
      {true, qor::time_text(10), "<time>"},
      {true, qor::datetime_text(0), "<datetime>"},
      {true, qor::elapsed_text(1.25), "<elapsed>"},
  };
  EXPECT_EQ(qor::xoptbst("GENERIC", 0), 0);
  for (const auto& c : plain) EXPECT_EQ(c.got, c.want);
  for (const auto& c : generic) EXPECT_EQ(c.got, c.want);
}

}  // namespace

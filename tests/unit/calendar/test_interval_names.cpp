// Parsing interval names into interval records.
#include <cstring>
#include <string>

#include "calendar_test_util.h"

namespace {

using qor::ZINTERVAL;

// Each row's text goes through zintstr and the filled record is compared field by field. A row
// with a nonzero code is checked for that code alone, so the zeros in its other columns are
// placeholders and say nothing about the record.
TEST(IntervalNames, ParseIntoRecords) {
  struct Case {
    const char* text;
    int rc;
    char kind;
    int code, mult, shift, workdays;
    // Each character stands for one day, '1' for a day off, so the working day count is seven
    // minus the number of ones: "1000001" goes with 5 and "0000110" also with 5.
    const char* weekend;  // flags Sunday..Saturday, or null when not checked
  };
  // The number after the point is one-based in the text and zero-based in the record: "YEAR.4"
  // gives shift 3. Its limit grows with the multiplier, so "YEAR.12" passes and "YEAR.13" returns
  // 2, while "YEAR2.24" passes with shift 23. A single month has no room to shift, hence 2 for
  // "MONTH.2".
  const Case cases[] = {
      {"Month", 0, 'd', 45, 1, 0, 0, nullptr},
      {"MONTH", 0, 'd', 45, 1, 0, 0, nullptr},
      {"qtr", 0, 'd', 50, 1, 0, 0, nullptr},
      {"DTMONTH", 0, 's', 45, 1, 0, 0, nullptr},
      {"DT", 103, 0, 0, 0, 0, 0, nullptr},
      {"D", 103, 0, 0, 0, 0, 0, nullptr},
      {"TENDAY", 0, 'd', 35, 1, 0, 0, nullptr},
      {"TDAY", 0, 's', 25, 1, 0, 0, nullptr},
      {"THOUR", 0, 's', 20, 1, 0, 0, nullptr},
      {"DTDAY", 0, 's', 25, 1, 0, 0, nullptr},
      {"HOUR", 0, 's', 20, 1, 0, 0, nullptr},
      {"DTHOUR2", 0, 's', 20, 2, 0, 0, nullptr},
      {"OBS", 0, 'o', 1, 1, 0, 0, nullptr},
      {"WEEKDAY", 0, 'd', 27, 1, 0, 5, "1000001"},
      {"WEEKDAY17W", 0, 'd', 27, 1, 0, 5, "1000001"},
      {"WEEKDAY1W", 0, 'd', 27, 1, 0, 6, "1000000"},
      {"WEEKDAY56W", 0, 'd', 27, 1, 0, 5, "0000110"},
      {"WEEKDAY117W", 0, 'd', 27, 1, 0, 5, "1000001"},  // a repeated digit counts once
      {"WEEKDAY1W3.2", 0, 'd', 27, 3, 1, 6, "1000000"},
      {"WEEKDAY1W2.3", 2, 0, 0, 0, 0, 0, nullptr},  // shift beyond 2 working days
      {"WEEKDAY1234567W", 102, 0, 0, 0, 0, 0, nullptr},
      {"WEEKDAY123456W", 0, 'd', 27, 1, 0, 1, "1111110"},
      {"WEEKDAYW", 102, 0, 0, 0, 0, 0, nullptr},
      {"WEEKDAY8W", 102, 0, 0, 0, 0, 0, nullptr},
      {"WEEKDAY0W", 102, 0, 0, 0, 0, 0, nullptr},
      {"WEEK2W", 102, 0, 0, 0, 0, 0, nullptr},
      {"WEEKDAY1W1W", 102, 0, 0, 0, 0, 0, nullptr},
      {"WEEKDAY.2W", 102, 0, 0, 0, 0, 0, nullptr},
      {"YEAR.4", 0, 'd', 60, 1, 3, 0, nullptr},
      {"YEAR.12", 0, 'd', 60, 1, 11, 0, nullptr},
      {"YEAR.13", 2, 0, 0, 0, 0, 0, nullptr},
      {"YEAR2.24", 0, 'd', 60, 2, 23, 0, nullptr},
      {"QTR2.6", 0, 'd', 50, 2, 5, 0, nullptr},
      {"QTR2.7", 2, 0, 0, 0, 0, 0, nullptr},
      {"WEEK.7", 0, 'd', 30, 1, 6, 0, nullptr},
      {"WEEK.8", 2, 0, 0, 0, 0, 0, nullptr},
      {"MONTH.1", 0, 'd', 45, 1, 0, 0, nullptr},
      {"MONTH.2", 2, 0, 0, 0, 0, 0, nullptr},
      {"MONTH.0", 2, 0, 0, 0, 0, 0, nullptr},
      {"DAY3.2", 0, 'd', 25, 3, 1, 0, nullptr},
      {"MONTH0", 0, 'd', 45, 1, 0, 0, nullptr},
      {"MONTH.", 0, 'd', 45, 1, 0, 0, nullptr},
      {"MONTH32767", 0, 'd', 45, 32767, 0, 0, nullptr},
      {"MONTH32768", 1, 0, 0, 0, 0, 0, nullptr},
      {"MONTH..", 102, 0, 0, 0, 0, 0, nullptr},
      {"MONTH-1", 102, 0, 0, 0, 0, 0, nullptr},
      {"7", 0, 'o', 1, 7, 0, 0, nullptr},
      {"7.2", 2, 0, 0, 0, 0, 0, nullptr},
      {"7.", 0, 'o', 1, 7, 0, 0, nullptr},
      {"40000", 1, 0, 0, 0, 0, 0, nullptr},
      {"7W", 102, 0, 0, 0, 0, 0, nullptr},
      {"NONE", 103, 0, 0, 0, 0, 0, nullptr},
      {"MONTHLY", 0, 'd', 45, 1, 0, 0, nullptr},
      {"annuals", 0, 'd', 60, 1, 0, 0, nullptr},
      {"SEMIANN", 0, 'd', 55, 1, 0, 0, nullptr},
      {"SEMIMON", 0, 'd', 40, 1, 0, 0, nullptr},
      {"SECONDS", 0, 's', 10, 1, 0, 0, nullptr},
      {"MIN15", 0, 's', 15, 15, 0, 0, nullptr},
      {"SEMIMONTHLYX", 103, 0, 0, 0, 0, 0, nullptr},
      {"ABCDEFGHIJKLMNOPQRS", 103, 0, 0, 0, 0, 0, nullptr},
      {"SEMIMONTHLY123456789", 1, 0, 0, 0, 0, 0, nullptr},
      {"SEMIMONTHLY.000000001", 0, 'd', 40, 1, 0, 0, nullptr},   // 21 characters
      {"SEMIMONTHLY.0000000001", 101, 0, 0, 0, 0, 0, nullptr},  // 22 characters
  };
  for (const auto& c : cases) {
    ZINTERVAL r;
    // The nonzero fill makes a field that the parser leaves unset show up as garbage. Without it,
    // the many expected zeros in shift could match by chance.
    std::memset(&r, 0x5A, sizeof r);
    int rc = qor::zintstr(c.text, -1, &r);
    // A wrong return code ends the whole test, because the record cannot be relied on and the rows
    // after it are not run.
    ASSERT_EQ(rc, c.rc) << c.text;
    if (rc != 0) continue;
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.mult, c.mult) << c.text;
    EXPECT_EQ(r.shift, c.shift) << c.text;
    // The name is kept as typed, not in a canonical form: "annuals" stays lower case although its
    // code is the one of "YEAR".
    EXPECT_STREQ(r.name, c.text);
    EXPECT_EQ(r.namelen, static_cast<int>(std::strlen(c.text)));
    if (c.weekend == nullptr) continue;
    EXPECT_EQ(r.workdays, c.workdays) << c.text;
    for (int d = 0; d < 7; ++d) EXPECT_EQ(r.weekend[d], c.weekend[d] - '0') << c.text << d;
  }
}

// A length of zero is an error of its own (101), whereas -1 lets "MONTH" be read as a whole. A
// null text and a null record give the same code, 1001.
TEST(IntervalNames, LengthsAndNullArguments) {
  ZINTERVAL r;
  struct Case {
    const char* text;
    int length;
    ZINTERVAL* rec;
    int rc;
  };
  const Case cases[] = {
      {"MONTH", 0, &r, 101},
      {"MONTHXYZ", 5, &r, 0},  // only the given length is read
      {"MONTH", -1, &r, 0},
      {"YEARLY.12", 9, &r, 0},
      {nullptr, 5, &r, 1001},
      {"MONTH", 5, nullptr, 1001},
  };
  for (const auto& c : cases) EXPECT_EQ(qor::zintstr(c.text, c.length, c.rec), c.rc);
  // The record is shared by the rows above, so the call is repeated to know which text it holds.
  // The stored name must end after the five characters given, without "XYZ".
  ASSERT_EQ(qor::zintstr("MONTHXYZ", 5, &r), 0);
  EXPECT_STREQ(r.name, "MONTH");
}

TEST(IntervalNames, RecordIsZeroFilledOnceTheLengthPasses) {
  ZINTERVAL r;
  // This first call leaves a nonzero code and six working days in the record, which the failing
  // call below has to clear.
  ASSERT_EQ(qor::zintstr("WEEKDAY1W2", -1, &r), 0);
  EXPECT_EQ(qor::zintstr("NONE", -1, &r), 103);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.workdays, 0);
  // The text is stored even though it names no interval.
  EXPECT_STREQ(r.name, "NONE");
}

}  // namespace

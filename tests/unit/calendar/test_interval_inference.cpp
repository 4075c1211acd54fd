// Inference of an interval from three successive values of a series.
#include <cstring>
#include <string>

#include "calendar_test_util.h"

namespace {

using calendar_test::day;
using calendar_test::kMissing;

// zintget returns 0 when an interval is found, 1 when none fits, 2 when a value is missing and 3
// when the values do not strictly increase or leave the date range. For 2 and 3 the record must
// come back zeroed with an empty name.
TEST(IntervalInference, FindsTheSimplestInterval) {
  struct Case {
    double a, b, c;
    int rc;
    const char* name;  // the record's name
    char kind;
    // The shift counts from 0 while the suffix in a name counts from 1: YEAR.4 has shift 3 and
    // WEEK2.8 has shift 7.
    int code, mult, shift;
  };
  const double h = 3600;
  // One step may be a multiple of the other, as when a period is skipped: 1000, 1001, 1003 is
  // still DAY, but steps of 2 and 3 share no such interval and fail. The shift comes from where
  // the values fall: 864001 leaves 1 when divided by 5, hence SECOND5.2, and 9 o'clock is an odd
  // hour, hence HOUR2.2.
  const Case cases[] = {
      {0, 31, 60, 0, "MONTH", 'd', 45, 1, 0},
      {14, 105, 196, 0, "QTR", 'd', 50, 1, 0},
      {30, 59, 90, 0, "MONTH", 'd', 45, 1, 0},  // last days of their months
      {day(1961, 1, 28), day(1961, 2, 25), day(1961, 3, 28), 0, "MONTH", 'd', 45, 1, 0},
      {day(1970, 4, 1), day(1971, 4, 1), day(1973, 4, 1), 0, "YEAR.4", 'd', 60, 1, 3},
      {day(1970, 7, 1), day(1971, 1, 1), day(1971, 7, 1), 0, "SEMIYEAR", 'd', 55, 1, 0},
      {day(1970, 1, 1), day(1970, 3, 1), day(1970, 5, 1), 0, "MONTH2", 'd', 45, 2, 0},
      {day(1970, 2, 1), day(1970, 4, 1), day(1970, 6, 1), 0, "MONTH2.2", 'd', 45, 2, 1},
      {day(1970, 1, 16), day(1970, 2, 1), day(1970, 2, 16), 0, "SEMIMONTH", 'd', 40, 1, 0},
      {day(1970, 1, 11), day(1970, 1, 21), day(1970, 2, 1), 0, "TENDAY", 'd', 35, 1, 0},
      {0, 7, 14, 0, "WEEK.6", 'd', 30, 1, 5},  // Fridays
      {2, 9, 16, 0, "WEEK", 'd', 30, 1, 0},    // Sundays
      {2, 16, 30, 0, "WEEK2.8", 'd', 30, 2, 7},  // WEEK2 groups begin on day -5
      {1000, 1001, 1002, 0, "DAY", 'd', 25, 1, 0},
      {1000, 1001, 1003, 0, "DAY", 'd', 25, 1, 0},
      {3, 4, 5, 0, "1", 'o', 1, 1, 0},  // small day numbers are observation numbers
      {3, 5, 7, 0, "2", 'o', 1, 2, 0},
      {3, 5, 9, 0, "2", 'o', 1, 2, 0},
      {0, 1, 2, 0, "DAY", 'd', 25, 1, 0},      // a is not above 0
      {1001, 1004, 1005, 0, "DAY", 'd', 25, 1, 0},  // Friday, Monday, Tuesday
      {0, 3600, 7200, 0, "HOUR", 's', 20, 1, 0},
      {9 * h, 11 * h, 13 * h, 0, "HOUR2.2", 's', 20, 2, 1},
      {0, 86400, 172800, 0, "DTDAY", 's', 25, 1, 0},
      {day(1990, 1, 1) * 86400, day(1990, 2, 1) * 86400, day(1990, 3, 1) * 86400, 0, "DTMONTH",
       's', 45, 1, 0},
      {day(1990, 1, 1) * 86400 + 9 * h, day(1990, 1, 2) * 86400 + 9 * h,
       day(1990, 1, 3) * 86400 + 9 * h, 0, "DTDAY", 's', 25, 1, 0},  // same hour each day
      {86400 * 10, 86400 * 10 + 60, 86400 * 10 + 120, 0, "MINUTE", 's', 15, 1, 0},
      {86400 * 10 + 1, 86400 * 10 + 6, 86400 * 10 + 11, 0, "SECOND5.2", 's', 10, 5, 1},
      {1000, 1002, 1005, 1, "", 'u', 0, 1, 0},  // steps 2 and 3: nothing fits
      {5, 5, 6, 3, "", 0, 0, 0, 0},
      {6, 5, 7, 3, "", 0, 0, 0, 0},
      {kMissing, 5, 6, 2, "", 0, 0, 0, 0},
      {4, 5, kMissing, 2, "", 0, 0, 0, 0},
      {-138062 * 86400.0, -138061 * 86400.0, -138060 * 86400.0, 3, "", 0, 0, 0, 0},
      {-138061 * 86400.0, -138060 * 86400.0, -138059 * 86400.0, 0, "DTDAY", 's', 25, 1, 0},
      {6589334 * 86400.0, 6589335 * 86400.0, 6589336 * 86400.0, 3, "", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    qor::ZINTERVAL r;
    // The fill pattern exposes a field that zintget leaves unwritten, including on the failing
    // rows, where zeros are expected.
    std::memset(&r, 0x5A, sizeof r);
    std::string what = std::to_string(c.a) + "," + std::to_string(c.b) + "," + std::to_string(c.c);
    ASSERT_EQ(qor::zintget(c.a, c.b, c.c, &r, nullptr), c.rc) << what;
    EXPECT_STREQ(r.name, c.name) << what;
    EXPECT_EQ(r.namelen, static_cast<int>(std::strlen(c.name))) << what;
    EXPECT_EQ(r.kind, c.kind) << what;
    EXPECT_EQ(r.code, c.code) << what;
    EXPECT_EQ(r.mult, c.mult) << what;
    EXPECT_EQ(r.shift, c.shift) << what;
    // Failed calls leave an empty name with nothing to parse, and observation records are not held
    // to the round trip.
    if (c.rc != 0 || c.code == qor::kIntObs) continue;
    // The name is a valid interval name that parses back into the same record.
    qor::ZINTERVAL parsed;
    ASSERT_EQ(qor::zintstr(r.name, -1, &parsed), 0) << what;
    // Comparing whole records goes beyond the field checks above: both zintget and zintstr must
    // have written every byte the same way, unused name bytes included.
    EXPECT_EQ(std::memcmp(&parsed, &r, sizeof r), 0) << what;
  }
}

// The optional last argument receives the cycle an interval belongs to and how many intervals fill
// it: 12 months or 4 quarters in a YEAR, 24 hours in a DTDAY. The id format and width agree with
// what zintfmt chooses by default for the same interval.
TEST(IntervalInference, SeasonalDescription) {
  struct Case {
    double a, b, c;
    const char* season;
    int nseasons;
    const char* idname;
    int idwidth;
  };
  const Case cases[] = {
      {0, 31, 60, "YEAR", 12, "MONYY", 7},
      {14, 105, 196, "YEAR", 4, "YYQC", 6},
      {2, 9, 16, "YEAR", 52, "WEEKDATX", 17},
      {0, 3600, 7200, "DTDAY", 24, "DATETIME", 10},
      {3, 4, 5, "", 0, "F", 6},  // observations have no season
  };
  for (const auto& c : cases) {
    qor::ZINTERVAL r;
    qor::ZSEASON sea;
    // Without the fill, the zero season count and empty name expected for observations could pass
    // by chance on memory that already held zeros.
    std::memset(&sea, 0x5A, sizeof sea);
    ASSERT_EQ(qor::zintget(c.a, c.b, c.c, &r, &sea), 0);
    EXPECT_STREQ(sea.season.name, c.season) << r.name;
    EXPECT_EQ(sea.nseasons, c.nseasons) << r.name;
    // The id name is read through its stored length, whereas the season name above must be
    // null-terminated.
    EXPECT_EQ(std::string(sea.idname, sea.idnamelen), c.idname) << r.name;
    EXPECT_EQ(sea.idwidth, c.idwidth) << r.name;
  }
  qor::ZINTERVAL r;
  qor::ZSEASON sea;
  std::memset(&sea, 0x5A, sizeof sea);
  // A failed inference must still clear the season, since a caller may read it without looking at
  // the return code.
  ASSERT_EQ(qor::zintget(kMissing, 1, 2, &r, &sea), 2);
  EXPECT_EQ(sea.nseasons, 0);
  EXPECT_EQ(sea.idnamelen, 0);
}

// Datetimes with steps of whole days and a small first value are read as observation
// numbers; a step of a million or more cannot be one and must not pass as an interval.
TEST(IntervalInference, HugeObservationStepsAreNoInterval) {
  struct Case {
    double a, b, c;
    int rc;
    char kind;
    int mult;
  };
  // The limit falls between 11 and 12 days: 11 * 86400 is 950400 and is kept as the multiplier,
  // while 12 * 86400 is 1036800 and is refused. The row starting at 999 shows that a larger first
  // value does not rescue such a step.
  const Case cases[] = {
      {1, 1 + 86400, 1 + 2 * 86400, 0, 'o', 86400},
      {1, 1 + 11 * 86400, 1 + 22 * 86400, 0, 'o', 11 * 86400},
      {1, 1 + 12 * 86400, 1 + 24 * 86400, 1, 'u', 1},
      {999, 999 + 20 * 86400, 999 + 40 * 86400, 1, 'u', 1},
  };
  for (const auto& c : cases) {
    qor::ZINTERVAL r;
    qor::ZSEASON sea;
    ASSERT_EQ(qor::zintget(c.a, c.b, c.c, &r, &sea), c.rc) << c.b - c.a;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.mult, c.mult);
    // A refused step must leave the same record as any other series without a fit: kind 'u',
    // multiplier 1 and code 0, not a half-filled observation record.
    EXPECT_EQ(r.code, c.rc == 0 ? qor::kIntObs : 0);
  }
}

}  // namespace

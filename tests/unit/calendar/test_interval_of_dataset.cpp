// Interval of a date column over data sets written through the data set store: by name (one-
// and two-level, members of up to 32 characters), and over an open data set in BY groups.
#include <string>
#include <vector>

#include "calendar_test_util.h"
#include "support/interval_of_column.h"
#include "tests/unit/data/data_test_util.h"

namespace {

using calendar_test::day;
using calendar_test::interval;
using calendar_test::kMissing;
using qor::testing::TempLibrary;
using qor::testing::TestRow;
using qor::testing::write_test_dataset;

const std::string kLongMember = "MARKET_DATA_OF_THE_EURO_AREA_032";  // 32 characters

// Rows (DATE; CURVE) of the first days of `count` months from January of `year`, leaving
// out month `skip`.
std::vector<TestRow> monthly_rows(const std::string& curve, int year, int count, int skip = -1) {
  // A skipped month leaves no row at all, which makes it a gap and not a missing value. From 1995,
  // index 7 drops August 1995.
  std::vector<TestRow> rows;
  for (int i = 0; i < count; ++i)
    if (i != skip)
      rows.push_back({{day(year + i / 12, static_cast<unsigned>(i % 12 + 1), 1)}, {curve}});
  return rows;
}

// The first list is taken by value and extended, so the caller's list is unchanged. Row order is
// kept, which the BY groups rely on: all rows of one curve must stay together.
std::vector<TestRow> operator+(std::vector<TestRow> a, const std::vector<TestRow>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The library member exists before SetUp() runs, so the data sets can be written into "MKT". Each
// test gets freshly written data sets and its own record and season.
class IntervalOfDataSet : public ::testing::Test {
 protected:
  void SetUp() override {
    // DATE comes first and so is column 1, the number that the test without BY groups passes
    // directly.
    const std::vector<qor::testing::TestColumn> columns = {{"DATE"}, {"CURVE", 4}};
    ASSERT_EQ(write_test_dataset("MKT", "SERIES", columns, monthly_rows("EUR", 1990, 120)), 0);
    ASSERT_EQ(write_test_dataset("MKT", "GAPPED", columns, monthly_rows("EUR", 1990, 120, 57)),
              0);
    ASSERT_EQ(write_test_dataset("MKT", kLongMember, columns, monthly_rows("EUR", 2000, 12)), 0);
    // The third date is missing, so inference over this data set ends with 10 although the other
    // dates are first days of months.
    ASSERT_EQ(write_test_dataset("MKT", "HOLES", columns,
                                 {{{0}, {"A"}}, {{31}, {"A"}}, {{kMissing}, {"A"}}, {{91}, {"A"}}}),
              0);
    // Two curves sorted by CURVE: EUR monthly without gaps, USD monthly with one month left out.
    ASSERT_EQ(write_test_dataset("MKT", "CURVES", columns,
                                 monthly_rows("EUR", 1995, 24) + monthly_rows("USD", 1995, 36, 7)),
              0);
  }

  int infer(const std::string& dsname, const std::string& column) {
    return qor::zintdgd(dsname.data(), static_cast<int>(dsname.size()), column.data(),
                        static_cast<int>(column.size()), &rec, &sea);
  }
  // The column is fixed to DATE; the range receives the first and last dates that the validation
  // saw.
  int validate(const std::string& dsname, const char* name, double range[2]) {
    auto r = interval(name);
    return qor::zintdcd(dsname.data(), static_cast<int>(dsname.size()), "DATE", 4, &r, range);
  }

  TempLibrary library{"MKT"};
  qor::ZINTERVAL rec;
  qor::ZSEASON sea;
};

TEST_F(IntervalOfDataSet, MonthlyDataSetGivesMonth) {
  ASSERT_EQ(infer("MKT.SERIES", "DATE"), 0);
  EXPECT_STREQ(rec.name, "MONTH");
  EXPECT_STREQ(sea.season.name, "YEAR");
  EXPECT_EQ(sea.nseasons, 12);
  double range[2] = {0, 0};
  EXPECT_EQ(validate("MKT.SERIES", "MONTH", range), 0);
  EXPECT_EQ(range[0], day(1990, 1, 1));
  EXPECT_EQ(range[1], day(1999, 12, 1));
}

TEST_F(IntervalOfDataSet, GapIsReported) {
  ASSERT_EQ(infer("MKT.GAPPED", "DATE"), 1);
  EXPECT_STREQ(rec.name, "MONTH");
  double range[2] = {0, 0};
  EXPECT_EQ(validate("MKT.GAPPED", "MONTH", range), 1);
  EXPECT_EQ(range[0], day(1990, 1, 1));
  EXPECT_EQ(range[1], day(1999, 12, 1));
  // January and February 1990 share a quarter, so the result is 2 and the scan stops at the second
  // row.
  EXPECT_EQ(validate("MKT.GAPPED", "QTR", range), 2);
  EXPECT_EQ(range[1], day(1990, 2, 1));  // the value that fell in the first one's quarter
}

TEST_F(IntervalOfDataSet, NamesAndColumns) {
  struct Case {
    std::string dsname, column;
    int rc;
  };
  // A refused name (102) differs from one that is well formed but finds nothing (103), whether the
  // library or the member is unknown. "HOLES" opens and has the column, so its 10 comes from the
  // values themselves.
  const Case cases[] = {
      {"MKT.SERIES", "DATE", 0},
      {"mkt.series  ", "date", 0},  // case and trailing blanks do not matter
      {"MKT." + kLongMember, "DATE", 0},
      {"MKT." + kLongMember + "X", "DATE", 102},
      {"MKT.HOLES", "DATE", 10},
      {"", "DATE", 102},
      {"MKT.", "DATE", 102},
      {"NOLIB.SERIES", "DATE", 103},
      {"MKT.NOTTHERE", "DATE", 103},
      {"MKT.SERIES", "", 104},
      {"MKT.SERIES", "NODATE", 104},
      {"MKT.SERIES", "CURVE", 105},
  };
  for (const auto& c : cases)
    EXPECT_EQ(infer(c.dsname, c.column), c.rc) << c.dsname << " " << c.column;
}

TEST_F(IntervalOfDataSet, OneLevelNameOpensInWork) {
  // The data set goes to "WORK" and not to the fixture's library, so the one-level name is found
  // only if it is looked up there.
  ASSERT_EQ(write_test_dataset("WORK", "MONTHLY", {{"DATE"}}, monthly_rows("", 2010, 6)), 0);
  EXPECT_EQ(infer("MONTHLY", "DATE"), 0);
  EXPECT_STREQ(rec.name, "MONTH");
}

TEST_F(IntervalOfDataSet, ReadsTheCurrentByGroupAndRewindsIt) {
  int rc = 0;
  qor::XODS* h = qor::testing::open_member("MKT", "CURVES", qor::kXoModeInput, &rc);
  ASSERT_NE(h, nullptr) << rc;
  // The column numbers are looked up once and serve the BY definition, the interval calls and the
  // value checks below.
  int curve = 0, date = 0;
  ASSERT_EQ(qor::xvfind(h, "CURVE", 5, &curve, 0), 0);
  ASSERT_EQ(qor::xvfind(h, "DATE", 4, &date, 0), 0);
  // BY processing is initialised and given CURVE as its variable before the first xbynext; the
  // groups are the runs of equal CURVE values, EUR and then USD.
  ASSERT_EQ(qor::ybyinit(h), 0);
  ASSERT_EQ(qor::ybydef(h, curve, 0), 0);

  struct Case {
    const char* curve;
    int rc;          // inference
    double first, last;
    int qtr;         // validation against QTR
  };
  // USD lacks August 1995 and gives 1, but its range still runs to the last date because a gap
  // does not stop the scan. Both curves give 2 against QTR, as January and February 1995 fall in
  // one quarter.
  const Case cases[] = {
      {"EUR", 0, day(1995, 1, 1), day(1996, 12, 1), 2},
      {"USD", 1, day(1995, 1, 1), day(1997, 12, 1), 2},
  };
  for (const auto& c : cases) {
    // A positive result means that a group was found. After the last one it is 0, as checked below
    // the loop.
    ASSERT_GT(qor::xbynext(h), 0) << c.curve;
    EXPECT_EQ(qor::zintdgp(h, date, &rec, &sea), c.rc) << c.curve;
    EXPECT_STREQ(rec.name, "MONTH") << c.curve;
    double range[2] = {0, 0};
    // Uses the record just inferred from this group, so the code must agree with the inference.
    // Three passes run over the same group, each needing the one before it to have rewound.
    EXPECT_EQ(qor::zintdcp(h, date, &rec, range), c.rc) << c.curve;
    EXPECT_EQ(range[0], c.first) << c.curve;
    EXPECT_EQ(range[1], c.last) << c.curve;
    auto qtr = interval("QTR");
    // The range may be null when only the code is wanted.
    EXPECT_EQ(qor::zintdcp(h, date, &qtr, nullptr), c.qtr) << c.curve;
    // The group is left at its first observation.
    ASSERT_EQ(qor::xybyget(h), 0) << c.curve;
    double value = 0;
    ASSERT_EQ(qor::xvget1f(h, date, &value), 0);
    EXPECT_EQ(value, c.first) << c.curve;
    // Just the three letters of the curve are read, so the text has no terminator and is compared
    // by length.
    char text[4];
    ASSERT_EQ(qor::xvget1c(h, curve, text, 3), 0);
    EXPECT_EQ(std::string(text, 3), c.curve);
  }
  EXPECT_EQ(qor::xbynext(h), 0);
  (void)qor::xoclose(h, 0);
}

TEST_F(IntervalOfDataSet, ReadsAWholeDataSetWithoutByGroups) {
  // Without a BY definition both curves are read as one series. EUR ends on 1 December 1996 and
  // USD starts again on 1 January 1995, so the dates decrease.
  qor::XODS* h = qor::testing::open_member("MKT", "CURVES", qor::kXoModeInput);
  ASSERT_NE(h, nullptr);
  // The two curves one after the other: dates fall back at the second curve.
  EXPECT_EQ(qor::zintdgp(h, 1, &rec, &sea), 20);
  double range[2] = {0, 0};
  auto month = interval("MONTH");
  EXPECT_EQ(qor::zintdcp(h, 1, &month, range), 20);
  // The upper end is the date that broke the order, the first one of USD, and not the latest date
  // reached.
  EXPECT_EQ(range[1], day(1995, 1, 1));
  // Left at the first observation.
  ASSERT_EQ(qor::xoget(h), 0);
  double value = 0;
  ASSERT_EQ(qor::xvget1f(h, 1, &value), 0);
  EXPECT_EQ(value, day(1995, 1, 1));
  (void)qor::xoclose(h, 0);
}

}  // namespace

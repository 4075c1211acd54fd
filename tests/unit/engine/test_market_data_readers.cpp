// Market data readers over small generated data sets: time series by date and read forward
// with their gap and order checks, the special columns and their faults, current values and
// the choice of the source, standard deviations, covariance and correlation matrices, and
// market states.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/analysis_kinds.h"
#include "platform/library/fault_hooks.h"
#include "tests/unit/engine/market_data.h"

namespace qor {
namespace {

using testing::jan;
using testing::TestColumn;
using testing::TestRow;

class Readers : public testing::MarketDataTest {
 protected:
  double value(const char* name) { return *var(name)->value_cell; }
  // A time series DATE, EUR, USD with EUR = the day of January and USD = 10 times it.
  void series(const std::string& member, const std::vector<double>& dates) {
    std::vector<TestRow> rows;
    for (double d : dates) rows.push_back({{d, d - jan(0), 10 * (d - jan(0))}, {}});
    ASSERT_EQ(write(member, {{"DATE"}, {"EUR"}, {"USD"}}, rows), 0);
  }
  RSKMDS mds{};
};

TEST_F(Readers, TimeSeriesIsPositionedByDateAndReadForward) {
  factors({"EUR", "USD"});
  source("Hist", kMdTimeSeries, "TS");
  series("TS", {jan(1), jan(2), jan(3), jan(4), jan(5), jan(8)});
  run_list("Hist");
  ZINTERVAL weekday = interval("WEEKDAY");
  ASSERT_EQ(rskmdso(con, &mds, kOpenSeriesByDate, nullptr, nullptr, &weekday, nullptr), 0);
  EXPECT_EQ(mds.n, 2);
  EXPECT_TRUE(var("EUR")->found);
  // By date: the observation of that date.
  EXPECT_EQ(rskmdsr(con, &mds, jan(3)), 0);
  EXPECT_EQ(value("EUR"), 3);
  EXPECT_EQ(value("USD"), 30);
  EXPECT_EQ(rskmdsr(con, &mds, jan(8)), 0);
  EXPECT_EQ(value("EUR"), 8);
  // A Saturday between two observations reads the Monday after it and answers 1.
  EXPECT_EQ(rskmdsr(con, &mds, jan(6)), 1);
  EXPECT_EQ(value("EUR"), 8);
  // Positioned, then read forward across the weekend.
  ASSERT_EQ(rskmds0(con, &mds, jan(4)), 0);
  double date = 0;
  std::vector<double> dates;
  int rc;
  while ((rc = rskmds1(con, &mds, &date)) == 0) dates.push_back(date);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(dates, (std::vector<double>{jan(4), jan(5), jan(8)}));
  EXPECT_TRUE(mds.eof);
  // No observation on or after the date.
  EXPECT_EQ(rskmds0(con, &mds, jan(9)), 2);
  EXPECT_TRUE(mds.eof);
  // Without rewinding: the first observation not before the date, read again next.
  ASSERT_EQ(rskmds0(con, &mds, missing_value()), 0);
  double found = 0;
  ASSERT_EQ(rskmds2(con, &mds, jan(3), &found), 0);
  EXPECT_EQ(found, jan(3));
  EXPECT_EQ(value("EUR"), 3);
  ASSERT_EQ(rskmds1(con, &mds, &date), 0);
  EXPECT_EQ(date, jan(3));
  EXPECT_EQ(mds.failed, 0);
  rskmdsc(con, &mds);
  EXPECT_EQ(mds.isopen, 0);
  rskmdsc(con, &mds);  // closing twice is harmless
}

// A series that cannot be put on the row it must read next fails its reader (598/9751): a read
// from where it stands would take the wrong rows.
TEST_F(Readers, ASeriesThatCannotBePositionedIsNotRead) {
  enum Step { kToDate, kFind, kBack };
  struct Case {
    const char* what;
    Step step;
    int passing;  // positionings that succeed before the one that fails
  };
  const Case cases[] = {{"rewinding before a date", kToDate, 0},
                        {"going back to the row of the date", kToDate, 1},
                        {"going back to the row found", kFind, 0},
                        {"going back after the row is read", kFind, 1},
                        {"going back to the row just read", kBack, 0}};
  factors({"EUR", "USD"});
  source("Hist", kMdTimeSeries, "TS");
  series("TS", {jan(1), jan(2), jan(3)});
  run_list("Hist");
  ZINTERVAL weekday = interval("WEEKDAY");
  for (const Case& c : cases) {
    RSKMDS m{};
    ASSERT_EQ(rskmdso(con, &m, kOpenSeriesByDate, nullptr, nullptr, &weekday, nullptr), 0)
        << c.what;
    double date = 0, found = 0;
    if (c.step == kBack) {
      ASSERT_EQ(rskmds1(con, &m, &date), 0) << c.what;
    }
    platform::clear_message_events();
    platform::library::fail_after(platform::library::Fault::Position, c.passing);
    int rc = c.step == kToDate ? rskmds0(con, &m, jan(2))
             : c.step == kFind ? rskmds2(con, &m, jan(2), &found)
                               : rskmds7(con, &m);
    platform::library::clear_faults();
    EXPECT_EQ(rc, 99) << c.what;
    EXPECT_EQ(testing::count_message(598, 9751), 1) << c.what;
    EXPECT_EQ(m.failed, 1) << c.what;
    rskmdsc(con, &m);
  }
}

TEST_F(Readers, GapsOfWeekdaySeries) {
  struct Case {
    const char* member;
    std::vector<double> dates;
    std::vector<int> codes;  // of each rskmds1
  } cases[] = {
      {"NEXT", {jan(4), jan(5), jan(8)}, {0, 0, 0}},
      {"THREE", {jan(1), jan(5)}, {0, 0}},  // Tuesday to Thursday missing: 4 boundaries
      {"FOUR", {jan(1), jan(8)}, {0, 3}},   // Monday to Monday: 5 boundaries
      {"WEEK", {jan(5), jan(15)}, {0, 3}},  // a whole week of 5 weekdays missing
      {"WEEKS", {jan(1), jan(15), jan(16)}, {0, 3, 0}},
  };
  factors({"EUR", "USD"});
  ZINTERVAL weekday = interval("WEEKDAY");
  for (const auto& c : cases) {
    for (int opentype : {kOpenSeriesForward, kOpenSeriesByDate}) {
      SCOPED_TRACE(std::string(c.member) + " " + std::to_string(opentype));
      series(c.member, c.dates);
      source(c.member, kMdTimeSeries, c.member);
      platform::clear_message_events();
      exec.gap_reports = 0;
      ASSERT_EQ(rskmdso(con, &mds, opentype, nullptr, names(c.member), &weekday, nullptr), 0);
      ASSERT_EQ(rskmds0(con, &mds, missing_value()), 0);
      std::vector<int> codes;
      double date;
      for (std::size_t i = 0; i < c.dates.size(); ++i) codes.push_back(rskmds1(con, &mds, &date));
      EXPECT_EQ(codes, c.codes);
      int gaps = static_cast<int>(std::count(c.codes.begin(), c.codes.end(), 3));
      // Only the forward reader reports its gaps.
      EXPECT_EQ(testing::count_message(598, 2423), opentype == kOpenSeriesForward ? gaps : 0);
      EXPECT_EQ(mds.failed, 0);
      rskmdsc(con, &mds);
    }
  }
}

// After a gap, read mode 7 makes the observation at which the gap was found the first of a new
// segment: it is read again, with no gap before it, and the series goes on from there.
TEST_F(Readers, AfterAGapTheNextSegmentStartsAtTheObservationAfterIt) {
  factors({"EUR", "USD"});
  series("GAPPED", {jan(1), jan(2), jan(15), jan(16)});
  source("Gapped", kMdTimeSeries, "GAPPED");
  ZINTERVAL weekday = interval("WEEKDAY");
  ASSERT_EQ(rskmdso(con, &mds, kOpenSeriesForward, nullptr, names("Gapped"), &weekday, nullptr),
            0);
  ASSERT_EQ(rskmds0(con, &mds, missing_value()), 0);
  double date = 0;
  std::vector<std::pair<int, double>> reads;
  for (int i = 0; i < 2; ++i) reads.push_back({rskmds1(con, &mds, &date), date});
  reads.push_back({rskmds1(con, &mds, &date), date});
  EXPECT_EQ(reads.back(), std::make_pair(3, jan(15)));
  EXPECT_EQ(rskmds7(con, &mds), 0);
  for (int i = 0; i < 3; ++i) reads.push_back({rskmds1(con, &mds, &date), date});
  const std::vector<std::pair<int, double>> expected = {
      {0, jan(1)}, {0, jan(2)}, {3, jan(15)}, {0, jan(15)}, {0, jan(16)}, {1, missing_value()}};
  ASSERT_EQ(reads.size(), expected.size());
  for (std::size_t i = 0; i + 1 < reads.size(); ++i) EXPECT_EQ(reads[i], expected[i]) << i;
  EXPECT_EQ(reads.back().first, 1);
  EXPECT_EQ(value("EUR"), 16);  // the last observation read stays in the cells
  rskmdsc(con, &mds);
  EXPECT_EQ(rskmds7(con, &mds), 99);  // a closed reader
}

TEST_F(Readers, TimeOfDaySeriesAreReadInDays) {
  factors({"EUR", "USD"});
  double t0 = jan(1) * 86400;
  std::vector<double> stamps = {t0, t0 + 3600, t0 + 7200, t0 + 4 * 3600};
  series("HOURS", stamps);
  source("Hours", kMdTimeSeries, "HOURS", "HOUR");
  ZINTERVAL hour = interval("HOUR");
  ASSERT_EQ(rskmdso(con, &mds, kOpenSeriesForward, nullptr, names("Hours"), &hour, nullptr), 0);
  ASSERT_EQ(rskmds0(con, &mds, stamps[1] / 86400), 0);
  double date;
  EXPECT_EQ(rskmds1(con, &mds, &date), 0);
  EXPECT_EQ(date, stamps[1] / 86400);
  EXPECT_EQ(rskmds1(con, &mds, &date), 0);
  // Two hours missing: not a day interval, so any gap is reported.
  EXPECT_EQ(rskmds1(con, &mds, &date), 3);
  EXPECT_EQ(testing::count_message(598, 2423), 1);
  rskmdsc(con, &mds);
}

TEST_F(Readers, DatesThatDoNotIncreaseFailTheReader) {
  struct Case {
    const char* member;
    std::vector<double> dates;
    bool with_interval;
    int open;                // rskmdso
    std::vector<int> codes;  // of rskmds1, in order, after positioning
    int message;
  } cases[] = {
      {"DUP", {jan(2), jan(2), jan(3)}, false, 0, {0, 5, 99}, 2422},
      {"DOWN", {jan(3), jan(2), jan(4)}, false, 0, {0, 5, 99}, 2422},
      {"MISSING", {jan(2), missing_value(), jan(4)}, false, 0, {0, 5, 99}, 2421},
      {"DUPWK", {jan(2), jan(2), jan(3)}, true, 4, {}, 2420},
      {"DOWNWK", {jan(3), jan(2), jan(4)}, true, 4, {}, 2420},
  };
  factors({"EUR", "USD"});
  ZINTERVAL weekday = interval("WEEKDAY");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    series(c.member, c.dates);
    source(c.member, kMdTimeSeries, c.member);
    platform::clear_message_events();
    int rc = rskmdso(con, &mds, kOpenSeriesForward, nullptr, names(c.member),
                     c.with_interval ? &weekday : nullptr, nullptr);
    EXPECT_EQ(rc, c.open);
    if (rc == 0) {
      // Positioning skips an observation without a date; reading forward does not.
      ASSERT_EQ(rskmds0(con, &mds, missing_value()), 0);
      std::vector<int> codes;
      double date;
      for (std::size_t i = 0; i < c.codes.size(); ++i) codes.push_back(rskmds1(con, &mds, &date));
      EXPECT_EQ(codes, c.codes);
    }
    EXPECT_EQ(testing::count_message(598, c.message), 1);
    EXPECT_EQ(mds.failed, 1);
    EXPECT_EQ(rskmds0(con, &mds, missing_value()), 99);
    rskmdsc(con, &mds);
  }
}

TEST_F(Readers, SpecialColumnsMissingOrOfTheWrongType) {
  struct Case {
    const char* member;
    int opentype;
    int type;
    std::vector<TestColumn> cols;
    TestRow row;
    int rc;
    int message;  // 0: none
  } cases[] = {
      {"NODATE", kOpenSeriesByDate, kMdTimeSeries, {{"EUR"}}, {{1}, {}}, 2, 2412},
      {"CHARDATE",
       kOpenSeriesForward,
       kMdTimeSeries,
       {{"DATE", 9}, {"EUR"}},
       {{1}, {"x"}},
       99,
       2413},
      {"CHARHOR", kOpenStates, kMdScenarios, {{"_HORIZON_", 4}, {"EUR"}}, {{1}, {"x"}}, 99, 2413},
      {"NOTYPE", kOpenStd, kMdVolatility, {{"EUR"}}, {{1}, {}}, 99, 2412},
      {"NUMTYPE",
       kOpenCovariance,
       kMdCovariance,
       {{"_TYPE_"}, {"_NAME_", 8}, {"EUR"}},
       {{1, 2}, {"EUR"}},
       99,
       2414},
      {"NONAME", kOpenCovariance, kMdCovariance, {{"_TYPE_", 8}, {"EUR"}}, {{1}, {"COV"}}, 2, 2412},
      {"STATES", kOpenStates, kMdScenarios, {{"EUR"}}, {{1}, {}}, 0, 0},
  };
  factors({"EUR"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    ASSERT_EQ(write(c.member, c.cols, {c.row}), 0);
    source(c.member, c.type, c.member);
    platform::clear_message_events();
    EXPECT_EQ(rskmdso(con, &mds, c.opentype, nullptr, names(c.member), nullptr, nullptr), c.rc);
    if (c.message) {
      EXPECT_EQ(testing::count_message(598, c.message), 1);
      EXPECT_EQ(mds.failed, 1);
      EXPECT_EQ(rskmdsr(con, &mds, missing_value()), 99);
    }
    rskmdsc(con, &mds);
  }
}

TEST_F(Readers, MarketStatesWithAndWithoutDateAndHorizon) {
  factors({"EUR"});
  ASSERT_EQ(write("SC", {{"DATE"}, {"_HORIZON_"}, {"EUR"}},
                  {{{jan(2), 10, 1.5}, {}}, {{jan(3), 20, 2.5}, {}}}),
            0);
  ASSERT_EQ(write("CH", {{"EUR"}}, {{{0.25}, {}}}), 0);
  // A Changes source serves when there is no Scenarios source, after the absence message.
  source("Chg", kMdChanges, "CH");
  run_list("Chg");
  double date, horizon;
  ASSERT_EQ(rskmdso(con, &mds, kOpenStates, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(mds.inputds, source_record("Chg"));
  EXPECT_EQ(testing::count_message(598, 2424), 1);
  ASSERT_EQ(rskmds3(con, &mds, &date, &horizon), 0);
  EXPECT_TRUE(std::isnan(date));
  EXPECT_TRUE(std::isnan(horizon));
  EXPECT_EQ(value("EUR"), 0.25);
  rskmdsc(con, &mds);
  // States with their dates and horizons.
  source("Scen", kMdScenarios, "SC");
  ASSERT_EQ(rskmdso(con, &mds, kOpenStates, nullptr, names("Scen"), nullptr, nullptr), 0);
  ASSERT_EQ(rskmds3(con, &mds, &date, &horizon), 0);
  EXPECT_EQ(date, jan(2));
  EXPECT_EQ(horizon, 10);
  EXPECT_EQ(value("EUR"), 1.5);
  ASSERT_EQ(rskmdsr(con, &mds, missing_value()), 0);  // the next state
  EXPECT_EQ(value("EUR"), 2.5);
  EXPECT_EQ(rskmds3(con, &mds, &date, &horizon), 1);
  ASSERT_EQ(rskmds0(con, &mds, jan(3)), 0);  // a rewind only
  ASSERT_EQ(rskmds3(con, &mds, &date, &horizon), 0);
  EXPECT_EQ(date, jan(2));
  rskmdsc(con, &mds);
}

TEST_F(Readers, CurrentValuesComeFromTheRunsSourceFirst) {
  factors({"EUR", "USD", "JPY"});
  // USD is character in the data: a column named like a risk factor but not numeric.
  ASSERT_EQ(write("NEAR", {{"EUR"}, {"USD", 8}}, {{{1.1}, {"x"}}, {{1.2}, {"y"}}}), 0);
  ASSERT_EQ(write("FAR", {{"EUR"}, {"USD"}}, {{{2.1, 2.2}, {}}}), 0);
  source("Near", kMdCurrent, "NEAR");
  source("Far", kMdCurrent, "FAR");
  source("Other", kMdTimeSeries, "FAR");
  run_list("Near");
  con->audit = 1;  // without an audit file the record goes to the listing
  int rc = -1;
  std::string audit = testing::capture_listing(
      [&] { rc = rskmdso(con, &mds, kOpenCurrent, nullptr, nullptr, nullptr, nullptr); });
  ASSERT_EQ(rc, 0);
  EXPECT_NE(audit.find("Market data source Near (Current) opened"), std::string::npos) << audit;
  EXPECT_EQ(mds.inputds, source_record("Near"));
  EXPECT_EQ(mds.n, 1);
  EXPECT_TRUE(var("EUR")->found && var("EUR")->defined && var("EUR")->has_data);
  EXPECT_FALSE(var("USD")->found);
  EXPECT_EQ(var("USD")->column, 0);
  con->audit = 0;
  EXPECT_EQ(rskmdsr(con, &mds, missing_value()), 0);
  EXPECT_EQ(value("EUR"), 1.1);
  EXPECT_EQ(rskmdsr(con, &mds, missing_value()), 0);
  EXPECT_EQ(value("EUR"), 1.2);
  EXPECT_EQ(rskmdsr(con, &mds, missing_value()), 1);
  rskmdsc(con, &mds);
  // A name list is tried alone: a source of another type there finds nothing.
  platform::clear_message_events();
  EXPECT_EQ(rskmdso(con, &mds, kOpenCurrent, nullptr, names("Other"), nullptr, nullptr), 2);
  EXPECT_TRUE(platform::message_events().empty());
  // A run list without a Current source: the absence is reported, then all sources tried.
  exec.sources_head = exec.sources_tail = nullptr;
  run_list("Other");
  ASSERT_EQ(rskmdso(con, &mds, kOpenCurrent, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(testing::count_message(598, 2424), 1);
  EXPECT_EQ(mds.inputds, source_record("Far"));
  rskmdsc(con, &mds);
  // rskmdsl marks what the current data holds.
  var("JPY")->found = 1;
  EXPECT_EQ(rskmdsl(con, names("Far")), 0);
  EXPECT_TRUE(var("USD")->found && var("USD")->has_data);
  EXPECT_FALSE(var("JPY")->found);
  // A data feed is refused.
  source("Feed", kMdDataFeed, "FAR");
  EXPECT_EQ(rskmdso(con, &mds, kOpenCurrent, nullptr, names("Feed"), nullptr, nullptr), 99);
  EXPECT_EQ(mds.failed, 1);
  rskmdsc(con, &mds);
  EXPECT_EQ(rskmdso(con, &mds, 4, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(Readers, IntervalsOfTheOwnerAndTheSource) {
  factors({"EUR", "USD"});
  series("TSW", {jan(1), jan(8)});
  source("Weekly", kMdTimeSeries, "TSW", "WEEK");
  RSKANL owner{};
  rskname(con, &owner.name, "VaR", -1);
  owner.interval = interval("WEEKDAY");
  // Named explicitly: no filter, then the intervals disagree.
  EXPECT_EQ(
      rskmdso(con, &mds, kOpenSeriesForward, &owner, names("Weekly"), &owner.interval, nullptr), 4);
  EXPECT_EQ(testing::count_message(598, 2426), 1);
  rskmdsc(con, &mds);
  // Through the run's list the interval filters the source out.
  run_list("Weekly");
  platform::clear_message_events();
  EXPECT_EQ(rskmdso(con, &mds, kOpenSeriesForward, &owner, nullptr, &owner.interval, nullptr), 2);
  EXPECT_EQ(testing::count_message(598, 2427), 1);
  // A reader its owner may do without searches as far, without the message.
  platform::clear_message_events();
  EXPECT_EQ(open_optional_reader(con, &mds, kOpenSeriesForward, &owner, nullptr, &owner.interval),
            2);
  EXPECT_EQ(testing::count_message(598, 2427), 0);
  // An owner without an interval takes the source's.
  owner.interval = ZINTERVAL{};
  ASSERT_EQ(rskmdso(con, &mds, kOpenSeriesForward, &owner, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(owner.interval.code, kIntWeek);
  rskmdsc(con, &mds);
  // A source without an interval (a states source has no default one) is named as having
  // none, with the interval to add.
  source("Plain", kMdScenarios, "TSW");
  owner.interval = interval("WEEKDAY");
  platform::clear_message_events();
  std::string log = testing::capture_log([&] {
    EXPECT_EQ(
        rskmdso(con, &mds, kOpenStates, &owner, names("Plain"), &owner.interval, nullptr), 4);
  });
  EXPECT_EQ(testing::count_message(598, 2429), 1);
  EXPECT_NE(log.find("has no INTERVAL="), std::string::npos) << log;
  EXPECT_EQ(log.find(" and ."), std::string::npos) << log;
  rskmdsc(con, &mds);
}

TEST_F(Readers, StandardDeviationsFromTheStdRow) {
  factors({"EUR", "USD"});
  ASSERT_EQ(write("VOL", {{"_TYPE_", 8}, {"EUR"}, {"USD"}},
                  {{{0.5, 0.6}, {"MEAN"}}, {{0.1, 0.2}, {"std"}}}),
            0);
  ASSERT_EQ(write("NOSTD", {{"_TYPE_", 8}, {"EUR"}}, {{{0.5}, {"MEAN"}}}), 0);
  source("Vol", kMdVolatility, "VOL", "WEEK");
  source("NoStd", kMdVolatility, "NOSTD");
  // A name list does not filter by interval.
  ZINTERVAL weekday = interval("WEEKDAY");
  ASSERT_EQ(rskmdso(con, &mds, kOpenStd, nullptr, names("Vol"), &weekday, nullptr), 0);
  EXPECT_TRUE(var("EUR")->volatility_data);
  ASSERT_EQ(rskmdsr(con, &mds, missing_value()), 0);
  EXPECT_EQ(*var("EUR")->std_cell, 0.1);
  EXPECT_EQ(*var("USD")->std_cell, 0.2);
  EXPECT_TRUE(std::isnan(value("EUR")));
  rskmdsc(con, &mds);
  *var("EUR")->std_cell = missing_value();
  ASSERT_EQ(rskmdso(con, &mds, kOpenStd, nullptr, names("NoStd"), nullptr, nullptr), 0);
  EXPECT_EQ(rskmdsr(con, &mds, missing_value()), 1);
  EXPECT_EQ(testing::count_message(598, 1331), 1);
  EXPECT_TRUE(std::isnan(*var("EUR")->std_cell));  // no other row reaches the cells
  rskmdsc(con, &mds);
}

class MatrixReaders : public Readers {
 protected:
  void SetUp() override {
    Readers::SetUp();
    factors({"A", "B", "C"});
  }
  // Opens the reader and gives the factors their positions in the matrix.
  void open(int opentype, const char* name, const std::vector<int>& index) {
    ASSERT_EQ(rskmdso(con, &mds, opentype, nullptr, names(name), nullptr, nullptr), 0);
    const char* vars[] = {"A", "B", "C"};
    for (std::size_t i = 0; i < index.size(); ++i) var(vars[i])->covariance_index = index[i];
    std::fill(std::begin(matrix), std::end(matrix), -7.0);
    mds.covmat = matrix;
    mds.stdvec = stds;
  }
  double matrix[6];
  double stds[3] = {-7, -7, -7};
};

TEST_F(MatrixReaders, CovarianceRowsArePacked) {
  ASSERT_EQ(write("COV", {{"_TYPE_", 8}, {"_NAME_", 32}, {"A"}, {"B"}, {"C"}},
                  {{{9, 9, 9}, {"MEAN", ""}},
                   {{4, 1, 0.5}, {"COV", "A"}},
                   {{100, 100, 100}, {"cov", "a"}},  // repeated: the first row counts
                   {{7, 7, 7}, {"COV", "X"}},        // not a risk factor
                   {{1, 9, 2}, {"COV", "B"}},
                   {{0.5, 2, -1e-200}, {"COV", "C"}}}),
            0);
  source("Cov", kMdCovariance, "COV");
  open(kOpenCovariance, "Cov", {0, 1, 2});
  ASSERT_EQ(rskmdsr(con, &mds, missing_value()), 0);
  EXPECT_EQ(std::vector<double>(matrix, matrix + 6), (std::vector<double>{4, 1, 9, 0.5, 2, 0}));
  EXPECT_FALSE(std::signbit(matrix[5]));
  EXPECT_TRUE(platform::message_events().empty());
  rskmdsc(con, &mds);
}

TEST_F(MatrixReaders, CovarianceFaults) {
  struct Case {
    const char* member;
    std::vector<TestRow> rows;
    std::vector<int> index;
    int rc;
    int message;
  } cases[] = {
      {"FEW", {{{4, 1, 0}, {"COV", "A"}}}, {0, 1, 2}, 0, 2431},
      {"NEG", {{{-1, 1, 0}, {"COV", "A"}}}, {0, 1, 2}, 1, 2432},
      // C outside the matrix: two rows expected, its column skipped.
      {"OUT", {{{4, 1, 8}, {"COV", "A"}}, {{1, 9, 8}, {"COV", "B"}}}, {0, 1, -2}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    ASSERT_EQ(write(c.member, {{"_TYPE_", 8}, {"_NAME_", 32}, {"A"}, {"B"}, {"C"}}, c.rows), 0);
    source(c.member, kMdCovariance, c.member);
    open(kOpenCovariance, c.member, c.index);
    platform::clear_message_events();
    EXPECT_EQ(rskmdsr(con, &mds, missing_value()), c.rc);
    if (c.message) {
      EXPECT_EQ(testing::count_message(598, c.message), 1);
    }
    if (!c.message) {
      EXPECT_TRUE(platform::message_events().empty());
    }
    rskmdsc(con, &mds);
  }
  // Without a matrix the read is refused.
  open(kOpenCovariance, "FEW", {0, 1, 2});
  mds.covmat = nullptr;
  EXPECT_EQ(rskmdsr(con, &mds, missing_value()), 99);
  rskmdsc(con, &mds);
}

TEST_F(MatrixReaders, CorrelationWithItsStdRow) {
  std::vector<TestColumn> cols = {{"_TYPE_", 8}, {"_NAME_", 32}, {"A"}, {"B"}};
  ASSERT_EQ(
      write("CORR", cols,
            {{{1, 0.5}, {"CORR", "A"}}, {{0.1, 0.2}, {"STD", ""}}, {{0.5, 1}, {"CORR", "B"}}}),
      0);
  ASSERT_EQ(write("NOSTD", cols, {{{1, 0.5}, {"CORR", "A"}}, {{0.5, 1}, {"CORR", "B"}}}), 0);
  source("Corr", kMdCorrelation, "CORR");
  source("NoStd", kMdCorrelation, "NOSTD");
  open(kOpenCorrelation, "Corr", {0, 1});
  ASSERT_EQ(rskmdsr(con, &mds, missing_value()), 0);
  EXPECT_EQ(std::vector<double>(matrix, matrix + 3), (std::vector<double>{1, 0.5, 1}));
  EXPECT_EQ(std::vector<double>(stds, stds + 2), (std::vector<double>{0.1, 0.2}));
  EXPECT_TRUE(platform::message_events().empty());
  rskmdsc(con, &mds);
  open(kOpenCorrelation, "NoStd", {0, 1});
  EXPECT_EQ(rskmdsr(con, &mds, missing_value()), 0);
  EXPECT_EQ(testing::count_message(598, 2433), 1);
  rskmdsc(con, &mds);
}

}  // namespace
}  // namespace qor

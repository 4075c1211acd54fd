// Calendars: business days, business-day and month steps checked against a reference table
// computed independently, weekends and holidays in every year of the host's date range, the
// holiday data sets that cannot be read, rows that are skipped or end the reading, and the
// limit of 16 holiday data sets.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/calendars.h"
#include "engine/rskcon.h"
#include "host/dates.h"
#include "host/options.h"
#include "host/missing.h"
#include "tests/unit/data/data_test_util.h"
#include "tests/unit/engine/engine_context.h"
#include "tests/unit/engine/variable_builder.h"

namespace qor {
namespace {

using testing::TempLibrary;
using testing::TestColumn;
using testing::TestRow;
using testing::text;
using testing::write_test_dataset;

const double M = missing_value();

// One holiday row: TYPE, ABSDATE, MONTH, DAY, NTH, DAOFWK.
struct Rule {
  double type, absdate, month, day, nth, daofwk;
};
Rule weekend(int weekday) { return {5, M, M, M, M, static_cast<double>(weekday)}; }

// Host dates: 1 January 1960 is day 0, a Friday.
constexpr double kFri2024Mar1 = 23436;  // Friday 1 March 2024

class Calendars : public testing::EnvironmentTest {
 protected:
  void write(const std::string& member, const std::vector<Rule>& rules,
             std::vector<std::string> columns = {"TYPE", "ABSDATE", "MONTH", "DAY", "NTH",
                                                 "DAOFWK"}) {
    std::vector<TestColumn> cols(columns.begin(), columns.end());
    std::vector<TestRow> rows;
    for (const Rule& r : rules) {
      const double all[] = {r.type, r.absdate, r.month, r.day, r.nth, r.daofwk};
      static const char* const kAll[] = {"TYPE", "ABSDATE", "MONTH", "DAY", "NTH", "DAOFWK"};
      TestRow row;
      for (const std::string& c : columns)
        for (int i = 0; i < 6; ++i)
          if (c == kAll[i]) row.numbers.push_back(all[i]);
      rows.push_back(row);
    }
    ASSERT_EQ(write_test_dataset("HOL", member, cols, rows), 0);
  }
  // Defines calendar name over the data sets; the result of rskcald.
  int define(const char* name, const std::vector<std::string>& datasets, RSKCAL** out,
             RSKOBJF* existing = nullptr) {
    std::vector<NameHead> names;
    for (const std::string& d : datasets) names.push_back(text(d.c_str()));
    NameHead n = text(name);
    RSKOBJF* entry = nullptr;
    int rc =
        rskcald(con, &entry, &n, nullptr, static_cast<int>(names.size()), names.data(), existing);
    *out = entry ? static_cast<RSKCAL*>(entry->record) : nullptr;
    return rc;
  }
  RSKCAL* define(const char* name, const std::vector<std::string>& datasets) {
    RSKCAL* calendar = nullptr;
    EXPECT_EQ(define(name, datasets, &calendar), 0);
    return calendar;
  }
  // The holidays among count days from start.
  static std::vector<double> holidays(RSKCAL* calendar, double start, int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
      if (!rskcabd(calendar, start + i)) out.push_back(start + i);
    return out;
  }
  TempLibrary library{"HOL"};
};

// The rows of the calendar of tests/reference/calendar_business_days.py.
const std::vector<Rule> kReferenceRules = {
    weekend(0),
    weekend(6),
    {2, M, 1, 1, M, M},
    {2, M, 2, 29, M, M},
    {2, M, 7, 4, M, M},
    {2, M, 12, 25, M, M},
    {3, M, 5, M, 5, 1},
    {3, M, 11, M, 4, 4},
    {3, M, 3, M, 2.5, 3},
    {3, M, 8, M, M, 5},
    {4, M, 9, 1, 1, 1},
    {4, M, 10, 20, 2, 2},
    {4, M, 12, 29, 1, 3},
    {4, M, 4, 31, 1, 4},
    {1, 23537, M, M, M, M},    // 10 June 2024
    {1, -94901, M, M, M, M},   // 3 March 1700
    {1, 2571312, M, M, M, M},  // 5 January 9000
};

TEST_F(Calendars, BusinessDaysAndStepsAgreeWithTheReferenceTable) {
  write("REF", kReferenceRules);
  RSKCAL* calendar = define("Ref", {"HOL.REF"});
  ASSERT_NE(calendar, nullptr);
  std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/calendar_business_days.csv");
  ASSERT_TRUE(in);
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, date, n, result;
    std::getline(fields, kind, ',');
    std::getline(fields, date, ',');
    std::getline(fields, n, ',');
    std::getline(fields, result, ',');
    double d = std::stod(date), expected = std::stod(result);
    int steps = std::stoi(n);
    double got = kind == "B"   ? rskcabd(calendar, d)
                 : kind == "S" ? rskcaad(calendar, d, steps)
                               : rskcaam(d, steps);
    EXPECT_EQ(got, expected) << line;
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

TEST_F(Calendars, WeekendsMoveStepsOverSaturdayAndSunday) {
  write("WEEKEND", {weekend(0), weekend(6)});
  RSKCAL* calendar = define("Weekend", {"HOL.WEEKEND"});
  ASSERT_NE(calendar, nullptr);
  const double fri = kFri2024Mar1, sat = fri + 1, sun = fri + 2, mon = fri + 3, thu = fri - 1;
  struct Case {
    const char* what;
    double got, expected;
  } cases[] = {
      {"Saturday", static_cast<double>(rskcabd(calendar, sat)), 0},
      {"Sunday", static_cast<double>(rskcabd(calendar, sun)), 0},
      {"Friday", static_cast<double>(rskcabd(calendar, fri)), 1},
      {"Friday noon", static_cast<double>(rskcabd(calendar, fri + 0.5)), 1},
      {"next after Friday", rskcanb(calendar, fri), mon},
      {"next after Saturday", rskcanb(calendar, sat), mon},
      {"previous before Monday", rskcapb(calendar, mon), fri},
      {"Thursday + 2", rskcaad(calendar, thu, 2), mon},
      {"Monday - 1", rskcaad(calendar, mon, -1), fri},
      {"Saturday + 0", rskcaad(calendar, sat, 0), sat},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Two weeks hold four weekend days.
  EXPECT_EQ(holidays(calendar, fri, 14), (std::vector<double>{sat, sun, sat + 7, sun + 7}));
}

// The rules hold in every year the host's dates cover, not only in the span of 100 years from
// the year cut-off that is precomputed; outside the host's range every date is a business day.
TEST_F(Calendars, RulesHoldInEveryYearOfTheHostsDateRange) {
  write("YEARS", {weekend(0), weekend(6), {2, M, 12, 25, M, M}});
  RSKCAL* calendar = define("Years", {"HOL.YEARS"});
  ASSERT_NE(calendar, nullptr);
  struct Case {
    double date;
    int business;
  } cases[] = {
      {-136970, 1},             // Thursday 27 December 1584
      {-136972, 0},             // Tuesday 25 December 1584, before any year cut-off
      {-136974, 0},             // Sunday 23 December 1584
      {-12790, 0},              // Thursday 25 December 1924
      {66103, 0},               // Sunday 25 December 2140
      {66104, 1},               // Monday 26 December 2140
      {6589334, 0},             // Monday 25 December 20000
      {6589338, 1},             // Friday 29 December 20000
      {6589340, 0},             // Sunday 31 December 20000, the host's last date
      {kFirstHostDate - 1, 1},  // beyond the host's dates
      {kLastHostDate + 2, 1},
      {M, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(rskcabd(calendar, c.date), c.business) << c.date;
  EXPECT_TRUE(std::isnan(rskcanb(calendar, M)));
  // Inside the precomputed span of 100 years from the year cut-off the bit set answers.
  long cutoff = 0;
  ASSERT_EQ(xoptigt("YEARCUTOFF", &cutoff), 0);
  EXPECT_EQ(calendar->first_date, ziddmdy(1, 1, static_cast<int>(cutoff)));
  EXPECT_EQ(calendar->end_date, ziddmdy(1, 1, static_cast<int>(cutoff) + 100));
  EXPECT_EQ(holidays(calendar, calendar->first_date, 7).size(), 2u);
}

TEST_F(Calendars, MonthsAreAddedWithTheEndOfMonthRule) {
  struct Case {
    double date;
    int months;
    double expected;
  } cases[] = {
      {23041, 1, 23069},    // 31 Jan 2023 -> 28 Feb 2023
      {23406, 1, 23435},    // 31 Jan 2024 -> 29 Feb 2024
      {23435, 1, 23466},    // 29 Feb 2024 -> 31 Mar 2024: the last day stays the last
      {23496, 1, 23527},    // 30 Apr 2024 -> 31 May 2024
      {23450, -3, 23359},   // 15 Mar 2024 -> 15 Dec 2023
      {23450, 0, 23450},    // unchanged
      {23450, 24, 24180},   // 15 Mar 2024 -> 15 Mar 2026
      {23450, -15, 22994},  // 15 Mar 2024 -> 15 Dec 2022
  };
  for (const auto& c : cases)
    EXPECT_EQ(rskcaam(c.date, c.months), c.expected) << c.date << " " << c.months;
  EXPECT_TRUE(std::isnan(rskcaam(M, 1)));
}

TEST_F(Calendars, RowsThatAreSkippedOrEndTheReading) {
  write("ROWS", {
                    {5, M, M, M, M, M},                 // weekend without a weekday: skipped
                    {5, M, M, M, M, 2.5},               // nor a fractional one
                    {3, M, 13, M, 1, 1},                // invalid month: skipped
                    {3, M, 3, M, 0, 1},                 // invalid instance number: skipped
                    {4, M, 3, 32, 1, 1},                // invalid day: skipped
                    {3, M, M, M, 1, 1},                 // missing month passes and marks nothing
                    {1, kFri2024Mar1, M, M, M, M},      // applied
                    {7, M, M, M, M, M},                 // ends the reading
                    {1, kFri2024Mar1 + 4, M, M, M, M},  // not read
                });
  RSKCAL* calendar = nullptr;
  con->debug = 1;
  std::string listing =
      testing::capture_listing([&] { EXPECT_EQ(define("Rows", {"HOL.ROWS"}, &calendar), 0); });
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(holidays(calendar, kFri2024Mar1 - 40, 80), (std::vector<double>{kFri2024Mar1}));
  EXPECT_EQ(listing,
            "rskcal: invalid day of week (-1)\n"
            "rskcal: invalid day of week (2)\n"
            "rskcal: invalid month number (13)\n"
            "rskcal: invalid day instance number (0)\n"
            "rskcal: invalid day number (32)\n"
            "rskcal: unknown calculation type 7\n");
  // Without the debug flag the skipped rows leave no trace.
  con->debug = 0;
  listing = testing::capture_listing([&] { define("Rows", {"HOL.ROWS"}, &calendar); });
  EXPECT_EQ(listing, "");
}

// A holiday data set that cannot be found, opened or bound adds no holidays and is always
// reported; its name stays in the definition, which succeeds.
TEST_F(Calendars, UnreadableHolidayDataSetsAreReportedAndKept) {
  write("GOOD", {weekend(0)});
  write("NODAY", {weekend(6)}, {"TYPE", "ABSDATE", "MONTH", "DAY", "NTH"});
  struct Case {
    const char* dataset;
    std::vector<std::pair<int, int>> messages;
  } cases[] = {
      {"HOL.MISSING", {{598, 1459}, {598, 2356}}},
      {"HOL.NODAY", {{598, 1002}, {598, 2356}}},
      {"NOLIB.HOLS", {{598, 1455}, {598, 1457}, {598, 2356}}},
  };
  for (const auto& c : cases) {
    platform::clear_message_events();
    RSKCAL* calendar = nullptr;
    EXPECT_EQ(define("Mixed", {"HOL.GOOD", c.dataset}, &calendar), 0) << c.dataset;
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(testing::message_ids(), c.messages) << c.dataset;
    // Only the good data set's Sundays are holidays.
    EXPECT_EQ(holidays(calendar, kFri2024Mar1, 7), (std::vector<double>{kFri2024Mar1 + 2}));
    ASSERT_EQ(calendar->dataset_count, 2);
    EXPECT_EQ(std::string(calendar->datasets[1].text, calendar->datasets[1].length), c.dataset);
  }
}

TEST_F(Calendars, AtMostSixteenHolidayDataSets) {
  write("GOOD", {weekend(0)});
  std::vector<std::string> names(17, "HOL.GOOD");
  names[16] = "HOL.SEVENTEEN";
  RSKCAL* calendar = nullptr;
  EXPECT_EQ(define("Many", names, &calendar), 1);
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(testing::message_ids(), (std::vector<std::pair<int, int>>{{598, 2355}}));
  auto args = platform::message_events().front().args;
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "Many");
  EXPECT_EQ(args[2], "HOL.SEVENTEEN");
  EXPECT_EQ(calendar->dataset_count, 16);
  EXPECT_EQ(rskcabd(calendar, kFri2024Mar1 + 2), 0);
}

TEST_F(Calendars, RedefinitionReusesTheRecordAndFreeingReturnsIt) {
  write("SUN", {weekend(0)});
  write("SAT", {weekend(6)});
  RSKCAL* first = define("Cal", {"HOL.SUN"});
  ASSERT_NE(first, nullptr);
  NameHead name = text("cal");
  RSKOBJF* entry = rskcal(con, &name);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->record, first);
  EXPECT_EQ(entry->kind, kObjCalendar);
  RSKCAL* second = nullptr;
  ASSERT_EQ(define("Cal", {"HOL.SAT"}, &second, entry), 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(holidays(second, kFri2024Mar1, 7), (std::vector<double>{kFri2024Mar1 + 1}));
  std::string listing = testing::capture_listing([&] { rskcalp(con, second); });
  EXPECT_EQ(listing, "Calendar Cal, holiday data sets: HOL.SAT\n");
  rskcalf(con, second);
  EXPECT_EQ(con->free->calendars, second);
  EXPECT_EQ(second->dataset_count, 0);
  EXPECT_EQ(second->rule_count, 0);
}

TEST(CalendarDays, LeapYearsAndMonthLengths) {
  struct Case {
    double year;
    int month, days;
  } cases[] = {{2024, 2, 29}, {2023, 2, 28},  {1900, 2, 28},  {2000, 2, 29},
               {2023, 4, 30}, {2023, 12, 31}, {2023.7, 2, 28}};
  for (const auto& c : cases) EXPECT_EQ(lastDay(c.year, c.month), c.days) << c.year;
}

}  // namespace
}  // namespace qor

// Calendars (RSKCAL): business days and holidays from the holiday rules of up to 16 holiday
// data sets, read when the calendar is defined. The rules hold in every year the host's date
// routines accept: a span of 100 years from the year cut-off is precomputed into a bit set,
// other years are answered from the rules on demand. The next and previous business day,
// business-day and month steps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/names.h"
#include "host/pool.h"

namespace qor {

struct RSKCON;
struct RSKOBJF;

constexpr int kObjCalendar = 22;
constexpr int kCalendarDatasetsMax = 16;
constexpr int kCalendarBitBytes = 4566;  // 36528 days: 100 years hold at most 36525

// Rule kinds of a holiday data set (column TYPE).
constexpr int kRuleAbsolute = 1, kRulePeriodic = 2, kRuleRelative = 3, kRuleMonday = 4,
              kRuleWeekend = 5;

// A rule that marks one day a year: periodic (MONTH/DAY), relative (the NTH weekday of MONTH)
// or Monday rule (the NTH weekday on or after MONTH/DAY). The values stay as read: a missing
// or fractional NTH selects the last occurrence within the month.
struct CalendarRule {
  std::int32_t kind;
  std::int32_t weekday;  // 0 Sunday .. 6 Saturday
  double month, day, nth;
};

struct RSKCAL {
  RSKCAL* link;  // the calendar free list while free
  RSKNAME name;
  std::int32_t dataset_count;
  RSKPNAME datasets[kCalendarDatasetsMax];
  // The precomputed span [first_date, end_date): 1 January of the base year (option YEARCUTOFF,
  // else 1970) and of the base year + 100. Bit i of day_bits stands for first_date + i (bit
  // 7 - i % 8 of byte i / 8), set for a holiday.
  double first_date;
  double end_date;
  std::uint8_t day_bits[kCalendarBitBytes];
  // The rules as read, for the days outside the span.
  std::uint8_t weekend;         // bit w: every day of weekday w is a holiday
  std::int32_t absolute_count;  // absolute holidays, ascending and distinct
  std::int32_t rule_count;      // yearly rules
  double* absolute;             // both arrays lie in one block of block_size bytes of block_pool
  CalendarRule* rules;
  std::size_t block_size;
  QORPOOL* block_pool;
};

// The calendar's object entry in the calendar table (inherited environments searched too).
RSKOBJF* rskcal(RSKCON* con, const NameHead* name);
// Defines a calendar from count holiday data set names (an array of count names). At most 16
// are kept: each further name is refused with 598/2355 and the result is 1, the calendar being
// defined all the same and handed out. A holiday data set that cannot be found, opened or
// bound is reported (598/2356) and adds no holidays; its name stays in the definition. 0 with
// *out set; 1 with *out null when registration or memory fails.
[[nodiscard]] int rskcald(RSKCON* con, RSKOBJF** out, const NameHead* name,
                          const NameHead* description, int count, const NameHead* names,
                          RSKOBJF* existing);
// Clears the record's data set names and rules; the name stays.
void rskcalc(RSKCON* con, RSKCAL* calendar);
// Clears the record and puts it on the calendar free list.
void rskcalf(RSKCON* con, RSKCAL* calendar);
// Prints the calendar's name and data set names to the listing.
void rskcalp(RSKCON* con, RSKCAL* calendar);

// 1 when the date is a business day, 0 for a holiday. A date outside the host's date range
// (or missing) is a business day.
int rskcabd(RSKCAL* calendar, double date);
// The next business day after the date, and the previous one before it.
double rskcanb(RSKCAL* calendar, double date);
double rskcapb(RSKCAL* calendar, double date);
// The date n business days after (n > 0) or before (n < 0) the date; n = 0: the date itself.
double rskcaad(RSKCAL* calendar, double date, int n);
// The date n calendar months later (earlier for n < 0) with the end-of-month rule: the last
// day of a month goes to the last day of the new month, and a day the new month lacks becomes
// its last day. The missing value for a date outside the host's range.
double rskcaam(double date, int months);

// 1 for a leap year of the Gregorian calendar, else 0; the number of days of a month.
int isLeapYear(double year);
int lastDay(double year, int month);

}  // namespace qor

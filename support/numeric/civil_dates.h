// Conversions between day numbers (day 0 is 1 January 1960) and proleptic Gregorian dates.
// Pure arithmetic with no range checks: callers that need a valid date check it themselves.
// The host's date routines, the data set formats and the interval arithmetic all use these.
#pragma once
#include <cstdint>

namespace qor {

// The day number of year, month (1-12) and day of month.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// The year, month (1-12) and day of month of a day number.
void civil_from_days(std::int64_t days, std::int64_t* year, int* month, int* day);

// The number of days of a month (1-12) of a year.
int days_in_month(std::int64_t year, int month);

}  // namespace qor

// Day numbers of the QOR language: dates count days from 1 January 1960 (day 0), times count
// seconds from midnight, datetimes count seconds from midnight of 1 January 1960.
#pragma once

namespace qor::platform::language {

// Day number of a civil date (proleptic Gregorian); months and days must be valid.
long day_number(long year, int month, int day);
// Civil date of a day number.
void civil_date(long day_number, long& year, int& month, int& day);
bool valid_date(long year, int month, int day);
int days_in_month(long year, int month);
// 0 Sunday ... 6 Saturday.
int weekday_index(long day_number);
// Month index of a three-letter English month abbreviation (upper case), 0 when unknown.
int month_from_abbrev(const char* p);
extern const char* const kMonthAbbrev[12];

constexpr double kSecondsPerDay = 86400.0;

}  // namespace qor::platform::language

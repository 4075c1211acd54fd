// Conversions between civil dates and the language's day numbers (days from 1 Jan 1960),
// using the proleptic Gregorian calendar for every year.
#include "platform/language/day_numbers.h"

#include <cstring>

namespace qor::platform::language {
namespace {

// Days from 1970-01-01 of a civil date (algorithm on 400-year eras).
long days_from_civil(long y, unsigned m, unsigned d) {
  // The computational year starts on 1 March, so January and February belong to the year before
  // and the leap day falls last in its year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted down first to round toward the
  // earlier era: year -1 gives era -1 and yoe 399, never a negative yoe.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, 0 for 1 March. For 1 January 1960, y is 1959 and doy is 306,
  // which ends in -3653, the epoch constant below.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

constexpr long kEpoch1960 = -3653;  // days_from_civil(1960, 1, 1)

}  // namespace

const char* const kMonthAbbrev[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

long day_number(long year, int month, int day) {
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
         kEpoch1960;
}

void civil_date(long dn, long& year, int& month, int& day) {
  // Inverse of days_from_civil: z counts days from 1 March of year 0, the start of era 0.
  long z = dn + kEpoch1960 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the following civil year, undoing the shift in
  // days_from_civil.
  year = y + (month <= 2);
}

int days_in_month(long year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

bool valid_date(long year, int month, int day) {
  // The month range is tested before days_in_month is called, because that function indexes its
  // table with the month unchecked.
  return year >= 1582 && year <= 20000 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

int weekday_index(long dn) {
  // 1 Jan 1960 was a Friday (index 5).
  long w = (dn + 5) % 7;
  // The remainder is negative for days well before 1960: day -6 gives -1, which becomes 6, a
  // Saturday.
  return static_cast<int>(w < 0 ? w + 7 : w);
}

int month_from_abbrev(const char* p) {
  for (int i = 0; i < 12; ++i)
    if (std::strncmp(p, kMonthAbbrev[i], 3) == 0) return i + 1;
  return 0;
}

}  // namespace qor::platform::language

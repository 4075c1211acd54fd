// The clock and the calendar conversions: host dates (days from 1 January 1960), host
// datetimes (seconds from then), Julian day numbers and (year, month, day).
#include <sys/time.h>

#include <cmath>
#include <ctime>

#include "host/dates.h"
#include "host/missing.h"

namespace qor {
namespace {

// Days from 1 January 1960 of a proleptic Gregorian date (month 1-12).
long days_from_civil(long y, long m, long d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 3653;  // 1970 is day 3653 of 1960
}

void civil_from_days(long z, long* y, long* m, long* d) {
  z += 719468 - 3653;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

bool leap(long y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int days_in_month(long y, long m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

bool valid_date(double date) {
  return std::isfinite(date) && date >= kFirstHostDate && date < kLastHostDate + 1;
}

}  // namespace

double wzdttme() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::time_t now = tv.tv_sec;
  std::tm local{};
  ::localtime_r(&now, &local);
  double local_seconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
  return local_seconds + 3653.0 * 86400.0 + tv.tv_usec / 1e6;
}

int zidmdyd(double date, int* month, int* day, int* year) {
  if (!valid_date(date)) return 1;
  long y, m, d;
  civil_from_days(static_cast<long>(std::floor(date)), &y, &m, &d);
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
  *year = static_cast<int>(y);
  return 0;
}

double ziddmdy(int month, int day, int year) {
  if (year < 1582 || year > 20000 || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month))
    return missing_value();
  return static_cast<double>(days_from_civil(year, month, day));
}

double zjulymd(double year, double month, double day) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day) ||
      year != std::floor(year) || month != std::floor(month) || day != std::floor(day) ||
      std::fabs(year) > 1e6 || std::fabs(month) > 1e6 || std::fabs(day) > 1e6)
    return missing_value();
  double date = ziddmdy(static_cast<int>(month), static_cast<int>(day), static_cast<int>(year));
  return is_missing(date) ? date : date + kJulianDayOf1960;
}

double zdatjul(double day_number) {
  if (!std::isfinite(day_number) || !valid_date(day_number - kJulianDayOf1960))
    return missing_value();
  return day_number - kJulianDayOf1960;
}

double zjuldat(double date) {
  if (!valid_date(date)) return missing_value();
  return date + kJulianDayOf1960;
}

int zymdjul(double day_number, double* year, double* month, double* day) {
  int m, d, y;
  if (!std::isfinite(day_number) || zidmdyd(day_number - kJulianDayOf1960, &m, &d, &y) != 0)
    return 1;
  *year = y;
  *month = m;
  *day = d;
  return 0;
}

}  // namespace qor

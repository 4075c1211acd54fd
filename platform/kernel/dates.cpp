// The clock and the calendar conversions: host dates (days from 1 January 1960), host
// datetimes (seconds from then), Julian day numbers and (year, month, day).
#include <sys/time.h>

#include <cmath>
#include <cstdint>
#include <ctime>

#include "host/dates.h"
#include "host/missing.h"
#include "support/numeric/civil_dates.h"

namespace qor {
namespace {

// A NaN or infinity fails here. The upper bound is exclusive at one past the last date, so a time
// of day as a fraction on the last day still passes.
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
  // tm_gmtoff is seconds east of UTC, daylight saving included, so the result is local wall time
  // and jumps when the offset changes.
  double local_seconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
  // 1960 to 1970 is 10 * 365 days plus the leap days of 1960, 1964 and 1968: 3653.
  return local_seconds + 3653.0 * 86400.0 + tv.tv_usec / 1e6;
}

int wttinfo(double* cpu_ms, double* elapsed_ms) {
  // CPU time covers all threads of the process; the monotonic clock has an arbitrary start, so
  // only differences between two calls mean anything.
  timespec cpu{}, wall{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  ::clock_gettime(CLOCK_MONOTONIC, &wall);
  if (cpu_ms) *cpu_ms = static_cast<double>(cpu.tv_sec) * 1e3 + cpu.tv_nsec / 1e6;
  if (elapsed_ms) *elapsed_ms = static_cast<double>(wall.tv_sec) * 1e3 + wall.tv_nsec / 1e6;
  return 0;
}

int zidmdyd(double date, int* month, int* day, int* year) {
  if (!valid_date(date)) return 1;
  std::int64_t y;
  // Floor, not truncation, keeps fractions before 1960 on their own day: -0.5 becomes -1, 31
  // December 1959.
  civil_from_days(static_cast<std::int64_t>(std::floor(date)), &y, month, day);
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
  // The 1e6 limits keep the casts to int below defined; ziddmdy then applies the real calendar
  // ranges.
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
  // The outputs stay untouched on failure.
  if (!std::isfinite(day_number) || zidmdyd(day_number - kJulianDayOf1960, &m, &d, &y) != 0)
    return 1;
  *year = y;
  *month = m;
  *day = d;
  return 0;
}

}  // namespace qor

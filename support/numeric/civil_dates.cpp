// Day numbers and proleptic Gregorian dates: counts by 400-year eras of 146097 days, with the
// year taken to start on 1 March so that the leap day ends it.
#include "support/numeric/civil_dates.h"

namespace qor {
namespace {

constexpr std::int64_t kDaysPerEra = 146097;
constexpr std::int64_t kEpochFromMarch0 = 719468;  // 1970-01-01 counted from 0000-03-01
constexpr std::int64_t kDaysFrom1960To1970 = 3653;

std::int64_t floordiv(std::int64_t x, std::int64_t d) { return (x >= 0 ? x : x - (d - 1)) / d; }

}  // namespace

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  std::int64_t y = year - (month <= 2);
  std::int64_t era = floordiv(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * kDaysPerEra + doe - kEpochFromMarch0 + kDaysFrom1960To1970;
}

void civil_from_days(std::int64_t days, std::int64_t* year, int* month, int* day) {
  std::int64_t z = days + kEpochFromMarch0 - kDaysFrom1960To1970;
  std::int64_t era = floordiv(z, kDaysPerEra);
  std::int64_t doe = z - era * kDaysPerEra;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

int days_in_month(std::int64_t year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace qor

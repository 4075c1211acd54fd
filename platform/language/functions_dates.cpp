// Date and time functions: day numbers count from 1 January 1960, times are seconds from
// midnight and datetimes seconds from 1 January 1960. INTCK/INTNX come from intervals.cpp.
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "host/missing.h"
#include "platform/language/day_numbers.h"
#include "platform/language/functions.h"
#include "platform/language/intervals.h"

namespace qor::platform::language {
namespace {

// YRDIF and DATDIF compare the text returned here with upper-case literals, so any new basis name
// must also be written in capitals.
std::string arg_text(const FnArg& a) { return fn_upper_text(a); }
// Splits a day number into year, month and day for the functions below. On false the outputs are
// left unset, so a caller must return before reading them. A NaN would pass the range test, which
// is why callers check for missing arguments first.
bool civil(double v, long& y, int& m, int& d) {
  if (std::fabs(v) > 7e6) return false;
  // Rounding down, not toward zero, keeps fractional days before 1960 on the right date: -0.5
  // becomes day -1, which is 31 December 1959.
  civil_date(static_cast<long>(std::floor(v)), y, m, d);
  return true;
}

void f_mdy(FnCall& c) {
  if (fn_any_missing(c)) return;
  double m = c.arg(0), d = c.arg(1), y = c.arg(2);
  // Two-digit years fall in the window 1920 to 2019: 19 becomes 2019 and 20 becomes 1920. Years of
  // 100 or more are taken as written.
  if (y >= 0 && y < 100) y += y < 20 ? 2000 : 1900;
  // The whole-number tests come first because the casts in valid_date would silently drop a
  // fraction, turning month 2.5 into February.
  if (m != std::floor(m) || d != std::floor(d) || y != std::floor(y) ||
      !valid_date(static_cast<long>(y), static_cast<int>(m), static_cast<int>(d)))
    return fn_invalid(c);
  c.num = static_cast<double>(day_number(static_cast<long>(y), static_cast<int>(m), static_cast<int>(d)));
}

void f_yyq(FnCall& c) {
  if (fn_any_missing(c)) return;
  double y = c.arg(0), q = c.arg(1);
  if (q < 1 || q > 4 || q != std::floor(q) || y < 1582 || y > 20000) return fn_invalid(c);
  // Quarter q starts in month 3q - 2, so quarters 1 to 4 give months 1, 4, 7 and 10.
  c.num = static_cast<double>(day_number(static_cast<long>(y), static_cast<int>(q) * 3 - 2, 1));
}

void f_datejul(FnCall& c) {  // yyddd or yyyyddd
  if (fn_any_missing(c)) return;
  double v = c.arg(0);
  // The last three digits are the day of the year and the rest is the year: 24060 splits into 24
  // and 60, which the window below makes day 60 of 2024, 29 February.
  long y = static_cast<long>(v / 1000), ddd = static_cast<long>(std::fmod(v, 1000));
  if (y < 100) y += y < 20 ? 2000 : 1900;
  if (ddd < 1 || ddd > 366 || y < 1582) return fn_invalid(c);
  long first = day_number(y, 1, 1);
  // The distance between two successive 1 Januaries is the length of the year, so day 366 is
  // accepted in leap years and refused in others.
  if (ddd > day_number(y + 1, 1, 1) - first) return fn_invalid(c);
  c.num = static_cast<double>(first + ddd - 1);
}

void f_juldate(FnCall& c) {
  if (fn_any_missing(c)) return;
  long y;
  int m, d;
  if (!civil(c.arg(0), y, m, d)) return fn_invalid(c);
  long ddd = static_cast<long>(std::floor(c.arg(0))) - day_number(y, 1, 1) + 1;
  // Years 1920 to 2019 are written with two digits, the same window that DATEJUL expands, so the
  // two functions reverse each other. 1 January 1960 gives 60001 and 1 January 2024 gives 2024001.
  c.num = static_cast<double>((y >= 1920 && y < 2020 ? y % 100 : y) * 1000 + ddd);
}

// Current local date and time as a datetime value. The whole seconds and the milliseconds come
// from one clock reading, so they belong to the same instant.
double now_seconds() {
  using namespace std::chrono;
  auto t = system_clock::now();
  std::time_t tt = system_clock::to_time_t(t);
  std::tm local{};
  // The local calendar fields are used in place of the epoch count, so TODAY changes at local
  // midnight. tm_year counts from 1900 and tm_mon from 0, hence the additions below.
  localtime_r(&tt, &local);
  double frac = static_cast<double>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000) / 1000;
  return static_cast<double>(day_number(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) * kSecondsPerDay +
         local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + frac;
}

void f_today(FnCall& c) { c.num = std::floor(now_seconds() / kSecondsPerDay); }
void f_time(FnCall& c) { c.num = std::fmod(now_seconds(), kSecondsPerDay); }
void f_datetime(FnCall& c) { c.num = now_seconds(); }

void f_datepart(FnCall& c) {
  if (fn_any_missing(c)) return;
  // Rounding down puts a datetime before 1960 on the day that contains it: -1 second belongs to
  // day -1, not day 0.
  c.num = std::floor(c.arg(0) / kSecondsPerDay);
}
void f_timepart(FnCall& c) {
  if (fn_any_missing(c)) return;
  // Subtracting the start of the day found as in DATEPART keeps the result from being negative: -1
  // gives 86399, one second before midnight.
  c.num = c.arg(0) - std::floor(c.arg(0) / kSecondsPerDay) * kSecondsPerDay;
}
void f_dhms(FnCall& c) {
  if (fn_any_missing(c)) return;
  // Only the day loses its fraction. Hours, minutes and seconds are not limited to their usual
  // ranges, so 25 hours on day 0 gives 90000, which lies in day 1.
  c.num = std::floor(c.arg(0)) * kSecondsPerDay + c.arg(1) * 3600 + c.arg(2) * 60 + c.arg(3);
}
void f_hms(FnCall& c) {
  if (fn_any_missing(c)) return;
  c.num = c.arg(0) * 3600 + c.arg(1) * 60 + c.arg(2);
}
void f_hour(FnCall& c) {
  if (fn_any_missing(c)) return;
  // Taking the remainder of a day lets the same code serve time and datetime values. fmod keeps
  // the sign of its argument, so negative values are moved up by one day: -1 becomes 86399 and
  // gives hour 23.
  double t = std::fmod(c.arg(0), kSecondsPerDay);
  if (t < 0) t += kSecondsPerDay;
  c.num = std::floor(t / 3600);
}
void f_minute(FnCall& c) {
  if (fn_any_missing(c)) return;
  // Whole hours do not affect the minute, so the remainder of one hour is enough: 3725 leaves 125,
  // which is minute 2.
  double t = std::fmod(c.arg(0), 3600);
  if (t < 0) t += 3600;
  c.num = std::floor(t / 60);
}
void f_second(FnCall& c) {
  if (fn_any_missing(c)) return;
  double t = std::fmod(c.arg(0), 60);
  // The fraction of the second is kept, unlike in HOUR and MINUTE, which round down.
  c.num = t < 0 ? t + 60 : t;
}

// One body serves YEAR, QTR, MONTH, DAY and WEEKDAY; the numbers in the function table must match
// the cases of the switch.
template <int Part>
void date_part(FnCall& c) {
  if (fn_any_missing(c)) return;
  long y;
  int m, d;
  if (!civil(c.arg(0), y, m, d)) return fn_invalid(c);
  switch (Part) {
    case 0: c.num = static_cast<double>(y); break;
    // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
    case 1: c.num = (m - 1) / 3 + 1; break;
    case 2: c.num = m; break;
    case 3: c.num = d; break;
    default: c.num = weekday_index(static_cast<long>(std::floor(c.arg(0)))) + 1; break;
  }
}

// Day count of the 30/360 convention.
double days_30_360(long y1, int m1, int d1, long y2, int m2, int d2) {
  // The order matters, since the second test sees the adjusted first day. 31 January to 31 March
  // counts 60 days, but 15 January to 31 March keeps the 31 and counts 76.
  if (d1 == 31) d1 = 30;
  if (d2 == 31 && d1 == 30) d2 = 30;
  return 360.0 * (y2 - y1) + 30.0 * (m2 - m1) + (d2 - d1);
}

void f_datdif(FnCall& c) {
  if (fn_any_missing(c)) return;
  std::string basis = c.n > 2 ? arg_text(c.args[2]) : "ACT/ACT";
  long y1, y2;
  int m1, d1, m2, d2;
  // Both dates are split before the basis is looked at, so a date out of range is invalid even for
  // the plain day count.
  if (!civil(c.arg(0), y1, m1, d1) || !civil(c.arg(1), y2, m2, d2)) return fn_invalid(c);
  if (basis == "ACT/ACT" || basis == "ACTUAL") c.num = std::floor(c.arg(1)) - std::floor(c.arg(0));
  else if (basis == "30/360") c.num = days_30_360(y1, m1, d1, y2, m2, d2);
  else fn_invalid(c);
}

void f_yrdif(FnCall& c) {
  if (fn_any_missing(c)) return;
  std::string basis = c.n > 2 ? arg_text(c.args[2]) : "ACT/ACT";
  double a = std::floor(c.arg(0)), b = std::floor(c.arg(1));
  long y1, y2;
  int m1, d1, m2, d2;
  if (!civil(a, y1, m1, d1) || !civil(b, y2, m2, d2)) return fn_invalid(c);
  if (basis == "30/360") c.num = days_30_360(y1, m1, d1, y2, m2, d2) / 360;
  else if (basis == "ACT/360") c.num = (b - a) / 360;
  else if (basis == "ACT/365") c.num = (b - a) / 365;
  else if (basis == "ACT/ACT" || basis == "ACTUAL") {
    // The actual basis divides the days in each calendar year by the length of that year. 1 July
    // 2023 to 1 July 2024 gives 184/365 + 182/366, about 1.0014.
    double sign = 1;
    // The loop needs ascending dates, so reversed arguments are swapped and the sign is restored
    // at the end. Months and days are not swapped because this branch does not use them.
    if (b < a) std::swap(a, b), sign = -1, std::swap(y1, y2);
    double years = 0;
    for (long y = y1; y <= y2; ++y) {
      double from = std::max(a, static_cast<double>(day_number(y, 1, 1)));
      double to = std::min(b, static_cast<double>(day_number(y + 1, 1, 1)));
      double len = static_cast<double>(day_number(y + 1, 1, 1) - day_number(y, 1, 1));
      // An end date on 1 January contributes nothing for its own year, and equal dates add up to
      // zero.
      if (to > from) years += (to - from) / len;
    }
    c.num = sign * years;
  } else if (basis == "AGE") {
    double sign = 1;
    if (b < a) {
      std::swap(a, b);
      sign = -1;
      std::swap(y1, y2), std::swap(m1, m2), std::swap(d1, d2);
    }
    long years = y2 - y1;
    // Counts only completed years: the last one is taken back if the anniversary has not been
    // reached in the end year.
    if (m2 < m1 || (m2 == m1 && d2 < d1)) --years;
    long ya = y1 + years;
    // A start on 29 February has its anniversary on 28 February in common years. From 29 February
    // 2000 to 28 February 2001 no year is complete yet, but the fraction is 365/365, so the result
    // is still 1.
    int dd = std::min(d1, days_in_month(ya, m1));
    double anniv = static_cast<double>(day_number(ya, m1, dd));
    int dn = std::min(d1, days_in_month(ya + 1, m1));
    double next = static_cast<double>(day_number(ya + 1, m1, dn));
    // The fraction is measured between the two anniversaries around the end date. 15 January 2000
    // to 15 July 2001 gives 1 + 181/365, about 1.496.
    c.num = sign * (static_cast<double>(years) + (b - anniv) / (next - anniv));
  } else {
    fn_invalid(c);
  }
}

}  // namespace

void add_date_functions() {
  // The two numbers are the least and greatest argument counts. Handlers read the required
  // arguments without checking the count, so lowering a minimum needs a test in the handler too.
  // The flag marks the rows whose result comes from the clock.
  static const LibraryFunction kRows[] = {
      {"MDY", 3, 3, "n", 'n', 0, f_mdy},
      {"YYQ", 2, 2, "n", 'n', 0, f_yyq},
      {"DATEJUL", 1, 1, "n", 'n', 0, f_datejul},
      {"JULDATE", 1, 1, "n", 'n', 0, f_juldate},
      {"TODAY", 0, 0, "n", 'n', 0, f_today, kFnNotFromArguments},
      {"DATE", 0, 0, "n", 'n', 0, f_today, kFnNotFromArguments},
      {"TIME", 0, 0, "n", 'n', 0, f_time, kFnNotFromArguments},
      {"DATETIME", 0, 0, "n", 'n', 0, f_datetime, kFnNotFromArguments},
      {"DATEPART", 1, 1, "n", 'n', 0, f_datepart},
      {"TIMEPART", 1, 1, "n", 'n', 0, f_timepart},
      {"DHMS", 4, 4, "n", 'n', 0, f_dhms},
      {"HMS", 3, 3, "n", 'n', 0, f_hms},
      {"HOUR", 1, 1, "n", 'n', 0, f_hour},
      {"MINUTE", 1, 1, "n", 'n', 0, f_minute},
      {"SECOND", 1, 1, "n", 'n', 0, f_second},
      {"YEAR", 1, 1, "n", 'n', 0, date_part<0>},
      {"QTR", 1, 1, "n", 'n', 0, date_part<1>},
      {"MONTH", 1, 1, "n", 'n', 0, date_part<2>},
      {"DAY", 1, 1, "n", 'n', 0, date_part<3>},
      {"WEEKDAY", 1, 1, "n", 'n', 0, date_part<4>},
      {"INTCK", 3, 4, "cnnc", 'n', 0, f_intck},
      {"INTNX", 3, 4, "cnnc", 'n', 0, f_intnx},
      {"DATDIF", 2, 3, "nnc", 'n', 0, f_datdif},
      {"YRDIF", 2, 3, "nnc", 'n', 0, f_yrdif},
  };
  for (const auto& r : kRows) register_function(r);
}

}  // namespace qor::platform::language

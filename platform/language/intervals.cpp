// INTCK and INTNX over day, week, month, quarter and year intervals. Intervals with a
// multiplier are counted from 1 January 1960 (weeks from Sunday 27 December 1959).
#include "platform/language/intervals.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/language/day_numbers.h"

namespace qor::platform::language {
namespace {

long floor_div(long a, long b) {
  long q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

long month_index(long day) {  // months since January 1960
  long y;
  int m, d;
  civil_date(day, y, m, d);
  return (y - 1960) * 12 + (m - 1);
}

long month_start(long index) {  // day number of the first day of month `index`
  long y = 1960 + floor_div(index, 12);
  int m = static_cast<int>(index - floor_div(index, 12) * 12) + 1;
  return day_number(y, m, 1);
}

constexpr long kFirstSunday = -5;  // 27 Dec 1959

// Index of the interval holding `day`, and the first day of an interval index.
long interval_index(const Interval& iv, long day) {
  switch (iv.unit) {
    case 1: return floor_div(day, iv.step);
    case 2: return floor_div(floor_div(day - kFirstSunday, 7), iv.step);
    default: return floor_div(month_index(day), iv.step);
  }
}

long interval_first(const Interval& iv, long index) {
  switch (iv.unit) {
    case 1: return index * iv.step;
    case 2: return kFirstSunday + index * iv.step * 7;
    default: return month_start(index * iv.step);
  }
}

}  // namespace

bool parse_interval(const std::string& raw, Interval& iv) {
  std::string s;
  for (char c : raw)
    if (c != ' ') s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  std::size_t i = s.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
  long mult = i < s.size() ? std::atol(s.c_str() + i) : 1;
  if (mult < 1 || mult > 10000 || s.size() - i > 5) return false;
  std::string base = s.substr(0, i);
  if (base == "DAY") iv = {1, mult};
  else if (base == "WEEK") iv = {2, mult};
  else if (base == "MONTH") iv = {3, mult};
  else if (base == "QTR") iv = {3, 3 * mult};
  else if (base == "YEAR") iv = {3, 12 * mult};
  else return false;
  return true;
}

double intck(const Interval& iv, double from, double to, bool continuous) {
  long a = static_cast<long>(std::floor(from)), b = static_cast<long>(std::floor(to));
  if (!continuous) return static_cast<double>(interval_index(iv, b) - interval_index(iv, a));
  // Continuous: complete intervals from `from`.
  if (iv.unit == 1) return static_cast<double>((b - a) / iv.step);
  if (iv.unit == 2) return static_cast<double>((b - a) / (7 * iv.step));
  long y1, y2;
  int m1, d1, m2, d2;
  civil_date(a, y1, m1, d1);
  civil_date(b, y2, m2, d2);
  long months = (y2 - y1) * 12 + (m2 - m1);
  if (months > 0 && d2 < d1 && !(d2 == days_in_month(y2, m2))) --months;
  if (months < 0 && d2 > d1 && !(d1 == days_in_month(y1, m1))) ++months;
  return static_cast<double>(months / iv.step);
}

bool intnx(const Interval& iv, double start, long n, char align, double& out) {
  long day = static_cast<long>(std::floor(start));
  long idx = interval_index(iv, day) + n;
  long first = interval_first(iv, idx);
  long next = interval_first(iv, idx + 1);
  switch (std::toupper(static_cast<unsigned char>(align))) {
    case 'B': out = static_cast<double>(first); return true;
    case 'E': out = static_cast<double>(next - 1); return true;
    case 'M': out = static_cast<double>(first + (next - first - 1) / 2); return true;
    case 'S': {
      if (iv.unit != 3) {
        out = static_cast<double>(day + (first - interval_first(iv, idx - n)));
        return true;
      }
      long y, fy;
      int m, d, fm, fd;
      civil_date(day, y, m, d);
      civil_date(first, fy, fm, fd);
      // same position in the interval: months into it and day of month (clamped)
      long months_in = month_index(day) - month_index(interval_first(iv, idx - n));
      long target = month_index(first) + months_in;
      long ty = 1960 + floor_div(target, 12);
      int tm = static_cast<int>(target - floor_div(target, 12) * 12) + 1;
      int td = std::min(d, days_in_month(ty, tm));
      out = static_cast<double>(day_number(ty, tm, td));
      return true;
    }
    default: return false;
  }
}

}  // namespace qor::platform::language

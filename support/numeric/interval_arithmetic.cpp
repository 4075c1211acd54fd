// Interval arithmetic: counting the boundaries crossed between two time values (zintck2),
// advancing a value by n intervals (zintnx2) and aligning within the interval reached (zintnx3).
// Pure functions of their arguments; every failure answers the missing value.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "host/missing.h"
#include "support/numeric/calendar_intervals.h"
#include "support/numeric/civil_dates.h"

namespace qor {
namespace {

using i64 = std::int64_t;

constexpr double kMaxMagnitude = 1.3407807929942597e152;
constexpr i64 kProductGuard = 2140894312;  // keeps w * n within the 32-bit range
constexpr double kSecondsPerDay = 86400.0;

std::atomic<intervals::FaultReporter> fault_reporter{nullptr};

// An internal error: a record whose base code no interval service knows.
void report_bad_code(const char* fmt, const char* routine, std::uint8_t code) {
  if (auto report = fault_reporter.load(std::memory_order_relaxed))
    report(fmt, routine, static_cast<int>(code));
}

i64 floordiv(i64 x, i64 d) {
  i64 q = x / d;
  if ((x % d != 0) && ((x < 0) != (d < 0))) --q;
  return q;
}
i64 floormod(i64 x, i64 d) { return x - d * floordiv(x, d); }

bool in_date_range(i64 date) { return date >= kIntMinDate && date <= kIntMaxDate; }

bool is_time_code(std::uint8_t code) {
  return code == kIntSecond || code == kIntMinute || code == kIntHour;
}
i64 time_unit(std::uint8_t code) {
  return code == kIntHour ? 3600 : code == kIntMinute ? 60 : 1;
}

// Width and start offset in seconds of a time interval (SECOND, MINUTE, HOUR); false when
// the record is not one. `routine` names the caller in the internal-error report.
struct TimeSpacing {
  double w, sigma;
};
bool time_spacing(const ZINTERVAL& r, const char* routine, TimeSpacing* t) {
  if (r.kind != 's') return false;
  if (!is_time_code(r.code)) {
    report_bad_code("%s: bad intcode=%i", routine, r.code);
    return false;
  }
  double unit = static_cast<double>(time_unit(r.code));
  t->w = (r.mult < 1 ? 1 : r.mult) * unit;
  t->sigma = r.shift * unit;
  return true;
}

// Base months per multi-interval of the month family (TENDAY and SEMIMONTH count their own
// units); 0 for codes outside the family.
i64 month_family_units(std::uint8_t code) {
  switch (code) {
    case kIntTenday:
    case kIntSemimonth:
    case kIntMonth: return 1;
    case kIntQtr: return 3;
    case kIntSemiyear: return 6;
    case kIntYear: return 12;
    default: return 0;
  }
}

// Position of a date in the month family: tendays, half months or months since January 1960.
i64 month_position(std::uint8_t code, i64 date) {
  i64 y;
  int m, d;
  civil_from_days(date, &y, &m, &d);
  i64 i = 12 * (y - 1960) + (m - 1);
  if (code == kIntTenday) return 3 * i + (d > 10) + (d > 20);
  if (code == kIntSemimonth) return 2 * i + (d > 15);
  return i;
}

// The first date of month-family position k.
i64 month_position_date(std::uint8_t code, i64 k) {
  if (code == kIntTenday) {
    i64 t = floormod(k, 3);
    int month = static_cast<int>(floordiv(floormod(k, 36), 3)) + 1;
    return days_from_civil(1960 + floordiv(k, 36), month, t == 0 ? 1 : t == 1 ? 11 : 21);
  }
  if (code == kIntSemimonth) {
    int month = static_cast<int>(floordiv(floormod(k, 24), 2)) + 1;
    return days_from_civil(1960 + floordiv(k, 24), month, floormod(k, 2) == 0 ? 1 : 16);
  }
  return days_from_civil(1960 + floordiv(k, 12), static_cast<int>(floormod(k, 12)) + 1, 1);
}

// Working days (WEEKDAY). Weekday index floormod(x + 5, 7), 0 = Sunday.
bool is_weekend(const ZINTERVAL& r, i64 x) { return r.weekend[floormod(x + 5, 7)] != 0; }

i64 back_to_workday(const ZINTERVAL& r, i64 x) {
  while (is_weekend(r, x)) --x;
  return x;
}

// Working days counted so that consecutive working days get consecutive numbers; each block
// of seven days starts on a Saturday (floordiv(x, 7) * 7 is a Friday).
i64 workday_number(const ZINTERVAL& r, i64 x) {
  i64 q = floordiv(x, 7);
  i64 n = r.workdays * q;
  for (i64 j = 1; j <= x - 7 * q; ++j) n += !is_weekend(r, 7 * q + j);
  return n;
}

double count_workdays(const ZINTERVAL& r, i64 a, i64 b, i64 sigma) {
  i64 wa = workday_number(r, back_to_workday(r, a));
  i64 wb = workday_number(r, back_to_workday(r, b));
  i64 m = r.mult < 1 ? 1 : r.mult;
  if (m == 1) return static_cast<double>(wb - wa);
  return static_cast<double>(floordiv(wb - sigma, m) - floordiv(wa - sigma, m));
}

// Advances date x by n WEEKDAY intervals; false when the result would not fit.
bool advance_workdays(const ZINTERVAL& r, i64 x, i64 n, i64 sigma, i64* out) {
  i64 m = r.mult < 1 ? 1 : r.mult;
  if (n != 0 && floordiv(kProductGuard, n < 0 ? -n : n) < m) return false;
  x = back_to_workday(r, x);
  if (m > 1) {
    n *= m;
    i64 c = workday_number(r, x);
    for (i64 back = c - (m * floordiv(c - sigma, m) + sigma); back > 0; --back)
      x = back_to_workday(r, x - 1);
  }
  x += 7 * floordiv(n, r.workdays);
  for (i64 k = floormod(n, r.workdays); k > 0; --k) {
    ++x;
    while (is_weekend(r, x)) ++x;
  }
  *out = x;
  return true;
}

// The date of a date-coded value, or false when the kind does not fit or it is out of range.
bool value_to_date(const ZINTERVAL& r, double v, i64* date) {
  double d;
  if (r.kind == 's')
    d = std::floor(v / kSecondsPerDay);
  else if (r.kind == 'd')
    d = v;
  else
    return false;
  if (!(d >= kIntMinDate && d <= kIntMaxDate)) return false;
  *date = static_cast<i64>(d);
  return true;
}

}  // namespace

void intervals::set_fault_reporter(FaultReporter reporter) {
  fault_reporter.store(reporter, std::memory_order_relaxed);
}

double zintck2(const ZINTERVAL* rec, double a, double b) {
  const double missing = missing_value();
  if (rec == nullptr || is_missing(a) || is_missing(b)) return missing;
  if (std::fabs(a) > kMaxMagnitude || std::fabs(b) > kMaxMagnitude) return missing;
  a = std::floor(a);
  b = std::floor(b);
  const ZINTERVAL& r = *rec;
  if (r.code == kIntObs) {
    if (r.kind != 'o') return missing;
    double m = r.mult < 1 ? 1.0 : r.mult;
    return std::floor(b / m) - std::floor(a / m);
  }
  if (r.code < kIntDay) {
    TimeSpacing t;
    if (!time_spacing(r, "zintck2", &t)) return missing;
    if (t.w == 1) return b - a;
    return std::floor((b - t.sigma) / t.w) - std::floor((a - t.sigma) / t.w);
  }

  i64 da, db;
  if (!value_to_date(r, a, &da) || !value_to_date(r, b, &db)) return missing;
  i64 m = r.mult < 1 ? 1 : r.mult;
  i64 sigma = r.shift;
  if (r.code == kIntWeekday) return r.workdays < 1 ? missing : count_workdays(r, da, db, sigma);
  i64 w, pa, pb;
  if (r.code == kIntDay || r.code == kIntWeek) {
    w = r.code == kIntWeek ? 7 * m : m;
    if (r.code == kIntWeek) sigma -= 5;
    pa = da;
    pb = db;
  } else if (r.code > kIntWeek && month_family_units(r.code) != 0) {
    w = m * month_family_units(r.code);
    pa = month_position(r.code, da);
    pb = month_position(r.code, db);
  } else {
    report_bad_code("%s: invalid intcode=%i", "zintck2", r.code);
    return missing;
  }
  if (w == 1) return static_cast<double>(pb - pa);
  return static_cast<double>(floordiv(pb - sigma, w) - floordiv(pa - sigma, w));
}

double zintnx2(const ZINTERVAL* rec, double x, double n) {
  const double missing = missing_value();
  if (rec == nullptr || is_missing(x) || is_missing(n) || !(std::fabs(n) <= 2147483647.0))
    return missing;
  x = std::floor(x + 1e-12);
  i64 steps = static_cast<i64>(std::floor(n + 1e-12));
  const ZINTERVAL& r = *rec;
  if (r.code == kIntObs) {
    if (r.kind != 'o') return missing;
    if (r.mult <= 1) return x + static_cast<double>(steps);
    double m = r.mult;
    return std::floor(x / m) * m + m * static_cast<double>(steps);
  }
  if (r.code < kIntDay) {
    TimeSpacing t;
    if (!time_spacing(r, "zintnx2", &t)) return missing;
    if (t.w == 1) return x + static_cast<double>(steps);
    return (std::floor((x - t.sigma) / t.w) + static_cast<double>(steps)) * t.w + t.sigma;
  }

  i64 date;
  if (!value_to_date(r, x, &date)) return missing;
  i64 m = r.mult < 1 ? 1 : r.mult;
  i64 sigma = r.shift;
  i64 abs_n = steps < 0 ? -steps : steps;
  i64 result;
  if (r.code == kIntWeekday) {
    if (r.workdays < 1 || !advance_workdays(r, date, steps, sigma, &result)) return missing;
  } else if (r.code == kIntDay || r.code == kIntWeek) {
    i64 w = r.code == kIntWeek ? 7 * m : m;
    if (r.code == kIntWeek) sigma -= 5;
    if (steps != 0 && floordiv(kProductGuard, abs_n) < w) return missing;
    result = w == 1 ? date + steps : w * (floordiv(date - sigma, w) + steps) + sigma;
  } else if (r.code > kIntWeek && month_family_units(r.code) != 0) {
    i64 w = m * month_family_units(r.code);
    i64 longest = r.code == kIntTenday ? 11 : r.code == kIntSemimonth ? 16 : 31;
    if (steps != 0 && floordiv(kProductGuard, abs_n) < w * longest) return missing;
    i64 p = month_position(r.code, date);
    i64 k = w == 1 ? p + steps : w * (floordiv(p - sigma, w) + steps) + sigma;
    result = month_position_date(r.code, k);
  } else {
    report_bad_code("%s: bad intcode=%i", r.code > kIntWeek ? "zintnx2: yearbase" : "zintnx2",
                    r.code);
    return missing;
  }
  if (!in_date_range(result)) return missing;
  double out = static_cast<double>(result);
  return r.kind == 's' ? out * kSecondsPerDay : out;
}

double zintnx3(const ZINTERVAL* rec, double x, double n, const char* align) {
  const double missing = missing_value();
  double y = zintnx2(rec, x, n);
  if (is_missing(y)) return missing;
  char how = align != nullptr ? *align : 'B';
  if (how == 'E') {
    double e = zintnx2(rec, x, n + 1);
    return is_missing(e) ? missing : e - 1;
  }
  if (how == 'M') {
    double z = zintnx2(rec, y, 1);
    return is_missing(z) ? missing : std::floor((y + z - 1) * 0.5);
  }
  if (how != 'S' || rec->code < 29) return y;

  // Same position: the offset of x in its own interval, capped at the target's last value.
  // Quarters, half years and years keep the day of the month, so they run on months.
  const ZINTERVAL* same = rec;
  ZINTERVAL month;
  i64 months = month_family_units(rec->code);
  if (rec->code >= kIntQtr && months != 0) {
    (void)zintstr(rec->kind == 's' ? "DTMONTH" : "MONTH", -1, &month);  // a known interval name
    n = std::floor(n + 1e-12) * (rec->mult < 1 ? 1 : rec->mult) * static_cast<double>(months);
    same = &month;
    y = zintnx2(same, x, n);
    if (is_missing(y)) return missing;
  } else if (rec->code > kIntMonth) {
    return y;
  }
  x = std::floor(x + 1e-12);
  double s = zintnx2(same, x, 0);
  double e = zintnx2(same, x, n + 1);
  if (is_missing(s) || is_missing(e)) return missing;
  double d = x - s;
  return d < e - y ? y + d : e - 1;
}

}  // namespace qor

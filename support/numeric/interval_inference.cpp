// Interval inference: the simplest interval, with multiplier and shift, of which three
// successive values of a series are all starting points or equally placed points.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/missing.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// Observation numbers are written as the digits of their multiplier; steps this large are
// not read as observation numbers.
constexpr double kMaxObservationStep = 1000000.0;

// A value meant to be whole: within 1e-6 above a whole number (1e-9 absorbs values just below).
bool whole(double v) {
  if (is_missing(v) || !std::isfinite(v)) return false;
  double t = v + 1e-9;
  return t - std::floor(t) <= 1e-6;
}

ZINTERVAL parse(const char* name) {
  ZINTERVAL r{};
  (void)zintstr(name, -1, &r);  // a known interval name
  return r;
}

// Appends text to the record's name; false when the name would exceed its 21 characters.
bool append_name(ZINTERVAL* r, const char* text) {
  int add = static_cast<int>(std::strlen(text));
  if (r->namelen + add > 21) return false;
  std::memcpy(r->name + r->namelen, text, add + 1);
  r->namelen = static_cast<std::int16_t>(r->namelen + add);
  return true;
}

class Triple {
 public:
  Triple(double a, double b, double c) : v_{a, b, c} {}

  double a() const { return v_[0]; }

  // Each value starts its interval of L.
  bool starts(const ZINTERVAL& L) const {
    for (double v : v_)
      if (zintnx2(&L, v, 0) != v) return false;
    return true;
  }

  // starts(L), or the values lie at one whole offset below k (counted in F) from the starts of
  // three successive intervals of L.
  bool aligned(const ZINTERVAL& L, const ZINTERVAL& F, double k) const {
    if (starts(L)) return true;
    double s[3];
    for (int i = 0; i < 3; ++i) s[i] = zintnx2(&L, v_[i], 0);
    return increasing(s) && equal_offsets(F, s, v_, k);
  }

  // Month-like spacing: starts of months, one day of successive months, last days of their
  // months, or one distance before the starts of successive months.
  bool monthly(const ZINTERVAL& M, const ZINTERVAL& D) const {
    if (aligned(M, D, 31)) return true;
    double next[3];
    bool last_days = true;
    for (int i = 0; i < 3; ++i) {
      next[i] = zintnx2(&M, v_[i], 1);
      if (next[i] != zintnx2(&D, v_[i], 1)) last_days = false;
    }
    if (last_days) return true;
    return increasing(next) && equal_offsets(D, v_, next, 31);
  }

  // Whether candidate R (parsed from a base name) fits the values with finer interval F and
  // factor k; R gains the multiplier and shift that make it fit.
  bool fits(ZINTERVAL* R, const ZINTERVAL& F, double k) const {
    double r1 = zintck2(&F, v_[0], v_[1]) / k;
    double r2 = zintck2(&F, v_[1], v_[2]) / k;
    if (!whole(r1) || !whole(r2) || !whole(std::max(r1, r2) / std::min(r1, r2))) return false;

    double c = std::min(zintck2(R, v_[0], v_[1]), zintck2(R, v_[1], v_[2]));
    if (is_missing(c)) return false;
    char digits[24];
    if (c > 1) {
      if (c > 2147483647.0) return false;
      R->mult = static_cast<std::int32_t>(c);
      std::snprintf(digits, sizeof digits, "%d", R->mult);
      if (!append_name(R, digits)) return false;
    }
    if (zintnx2(R, v_[0], 0) == v_[0]) return true;
    double off[3];
    for (int i = 0; i < 3; ++i) off[i] = zintck2(&F, zintnx2(R, v_[i], 0), v_[i]);
    if (is_missing(off[0]) || off[0] != off[1] || off[1] != off[2]) return false;
    R->shift = static_cast<std::int32_t>(off[0]);
    if (R->shift == 0) return true;
    std::snprintf(digits, sizeof digits, ".%lld", static_cast<long long>(R->shift) + 1);
    return append_name(R, digits);
  }

 private:
  static bool increasing(const double* s) {
    return !is_missing(s[0]) && !is_missing(s[1]) && !is_missing(s[2]) && s[0] < s[1] &&
           s[1] < s[2];
  }
  // Offsets zintck2(F, from[i], to[i]) are whole, below k and equal.
  static bool equal_offsets(const ZINTERVAL& F, const double* from, const double* to, double k) {
    double o[3];
    for (int i = 0; i < 3; ++i) {
      o[i] = zintck2(&F, from[i], to[i]);
      if (!whole(o[i]) || !(o[i] < k)) return false;
    }
    return o[0] == o[1] && o[1] == o[2];
  }

  double v_[3];
};

// Tries the candidates in order with finer interval F and factor k; the first that fits
// goes to *out.
bool first_fit(const Triple& t, std::initializer_list<const char*> names, const ZINTERVAL& F,
               double k, ZINTERVAL* out) {
  for (const char* name : names) {
    ZINTERVAL R = parse(name);
    if (t.fits(&R, F, k)) {
      *out = R;
      return true;
    }
  }
  return false;
}

// The search over the date intervals; with datetime set every name takes the DT prefix and
// the values are seconds.
bool date_search(const Triple& t, bool datetime, ZINTERVAL* out) {
  auto named = [datetime](const char* base) {
    char name[24];
    std::snprintf(name, sizeof name, "%s%s", datetime ? "DT" : "", base);
    return parse(name);
  };
  ZINTERVAL month = named("MONTH"), day = named("DAY");
  if (t.monthly(month, day)) {
    const char* years[] = {"YEAR", "SEMIYEAR", "QTR"};
    const double factors[] = {12, 6, 3};
    for (int i = 0; i < 3; ++i) {
      ZINTERVAL R = named(years[i]);
      if (t.fits(&R, month, factors[i])) return *out = R, true;
    }
    ZINTERVAL R = month;
    if (t.fits(&R, month, 1)) return *out = R, true;
  }
  for (const char* base : {"SEMIMONTH", "TENDAY"}) {
    ZINTERVAL L = named(base);
    if (t.aligned(L, day, base[0] == 'S' ? 15 : 10) && t.fits(&L, named(base), 1))
      return *out = L, true;
  }
  bool day_level = datetime ? t.aligned(day, parse("HOUR"), 24) : t.starts(day);
  if (!day_level) return false;
  ZINTERVAL R = named("WEEK");
  if (t.fits(&R, day, 7)) return *out = R, true;
  for (const char* base : {"DAY", "WEEKDAY", "WEEKDAY56W", "WEEKDAY1W", "WEEKDAY7W"}) {
    R = named(base);
    if (t.fits(&R, day, 1)) return *out = R, true;
  }
  return false;
}

bool datetime_search(const Triple& t, double d1, ZINTERVAL* out) {
  if (whole(d1 / kSecondsPerDay) && date_search(t, true, out)) return true;
  ZINTERVAL hour = parse("HOUR"), minute = parse("MINUTE"), second = parse("SECOND");
  if (t.aligned(hour, minute, 60) && first_fit(t, {"HOUR"}, hour, 1, out)) return true;
  if (t.aligned(minute, second, 60) && first_fit(t, {"MINUTE"}, minute, 1, out)) return true;
  return t.starts(second) && first_fit(t, {"SECOND"}, second, 1, out);
}

}  // namespace

int zintget(double a, double b, double c, ZINTERVAL* rec, ZSEASON* sea) {
  std::memset(rec, 0, sizeof *rec);
  if (sea != nullptr) std::memset(sea, 0, sizeof *sea);
  if (is_missing(a) || is_missing(b) || is_missing(c)) return 2;
  double d1 = std::floor(b) - std::floor(a);
  double d2 = std::floor(c) - std::floor(b);
  if (d1 < 1 || d2 < 1) return 3;

  double step = std::min(d1, d2);
  double hours = step / 3600 + 1e-9;
  bool datetime = c >= kSecondsPerDay || a <= -kSecondsPerDay ||
                  (step >= 3600 && hours - std::floor(hours) < 1e-6);
  double scale = datetime ? kSecondsPerDay : 1;
  if (a / scale < kIntMinDate || c / scale > kIntMaxDate) return 3;

  Triple t(a, b, c);
  ZINTERVAL found;
  bool ok = datetime ? datetime_search(t, d1, &found) : date_search(t, false, &found);
  if (ok && found.code == kIntDay && a > 0 && a < 1000) {
    // Small day numbers are read as observation numbers. A step too large to be one is
    // no interval at all.
    if (step >= kMaxObservationStep) {
      ok = false;
    } else {
      double big = std::max(d1, d2);
      int m = std::fmod(big, step) == 0 ? static_cast<int>(step) : 1;
      std::memset(&found, 0, sizeof found);
      found.kind = 'o';
      found.code = kIntObs;
      found.mult = m;
      int len = std::snprintf(found.name, sizeof found.name, "%d", m);
      found.namelen = static_cast<std::int16_t>(len);
    }
  }
  if (!ok) {
    rec->kind = 'u';
    rec->mult = 1;
    return 1;
  }
  *rec = found;
  if (sea != nullptr) {
    (void)zintsea(rec, a, &sea->season, &sea->nseasons);  // none: season and count 0
    intervals::set_identifier_format(rec, sea);
  }
  return 0;
}

}  // namespace qor

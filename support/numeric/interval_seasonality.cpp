// Seasonality of an interval: the seasonal cycle (months within a year, days within a week,
// hours within a day ...) and the number of intervals in one season.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "host/missing.h"
#include "support/numeric/calendar_intervals.h"

namespace qor {
namespace {

// The seasonal interval of a base code and the count for the multipliers that divide it
// evenly; count 0 means the count has to be measured.
struct SeasonRule {
  const char* season;  // without the DT prefix; null when the code has no season
  int count;
};

bool one_of(int m, std::initializer_list<int> allowed) {
  for (int a : allowed)
    if (a == m) return true;
  return false;
}

SeasonRule season_rule(const ZINTERVAL& r) {
  int m = r.mult;
  auto divide = [m](const char* season, int cycle, std::initializer_list<int> fixed) {
    return SeasonRule{season, one_of(m, fixed) ? cycle / m : 0};
  };
  switch (r.code) {
    case kIntSecond: return divide("MINUTE", 60, {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30});
    case kIntMinute: return divide("HOUR", 60, {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30});
    case kIntHour: return divide("DAY", 24, {1, 2, 3, 4, 6, 8, 12});
    case kIntDay: return divide("WEEK", 7, {1});
    case kIntWeekday: return {"WEEK", r.workdays};
    case kIntWeek: return divide("YEAR", 52, {1, 2, 4, 13, 26});
    case kIntTenday: return divide("YEAR", 36, {1, 2, 3, 4, 6, 9, 12, 18});
    case kIntSemimonth: return divide("YEAR", 24, {1, 2, 3, 4, 6, 8, 12});
    case kIntMonth: return divide("YEAR", 12, {1, 2, 3, 4, 6});
    case kIntQtr: return divide("YEAR", 4, {1, 2});
    case kIntSemiyear: return divide("YEAR", 2, {1});
    case kIntYear: return divide("YEAR", 1, {1});
    default: return {nullptr, 0};
  }
}

// Intervals of rec in the season that contains `reference`; 0 when they do not tile it.
int measure_count(const ZINTERVAL& rec, const ZINTERVAL& season, double reference) {
  double s = zintnx2(&season, reference, 0);
  if (is_missing(s)) s = 0;
  double e = zintnx2(&season, s, 1);
  if (is_missing(e)) return 0;
  if (zintnx2(&rec, s, 0) != s || zintnx2(&rec, e, 0) != e) return 0;
  double count = zintck2(&rec, s, e);
  if (is_missing(count) || count < 1 || count >= 101) return 0;
  return static_cast<int>(count);
}

}  // namespace

int zintsea(const ZINTERVAL* rec, double reference, ZINTERVAL* season, std::int32_t* nseasons) {
  std::memset(season, 0, sizeof *season);
  *nseasons = 0;
  if (rec == nullptr || rec->code == 0) return 2;
  SeasonRule rule = season_rule(*rec);
  if (rule.season == nullptr) return 1;

  char name[16] = "DT";
  std::strcpy(name + (rec->kind == 's' ? 2 : 0), rule.season);
  (void)zintstr(name, -1, season);  // a known interval name
  int count = rule.count != 0 ? rule.count : measure_count(*rec, *season, reference);
  if (count == 0) {
    std::memset(season, 0, sizeof *season);
    return 1;
  }
  *nseasons = count;
  return 0;
}

}  // namespace qor

// The value date of a simulation horizon.
#include "support/numeric/horizon_dates.h"

#include <cmath>

#include "host/missing.h"

namespace qor {

double simulation_value_date(double eval_date, double more_date, const ZINTERVAL* interval,
                             double base_date, int n) {
  if (!is_missing(eval_date)) {
    if (eval_date >= 0) return eval_date;
    if (is_missing(more_date)) return base_date;
    n = static_cast<int>(more_date);
  }
  if (!interval) return base_date;
  // Date-time intervals count in seconds from the start of the base date.
  if (interval->code >= 2 && interval->code <= 24) {
    constexpr double kTiny = 1.110223024625157e-16;  // 2^-53
    double seconds = std::floor((base_date + kTiny) * 86400);
    return zintnx2(interval, seconds, n) / 86400;
  }
  return zintnx2(interval, base_date, n);
}

std::vector<int> simulation_horizons(const std::int32_t* given, int count, int largest) {
  if (!given) count = 0;
  if (count >= 2) return std::vector<int>(given, given + count);
  if (count == 1 && given[0] > largest) largest = given[0];
  return {largest > 1 ? largest : 1};
}

}  // namespace qor

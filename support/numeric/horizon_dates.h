// The value date of a simulation horizon: what the simulation's rows carry as the state date of
// each horizon and what the record of the analysis' cube lists, from one routine.
#pragma once
#include <cstdint>
#include <vector>

#include "support/numeric/calendar_intervals.h"

namespace qor {

// The value date of a horizon of n intervals: EVALDATE (not missing, at least 0) wins; a
// negative EVALDATE gives the base date without MOREDATE, else MOREDATE's integer part
// intervals; otherwise n intervals after the base date (date-time intervals in seconds).
double simulation_value_date(double eval_date, double more_date, const ZINTERVAL* interval,
                             double base_date, int n);

// The horizons a simulation runs: the list it gives (count of them at given) when it gives two
// or more, else one horizon, the largest of the one given and largest, at least 1.
std::vector<int> simulation_horizons(const std::int32_t* given, int count, int largest);

}  // namespace qor

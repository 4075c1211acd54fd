// Date intervals for INTCK and INTNX: DAY, WEEK, MONTH, QTR and YEAR with multipliers
// (MONTH2, YEAR5, ...). Kept apart so the calendar services can take them over.
#pragma once
#include <string>

namespace qor::platform::language {

struct Interval {
  int unit = 0;  // 1 day, 2 week, 3 month (QTR and YEAR are months x3 and x12)
  long step = 1; // days, weeks or months per interval
};

// "MONTH2" -> {month, 2}; false when not known.
bool parse_interval(const std::string& name, Interval& iv);
// Number of interval boundaries from `from` to `to` (discrete), or complete intervals
// (continuous).
double intck(const Interval& iv, double from, double to, bool continuous);
// The date `n` intervals after the one holding `start`, aligned by 'B', 'M', 'E' or 'S'.
bool intnx(const Interval& iv, double start, long n, char align, double& out);

}  // namespace qor::platform::language

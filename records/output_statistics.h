// The table of output-variable statistics that the OUTV_ELEM built-in reads: one entry per
// element ("NAME_i") with the statistics a keyword selects. The simulations fill it from their
// completed statistics; the post-price values use the same form.
#pragma once
#include <cstdint>

namespace qor {

// The statistics of one entry, in the order of the OUTV_ELEM keywords.
constexpr int kOutputStatistics = 10;
constexpr int kStatMtm = 0, kStatVar = 1, kStatMin = 2, kStatMax = 3, kStatStd = 4,
              kStatMean = 5, kStatValue = 6, kStatVarLower = 7, kStatVarUpper = 8,
              kStatMedian = 9;
struct OutputElementStatistics {
  char name[40];
  std::int32_t length;
  double values[kOutputStatistics];
};
struct OutputStatisticsTable {
  OutputElementStatistics* entries;
  std::int32_t count;
};

}  // namespace qor

// Extreme-value estimates for quantiles far in the tails: Hill's estimator of
// the tail index from the k most extreme values, the extrapolated quantile
// beyond the tail threshold and the mean beyond it. A caller's block caches
// location, scale and tail indices between calls.
#pragma once
#include <cstdint>

namespace qor {

// Flag bits of ZEXTTAIL.
constexpr std::uint8_t kExtDescending = 0x01;
constexpr std::uint8_t kExtUpperKnown = 0x02;
constexpr std::uint8_t kExtLowerKnown = 0x04;
constexpr std::uint8_t kExtScaleKnown = 0x08;
constexpr std::uint8_t kExtUpperWanted = 0x10;
constexpr std::uint8_t kExtLowerWanted = 0x20;
constexpr std::uint8_t kExtMeanKnown = 0x40;
constexpr std::uint8_t kExtLocationKnown = 0x80;

struct ZEXTTAIL {
  const double
      *values;     // the sample, sorted (descending when kExtDescending is set)
  std::int32_t n;  // at least 100
  std::int32_t k;  // tail size; normalised to trunc(0.1 n) and stored back
  double location; // median
  double mean;
  double scale; // standard deviation
  std::uint8_t flags;
  std::int32_t definition; // percentile definition 1 to 5 (others count as 1)
  double loweralpha;       // Hill index of the lower tail
  double upperalpha;       // Hill index of the upper tail
  std::int32_t lowerpos;   // 0-based position of the lower threshold value
  std::int32_t upperpos;   // 0-based position of the upper threshold value
};

// Location, scale and the wanted tail indices. 0; 1 when n is below 100; 2 for
// a missing or degenerate location or scale, or a tail index that cannot be
// formed.
std::int32_t zextalf(ZEXTTAIL *tail);

// Hill's tail index from the k extreme values of a sorted sample; kind 0 lower
// tail of ascending data, 1 upper of ascending, 2 lower of descending, 3 upper
// of descending. 0, or 2 for a value not beyond the location or a vanishing
// sum.
std::int32_t calcHillAlpha(const double *values, std::int32_t n, std::int32_t k,
                           double location, double scale, std::int32_t kind,
                           double *alpha, std::int32_t *threshold);

// The extreme p-quantile and the mean beyond it (missing for a tail index of 1
// or below). 0; 1 when n is below 100; 3 for p outside (0, 1) or p = 0.5; a
// status of zextalf. The outputs are written on success only.
std::int32_t zextqua(ZEXTTAIL *tail, double p, double *quantile,
                     double *meanbeyond);

} // namespace qor

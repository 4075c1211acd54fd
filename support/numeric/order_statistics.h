// Confidence limits of a quantile of n simulated values as a pair of order
// statistics: the two-sided ranks by bisection on a binomial tail (ztvar2) and
// the symmetric ranks m -/+ d around m = trunc(np) (ztvar).
#pragma once
#include <cstdint>

namespace qor {

// An objective of the rank searches: (level, rank or half-width, n, p).
using ZTVAROBJ = double (*)(double level, std::int32_t i, std::int32_t n,
                            double p);

// Bisection over the ranks 1 .. N for an objective that falls as the rank
// grows: the last rank whose objective was not negative when the ends meet (1
// when even rank 1 fails).
std::int32_t binsearch(ZTVAROBJ objective, std::int32_t N, double level,
                       double p, std::int32_t n);

// P(Bin(n, i/n) <= np) - level; the largest double when the incomplete beta
// fails.
double minf2(double level, std::int32_t i, std::int32_t n, double p);

// P(np - d - 1 < Bin(n, p) <= np + d - 1) - level; the largest double on
// failure.
double minf(double level, std::int32_t d, std::int32_t n, double p);

// 1-based ranks of the order statistics bracketing the p-quantile at the given
// level. 0, or 1 when no interval exists (the ranks are then not written).
std::int32_t ztvar2(std::int32_t n, double p, double level, std::int32_t *lower,
                    std::int32_t *upper);

// Symmetric ranks m - d and m + d, d the smallest half-width whose coverage
// reaches the level. 0; 1 for bad arguments, when no half-width fits in the
// sample, or when the coverage misses the band [level, level + 0.05] (the ranks
// are written in the last case).
std::int32_t ztvar(std::int32_t n, double p, double level, std::int32_t *lower,
                   std::int32_t *upper);

} // namespace qor

// Order-statistic confidence limits of a quantile: bisection on binomial tail
// probabilities taken through the incomplete beta function.
#include "support/numeric/order_statistics.h"

#include <cmath>

#include "support/numeric/quantiles.h"

namespace qor {

namespace {

// Turns binomial tail probabilities into ranks whose order statistics enclose a quantile. The
// objectives minf2 and minf return probability minus level, so the sign steers the searches:
// ztvar2 runs binsearch over the ranks once per end, while ztvar bisects a half-width itself. A
// failed tail probability comes back as kHuge, which a search reads as a level that was met.
constexpr double kHuge = 1.7976931348623157e308;

} // namespace

std::int32_t binsearch(ZTVAROBJ objective, std::int32_t N, double level,
                       double p, std::int32_t n) {
  std::int32_t lo = 1, hi = N, mid = (N + 1) / 2;
  double v = objective(level, mid, n, p);
  while (mid != lo && mid != hi) {
    if (v < 0)
      hi = mid;
    else
      lo = mid;
    // The loop stops once lo and hi are neighbours, so for N > 1 the result is lo, and rank N
    // itself is never evaluated.
    mid = (lo + hi) / 2;
    v = objective(level, mid, n, p);
  }
  return mid;
}

double minf2(double level, std::int32_t i, std::int32_t n, double p) {
  double prob;
  if (binomial_cdf(n, static_cast<double>(i) / n, n * p, &prob) != 0)
    return kHuge;
  return prob - level;
}

double minf(double level, std::int32_t d, std::int32_t n, double p) {
  double upper, lower;
  if (binomial_cdf(n, p, n * p + d - 1, &upper) != 0)
    return kHuge;
  if (binomial_cdf(n, p, n * p - d - 1, &lower) != 0)
    return kHuge;
  return upper - lower - level;
}

std::int32_t ztvar2(std::int32_t n, double p, double level, std::int32_t *lower,
                    std::int32_t *upper) {
  std::int32_t i1 = binsearch(minf2, n, level, p, n);
  // A rank that clears the level by less than 0.01 is moved one further out, trading width for
  // margin.
  if (i1 > 1 && minf2(level, i1, n, p) < 0.01)
    --i1;
  if (minf2(level, i1, n, p) < 0 && i1 == 1)
    return 1;
  std::int32_t i2 = binsearch(minf2, n, 1 - level, p, n);
  if (i2 - n * p > 1 && minf2(1 - level, i2, n, p) > 0.01)
    ++i2;
  if (minf2(1 - level, i2, n, p) > 0 && i2 == n)
    return 1;
  *lower = i1;
  *upper = i2;
  return 0;
}

std::int32_t ztvar(std::int32_t n, double p, double level, std::int32_t *lower,
                   std::int32_t *upper) {
  if (n <= 3 || !(p > 0 && p < 1) || !(level > 0 && level < 1) || !lower ||
      !upper)
    return 1;
  auto m = static_cast<std::int32_t>(n * p);
  // Keeps m - d >= 1 and m + d <= n - 1: n = 100 and p = 0.9 give m = 90 and limit 9, so ranks 81
  // and 99 at the widest.
  std::int32_t limit = p <= 0.5 ? m - 1 : n - m - 1;
  if (limit < 1)
    return 1;
  // The coverage grows with d: the smallest half-width in 1 .. limit whose
  // coverage reaches the level, or limit when none does.
  std::int32_t lo = 1, hi = limit;
  if (minf(level, limit, n, p) >= 0) {
    while (lo < hi) {
      std::int32_t mid = lo + (hi - lo) / 2;
      if (minf(level, mid, n, p) >= 0)
        hi = mid;
      else
        lo = mid + 1;
    }
  } else {
    lo = limit;
  }
  std::int32_t d = lo;
  double v = minf(level, d, n, p);
  if (m - d > 1 && v < 0) {
    ++d;
    v = minf(level, d, n, p);
  }
  *lower = m - d;
  *upper = m + d;
  // A failed probability leaves v at kHuge, which is above 0.05 and so also returns 1.
  return v < 0 || v > 0.05 ? 1 : 0;
}

} // namespace qor

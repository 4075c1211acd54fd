// Extreme-value tail index (Hill) and the extrapolated quantiles and tail means
// that follow from it, cached on the caller's ZEXTTAIL block.
#include "support/numeric/extreme_values.h"

#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"
#include "support/numeric/quantiles.h"

namespace qor {

namespace {

constexpr double kTiny = 1.110223024625157e-13;
constexpr double kSmallest = 2.225073858507202e-308;

// Keeps a caller's k only from 2 up to just below n / 2 (integer division); with n = 250, 124
// stays and 125 becomes 25. The result goes back into the block, so the Hill index and the ratio k
// / n in zextqua use the same k.
void normalise_tail_size(ZEXTTAIL *t) {
  if (t->k <= 1 || t->k >= t->n / 2)
    t->k = static_cast<std::int32_t>(0.1 * t->n);
}

std::int32_t find_location(ZEXTTAIL *t) {
  std::int32_t def =
      t->definition >= 1 && t->definition <= 5 ? t->definition : 1;
  double lower, upper = 0;
  double w = zunifct(def, t->n, 0.5, &lower, &upper);
  if (upper > t->n)
    upper = lower;
  auto lo = static_cast<std::int32_t>(lower),
       up = static_cast<std::int32_t>(upper);
  t->location = (1 - w) * t->values[lo] + w * t->values[up];
  t->flags |= kExtLocationKnown;
  return std::isnan(t->location) ? 2 : 0;
}

std::int32_t find_scale(ZEXTTAIL *t) {
  double sum = 0, squares = 0;
  for (std::int32_t i = 0; i < t->n; ++i) {
    sum += t->values[i];
    squares += t->values[i] * t->values[i];
  }
  // A mean already flagged as known is kept, and the sum of squares below is then taken about that
  // value.
  if (!(t->flags & kExtMeanKnown))
    t->mean = sum / t->n;
  t->flags |= kExtMeanKnown;
  double n = t->n, css = squares - n * t->mean * t->mean;
  // The threshold is relative to the mean because the subtraction cancels nearly all digits when
  // the values are almost equal.
  if (css < kTiny * n * t->mean * t->mean)
    return 2;
  t->scale = std::sqrt(css / (t->definition == 1 ? n : n - 1));
  t->flags |= kExtScaleKnown;
  return 0;
}

} // namespace

std::int32_t calcHillAlpha(const double *values, std::int32_t n, std::int32_t k,
                           double location, double scale, std::int32_t kind,
                           double *alpha, std::int32_t *threshold) {
  // Written as a negation so that a NaN scale is rejected too.
  if (!(scale >= kTiny))
    return 2;
  bool lower = kind == 0 || kind == 2;
  bool head = kind == 0 || kind == 3; // the extremes are the first k values
  std::int32_t first = head ? 0 : n - k;
  // The threshold is the next value inward from the k extremes: with n = 100 and k = 10, index 10
  // at the head or 89 at the end.
  std::int32_t at = head ? k : n - k - 1;
  auto y = [&](double x) {
    return (lower ? location - x : x - location) / scale;
  };
  double sum = 0;
  for (std::int32_t i = first; i < first + k; ++i) {
    double v = y(values[i]);
    if (!(v > kSmallest))
      return 2;
    sum += std::log(v);
  }
  double yt = y(values[at]);
  if (!(yt > kSmallest))
    return 2;
  double h = sum / k - std::log(yt);
  // Happens when the k extremes all tie with the threshold; the reciprocal would blow up.
  if (h > -kSmallest && h < kSmallest)
    return 2;
  *alpha = 1 / h;
  *threshold = at;
  return 0;
}

std::int32_t zextalf(ZEXTTAIL *t) {
  if (t->n <= 99)
    return 1;
  if (!(t->flags & kExtLocationKnown) && find_location(t) != 0)
    return 2;
  // find_location sets its flag even for a NaN result, so a repeated call skips it and must be
  // stopped here.
  if (std::isnan(t->location))
    return 2;
  if (!(t->flags & kExtScaleKnown) && find_scale(t) != 0)
    return 2;
  // An all-zero sample passes find_scale's relative test with scale 0 and is caught here.
  if (!(t->scale >= kTiny))
    return 2;
  normalise_tail_size(t);
  bool descending = t->flags & kExtDescending;
  if (t->flags & kExtLowerWanted) {
    std::int32_t rc =
        calcHillAlpha(t->values, t->n, t->k, t->location, t->scale,
                      descending ? 2 : 0, &t->loweralpha, &t->lowerpos);
    if (rc != 0)
      return rc;
    t->flags |= kExtLowerKnown;
  }
  if (t->flags & kExtUpperWanted) {
    std::int32_t rc =
        calcHillAlpha(t->values, t->n, t->k, t->location, t->scale,
                      descending ? 3 : 1, &t->upperalpha, &t->upperpos);
    if (rc != 0)
      return rc;
    t->flags |= kExtUpperKnown;
  }
  return 0;
}

std::int32_t zextqua(ZEXTTAIL *t, double p, double *quantile,
                     double *meanbeyond) {
  if (t->n <= 99)
    return 1;
  if (!(p > 0 && p < 1) || p == 0.5)
    return 3;
  normalise_tail_size(t);
  double r = static_cast<double>(t->k) / t->n;
  bool lower = p < 0.5;
  std::uint8_t known = lower ? kExtLowerKnown : kExtUpperKnown;
  if (!(t->flags & known)) {
    t->flags |= lower ? kExtLowerWanted : kExtUpperWanted;
    std::int32_t rc = zextalf(t);
    if (rc != 0)
      return rc;
  }
  double alpha = lower ? t->loweralpha : t->upperalpha;
  double loc = t->location;
  std::int32_t status;
  double q;
  // Stretches the threshold's distance from the location: k / n = 0.1, p = 0.001 and alpha = 2
  // give 100^(1/2), ten times that distance.
  if (lower)
    q = loc -
        (loc - t->values[t->lowerpos]) * zpower(r / p, 1 / alpha, &status);
  else
    q = loc + (t->values[t->upperpos] - loc) *
                  zpower(r / (1 - p), 1 / alpha, &status);
  // The tail mean is finite only for a tail index above 1 (at 1 the formula
  // divides by zero).
  double beyond = missing_value();
  if (alpha > 1) {
    // With alpha = 2 the tail mean lies twice as far from the location as the quantile.
    double factor = alpha / (alpha - 1);
    beyond = lower ? loc - (loc - q) * factor : loc + (q - loc) * factor;
  }
  *quantile = q;
  *meanbeyond = beyond;
  return 0;
}

} // namespace qor

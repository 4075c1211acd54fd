// Power with status: x^y that never yields an infinity or a NaN. Overflow and undefined cases
// come back as the missing value with a status; underflow comes back as 0.
#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"

namespace qor {

namespace {
constexpr double kHugeBase = 1.3407807929943e+154;  // sqrt of the largest double
constexpr double kLnMax = 709.78271289339;
constexpr double kLnMin = -708.3964185;
constexpr double kSquareMultiplyLimit = 72.0873067782343;  // 104 ln 2
constexpr double kIntLimit = 2147483647.0;
}  // namespace

double zpower(double x, double y, std::int32_t* status) {
  *status = 0;
  if (x == 0) {
    if (y > 0) return 0;
    *status = 3;
    return missing_value();
  }
  if (y > 0 && y == 1) return x;
  if (y == 0) return 1;

  double ax = std::fabs(x);
  bool integral = std::fabs(y) < kIntLimit && y == std::trunc(y);
  bool odd = integral && (static_cast<std::int64_t>(std::trunc(y)) % 2 != 0);
  if (x < 0 && !integral) {
    *status = 2;
    return missing_value();
  }
  bool negate = x < 0 && odd;
  if (ax == 1) return negate ? -1.0 : 1.0;
  if (ax >= kHugeBase) {
    if (y > 0) {
      *status = 1;
      return missing_value();
    }
    return 0;
  }
  double t = y * std::log(ax) * 1.0000000000000007;
  if (t >= kLnMax) {
    *status = 1;
    return missing_value();
  }
  if (t <= kLnMin) return 0;

  double r;
  if (integral && std::fabs(t) < kSquareMultiplyLimit) {
    auto n = static_cast<std::uint32_t>(std::fabs(y));
    double base = ax;
    r = 1;
    while (n != 0) {
      if (n & 1u) r *= base;
      base *= base;
      n >>= 1;
    }
    if (y < 0) r = 1 / r;
  } else {
    r = std::pow(ax, y);
  }
  return negate ? -r : r;
}

}  // namespace qor

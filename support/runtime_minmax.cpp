// Integer and floating minimum and maximum, absolute value, division records and log2.
// fmax and fmin keep their own rules for unordered (NaN) operands.
#include <climits>
#include <cmath>

#include "support/runtime.h"

namespace qor {

int max(int a, int b) { return a > b ? a : b; }
int lmax(int a, int b) { return a > b ? a : b; }
int qxmax(int a, int b) { return a > b ? a : b; }
int min(int a, int b) { return a < b ? a : b; }
int lmin(int a, int b) { return a < b ? a : b; }
int qxmin(int a, int b) { return a < b ? a : b; }
std::int64_t qxlmax(std::int64_t a, std::int64_t b) { return a > b ? a : b; }
std::int64_t qxlmin(std::int64_t a, std::int64_t b) { return a < b ? a : b; }

double fmax(double a, double b) {
  if (a < b || std::isunordered(a, b)) return b;
  return a;
}

double fmin(double a, double b) { return a <= b ? a : b; }
double qxfmax(double a, double b) { return a > b ? a : b; }
double qxfmin(double a, double b) { return a < b ? a : b; }

std::int64_t qxlabs(std::int64_t v) {
  // The most negative value has no positive counterpart; it is returned unchanged rather
  // than overflowing.
  return v < 0 && v != INT64_MIN ? -v : v;
}

// A zero divisor gives quotient 0 and the dividend as remainder; the one overflowing case
// (most negative value divided by -1) gives that value and remainder 0.
QXIDIV qxidiv(std::int32_t a, std::int32_t b) {
  if (b == 0) return {0, a};
  if (b == -1) return {a == INT32_MIN ? a : -a, 0};
  return {a / b, a % b};
}

QXLDIV qxldiv(std::int64_t a, std::int64_t b) {
  if (b == 0) return {0, a};
  if (b == -1) return {a == INT64_MIN ? a : -a, 0};
  return {a / b, a % b};
}

double qxlog2(double x) {
  int e = 0;
  double m = std::frexp(x, &e);
  if (m == 0.5) return e - 1;
  return std::log(x) * 1.4426950408889634;
}

}  // namespace qor

// Yield to maturity and durations of fixed-income cash flows, and the root
// finder they use: Newton's method safeguarded by bisection.
#pragma once
#include <cstdint>

namespace qor {

// Function block of the root finder: the function reads x and fills f and
// fprime, or sets error to nonzero.
struct ZNRFUNC {
  double x;
  double f;
  double fprime;
  const void *data;
  std::int32_t error;
};
using ZNRFN = void (*)(ZNRFUNC *block);

// Root-finder block of znrbis.
struct ZNRBIS {
  double lower;     // x1
  double upper;     // x2
  double tolerance; // the search stops when a step is smaller than this
  ZNRFN function;
  std::int32_t maxiter;
  double root; // written on success only
  ZNRFUNC *block;
};

// The yield problem handed to the yield function: kind 1 annual, 2 continuous
// compounding.
struct ZYTMDATA {
  std::int32_t kind;
  std::int32_t n;
  const double *times;
  const double *flows;
  double price;
};

// Adds the time-weighted present value of the flows at rate r to *A and their
// present value to *B (both unchanged on error). Missing times skip a flow,
// missing flows count as 0. *error 0, or 1 (bad n, r, a negative time, an
// overflowing term) or the power's status.
void zduracc(double *A, double *B, std::int32_t n, const double *times,
             const double *flows, double r, std::int32_t *error);

// Macaulay duration A / B; *error 1 for missing sums, A < 0 or B = 0.
void zdurmac(double *duration, double A, double B, std::int32_t *error);

// Modified duration A / ((1 + r) B); *error 1 for missing values or sums of
// opposite signs, 2 for B = 0.
void zdurmod(double *duration, double A, double B, double r,
             std::int32_t *error);

// Newton steps kept inside a bracket by bisection. 0 root found; 1 iteration
// limit; 2 the bounds do not bracket a root; 3 the function failed.
std::int32_t znrbis(ZNRBIS *block);

// The yield at which the present value of the flows equals *price. *status 0
// found; 1 no root found; 2 invalid input; 3 the yield function failed. *yield
// is written with status 0 only.
void zytm(double *yield, std::int32_t kind, std::int32_t n, const double *times,
          const double *flows, const double *price, std::int32_t *status);

} // namespace qor

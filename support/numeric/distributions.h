// Distribution functions of the numerical library: power with status, trapezoidal quadrature
// after an exponential change of variable, the normal family, log gamma and beta, incomplete
// beta and gamma, Student t and noncentral t. Pure functions: the caller owns all storage,
// nothing is kept between calls, values that cannot be computed come back missing.
#pragma once
#include <cstdint>

namespace qor {

// ---- Power with status (power.cpp) ----------------------------------------------------------
// x^y; status 0 computed, 1 overflow, 2 negative base with a non-integer power, 3 zero base
// with a power of 0 or below (the result is then the missing value). Underflow gives 0.
double zpower(double x, double y, std::int32_t* status);

// ---- Trapezoidal quadrature after an exponential change of variable (quadrature.cpp) --------
// The integrand writes f(x) to *value and returns 0; nonzero stops the integration. In scaled
// mode it writes the mantissa and sets `valexp` of the record (reached through its user data).
using ZHRDYSFN = std::int32_t (*)(double x, void* userdata, double* value);

// Control record: zero-fill it, then set the inputs (eps, lower, upper, centre, step0, maxlevel,
// mode, criterion, endcode, and for scaled mode logbase, curexp, logscale, smallok).
struct ZHRDYSCTL {
  double sum;        // running sum of the current sweep
  double eps;        // in: requested relative accuracy
  double tailtol;    // eps / 3
  double lastval;    // last contribution computed
  double refmag;     // reference magnitude for points on an end of the range
  double lower;      // in: a (modes 2 and 3)
  double upper;      // in: b (mode 3)
  double width;      // b - a (mode 3)
  double integral;   // out: current estimate
  std::int32_t nneg; // terms used on the negative side
  std::int32_t npos; // terms used on the positive side
  std::int32_t abort;    // in/out: nonzero stops the integration
  std::int32_t endcode;  // in: result of an end-point evaluation with a non-negligible last value
  double centre;     // in: centre point in x; converted to the transformed variable
  double step0;      // in: initial step in u
  double step;       // current step
  double halfstep;   // next step
  std::int32_t maxlevel;  // in: largest number of halvings
  std::int32_t level;     // halvings done
  std::int32_t mode;      // in: 1 whole line, 2 half line (a, inf), 3 interval (a, b)
  std::int32_t criterion; // in: convergence test 0 or 1
  double relchange;  // out: relative change of the last halving
  double logbase;    // in: base of the scaled representation
  double invlnbase;  // 1 / ln(logbase)
  std::int32_t curexp;   // in/work: exponent of the sums (scaled mode)
  std::int32_t valexp;   // in/out: exponent of the integrand's last value (scaled mode)
  std::int32_t logscale; // in: nonzero selects scaled mode
  void* userdata;        // in: passed to the integrand
  ZHRDYSFN integrand;    // in
  std::int32_t maxcount; // in: term budget (at least 32767)
  std::int32_t smallok;  // in: criterion 1, scaled mode: accept an estimate below eps
  std::int32_t tightflag;  // in: 1234567 selects the tolerance eps^(3/4) instead of eps^(1/2)
  double lnbase;     // ln(logbase)
};

// 0 with the integral (its mantissa in scaled mode, exponent `curexp`) in *result; 1 on failure.
[[nodiscard]] std::int32_t zhrdys(ZHRDYSCTL* ctl, double* result);

// ---- Log gamma, log beta and log sums (gamma_beta.cpp) ---------------------------------------
double zlgamma(double x);          // ln Gamma(x); -99.0 for x <= 0
double zlgbern(double x);          // Stirling correction of ln Gamma (x >= 15)
double zlbeta(double a, double b); // ln B(a, b); 99.0 when a or b <= 0
double zln1px(double x);           // ln(1 + x), accurate near 0
double zlnSumOfExp(double a, double b);  // ln(e^a + e^b)

// ---- Normal distribution functions (normal.cpp, normal_mixture.cpp) -------------------------
void calerf(double x, double* result, int kind);  // kind 0 erf, 1 erfc
double zferf(double x);
double zferfc(double x);
double zprbnrm(double x);  // standard normal distribution function
// log Phi(x), log(1 - Phi(x)), log phi(x); 0, or 1 when the Mills ratio fails.
[[nodiscard]] std::int32_t zlognrm(double x, double* logcdf, double* logsf, double* logpdf);
[[nodiscard]] std::int32_t zmillsr(double x, double* ratio);   // (1 - Phi(x)) / phi(x)
[[nodiscard]] std::int32_t zcnfmill(double x, double* ratio);  // its continued fraction (x >= 5)
// Standard normal quantile; p outside [0, 1] or NaN gives the missing value.
double zprobit(double p);
double szprobit(double p);  // quantile for p below 1e-16
double zprbigs(double x, double lambda);  // inverse Gaussian (mean 1, shape lambda) cdf

// Control block of a finite normal mixture.
struct ZMIXNORM {
  std::int32_t flags;   // bit 0: validated (clear it after changing k or the arrays)
  std::uint8_t options; // bit 1: quantile of p; clear: log probabilities and density at x
  std::int32_t tailmode;  // out (quantile): 1 lower tail, 2 between means, 3 upper tail
  double x;             // in: the point; out: the quantile
  double target;        // out (quantile): log p or log(1 - p)
  double p;             // in: probability whose quantile is wanted
  std::int32_t k;       // number of components (at least 1)
  double* weights;
  double* means;
  double* stddevs;
  double logcdf;
  double logsf;
  double logpdf;
};

// Status of zmxnorm: 0 success; 1 an evaluation or the quantile search failed. Validation codes
// never coincide with 1 (nor with each other), whatever k is:
//   2k + i  standard deviation of component i (0-based) below 0,
//   3k + i  weight of component i outside (0, 1],
//   10k     weights that do not sum to 1,
//   -1      k below 1 (nothing to validate or evaluate).
// With the quantile option, validation sorts the three arrays together by ascending mean.
[[nodiscard]] std::int32_t zmxnorm(ZMIXNORM* blk);

// ---- Incomplete beta (incomplete_beta.cpp) ---------------------------------------------------
// I_x(a, b) and the beta density at x. 0 success; 1 when a or b exceeds 2147483647 (outputs
// untouched); -1 for x outside [0, 1], a or b <= 0, or no convergence (I = -1, density 0).
[[nodiscard]] std::int32_t zibeta(double x, double a, double b, double* I, double* density);

struct ZLOGBETA {
  std::int32_t request;  // bit 0 probability, bit 1 density, bit 2 quantile; 0 is probability
  double x;              // in: the point; out: the quantile
  double a;
  double b;
  double logcdf;
  double logsf;
  double logpdf;
  double tolerance;      // relative tolerance of the fraction (at least 5.551115123125785e-16)
  double p;              // in: probability whose quantile is wanted
  double mean;           // out: a / (a + b)
  double stddev;         // out: standard deviation of the law
  std::int32_t moments;  // set once mean and stddev are computed
};
[[nodiscard]] std::int32_t zlogbet(ZLOGBETA* blk);  // 0 success, 1 invalid arguments or failure
[[nodiscard]] std::int32_t zldnbet(double x, double a, double b, double* logpdf);

// ---- Incomplete gamma (incomplete_gamma.cpp) -------------------------------------------------
// P(a, x), Q(a, x) and the gamma density. 0, or 1 for negative a or x or when a method runs
// out of terms (P = Q = -2, density 0).
[[nodiscard]] std::int32_t zigamma(double x, double a, double* P, double* Q, double* density);
double wilhil(double a, double x, double* Q);  // P by Wilson-Hilferty, Q through *Q

struct ZLOGGAMMA {
  std::int32_t request;  // bit 0 probability, bit 1 density, bit 2 quantile; 1 to 7
  double p;              // in: probability whose quantile is wanted
  double x;              // in: the point; out: the quantile
  double a;              // shape
  double logcdf;
  double logsf;
  double logpdf;
  double tolerance;      // relative tolerance of the series and fractions
  double xfloor;         // smallest x scale of the quantile's stop test
};
[[nodiscard]] std::int32_t zloggam(ZLOGGAMMA* blk);  // 0 success, 1 failure or invalid request
[[nodiscard]] std::int32_t zldngam(double x, double a, double* logpdf);

// ---- Student t and noncentral t (student_t.cpp) ----------------------------------------------
[[nodiscard]] std::int32_t zqt(double p, double df, double* t);
[[nodiscard]] std::int32_t zprobin(double p, double a, double b, double* x);  // beta quantile
[[nodiscard]] std::int32_t zplbtnc(double t, double df, double delta, double* F);
[[nodiscard]] std::int32_t zqtnc(double p, double df, double delta, double* t);
[[nodiscard]] std::int32_t zuniqnc(double p, double df, double delta, double* t);

struct ZLOGTNC {
  std::int32_t request;  // bit 0 probability, bit 1 density, bit 2 quantile; 1 to 7
  double x;              // in: the point; out: the quantile
  double df;
  double delta;
  double logcdf;
  double logsf;
  double logpdf;
  double p;              // in: probability whose quantile is wanted
  double tolerance;      // relative tolerance (at least 8.881784197001256e-16)
  std::int32_t moments;  // set once mean and stddev are computed
  double mean;           // missing where the law has none
  double stddev;
};
[[nodiscard]] std::int32_t zlogtnc(ZLOGTNC* blk);

}  // namespace qor

// Normal distribution functions: the error function and its complement by rational Chebyshev
// approximations, Phi, the log tails and log density, the Mills ratio, the probit and the
// inverse Gaussian distribution function. Tails are carried on the log scale where they matter.
#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"
#include "support/numeric/erf_coefficients.h"

namespace qor {

namespace {
// Exponents below this give a plain 0, because exp would leave the range of normal doubles there.
constexpr double kLnMin = -708.3964185;
constexpr double kSqrtPiInv = 0.5641895835477563;  // 1/sqrt(pi)
constexpr double kInvSqrt2 = 0.7071067811865476;
constexpr double kLnSqrt2Pi = 0.9189385332046728;

using erf_coefficients::kA;
using erf_coefficients::kB;
using erf_coefficients::kC;
using erf_coefficients::kD;
using erf_coefficients::kP;
using erf_coefficients::kQ;

// The outer-range rational term R at z = 1/y^2.
double outer_r(double z) {
  // Horner's scheme with kP[5] as the leading coefficient. The factor z in the result makes R
  // vanish for large y, leaving erfc(y) close to exp(-y^2) / (y sqrt(pi)).
  double num = kP[5] * z;
  double den = z;
  for (int i = 0; i < 4; ++i) {
    num = (num + kP[i]) * z;
    den = (den + kQ[i]) * z;
  }
  return z * (num + kP[4]) / (den + kQ[4]);
}

// exp(-y^2) with y^2 split into a part exact in binary and a remainder.
double exp_minus_square(double y) {
  // Cutting y to sixteenths leaves so few bits that ys * ys has no rounding error for exp to
  // magnify. For y = 1.3, ys = 1.25 and del = 0.05 * 2.55 = 0.1275, and 1.5625 + 0.1275 = 1.69.
  double ys = std::trunc(y * 16) / 16;
  double del = (y - ys) * (y + ys);
  return std::exp(-ys * ys) * std::exp(-del);
}
}  // namespace

// Kind 0 gives erf, any other kind erfc. Small |x| is computed as erf; the other ranges compute
// erfc(|x|) first, so a small tail keeps its relative precision, and the end of the function
// converts it for the kind and the sign of x.
void calerf(double x, double* result, int kind) {
  double y = std::fabs(x);
  double r;
  // The negated test also sends NaN through this branch, where the factor x carries it into the
  // result.
  if (!(y > 0.46875)) {
    double ysq = y > 4.2e-16 ? y * y : 0;
    double num = kA[4] * ysq;
    double den = ysq;
    for (int i = 0; i < 3; ++i) {
      num = (num + kA[i]) * ysq;
      den = (den + kB[i]) * ysq;
    }
    r = x * (num + kA[3]) / (den + kB[3]);
    *result = kind == 0 ? r : 1 - r;
    return;
  }
  if (y > 1003.7843389118009) {
    r = 0;
  } else if (y > 4) {
    double ysq = y * y;
    // The cutoff takes effect from y of about 26.6.
    r = -ysq < kLnMin ? 0 : std::exp(-ysq) / y * (kSqrtPiInv - outer_r(1 / ysq));
  } else {
    double num = kC[8] * y;
    double den = y;
    for (int i = 0; i < 7; ++i) {
      num = (num + kC[i]) * y;
      den = (den + kD[i]) * y;
    }
    r = exp_minus_square(y) * (num + kC[7]) / (den + kD[7]);
  }
  if (kind == 0) {
    r = (0.5 - r) + 0.5;
    if (x < 0) r = -r;
  } else if (x < 0) {
    // erfc(-y) = 2 - erfc(y).
    r = 2 - r;
  }
  *result = r;
}

double zferf(double x) {
  double r;
  calerf(x, &r, 0);
  return r;
}

double zferfc(double x) {
  double r;
  calerf(x, &r, 1);
  return r;
}

double zprbnrm(double x) {
  // Each side avoids cancellation: for x <= 0 the small probability comes straight from erfc, not
  // from 1 + erf.
  if (x > 0) return (zferf(x * kInvSqrt2) + 1) * 0.5;
  return zferfc(-x * kInvSqrt2) * 0.5;
}

// Mills ratio (upper tail over density) by the continued fraction 1/(x + 1/(x + 2/(x + ...))),
// evaluated forward with terms n / x^2. For x = 5 the estimates run 0.2, 0.192308, 0.192857.
std::int32_t zcnfmill(double x, double* ratio) {
  double xi2 = 1 / (x * x);
  double a2 = 0, a1 = 1 / x;  // A(n-2), A(n-1)
  double b2 = 1, b1 = 1;
  double est = a1 / b1;
  int n = 1;
  for (; n <= 101; ++n) {
    double c = n * xi2;
    double a = a1 + c * a2;
    double b = b1 + c * b2;
    a2 = a1;
    a1 = a;
    b2 = b1;
    b1 = b;
    double next = a / b;
    double change = std::fabs(next - est);
    est = next;
    if (change <= 5.551115123125785e-16 * est) break;
  }
  *ratio = est;
  // Settling only at step 100 or 101 also counts as failure; the last estimate is stored either
  // way.
  return n > 99 ? 1 : 0;
}

std::int32_t zmillsr(double x, double* ratio) {
  if (x >= 5) return zcnfmill(x, ratio);
  double r = std::exp(0.5 * x * x + kLnSqrt2Pi);
  // Below -10 the upper tail equals 1 to double precision, so the factor is left out.
  if (x >= -10) r *= zprbnrm(-x);
  *ratio = r;
  return 0;
}

// Only the smaller tail, at |x|, is computed directly; the other follows as ln(1 - e^l), and the
// sign of x decides which is which. On failure only logpdf has been written.
std::int32_t zlognrm(double x, double* logcdf, double* logsf, double* logpdf) {
  *logpdf = -0.5 * x * x - kLnSqrt2Pi;
  double a = std::fabs(x);
  double l;
  if (a < 5) {
    l = std::log(zferfc(a * kInvSqrt2) * 0.5);
  } else {
    double m;
    if (zmillsr(a, &m) != 0) return 1;
    l = std::log(m) + *logpdf;
  }
  double other = zln1px(-std::exp(l));
  if (x > 0) {
    *logsf = l;
    *logcdf = other;
  } else {
    *logcdf = l;
    *logsf = other;
  }
  return 0;
}

// Newton's method on ln Phi(x) = ln p, for p too small for the rational forms; p must be above 0.
// For p = 1e-20 the start is -9.597.
double szprobit(double p) {
  const double floor = -37.51776241585513;
  double l = std::log(p);
  double x = -std::sqrt(-2 * l);
  double lc = 0;
  for (int n = 0; n < 30; ++n) {
    // lc belongs to the x before the last step, so the returned x is one correction better than
    // the one tested. The first pass has no lc yet.
    if (n > 0 && std::fabs(lc - l) < 1e-12 * std::fabs(l)) return x;
    double ls, lp;
    if (zlognrm(x, &lc, &ls, &lp) != 0) return floor;
    // The slope of ln Phi is density over probability, exp(lp - lc), hence the inverted exponent.
    x -= (lc - l) * std::exp(lc - lp);
  }
  return floor;
}

double zprobit(double p) {
  // Written so that NaN is refused as well. The two ends then get finite values instead of
  // infinities.
  if (!(p >= 0 && p <= 1)) return missing_value();
  if (p == 0) return -37.64030867301702;
  if (p == 1) return 7.941345326170997;
  if (p < 1e-16) return szprobit(p);
  static constexpr double kN1[8] = {0.00023850990628812184, 0.007748014532123519,
                                    0.09433047102597236,    0.5906175347671243,
                                    2.0524292014826053,     3.926527220876258,
                                    3.827787912267809,      1.4756646266356057};
  static constexpr double kD1[8] = {0.00023846672191006805, 0.007472090148248392,
                                    0.08675117268832777,    0.5155497927835685,
                                    1.6853868285749263,     3.0193046324086072,
                                    2.757985744718407,      1.0};
  static constexpr double kN2[9] = {2.2366406817573622e-07, 1.4756630668977935,
                                    2.9349133839409465,     2.302486886454419,
                                    0.9208235553699621,     0.1971184884114817,
                                    0.021322238814693088,   0.0009933095513250212,
                                    1.3896718225467155e-05};
  static constexpr double kD2[7] = {1.0,
                                    2.152916059924272,
                                    1.8195065884540687,
                                    0.7785719242838022,
                                    0.1775558927085442,
                                    0.020255719894916695,
                                    0.000977052221781334};
  // Coefficients run from the highest power down.
  auto horner = [](const double* c, int n, double t) {
    double r = c[0];
    for (int i = 1; i < n; ++i) r = r * t + c[i];
    return r;
  };
  double q = p > 0.5 ? 1 - p : p;
  // r = sqrt(-2 ln q) - sqrt(2 ln 2), formed without cancellation near q = 0.5.
  double root = std::sqrt(-2 * std::log(q));
  // Above 0.25, 2q - 1 is exact, so the logarithm stays accurate as 2q nears 1; q = 0.5 gives r =
  // 0 and x = 0.
  double ln2q = q > 0.25 ? zln1px(2 * q - 1) : std::log(2 * q);
  double r = -2 * ln2q / (root + 1.1774100225154747);
  double x;
  if (q > 0.01) {
    x = r * horner(kN1, 8, r) / horner(kD1, 8, r);
  } else {
    // In the tail the polynomials run in 1/r. Their constant terms nearly agree, so x approaches r
    // as q shrinks.
    double u = 1 / r;
    x = r * horner(kN2, 9, u) / (u * horner(kD2, 7, u) + 1.389640654034189e-05);
  }
  return p <= 0.5 ? -x : x;
}

// Distribution function for mean 1 and shape lambda: Phi(r(s - 1/s)) + exp(2 lambda) Phi(-r(s +
// 1/s)).
double zprbigs(double x, double lambda) {
  if (x == 0) return 0;
  double s = std::sqrt(x);
  double r = std::sqrt(lambda);
  double first = zprbnrm(r * (s - 1 / s));
  double z = r * (s + 1 / s) * kInvSqrt2;
  double second;
  if (z <= 4) {
    // z^2 is at least 2 lambda, so z <= 4 keeps this exponent at 16 or below.
    second = std::exp(2 * lambda) * zferfc(z) / 2;
  } else {
    // Joining the exponents avoids infinity times zero. With lambda = 400 and x = 1, exp(800)
    // would overflow, yet z^2 = 800 and e is 0 up to rounding.
    double e = 2 * lambda - z * z;
    second = e < kLnMin ? 0 : std::exp(e) / z * (kSqrtPiInv - outer_r(1 / (z * z))) / 2;
  }
  return first + second;
}

}  // namespace qor

// Log gamma, its Stirling correction, log beta, log(1 + x) and the log of a sum of two
// exponentials: the small shared pieces of every distribution routine on the log scale.
#include <cmath>

#include "support/numeric/distributions.h"

namespace qor {

namespace {
constexpr double kEps = 1.110223024625157e-16;
constexpr double kLnSqrt2Pi = 0.9189385332046728;

// ln Gamma(1 + t) / t on t in [0, 0.5] and ln Gamma(2 + t) / t on t in [-0.5, 0]: rational
// approximations of degree 6 over 6 fitted near-minimax in relative error (about 1e-19).
constexpr double kN1[7] = {0.002212293267775769, 0.058465215388387906, 0.36847398721076013,
                           0.7542381788758281,   0.2021091251848167,   -0.8082831350565843,
                           -0.5772156649015329};
constexpr double kD1[7] = {0.0005347569413882623, 0.027571084104484642, 0.3217211811159776,
                           1.448899145049138,     2.9812769826679815,   2.825200817720162,
                           1.0};
constexpr double kN2[7] = {9.378696047586295e-05, 0.004332724581423031, 0.056117904070177776,
                           0.30754969988542596,   0.8024512578079199,   0.9695648594679355,
                           0.42278433509846713};
constexpr double kD2[7] = {2.0730374494338402e-05, 0.0016432795554289477, 0.031500643834585916,
                           0.24382016087357256,    0.889928022884135,     1.530562445964589,
                           1.0};

double horner(const double* c, int n, double t) {
  double r = c[0];
  for (int i = 1; i < n; ++i) r = r * t + c[i];
  return r;
}
}  // namespace

double zlgbern(double x) {
  double v = 1 / x;
  double w = v * v;
  return v * (1.0 / 12 +
              w * (-1.0 / 360 +
                   w * (1.0 / 1260 +
                        w * (-1.0 / 1680 + w * (1.0 / 1188 - 0.0019175269175269176 * w)))));
}

double zlgamma(double x) {
  if (x <= 0) return -99.0;
  if (std::fabs(x - 1) < kEps || std::fabs(x - 2) < kEps) return 0;
  if (x >= 15) return (x - 0.5) * std::log(x) - x + kLnSqrt2Pi + zlgbern(x);
  double y = x;
  double f = 1;
  while (y < 1) {
    f /= y;
    y += 1;
  }
  while (y > 2) {
    y -= 1;
    f *= y;
  }
  double lf = std::log(f);
  if (std::fabs(y - 1.5) < kEps) return lf - 0.12078223763524522;
  if (y < 1.5) {
    double t = y - 1;
    return lf + t * horner(kN1, 7, t) / horner(kD1, 7, t);
  }
  double t = y - 2;
  return lf + t * horner(kN2, 7, t) / horner(kD2, 7, t);
}

double zlbeta(double a, double b) {
  if (a <= 0 || b <= 0) return 99.0;
  double p = std::fmax(a, b);
  double q = std::fmin(a, b);
  double s = p + q;
  if (p < 15) return zlgamma(p) + zlgamma(q) - zlgamma(s);
  return (s - 0.5) * zln1px(-q / s) - q * std::log(p) + q + zlgamma(q) + zlgbern(p) -
         zlgbern(s);
}

double zln1px(double x) {
  if (std::fabs(x) <= 0.03125) {
    double u = x / (0.5 * x + 1);
    double u2 = u * u;
    return u + u * u2 * (0.08333333333333427 - 0.0023812878804825234 * u2) /
                   (1 - 0.178575454351365 * u2);
  }
  return std::log(1 + x);
}

double zlnSumOfExp(double a, double b) {
  if (a == b) return a + 0.6931471805599453;
  double hi = std::fmax(a, b);
  double lo = std::fmin(a, b);
  return hi + zln1px(std::exp(lo - hi));
}

}  // namespace qor

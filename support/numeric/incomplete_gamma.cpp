// Incomplete gamma function: P(a, x), Q(a, x) and the density on the ordinary scale (zigamma),
// their logs, the log density and the quantile on a control block (zloggam), the log density
// (zldngam) and the Wilson-Hilferty approximation (wilhil). A series gives the lower tail,
// Legendre's continued fraction the upper one; very large shapes use Wilson-Hilferty near the
// mean and the companion fraction for P elsewhere.
#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"
#include "support/numeric/log_quadrature.h"

namespace qor {

namespace {
constexpr double kLnSqrt2Pi = 0.9189385332046728;
constexpr double kStopTol = 5.551115123125785e-16;
constexpr double kBig = 1e9;
constexpr double kMaxDouble = 1.7976931348623157e308;

// ln of x^(a-1) e^-x / Gamma(a), in the Stirling form near the mean of a large shape.
double log_density(double x, double a) {
  if (a >= 10 && std::fabs(x / a - 1) <= 0.3)
    return (a - 1) * std::log(x / a) - 0.5 * std::log(a) + a - x - zlgbern(a) - kLnSqrt2Pi;
  return (a - 1) * std::log(x) - x - zlgamma(a);
}

// Sum of t_n, t_0 = 1/a, t_n = t_(n-1) x/(a + n): P = e^L x sum.
bool series(double x, double a, double tol, double* sum) {
  double t = 1 / a, s = t;
  for (int n = 1; n <= 2000; ++n) {
    t *= x / (a + n);
    s += t;
    if (t / s <= tol) {
      *sum = s;
      return true;
    }
  }
  return false;
}

// A continued fraction b0 + a1/(b1 + a2/(b2 + ...)) by its forward recurrences with rescaling
// by powers of two; coef(n, &an, &bn) gives the partial numerators and denominators.
template <class Coef>
bool fraction(Coef coef, double tol, double* value) {
  double A2 = 1, B2 = 0, A1 = 0, B1 = 1;
  double f = 0;
  for (int n = 1; n <= 1000; ++n) {
    double an, bn;
    coef(n, &an, &bn);
    double A = bn * A1 + an * A2, B = bn * B1 + an * B2;
    A2 = A1, B2 = B1, A1 = A, B1 = B;
    double mag = std::fabs(A1);
    if (mag != 0 && (mag < 1.491668147e-154 || mag > 1.3407807929943e154)) {
      int e;
      std::frexp(A1, &e);
      A1 = std::ldexp(A1, -e), B1 = std::ldexp(B1, -e);
      A2 = std::ldexp(A2, -e), B2 = std::ldexp(B2, -e);
    }
    if (B1 == 0) continue;
    double fn = A1 / B1;
    if (n > 1 && std::fabs(fn - f) < tol * std::fabs(fn)) {
      *value = fn;
      return true;
    }
    f = fn;
  }
  return false;
}

// Legendre's fraction: Q = e^L x R.
bool legendre(double x, double a, double tol, double* r) {
  return fraction(
      [&](int n, double* an, double* bn) {
        *an = n == 1 ? 1 : -(n - 1) * (n - 1 - a);
        *bn = x + 2 * n - 1 - a;
      },
      tol, r);
}

// The companion fraction for P: P = e^L x R.
bool companion(double x, double a, double tol, double* r) {
  return fraction(
      [&](int n, double* an, double* bn) {
        if (n == 1)
          *an = 1;
        else if (n % 2 == 0)
          *an = -(a + n / 2 - 1) * x;
        else
          *an = (n - 1) / 2 * x;
        *bn = a + n - 1;
      },
      tol, r);
}

bool near_mean(double x, double a) {
  return a >= kBig && std::fabs(x - a) <= 0.7 * std::sqrt(a) + 0.02 * a;
}

// z and the correction term of Wilson-Hilferty.
void wilson_hilferty(double a, double r, double* z, double* c) {
  double n9 = 9 * a;
  *z = (std::cbrt(r) - (1 - 1 / n9)) * std::sqrt(n9);
  double zz = *z * *z;
  double phi = 0.3989422804014327 * std::exp(-zz / 2);
  *c = phi * (*z * (1 - zz / 3) / 4 - (7 - 4 * zz - zz * zz) / (15 * std::sqrt(n9))) / n9;
}

// ln P and ln Q by the block's methods (shift, series, fractions, Wilson-Hilferty).
bool log_tails_by_methods(double x, double a, double tol, double* lp, double* lq) {
  bool shift = a < 1;
  double ap = shift ? a + 1 : a;
  double L = log_density(x, ap);
  double lt;
  bool lower = x <= ap || x <= 1;
  if (near_mean(x, ap)) {
    double z, c, l0, l1, ld;
    wilson_hilferty(ap, x / ap, &z, &c);
    if (zlognrm(z > 0 ? -z : z, &l0, &l1, &ld) != 0) return false;
    double corr = zln1px((z > 0 ? -c : c) / std::exp(l0));
    lower = z <= 0;
    lt = l0 + corr;
  } else if (lower) {
    double s;
    if (ap < kBig ? !series(x, ap, tol, &s) : !companion(x, ap, tol, &s)) return false;
    lt = shift ? L + std::log(1 + x * s) : L + std::log(x * s);
  } else {
    double r;
    if (!legendre(x, ap, tol, &r)) return false;
    if (shift) {
      if (x * r <= 1) return false;
      lt = L + std::log(x * r - 1);
    } else {
      lt = L + std::log(x * r);
    }
  }
  double other = zln1px(-std::exp(lt));
  *lp = lower ? lt : other;
  *lq = lower ? other : lt;
  return true;
}

struct GammaDensity {
  double a;
};

double gamma_log_density(double t, const void* d) {
  double a = static_cast<const GammaDensity*>(d)->a;
  if (t <= 0) return -INFINITY;
  return log_density(t, a);
}

// ln P or ln Q by integrating the density numerically.
bool log_tails_by_quadrature(double x, double a, double* lp, double* lq) {
  GammaDensity d{a};
  double mode = a > 1 ? a - 1 : 0;
  bool lower = x <= a;
  double lt;
  // Centre at the mode when it lies inside the range, else one standard deviation in from x.
  double sd = std::sqrt(a);
  std::int32_t rc;
  if (lower)
    rc = numeric_detail::log_integral(gamma_log_density, &d, 3, 0, x,
                                      mode > 0 && mode < x ? mode : x - std::fmin(0.5 * x, sd),
                                      0.5, 1e-13, &lt);
  else
    rc = numeric_detail::log_integral(gamma_log_density, &d, 2, x, 0,
                                      mode > x ? mode : x + std::fmin(x, sd), 0.5, 1e-13, &lt);
  if (rc != 0) return false;
  double other = zln1px(-std::exp(lt));
  *lp = lower ? lt : other;
  *lq = lower ? other : lt;
  return true;
}

// ln Q by its asymptotic expansion for x much larger than a.
bool log_upper_asymptotic(double x, double a, double* lq) {
  double term = (a - 1) / x, S = term;
  for (int n = 2; n <= 99; ++n) {
    if (std::fabs(term) <= 1e-12 * std::fabs(S)) {
      *lq = (a - 1) * std::log(x) - x + zln1px(S) - zlgamma(a);
      return true;
    }
    term *= (a - n) / x;
    S += term;
  }
  return false;
}

bool log_probability(ZLOGGAMMA* g) {
  double x = g->x, a = g->a;
  if (x < 0 || a <= 1e-9) return false;
  if (x == 0) {
    g->logcdf = -kMaxDouble;
    g->logsf = 0;
    g->logpdf = a > 1 ? -kMaxDouble : a == 1 ? 0 : kMaxDouble;
    return true;
  }
  double tol = std::fmax(g->tolerance, kStopTol);
  double lp, lq;
  if (x / a < 100 || a < 0.5) {
    if (!log_tails_by_methods(x, a, tol, &lp, &lq) &&
        !log_tails_by_quadrature(x, a, &lp, &lq))
      return false;
  } else {
    if (!log_upper_asymptotic(x, a, &lq)) return false;
    lp = zln1px(-std::exp(lq));
  }
  if (lp > 0 || lq > 0) return false;
  g->logcdf = lp;
  g->logsf = lq;
  g->logpdf = log_density(x, a);
  return true;
}

bool quantile(ZLOGGAMMA* g) {
  double p = g->p, a = g->a;
  if (a <= 1e-9 || p == 0 || p > 0.9999999894632878 || !(p > 0)) return false;
  double lp = std::log(p), target = std::log(p / (1 - p));
  double n9 = 1 / (9 * a);
  double t = std::sqrt(n9) * zprobit(p) + 1 - n9;
  double x = t > 0 ? a * t * t * t : 1;
  ZLOGGAMMA w = *g;
  w.request = 1;
  auto eval = [&](double xv, double* logit) {
    w.x = xv;
    if (!log_probability(&w)) return false;
    *logit = w.logcdf - w.logsf;
    return true;
  };
  double g1;
  if (!eval(x, &g1)) return false;
  double x1 = x, x2 = x, g2 = g1;
  if (w.logcdf < lp) {
    int n = 0;
    while (w.logcdf < lp) {
      if (++n > 50) return false;
      x1 = x2, g1 = g2;
      x2 *= 1.5;
      if (!eval(x2, &g2)) return false;
    }
  } else {
    int n = 0;
    while (w.logcdf > lp) {
      if (++n > 50) return false;
      x1 = x2, g1 = g2;
      x2 *= 0.7;
      if (!eval(x2, &g2)) return false;
    }
  }
  for (int it = 0; it < 70; ++it) {
    if (g2 == g1) break;
    double k = (target - g1) / (g2 - g1);
    double xn = x1 * std::exp((std::log(x2) - std::log(x1)) * k);
    if (xn < 2.225073858507202e-308) return false;
    double old = x2;
    if (std::fabs(xn - old) < 1e-7 * std::fmax(std::fabs(old), g->xfloor)) {
      g->x = xn;
      return true;
    }
    x1 = x2, g1 = g2;
    x2 = xn;
    if (!eval(x2, &g2)) return false;
  }
  return false;
}
}  // namespace

double wilhil(double a, double x, double* Q) {
  double r = x / a;
  if (r > 1000) {
    *Q = 0;
    return 1;
  }
  if (r < 0.001) {
    *Q = 1;
    return 0;
  }
  double z, c;
  wilson_hilferty(a, r, &z, &c);
  if (z > 0) {
    *Q = zprbnrm(-z) - c;
    return 1 - *Q;
  }
  double P = zprbnrm(z) + c;
  *Q = 1 - P;
  return P;
}

std::int32_t zigamma(double x, double a, double* P, double* Q, double* density) {
  auto fail = [&] {
    *P = *Q = -2;
    *density = 0;
    return 1;
  };
  if (a < 0 || x < 0 || std::isnan(a) || std::isnan(x)) return fail();
  *density = 0;
  if (a == 0) {
    *P = 1, *Q = 0;
    return 0;
  }
  if (x == 0) {
    *P = 0, *Q = 1;
    if (a == 1) *density = 1;
    return 0;
  }
  bool shift = a < 1;
  double ap = shift ? a + 1 : a;
  double L = log_density(x, ap);
  double eL = std::exp(L);
  bool lower = x <= ap || x <= 1;
  double tail;
  if (near_mean(x, ap)) {
    double q;
    double p = wilhil(ap, x, &q);
    lower = p <= q;
    tail = lower ? p : q;
  } else if (lower) {
    double s;
    if (ap < kBig ? !series(x, ap, kStopTol, &s) : !companion(x, ap, kStopTol, &s))
      return fail();
    tail = std::exp(L + std::log(x * s));
    if (shift) tail += eL;
  } else {
    double r;
    if (!legendre(x, ap, kStopTol, &r)) return fail();
    tail = std::exp(L + std::log(x * r));
    if (shift) tail -= eL;
  }
  *density = shift ? ((ap - 1) / x) * eL : eL;
  tail = std::fmin(std::fmax(tail, 0.0), 1.0);
  *P = lower ? tail : 1 - tail;
  *Q = lower ? 1 - tail : tail;
  return 0;
}

std::int32_t zldngam(double x, double a, double* logpdf) {
  if (x < 0 || a <= 0) return 1;
  if (x == 0) {
    *logpdf = a == 1 ? 0 : missing_value();
    return 0;
  }
  *logpdf = log_density(x, a);
  return 0;
}

std::int32_t zloggam(ZLOGGAMMA* g) {
  if (g->request < 1 || g->request > 7) return 1;
  if (g->tolerance < 8.881784197001256e-16) g->tolerance = 8.881784197001256e-16;
  if (g->xfloor < 2.225073858507202e-305 / g->tolerance)
    g->xfloor = 2.225073858507202e-305 / g->tolerance;
  if (g->request & 4) return quantile(g) ? 0 : 1;
  if (g->request & 1) {
    ZLOGGAMMA w = *g;
    if (!log_probability(&w)) return 1;
    g->logcdf = w.logcdf, g->logsf = w.logsf, g->logpdf = w.logpdf;
  }
  if (g->request & 2) {
    double lp;
    if (g->x == 0) {
      // At 0 the density is 0, 1 or unbounded by the shape; the log carries that.
      lp = g->a > 1 ? -kMaxDouble : g->a == 1 ? 0 : kMaxDouble;
    } else if (zldngam(g->x, g->a, &lp) != 0) {
      return 1;
    }
    g->logpdf = lp;
  }
  return 0;
}

}  // namespace qor

// Incomplete beta function: I_x(a, b) and the density on the ordinary scale (zibeta), the log
// tails, log density and quantile on a control block (zlogbet), the log density (zldnbet) and
// the beta quantile (zprobin). A continued fraction in x/(1 - x) does the work; Paulson's normal
// approximation and numerical integration are the fall-backs.
#include <cfloat>
#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"
#include "support/numeric/log_quadrature.h"

namespace qor {

namespace {
constexpr double kLnMin = -708.3964185;
constexpr double kIntMax = 2147483647.0;
constexpr double kTinyDensity = 5.562684646268004e-305;
constexpr double kLowBound = 2.225073858507202e-293;
constexpr double kHighBound = 0.9999999999999889;

// The fraction F = 1/(1 + e1/(1 + e2/(1 + ...))) of I_x(a, b) = x^a (1-x)^(b-1)/(a B) F,
// two terms per pass; false when it does not settle within 399 passes.
bool beta_fraction(double x, double a, double b, double tol, double* F) {
  double w = x / (1 - x);
  double p2 = 1, q2 = 0, p1 = 1, q1 = 1;  // numerators and denominators of 1 + e1/(1 + ...)
  double f = 1;
  for (int m = 0; m < 399; ++m) {
    double e1 = -(a + m) * (b - m - 1) * w / ((a + 2 * m) * (a + 2 * m + 1));
    double e2 = (m + 1) * (a + b + m) * w / ((a + 2 * m + 1) * (a + 2 * m + 2));
    double p = p1 + e1 * p2, q = q1 + e1 * q2;
    p2 = p1, q2 = q1, p1 = p, q1 = q;
    p = p1 + e2 * p2, q = q1 + e2 * q2;
    p2 = p1, q2 = q1, p1 = p, q1 = q;
    int e;
    std::frexp(p1, &e);
    if (e > 354 || e < -354) {
      p1 = std::ldexp(p1, -e), q1 = std::ldexp(q1, -e);
      p2 = std::ldexp(p2, -e), q2 = std::ldexp(q2, -e);
    }
    double fn = p1 == 0 ? DBL_MAX : q1 / p1;
    if (std::fabs(fn - f) < tol * std::fabs(fn)) {
      *F = fn;
      return true;
    }
    f = fn;
  }
  return false;
}

// Whether the upper tail is the one to compute.
bool exchange_tails(double x, double a, double b) {
  double s = a + b;
  return s * x > a + 2 * std::sqrt(a * b / (s + 1)) || (s + 6) * x > a + 3;
}

bool paulson_applies(double a, double b) {
  return (a > 5000 && b > 100) || (b > 5000 && a > 100);
}

double paulson_z(double x, double a, double b) {
  double y = std::cbrt(b * x / (a * (1 - x)));
  return (y * (1 - 1 / (9 * b)) - (1 - 1 / (9 * a))) / std::sqrt(y * y / (9 * b) + 1 / (9 * a));
}

// ln of the computed tail by the fraction: a, b and x already exchanged when needed; L is the
// log density. False when the fraction does not settle.
bool log_tail_by_fraction(double x, double a, double b, double L, double tol, double* lt) {
  bool shift = a < 1;
  double a1 = shift ? a + 1 : a;
  double F;
  if (!beta_fraction(x, a1, b, tol, &F)) return false;
  if (shift)
    *lt = L + std::log(x) - std::log(a) + std::log((1 - x) + F * x * (a1 + b - 1) / a1);
  else
    *lt = L + std::log(x) - std::log(a) + std::log(F);
  return true;
}

struct BetaDensity {
  double a, b, lbeta;
};

double beta_log_density(double t, const void* d) {
  auto* p = static_cast<const BetaDensity*>(d);
  if (t <= 0 || t >= 1) return -INFINITY;
  return (p->a - 1) * std::log(t) + (p->b - 1) * zln1px(-t) - p->lbeta;
}

// ln I_x(a, b) by integrating the density over (0, x) on the log scale.
bool log_tail_by_quadrature(double x, double a, double b, double* lt) {
  BetaDensity d{a, b, zlbeta(a, b)};
  double mode = (a > 1 && b > 1) ? (a - 1) / (a + b - 2) : 0.5 * x;
  double centre = mode < x ? mode : 0.5 * x;
  if (centre <= 0) centre = 0.5 * x;
  double step0 = std::fmin(1.0, 4 / std::sqrt(a + b));
  return numeric_detail::log_integral(beta_log_density, &d, 3, 0, x, centre, step0, 1e-13,
                                      lt) == 0;
}

// Start value of the beta quantile for p <= 0.5.
double quantile_start(double p, double a, double b) {
  double r = std::sqrt(-2 * std::log(p));
  double y = r - (2.30753 + 0.27061 * r) / (1 + (0.99229 + 0.04481 * r) * r);
  if (a > 1 && b > 1) {
    double s = 1 / (2 * a - 1), t = 1 / (2 * b - 1);
    double h = 2 / (s + t);
    double w = y * std::sqrt(h + (y * y - 3) / 6) / h - (t - s) * ((y * y - 3) / 6 + 0.8333 -
                                                                  0.6666 / h);
    return a / (a + b * std::exp(2 * w));
  }
  double x = a / (a + b) - y * std::sqrt(a * b / ((a + b + 1) * (a + b)));
  if (x < 1e-9) x = std::exp(std::log(p) / a);
  return x;
}

// Halley (Newton when a shape is 1 or below) on I_x - p from the start value, p <= 0.5.
// 0 when |I - p| fell below 1e-7 p within `passes`, 1 otherwise, -1 when zibeta failed.
int quantile_halley(double p, double a, double b, int passes, double* xout) {
  double x = quantile_start(p, a, b);
  if (!(x > 0 && x < 1)) x = 0.5;
  bool halley = a > 1 && b > 1;
  for (int n = 0; n < passes; ++n) {
    double I, dens;
    if (zibeta(x, a, b, &I, &dens) != 0) return -1;
    double diff = I - p;
    if (dens < kTinyDensity) {
      x = diff <= 0 ? (x + 1) / 2 : x / 2;
    } else {
      double step = diff / dens;
      if (halley) {
        double curv = (a - 1) / x - (b - 1) / (1 - x);
        step /= 1 - 0.5 * step * curv;
      }
      double xn = x - step;
      if (xn >= 1)
        x = (x + 1) / 2;
      else if (xn <= 0)
        x = x / 2;
      else
        x = xn;
    }
    if (std::fabs(diff) < 1e-7 * p) {
      *xout = x;
      return 0;
    }
  }
  *xout = x;
  return 1;
}

// Fills log cdf, log sf and log pdf of the block at its x; false on failure.
bool log_probability(ZLOGBETA* k) {
  double x = k->x, a = k->a, b = k->b;
  if (a > kIntMax || b > kIntMax || !(x >= 0 && x <= 1) || !(a > 0) || !(b > 0)) return false;
  if (x == 0 || x == 1) {
    if (x == 1 && b != 1) return false;
    if (x == 0 && a != 1) return false;
    k->logpdf = x == 1 ? std::log(a) : std::log(b);
    k->logcdf = x == 1 ? 0 : -INFINITY;
    k->logsf = x == 1 ? -INFINITY : 0;
    return true;
  }
  double L = (a - 1) * std::log(x) + (b - 1) * zln1px(-x) - zlbeta(a, b);
  bool swap = exchange_tails(x, a, b);
  double xs = swap ? 1 - x : x, as = swap ? b : a, bs = swap ? a : b;
  double lt;
  bool ok = log_tail_by_fraction(xs, as, bs, L, k->tolerance, &lt) ||
            log_tail_by_quadrature(xs, as, bs, &lt);
  if (ok) {
    double other = zln1px(-std::exp(lt));
    k->logcdf = swap ? other : lt;
    k->logsf = swap ? lt : other;
  } else if (paulson_applies(a, b)) {
    double lp;
    if (zlognrm(paulson_z(x, a, b), &k->logcdf, &k->logsf, &lp) != 0) return false;
  } else {
    return false;
  }
  k->logpdf = L;
  return true;
}

double log_cdf_at(ZLOGBETA* k, double x, bool* ok) {
  k->x = x;
  *ok = log_probability(k);
  return k->logcdf;
}

// Log-scale quantile: w = -ln(-ln x) bracketed by unit steps, then secant steps on the logit.
bool log_scale_quantile(ZLOGBETA* k, double x0, double* out) {
  double p = k->p;
  if (k->a < 0.001 || k->b < 0.001 || p == 0 || p > 0.9999999894632878) return false;
  double lp = std::log(p), target = std::log(p / (1 - p));
  auto clampx = [](double x) { return std::fmin(std::fmax(x, kLowBound), kHighBound); };
  auto logit_at = [&](double w, double* lc) {
    bool ok;
    *lc = log_cdf_at(k, clampx(std::exp(-std::exp(-w))), &ok);
    return ok ? k->logcdf - k->logsf : NAN;
  };
  double w1 = -std::log(-std::log(clampx(x0))), lc1;
  double g1 = logit_at(w1, &lc1);
  if (std::isnan(g1)) return false;
  double dir = lc1 < lp ? 1 : -1;
  double w2 = w1, g2 = g1, lc2 = lc1;
  int n = 0;
  for (; n < 30; ++n) {
    w2 = w1 + dir;
    g2 = logit_at(w2, &lc2);
    if (std::isnan(g2)) return false;
    if ((lc2 < lp) != (lc1 < lp)) break;
    w1 = w2, g1 = g2, lc1 = lc2;
  }
  if (n == 30) return false;
  for (int it = 0; it < 30; ++it) {
    if (g2 == g1) break;
    double w = w2 + (w1 - w2) * (target - g2) / (g1 - g2);
    double change = std::fabs(w - w2);
    w1 = w2, g1 = g2;
    w2 = w;
    g2 = logit_at(w2, &lc2);
    if (std::isnan(g2)) return false;
    if (change < 1e-7 * std::fabs(w2)) {
      *out = clampx(std::exp(-std::exp(-w2)));
      return true;
    }
  }
  return false;
}

std::int32_t log_quantile(ZLOGBETA* k) {
  double p = k->p;
  if (p == 0 || p == 1) {
    k->x = p;
    return 0;
  }
  double lp = std::log(p);
  bool ok;
  double lc = log_cdf_at(k, kLowBound, &ok);
  if (!ok || !(lc < lp)) return 1;
  lc = log_cdf_at(k, kHighBound, &ok);
  if (!ok || !(lc >= lp)) return 1;
  bool mirror = p > 0.5;
  double pm = mirror ? 1 - p : p;
  double x;
  int rc = quantile_halley(pm, mirror ? k->b : k->a, mirror ? k->a : k->b, 29, &x);
  if (rc == 0) {
    k->x = mirror ? 1 - x : x;
    return 0;
  }
  double q;
  if (!log_scale_quantile(k, mirror ? 1 - x : x, &q)) return 1;
  k->x = q;
  return 0;
}
}  // namespace

std::int32_t zibeta(double x, double a, double b, double* I, double* density) {
  if (a > kIntMax || b > kIntMax) return 1;
  if (!(x >= 0 && x <= 1) || !(a > 0) || !(b > 0)) {
    *I = -1;
    *density = 0;
    return -1;
  }
  if (x == 0 || x == 1) {
    *I = x;
    *density = 0;
    return 0;
  }
  double L = (a - 1) * std::log(x) + (b - 1) * zln1px(-x) - zlbeta(a, b);
  if (L < kLnMin) {
    *density = 0;
    *I = x > a / (a + b) ? 1 : 0;
    return 0;
  }
  double K = std::exp(L);
  bool swap = exchange_tails(x, a, b);
  double xs = swap ? 1 - x : x, as = swap ? b : a, bs = swap ? a : b;
  bool shift = as < 1;
  double a1 = shift ? as + 1 : as;
  double F, r;
  if (beta_fraction(xs, a1, bs, 8.881784197001256e-16, &F)) {
    if (shift)
      r = K * xs * ((1 - xs) + F * xs * (a1 + bs - 1) / a1) / as;
    else
      r = K * xs * F / as;
    if (swap) r = 1 - r;
  } else if (paulson_applies(a, b)) {
    r = zprbnrm(paulson_z(x, a, b));
  } else {
    *I = -1;
    *density = 0;
    return -1;
  }
  *I = std::fmin(std::fmax(r, 0.0), 1.0);
  *density = K;
  return 0;
}

std::int32_t zldnbet(double x, double a, double b, double* logpdf) {
  if (!(x >= 0 && x <= 1) || !(a > 0) || !(b > 0)) return 1;
  if (x > 0 && x < 1) {
    *logpdf = (a - 1) * std::log(x) + (b - 1) * zln1px(-x) - zlbeta(a, b);
  } else if (x == 0 && a == 1) {
    *logpdf = std::log(b);
  } else if (x == 1 && b == 1) {
    *logpdf = std::log(a);
  } else {
    *logpdf = missing_value();
  }
  return 0;
}

std::int32_t zlogbet(ZLOGBETA* k) {
  int req = k->request == 0 ? 1 : k->request;
  if (!(k->a > 0) || !(k->b > 0)) return 1;
  if ((req & 1) && !(k->x >= 0 && k->x <= 1)) return 1;
  if ((req & 4) && !(k->p >= 0 && k->p <= 1)) return 1;
  if (k->tolerance < 5.551115123125785e-16) k->tolerance = 5.551115123125785e-16;
  if (!k->moments) {
    double s = k->a + k->b;
    k->mean = k->a / s;
    k->stddev = std::sqrt(k->a * k->b / (s * s * (s + 1)));
    k->moments = 1;
  }
  if (req & 1) {
    ZLOGBETA w = *k;
    if (!log_probability(&w)) return 1;
    k->logcdf = w.logcdf, k->logsf = w.logsf, k->logpdf = w.logpdf;
    return 0;
  }
  if (req & 4) {
    ZLOGBETA w = *k;
    if (log_quantile(&w) != 0) return 1;
    k->x = w.x;
    return 0;
  }
  double lp;
  if (zldnbet(k->x, k->a, k->b, &lp) != 0) return 1;
  k->logpdf = lp;
  return 0;
}

std::int32_t zprobin(double p, double a, double b, double* x) {
  if (p == 0) {
    *x = 0;
    return 0;
  }
  if (p == 1) {
    *x = 1;
    return 0;
  }
  bool mirror = p > 0.5;
  double r;
  if (quantile_halley(mirror ? 1 - p : p, mirror ? b : a, mirror ? a : b, 30, &r) != 0) return 1;
  *x = mirror ? 1 - r : r;
  return 0;
}

}  // namespace qor

// Student t and noncentral t: the t quantile (through the beta quantile), the noncentral t
// distribution function by its Poisson-weighted series of incomplete beta terms or by numerical
// integration over the chi-square variable, its quantile by secant steps on the log-odds, and
// the log-scale routine on a control block that serves as the fallback.
#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"
#include "support/numeric/log_quadrature.h"

namespace qor {

namespace {
// Natural log of the smallest normal double; a series whose starting weight lies below it is
// refused, since the recurrences would grow from a value that has lost its digits.
constexpr double kLnMin = -708.3964185;
constexpr double kSmall = 1.053671212772351e-8;
constexpr double kLn2 = 0.6931471805599453;
// Equals 1 - kSmall, so log_quantile never forms the log-odds of a p that is too close to 1.
constexpr double kPMax = 0.9999999894632878;

// Expectation of Phi(t sqrt(2U/df) - delta) (or its density form) over U ~ Gamma(df/2, 1).
struct NoncentralT {
  double t, df, delta;
  // Computed once by the caller, because the integrand needs it at every node.
  double lg;      // ln Gamma(df/2)
  bool upper;     // integrate the upper tail 1 - Phi(.) instead
};

// Log of the Gamma(df/2, 1) density at u. It takes log(u), so both entries return -INFINITY for u
// <= 0 before calling it.
double log_gamma_weight(double u, const NoncentralT* n) {
  return (n->df / 2 - 1) * std::log(u) - u - n->lg;
}

double T_EntryProbScale(double u, const void* d) {
  auto* n = static_cast<const NoncentralT*>(d);
  if (u <= 0) return -INFINITY;
  double z = std::sqrt(u) * n->t * std::sqrt(2 / n->df) - n->delta;
  double lc, ls, lp;
  // A NaN here fails the isfinite test of the probe in integrate_tnc.
  if (zlognrm(z, &lc, &ls, &lp) != 0) return NAN;
  return (n->upper ? ls : lc) + log_gamma_weight(u, n);
}

double T_EntryDensityScale(double u, const void* d) {
  auto* n = static_cast<const NoncentralT*>(d);
  if (u <= 0) return -INFINITY;
  double s = std::sqrt(2 * u / n->df);
  double z = s * n->t - n->delta;
  // Given u, T is (Z + delta) / s, so its density at t is s times the normal density at z; log(s)
  // is that factor and 0.9189... is ln(2 pi) / 2.
  return -0.5 * z * z - 0.9189385332046728 + std::log(s) + log_gamma_weight(u, n);
}

// ln of the integral of one of the entries over u in (0, inf).
bool integrate_tnc(double (*entry)(double, const void*), const NoncentralT& n, double eps,
                   double* out) {
  if (n.df < 0.5) return false;
  double h = n.df / 2;
  // For h > 1 the gamma density peaks at h - 1; otherwise it has no interior peak and a point
  // below its mean h is used. With df = 10, h is 5, the centre 4 and the first step 2 / sqrt(6),
  // about 0.82.
  double centre = h > 1 ? h - 1 : 0.5 * h;
  double step0 = std::fmin(1.0, 2 / std::sqrt(h + 1));
  // Probe towards the mass of the integrand when the centre carries none.
  for (int probe = 0; probe < 10; ++probe) {
    double v = entry(centre, &n);
    if (std::isfinite(v) && std::fabs(v) < 2e9) {
      return numeric_detail::log_integral(entry, &n, 2, 0, 0, centre, step0, eps, out) == 0;
    }
    // Only smaller u is tried: ten probes, each at half the previous centre, and then the integral
    // counts as failed.
    centre *= 0.5;
  }
  return false;
}

// Downward (from and including index i0) and upward sums of the series for index i0:
// weights e^(-delta^2/2) (delta/sqrt 2)^i / Gamma(i/2 + 1) / 2 times I_x((i + 1)/2, df/2).
bool ComputePartialSeries(int i0, double x, double df, double delta, double* down, double* up) {
  // delta must not be zero: its logarithm is taken below and the downward recurrence divides by
  // lam. zplbtnc deals with that case before it comes here.
  double lam = delta * delta / 2;
  double b = df / 2;
  double a = (i0 + 1) / 2.0;
  double lw = -lam + i0 * std::log(std::fabs(delta) / std::sqrt(2.0)) - zlgamma(i0 / 2.0 + 1) -
              kLn2;
  if (lw < kLnMin) return false;
  double w0 = std::exp(lw);
  double I0, dens;
  if (zibeta(x, a, b, &I0, &dens) != 0) return false;
  // g = x^a (1 - x)^b / (a B(a, b)): I_x(a + 1, b) = I_x(a, b) - g.
  double g0 = std::exp(a * std::log(x) + b * zln1px(-x) - std::log(a) - zlbeta(a, b));

  double sum = w0 * I0;
  double w = w0, I = I0, g = g0, aa = a, prev = sum;
  // Steps of two in the index move a by exactly 1, which is why even and odd indices need separate
  // calls. From i0 = 5, j runs 2, 1 with factors 2.5 / lam and 1.5 / lam, reaching indices 3 and
  // 1.
  for (int n = 0, j = i0 / 2; n < 1000 && j > 0; ++n, --j) {
    w *= (j + (i0 % 2 ? 0.5 : 0.0)) / lam;  // weight of index i - 2
    // g has to move to a - 1 before it is added, as I(a - 1) = I(a) + g(a - 1). The upward loop
    // subtracts g first and moves it afterwards.
    g *= aa / (x * (aa + b - 1));          // g at a - 1
    aa -= 1;
    I += g;
    double term = w * I;
    sum += term;
    // A tiny term ends the sum only once the terms have stopped growing; small ones can come
    // before the largest.
    if (term < 2e-15 * sum && term <= prev) break;
    prev = term;
  }
  *down = sum;

  sum = 0;
  w = w0, I = I0, g = g0, aa = a;
  for (int n = 0, j = i0 / 2; n < 1000; ++n, ++j) {
    w *= lam / (j + (i0 % 2 ? 1.5 : 1.0));  // weight of index i + 2
    I -= g;
    g *= x * (aa + b) / (aa + 1);
    aa += 1;
    double term = w * (I > 0 ? I : 0);
    sum += term;
    if (term < 2e-15 * (sum + *down)) break;
  }
  *up = sum;
  return true;
}

bool series_tnc(double t, double df, double delta, double* F) {
  // Summation starts inside the series and runs both ways, as the weight at index 0 may be
  // negligible for large delta. For delta = 5, m is 13.2, k becomes 13 and then 12, and the two
  // calls start at 12 and 13.
  double m = 0.55 * (delta * delta - 1);
  // Checked before the cast, since converting a double beyond the int range is undefined.
  if (m > 2147483647.0) return false;
  int k = m > 0 ? static_cast<int>(m) : 0;
  if (k % 2) --k;
  double x = t * t / (df + t * t);
  double s1, s2, s3, s4;
  if (!ComputePartialSeries(k, x, df, delta, &s1, &s2) ||
      !ComputePartialSeries(k + 1, x, df, delta, &s3, &s4))
    return false;
  // Odd-index terms carry the sign of t * delta. When it is negative they are subtracted from
  // their even neighbours within each direction, before the two directions are added.
  double S = t * delta > 0 ? s1 + s3 + s2 + s4 : (s1 - s3) + (s2 - s4);
  // P(T <= 0) is Phi(-delta) whatever df is; S is the probability between 0 and t.
  double base = zprbnrm(-delta);
  *F = t > 0 ? base + S : base - S;
  return true;
}

// Central t tails through the beta law: ln F and ln(1 - F) at x.
bool central_t_log(double x, double df, double* lc, double* ls) {
  double y = x * x / df;
  ZLOGBETA b{};
  b.request = 1;
  // Picks whichever of y / (1 + y) and its complement is at most 1/2, swapping the beta parameters
  // and the tail to match. With df = 4, both x = 1 (y = 0.25) and x = 4 (y = 4) give a beta
  // argument of 0.2.
  if (y < 1) {
    b.x = y / (1 + y), b.a = 0.5, b.b = df / 2;
  } else {
    b.x = 1 / (1 + y), b.a = df / 2, b.b = 0.5;
  }
  if (zlogbet(&b) != 0) return false;
  // The beta law describes T squared and so covers both tails; subtracting ln 2 leaves one.
  double upper = (y < 1 ? b.logsf : b.logcdf) - kLn2;  // the tail beyond |x|
  double other = zln1px(-std::exp(upper));
  *lc = x < 0 ? upper : other;
  *ls = x < 0 ? other : upper;
  return true;
}

bool log_probability(ZLOGTNC* k) {
  double x = k->x, df = k->df, delta = k->delta;
  if (df > 2147483647.0 || !(df > 0)) return false;
  double lc, ls, lp;
  if (x == 0) {
    if (zlognrm(-delta, &lc, &ls, &lp) != 0) return false;
  } else if (delta == 0) {
    if (!central_t_log(x, df, &lc, &ls)) return false;
  } else {
    if (df < 0.5) return false;
    // P(T <= x) for delta equals P(T >= -x) for -delta, so negative delta is mirrored and the two
    // tails are swapped back at the end.
    bool reflect = delta < 0;
    NoncentralT n{reflect ? -x : x, df, reflect ? -delta : delta, zlgamma(df / 2), false};
    if (!integrate_tnc(T_EntryProbScale, n, k->tolerance * 100, &lc)) return false;
    // The upper tail gets its own integral, because 1 - exp(lc) would lose its digits when lc is
    // near 0.
    n.upper = true;
    if (!integrate_tnc(T_EntryProbScale, n, k->tolerance * 100, &ls)) return false;
    // Quadrature error can push a log probability just above 0.
    if (lc > 0) lc = 0;
    if (ls > 0) ls = 0;
    if (reflect) std::swap(lc, ls);
  }
  k->logcdf = lc;
  k->logsf = ls;
  return true;
}

bool log_density(ZLOGTNC* k) {
  if (!(k->df > 0) || k->df > 2147483647.0) return false;
  NoncentralT n{k->x, k->df, k->delta, zlgamma(k->df / 2), false};
  double lp;
  if (!integrate_tnc(T_EntryDensityScale, n, 1e-13, &lp)) return false;
  k->logpdf = lp;
  return true;
}

void moments(ZLOGTNC* k) {
  double h = k->df / 2;
  // Both stay missing unless df exceeds 2 by a small margin, as the variance has the factor h / (h
  // - 1) = df / (df - 2).
  k->mean = k->stddev = missing_value();
  if (k->df > 2.000000010536712) {
    if (k->delta != 0) {
      k->mean = k->delta * std::exp(0.5 * std::log(h) + zlgamma(h - 0.5) - zlgamma(h));
      double var = (1 + k->delta * k->delta) * h / (h - 1) - k->mean * k->mean;
      if (var >= 1.110223024625157e-16) k->stddev = std::sqrt(var);
    } else {
      k->mean = 0;
      k->stddev = std::sqrt(h / (h - 1));
    }
  }
  // zlogtnc skips this routine while the flag is set, so a block reused with another df or delta
  // needs it cleared first.
  k->moments = 1;
}

bool log_quantile(ZLOGTNC* k) {
  double p = k->p, df = k->df, delta = k->delta;
  if (df < kSmall || p == 0 || p > kPMax || !(p > 0)) return false;
  double z = zprobit(p);
  double z2 = z * z;
  // Cornish-Fisher expansion of the central t quantile in powers of 1 / df; the next line shifts
  // and stretches it for delta. It is only a starting point.
  double cf = z + (z2 * z + z) / (4 * df) + (5 * z2 * z2 * z + 16 * z2 * z + 3 * z) / (96 * df * df);
  double t = delta * (1 + 1 / (4 * df)) + cf * std::sqrt(1 + delta * delta / (2 * df));
  // The sign of the quantile follows from comparing p with P(T <= 0). The start is forced onto
  // that side, because later steps only scale t and interpolate ln|t|, so they can never change
  // its sign.
  bool positive = p >= zprbnrm(-delta);
  if (positive && !(t > 0)) t = 1;
  if (!positive && !(t < 0)) t = -1;
  // Raising t means growing it when positive and shrinking it towards zero when negative: 2 goes
  // to 3, but -2 goes to -1.4.
  double up = positive ? 1.5 : 0.7, down = positive ? 0.7 : 1.5;
  double lp = std::log(p), target = std::log(p / (1 - p));
  // Trial points go into a copy, so the caller's block changes only when x is stored on success.
  ZLOGTNC w = *k;
  auto eval = [&](double tv, double* logit) {
    w.x = tv;
    if (!log_probability(&w)) return false;
    *logit = w.logcdf - w.logsf;
    return true;
  };
  double g1, t1 = t;
  if (!eval(t1, &g1)) return false;
  double t2 = t1, g2 = g1;
  bool below = w.logcdf < lp;
  // Scales t until the probability crosses p, keeping the last two points as the start of the
  // secant; eval refreshes w.logcdf for the test.
  for (int n = 0; (w.logcdf < lp) == below; ++n) {
    if (n >= 50) return false;
    t1 = t2, g1 = g2;
    t2 *= below ? up : down;
    if (!eval(t2, &g2)) return false;
  }
  double floor = std::fmax(kSmall, kSmall);
  for (int it = 0; it < 70; ++it) {
    if (g2 == g1) break;
    double kf = (target - g1) / (g2 - g1);
    // Secant step in ln|t| against the log-odds, that is t1 (t2 / t1)^kf. From t1 = 2 and t2 = 3
    // with kf = 0.5 it gives sqrt(6), about 2.45.
    double tn = t1 * std::exp((std::log(std::fabs(t2)) - std::log(std::fabs(t1))) * kf);
    if (std::fabs(tn - t2) < 1e-7 * std::fmax(std::fabs(t2), floor)) {
      k->x = tn;
      return true;
    }
    t1 = t2, g1 = g2;
    t2 = tn;
    if (!eval(t2, &g2)) return false;
  }
  return false;
}
}  // namespace

std::int32_t zqt(double p, double df, double* t) {
  *t = 0;
  if (!(p > 0 && p < 1) || !(df > 0)) return 1;
  // Near the median the beta quantile used below is close to 1, and 1 - x would lose most of its
  // digits.
  if (std::fabs(p - 0.5) < 0.001 && df >= 1) {
    // Distance from the median divided by the density at 0, which is 1 / (sqrt(df) B(1/2, df/2)).
    // For df = 1 and p = 0.5005 this is 0.0005 pi.
    double t0 = (p - 0.5) * std::sqrt(df) * std::exp(zlbeta(0.5, df / 2));
    if (std::fabs(t0) < kSmall) {
      *t = t0;
      return 0;
    }
    double w = 1 / df, u = 1 + w, tc = t0;
    for (int n = 0; n < 100; ++n) {
      double t2 = tc * tc;
      double g = (1 - w) * (1 + w) * t2;
      double step = ((1 - (g / 40 + u / 6) * t2) * tc - t0) / (1 - t2 * (g / 8 + u / 2));
      tc -= step;
      if (std::fabs(step) < 1e-7 * std::fabs(tc)) break;
    }
    *t = tc;
    return 0;
  }
  // q is the two-sided tail, and x = df / (df + t^2) is solved for t. With df = 4, x = 0.5 gives
  // |t| = 2; the sign comes from the half p lies in.
  double q = 2 * std::fmin(p, 1 - p);
  double x;
  if (zprobin(q, df / 2, 0.5, &x) != 0) return 1;
  double r = std::sqrt((1 - x) * df / x);
  *t = p <= 0.5 ? -r : r;
  return 0;
}

std::int32_t zplbtnc(double t, double df, double delta, double* F) {
  *F = missing_value();
  double f;
  if (t == 0) {
    f = zprbnrm(-delta);
  } else if (delta == 0) {
    double I, dens;
    if (zibeta(df / (t * t + df), df / 2, 0.5, &I, &dens) != 0) return 1;
    f = t > 0 ? 1 - I / 2 : I / 2;
  } else if ((t < 0 && delta > 0) || delta > 20) {
    NoncentralT n{t, df, delta, zlgamma(df / 2), false};
    double lf;
    if (!integrate_tnc(T_EntryProbScale, n, 1e-13, &lf)) return 1;
    f = std::exp(lf);
  } else {
    if (!series_tnc(t, df, delta, &f)) return 1;
  }
  *F = std::fmin(std::fmax(f, 0.0), 1.0);
  return 0;
}

std::int32_t zqtnc(double p, double df, double delta, double* t) {
  double tc;
  if (zqt(p, df, &tc) != 0) return 1;
  if (delta == 0) {
    *t = tc;
    return 0;
  }
  double x1, x2;
  if (df <= 10) {
    // For small df the start only needs the right sign, found by comparing p with P(T <= 0); for
    // larger df the shifted central quantile is used.
    if (p < zprbnrm(-delta)) {
      x1 = -1, x2 = -(std::fabs(delta) + 1);
    } else {
      x2 = std::fabs(delta) + 1, x1 = x2 / 2;
    }
  } else {
    x1 = delta + tc, x2 = x1 + 0.1;
  }
  if (std::fabs(x1 - x2) < kSmall) x2 = x1 + 0.1;
  auto logit = [](double v) { return std::log(v / (1 - v)); };
  // F1 = 10 is no probability, so the first convergence test fails and x1 gets evaluated.
  double F2, F1 = 10;
  if (zplbtnc(x2, df, delta, &F2) != 0 || F2 < 4.450147717014404e-306) return 1;
  double tol = 1e-6 * std::fmin(p, 1 - p);
  double lp = logit(p);
  for (int evals = 0;; ++evals) {
    // After a secant step F1 belongs to the previous point, now x2. The value returned is
    // therefore one step better than the one tested.
    if (std::fabs(F1 - p) <= tol) {
      *t = x1;
      return 0;
    }
    if (evals >= 70) return 1;
    if (zplbtnc(x1, df, delta, &F1) != 0 || F1 < 4.450147717014404e-306) return 1;
    if (F1 < 0.999999999999) {
      double l1 = logit(F1), l2 = logit(F2);
      double xn = x1 + (x2 - x1) * (l1 - lp) / (l1 - l2);
      x2 = x1, F2 = F1, x1 = xn;
    } else {
      // So close to 1 the log-odds are unreliable, so x1 is moved down instead: doubled if
      // negative, halved if positive.
      x1 = x1 <= 0 ? 2 * x1 : x1 / 2;
    }
  }
}

std::int32_t zlogtnc(ZLOGTNC* k) {
  if (k->request < 1 || k->request > 7) return 1;
  if (k->tolerance < 8.881784197001256e-16) k->tolerance = 8.881784197001256e-16;
  if (!k->moments) moments(k);
  // The quantile request excludes the others: with 7 only x is computed, and bits 1 and 2 are
  // ignored.
  if (k->request & 4) return log_quantile(k) ? 0 : 1;
  if (k->request & 1) {
    ZLOGTNC w = *k;
    if (!log_probability(&w)) return 1;
    k->logcdf = w.logcdf, k->logsf = w.logsf;
  }
  if ((k->request & 2) && !log_density(k)) return 1;
  return 0;
}

// Tries the secant search on plain probabilities first and the log-scale search if that fails.
// When both fail, *t keeps the value it had and the code is nonzero.
std::int32_t zuniqnc(double p, double df, double delta, double* t) {
  if (zqtnc(p, df, delta, t) == 0) return 0;
  ZLOGTNC k{};
  k.request = 4;
  k.p = p;
  k.df = df;
  k.delta = delta;
  k.tolerance = 1e-14;
  std::int32_t rc = zlogtnc(&k);
  if (rc == 0) *t = k.x;
  return rc;
}

}  // namespace qor

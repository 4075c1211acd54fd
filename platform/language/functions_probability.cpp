// Probability functions: PROBNORM, PROBIT, PROBT, PROBCHI, TINV, CINV, POISSON, PROBBNML,
// CDF/PDF/QUANTILE for the common distributions, and the random number functions. The special
// functions (incomplete gamma and beta) use series and continued fractions; quantiles of the
// continuous distributions are found by bisection on the CDF to full precision.
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "host/missing.h"
#include "platform/language/functions.h"
#include "support/numeric/vector_math.h"

namespace qor::platform::language {
namespace {


// Regularized lower incomplete gamma P(a, x).
double gamma_p(double a, double x) {
  if (x <= 0) return 0;
  // The logarithm of gamma is used because gamma itself overflows for a above about 171.
  double gln = std::lgamma(a);
  // The series converges quickly for small x and the continued fraction for large x, so a + 1
  // decides between them. For a = 1 and x = 1 the terms 1 + 1/2 + 1/6 + ... reach e - 1, and the
  // factor 1/e makes it 0.632.
  if (x < a + 1) {
    double ap = a, sum = 1.0 / a, del = sum;
    for (int n = 0; n < 1000; ++n) {
      ap += 1;
      del *= x / ap;
      sum += del;
      if (std::fabs(del) < std::fabs(sum) * 1e-17) break;
    }
    return sum * std::exp(-x + a * std::log(x) - gln);
  }
  // Modified Lentz evaluation of the continued fraction for the upper tail, whose complement is
  // returned. Values too close to zero are replaced by 1e-300 so that the next division is
  // possible.
  double b = x + 1 - a, c = 1 / 1e-300, d = 1 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < 1e-300) d = 1e-300;
    c = b + an / c;
    if (std::fabs(c) < 1e-300) c = 1e-300;
    d = 1 / d;
    double del = d * c;
    h *= del;
    // The tolerance is smaller than the spacing of doubles near 1, so the loop ends when the
    // factor is exactly 1 or after the fixed number of passes.
    if (std::fabs(del - 1) < 1e-17) break;
  }
  return 1 - std::exp(-x + a * std::log(x) - gln) * h;
}

// Continued fraction of the incomplete beta function, again by the modified Lentz method. Each
// pass applies two steps, the even and the odd coefficient. The result still needs the power
// factor that beta_i supplies, and beta_i also picks the side on which it converges quickly.
double beta_cf(double a, double b, double x) {
  double qab = a + b, qap = a + 1, qam = a - 1, c = 1, d = 1 - qab * x / qap;
  if (std::fabs(d) < 1e-300) d = 1e-300;
  d = 1 / d;
  double h = d;
  for (int m = 1; m < 1000; ++m) {
    int m2 = 2 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < 1e-300) d = 1e-300;
    c = 1 + aa / c;
    if (std::fabs(c) < 1e-300) c = 1e-300;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < 1e-300) d = 1e-300;
    c = 1 + aa / c;
    if (std::fabs(c) < 1e-300) c = 1e-300;
    d = 1 / d;
    double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < 1e-16) break;
  }
  return h;
}

// Regularized incomplete beta I_x(a, b).
double beta_i(double a, double b, double x) {
  // The end points are settled first because the logarithms of x and 1 - x below would be infinite
  // there.
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  double bt = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
                       b * std::log1p(-x));
  // Beyond this point the identity I_x(a, b) = 1 - I_(1-x)(b, a) is used, which moves the argument
  // to the fast side. For a = b = 1 and x = 0.25 the limit is 0.5, so the direct form applies and
  // gives 0.25.
  if (x < (a + 1) / (a + b + 2)) return bt * beta_cf(a, b, x) / a;
  return 1 - bt * beta_cf(b, a, 1 - x) / b;
}

double t_cdf(double t, double df) {
  // Maps t to the beta argument, which is the same for t and -t, so the tail is one-sided and the
  // sign of t selects the side. At t = 0 the argument is 1 and the result 0.5; for t = 1 and df =
  // 1 the tail is 0.25 and the result 0.75.
  double x = df / (df + t * t);
  double tail = 0.5 * beta_i(df / 2, 0.5, x);
  return t > 0 ? 1 - tail : tail;
}

double chisq_cdf(double x, double df) { return x <= 0 ? 0 : gamma_p(df / 2, x / 2); }

// Smallest x in [lo, hi] with cdf(x) >= p, by bisection (the CDF is monotone).
double invert(const std::function<double(double)>& cdf, double p, double lo, double hi) {
  while (cdf(hi) < p && hi < 1e300) hi = hi * 2 + 1;
  while (cdf(lo) > p && lo > -1e300) lo = lo * 2 - 1;
  // The bracket has already been widened until it encloses p, so the starting limits passed by
  // callers are only guesses. Halving stops when the midpoint equals an end, that is, when no
  // double lies between them; the pass limit is just a bound.
  for (int i = 0; i < 2000; ++i) {
    double mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    if (cdf(mid) < p) lo = mid;
    else hi = mid;
  }
  return 0.5 * (lo + hi);
}

// Maps the accepted aliases to one name for CDF, PDF, QUANTILE and RAND. Unknown names pass
// through unchanged and are refused by the last branch of the caller.
std::string dist_name(const FnArg& a) {
  std::string s = fn_upper_text(a);
  if (s == "NORM" || s == "GAUSS" || s == "GAUSSIAN") s = "NORMAL";
  if (s == "EXPO" || s == "EXP") s = "EXPONENTIAL";
  if (s == "LOGN") s = "LOGNORMAL";
  if (s == "UNIF") s = "UNIFORM";
  if (s == "BINO") s = "BINOMIAL";
  if (s == "POIS") s = "POISSON";
  if (s == "CHISQUARE") s = "CHISQ";
  return s;
}

// Gives the default for an omitted trailing parameter. Some callers pass a default that fails
// their own range test, such as 0 degrees of freedom or a Poisson mean of -1, which makes that
// parameter mandatory.
double param(const FnCall& c, int i, double def) { return i < c.n ? c.arg(i) : def; }

enum Which { kCdf, kPdf, kQuantile };

// CDF/PDF/QUANTILE('dist', x, parameters...).
void distribution(FnCall& c, Which which) {
  // The check starts at argument 1 because argument 0 is the name of the distribution.
  if (fn_any_missing(c, 1)) return;
  std::string d = dist_name(c.args[0]);
  double x = c.arg(1);
  double r;
  // For a quantile x is a probability, so it is limited to 0 to 1 here for every distribution;
  // branches whose quantile is infinite at an end refuse that end themselves.
  if (which == kQuantile && !(x >= 0 && x <= 1)) return fn_invalid(c);
  if (d == "NORMAL") {
    double mu = param(c, 2, 0), s = param(c, 3, 1);
    if (s <= 0) return fn_invalid(c);
    if (which == kCdf) r = normal_cdf((x - mu) / s);
    else if (which == kPdf) r = std::exp(-0.5 * ((x - mu) / s) * ((x - mu) / s)) / (s * std::sqrt(2 * M_PI));
    else {
      if (x == 0 || x == 1) return fn_invalid(c);
      r = mu + s * normal_quantile(x);
    }
  } else if (d == "LOGNORMAL") {
    double th = param(c, 2, 0), la = param(c, 3, 1);
    if (la <= 0) return fn_invalid(c);
    // The logarithm needs a positive x, and the distribution has no mass at or below zero.
    if (which == kCdf) r = x <= 0 ? 0 : normal_cdf((std::log(x) - th) / la);
    else if (which == kPdf)
      r = x <= 0 ? 0 : std::exp(-0.5 * std::pow((std::log(x) - th) / la, 2)) / (x * la * std::sqrt(2 * M_PI));
    else {
      if (x == 0) r = 0;
      else if (x == 1) return fn_invalid(c);
      else r = std::exp(th + la * normal_quantile(x));
    }
  } else if (d == "EXPONENTIAL") {
    // The parameter is a scale, the mean of the distribution, and not a rate.
    double la = param(c, 2, 1);
    if (la <= 0) return fn_invalid(c);
    // expm1 keeps the digits that 1 - exp(-x / la) would lose for small x; log1p does the same in
    // the quantile below.
    if (which == kCdf) r = x <= 0 ? 0 : -std::expm1(-x / la);
    else if (which == kPdf) r = x < 0 ? 0 : std::exp(-x / la) / la;
    else {
      if (x == 1) return fn_invalid(c);
      r = -la * std::log1p(-x);
    }
  } else if (d == "UNIFORM") {
    double l = param(c, 2, 0), h = param(c, 3, 1);
    if (h <= l) return fn_invalid(c);
    if (which == kCdf) r = x <= l ? 0 : x >= h ? 1 : (x - l) / (h - l);
    else if (which == kPdf) r = (x < l || x > h) ? 0 : 1 / (h - l);
    else r = l + x * (h - l);
  } else if (d == "T") {
    double df = param(c, 2, 0);
    if (df <= 0) return fn_invalid(c);
    if (which == kCdf) r = t_cdf(x, df);
    else if (which == kPdf)
      r = std::exp(std::lgamma((df + 1) / 2) - std::lgamma(df / 2)) / std::sqrt(df * M_PI) *
          std::pow(1 + x * x / df, -(df + 1) / 2);
    else {
      if (x == 0 || x == 1) return fn_invalid(c);
      // The limits -10 and 10 are a first guess. With few degrees of freedom extreme quantiles lie
      // far outside, and invert widens the range.
      r = invert([&](double t) { return t_cdf(t, df); }, x, -10, 10);
    }
  } else if (d == "CHISQ") {
    double df = param(c, 2, 0);
    if (df <= 0) return fn_invalid(c);
    if (which == kCdf) r = chisq_cdf(x, df);
    else if (which == kPdf)
      r = x < 0 ? 0 : x == 0 ? (df == 2 ? 0.5 : df < 2 ? HUGE_VAL : 0)
                  : std::exp((df / 2 - 1) * std::log(x) - x / 2 - (df / 2) * std::log(2.0) - std::lgamma(df / 2));
    else {
      if (x == 1) return fn_invalid(c);
      // Zero is handled directly, and the lower limit can stay at 0 because the CDF is 0 there.
      r = x == 0 ? 0 : invert([&](double v) { return chisq_cdf(v, df); }, x, 0, df + 10);
    }
  } else if (d == "GAMMA") {
    // The first parameter is the shape and the second the scale, by which x is divided before
    // gamma_p is called.
    double a = param(c, 2, 0), la = param(c, 3, 1);
    if (a <= 0 || la <= 0) return fn_invalid(c);
    if (which == kCdf) r = x <= 0 ? 0 : gamma_p(a, x / la);
    else if (which == kPdf)
      r = x < 0 ? 0 : x == 0 ? (a == 1 ? 1 / la : a < 1 ? HUGE_VAL : 0)
                  : std::exp((a - 1) * std::log(x / la) - x / la - std::lgamma(a)) / la;
    else {
      if (x == 1) return fn_invalid(c);
      r = x == 0 ? 0 : invert([&](double v) { return v <= 0 ? 0 : gamma_p(a, v / la); }, x, 0, la * (a + 10));
    }
  } else if (d == "BETA") {
    double a = param(c, 2, 0), b = param(c, 3, 0);
    if (a <= 0 || b <= 0) return fn_invalid(c);
    if (which == kCdf) r = beta_i(a, b, x);
    else if (which == kPdf)
      r = (x <= 0 || x >= 1) ? 0
                             : std::exp((a - 1) * std::log(x) + (b - 1) * std::log1p(-x) +
                                        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b));
    else r = invert([&](double v) { return beta_i(a, b, v); }, x, 0, 1);
  } else if (d == "POISSON") {
    double m = param(c, 2, -1);
    if (m < 0) return fn_invalid(c);
    // Uses the identity P(X <= k) = 1 - P(k + 1, m), where P is the regularized incomplete gamma.
    // Rounding x down makes the CDF a step function.
    if (which == kCdf) r = x < 0 ? 0 : 1 - gamma_p(std::floor(x) + 1, m);
    else if (which == kPdf)
      r = (x < 0 || x != std::floor(x)) ? 0 : std::exp(x * std::log(m) - m - std::lgamma(x + 1));
    else {
      // Counts up to the first k whose CDF reaches x. With mean 1 and x = 0.5 the CDF is 0.368 at
      // 0 and 0.736 at 1, so the result is 1. The factor just below 1 prevents rounding error from
      // causing one step too many, and the limit on k ends the search when x is close to 1.
      double k = 0;
      while (1 - gamma_p(k + 1, m) < x * (1 - 1e-15) && k < 1e7) k += 1;
      r = k;
    }
  } else if (d == "BINOMIAL") {
    // The order is success probability, then number of trials. Both defaults are out of range, so
    // both must be given.
    double p = param(c, 2, -1), n = param(c, 3, -1);
    if (p < 0 || p > 1 || n < 0 || n != std::floor(n)) return fn_invalid(c);
    auto cdf = [&](double m) {
      if (m < 0) return 0.0;
      // Must come before beta_i, whose first parameter would be 0 at m = n. Below that, P(X <= m)
      // is I_(1-p)(n - m, m + 1): two trials with p = 0.5 and m = 0 give 0.25.
      if (m >= n) return 1.0;
      return beta_i(n - std::floor(m), std::floor(m) + 1, 1 - p);
    };
    // In the density, the terms for x = 0 and x = n are left out because zero times an infinite
    // logarithm would be NaN when p is 0 or 1.
    if (which == kCdf) r = cdf(x);
    else if (which == kPdf)
      r = (x < 0 || x > n || x != std::floor(x)) ? 0
          : std::exp(std::lgamma(n + 1) - std::lgamma(x + 1) - std::lgamma(n - x + 1) +
                     (x == 0 ? 0 : x * std::log(p)) + (x == n ? 0 : (n - x) * std::log1p(-p)));
    else {
      // The same upward search as for Poisson, here ending at n at the latest.
      double k = 0;
      while (cdf(k) < x * (1 - 1e-15) && k < n) k += 1;
      r = k;
    }
  } else {
    return fn_invalid(c);
  }
  // Catches results that are not finite, such as the chi-square density at 0 for df below 2, which
  // the branch sets to infinity.
  if (std::isnan(r) || std::isinf(r)) return fn_invalid(c);
  c.num = r;
}

void f_cdf(FnCall& c) { distribution(c, kCdf); }
void f_pdf(FnCall& c) { distribution(c, kPdf); }
void f_quantile(FnCall& c) { distribution(c, kQuantile); }

void f_probnorm(FnCall& c) {
  if (fn_any_missing(c)) return;
  c.num = normal_cdf(c.arg(0));
}

void f_probit(FnCall& c) {
  if (fn_any_missing(c)) return;
  double p = c.arg(0);
  // The ends are excluded because normal_quantile returns an infinity there.
  if (!(p > 0 && p < 1)) return fn_invalid(c);
  c.num = normal_quantile(p);
}

void f_probt(FnCall& c) {
  if (fn_any_missing(c)) return;
  if (c.arg(1) <= 0) return fn_invalid(c);
  c.num = t_cdf(c.arg(0), c.arg(1));
}

void f_probchi(FnCall& c) {
  if (fn_any_missing(c)) return;
  if (c.arg(1) <= 0) return fn_invalid(c);
  c.num = chisq_cdf(c.arg(0), c.arg(1));
}

void f_tinv(FnCall& c) {
  if (fn_any_missing(c)) return;
  double p = c.arg(0), df = c.arg(1);
  if (!(p > 0 && p < 1) || df <= 0) return fn_invalid(c);
  c.num = invert([&](double t) { return t_cdf(t, df); }, p, -10, 10);
}

void f_cinv(FnCall& c) {
  if (fn_any_missing(c)) return;
  double p = c.arg(0), df = c.arg(1);
  if (!(p >= 0 && p < 1) || df <= 0) return fn_invalid(c);
  // p = 0 needs no search, and p = 1 was refused above because its quantile is infinite.
  c.num = p == 0 ? 0 : invert([&](double v) { return chisq_cdf(v, df); }, p, 0, df + 10);
}

void f_poisson(FnCall& c) {  // POISSON(m, n): P(X <= n)
  if (fn_any_missing(c)) return;
  double m = c.arg(0), n = c.arg(1);
  if (m < 0 || n < 0) return fn_invalid(c);
  // The same identity as the Poisson CDF above: a mean of 1 and n = 0 give 1 - 0.632 = 0.368.
  c.num = 1 - gamma_p(std::floor(n) + 1, m);
}

void f_probbnml(FnCall& c) {  // PROBBNML(p, n, m): P(X <= m)
  if (fn_any_missing(c)) return;
  double p = c.arg(0), n = c.arg(1), m = c.arg(2);
  if (p < 0 || p > 1 || n < 1 || m < 0 || m > n || n != std::floor(n)) return fn_invalid(c);
  // Takes the trials before the count of successes, unlike the BINOMIAL form of CDF, where x comes
  // first. At m = n the answer is 1 without calling beta_i, whose first parameter would be 0.
  c.num = m >= n ? 1 : beta_i(n - std::floor(m), std::floor(m) + 1, 1 - p);
}

// ---- random numbers ----

void f_ranuni(FnCall& c) {
  if (fn_any_missing(c)) return;
  // The argument matters only while the stream is unseeded; later calls continue the stream
  // whatever they pass.
  c.num = next_ranuni(*c.ctx->random, c.arg(0));
}

void f_rannor(FnCall& c) {
  if (fn_any_missing(c)) return;
  c.num = next_rannor(*c.ctx->random, c.arg(0));
}

void f_rand(FnCall& c) {
  RandomState& r = *c.ctx->random;
  // RAND seeds its stream from the clock on first use unless STREAMINIT has already done so. To
  // get a repeatable sequence, call STREAMINIT with a positive seed before the first RAND.
  if (!r.mt_seeded) {
    r.mt.seed(static_cast<std::uint32_t>(std::time(nullptr)));
    r.mt_seeded = true;
  }
  std::string d = dist_name(c.args[0]);
  // Joins two draws, shifted right by 5 and 6 bits, by scaling the first by 2^26 and dividing the
  // sum by 2^53. For 32-bit draws this gives 53 random bits and a value that can be 0 but never 1.
  auto u01 = [&] { return (static_cast<double>(r.mt() >> 5) * 67108864.0 + (r.mt() >> 6)) / 9007199254740992.0; };
  if (fn_any_missing(c, 1)) return;
  if (d == "UNIFORM") {
    double l = param(c, 1, 0), h = param(c, 2, 1);
    c.num = l + (h - l) * u01();
  } else if (d == "NORMAL") {
    double mu = param(c, 1, 0), s = param(c, 2, 1);
    double u;
    // Zero is drawn again because its normal quantile is minus infinity.
    do u = u01(); while (u <= 0);
    c.num = mu + s * normal_quantile(u);
  } else if (d == "EXPONENTIAL") {
    double la = param(c, 1, 1);
    // Since u01 stays below 1, the argument of log1p stays above -1 and the result is finite.
    c.num = -la * std::log1p(-u01());
  } else {
    fn_invalid(c);
  }
}

void f_streaminit(FnCall& c) {
  RandomState& r = *c.ctx->random;
  double s = c.n > 0 ? c.arg(0) : 0;
  // The remainder by 2^32 brings large seeds into range before the cast: 4294967297 becomes 1. A
  // missing, zero or negative seed takes the clock.
  std::uint32_t seed = (std::isnan(s) || s <= 0) ? static_cast<std::uint32_t>(std::time(nullptr))
                                                 : static_cast<std::uint32_t>(std::fmod(s, 4294967296.0));
  r.mt.seed(seed);
  // Setting the flag stops the next RAND from replacing this seed. The RANUNI and RANNOR state is
  // not touched.
  r.mt_seeded = true;
  c.num = 0;
}

// Reports the current RANUNI state, which changes with each uniform drawn, so it is not the seed
// that was first passed.
void f_seed(FnCall& c) { c.num = static_cast<double>(c.ctx->random->seed); }

}  // namespace

// The same kernel as the virtual machine's PROBNORM operation, so both give the same bits.
double normal_cdf(double x) { return vmath::normal_cdf_lane(x); }

// Inverse of the standard normal CDF: a rational approximation refined by one Halley step
// against erfc, accurate to a few units in the last place.
double normal_quantile(double p) {
  // The tables a and b are the numerator and denominator for the central part, cc and d those for
  // the tail.
  static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                             1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                             6.680131188771972e+01,  -1.328068155288572e+01};
  static const double cc[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                              -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                             3.754408661907416e+00};
  if (p <= 0) return -HUGE_VAL;
  if (p >= 1) return HUGE_VAL;
  // The upper half is reflected to the lower: 0.975 becomes minus the quantile of 0.025, about
  // 1.96. The recursion is one level deep because 1 - p is then below 0.5.
  if (p > 0.5) return -normal_quantile(1 - p);
  double x;
  // Below this probability the approximation works in sqrt(-2 log p), above it in the distance
  // from 0.5.
  const double plow = 0.02425;
  if (p < plow) {
    double q = std::sqrt(-2 * std::log(p));
    x = (((((cc[0] * q + cc[1]) * q + cc[2]) * q + cc[3]) * q + cc[4]) * q + cc[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else {
    double q = p - 0.5, r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  }
  // Halley steps on the lower half, where erfc keeps full relative precision.
  for (int i = 0; i < 2; ++i) {
    // e is the error of the CDF at x, and u divides it by the normal density, which is the Newton
    // step; the next line corrects that step for curvature. The loop makes this refinement twice.
    double e = 0.5 * std::erfc(-x * M_SQRT1_2) - p;
    double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    x = x - u / (1 + x * u / 2);
  }
  return x;
}

// RANUNI: the multiplicative congruential stream seed' = 397204094 * seed mod (2^31 - 1).
// The stream is seeded by the first call's seed (a seed <= 0 takes the clock).
double next_ranuni(RandomState& r, double seed) {
  const std::int64_t m = 2147483647;
  // A state of zero means not yet seeded. The generator cannot return to it, because the modulus
  // is prime and neither factor is a multiple of it.
  if (r.seed == 0) {
    std::int64_t s = (std::isnan(seed) || seed <= 0) ? static_cast<std::int64_t>(std::time(nullptr))
                                                      : static_cast<std::int64_t>(std::fmod(seed, m));
    // A seed that reduces to zero, such as 0.5 or the modulus itself, is replaced by 1, since zero
    // would stay zero forever.
    r.seed = s % m == 0 ? 1 : s % m;
  }
  // The product is below 2^60, so it fits in 64 bits. From state 1 the next state is 397204094 and
  // the value returned about 0.18496.
  r.seed = (397204094LL * r.seed) % m;
  return static_cast<double>(r.seed) / static_cast<double>(m);
}

double next_rannor(RandomState& r, double seed) {
  // Normal values are made in pairs, and every second call returns the stored one without
  // advancing the uniform stream or looking at the seed.
  if (r.have_spare) {
    r.have_spare = false;
    return r.spare;
  }
  // The order fixes the sequence: the first uniform sets the radius and the second the angle
  // (Box-Muller). next_ranuni returns values strictly between 0 and 1, so the logarithm below is
  // finite. RANUNI and RANNOR share one state, so mixing them changes what each returns.
  double u1 = next_ranuni(r, seed), u2 = next_ranuni(r, seed);
  double rad = std::sqrt(-2 * std::log(u1));
  r.spare = rad * std::sin(2 * M_PI * u2);
  r.have_spare = true;
  return rad * std::cos(2 * M_PI * u2);
}

void add_probability_functions() {
  // UNIFORM and NORMAL are second names for RANUNI and RANNOR. The flag marks the functions that
  // draw from a stream, whose results change between calls with equal arguments.
  static const LibraryFunction kRows[] = {
      {"PROBNORM", 1, 1, "n", 'n', 0, f_probnorm},
      {"PROBIT", 1, 1, "n", 'n', 0, f_probit},
      {"PROBT", 2, 2, "n", 'n', 0, f_probt},
      {"PROBCHI", 2, 2, "n", 'n', 0, f_probchi},
      {"TINV", 2, 2, "n", 'n', 0, f_tinv},
      {"CINV", 2, 2, "n", 'n', 0, f_cinv},
      {"POISSON", 2, 2, "n", 'n', 0, f_poisson},
      {"PROBBNML", 3, 3, "n", 'n', 0, f_probbnml},
      {"CDF", 2, 5, "cn", 'n', 0, f_cdf},
      {"PDF", 2, 5, "cn", 'n', 0, f_pdf},
      {"QUANTILE", 2, 5, "cn", 'n', 0, f_quantile},
      {"RANUNI", 1, 1, "n", 'n', 0, f_ranuni, kFnNotFromArguments},
      {"UNIFORM", 1, 1, "n", 'n', 0, f_ranuni, kFnNotFromArguments},
      {"RANNOR", 1, 1, "n", 'n', 0, f_rannor, kFnNotFromArguments},
      {"NORMAL", 1, 1, "n", 'n', 0, f_rannor, kFnNotFromArguments},
      {"RAND", 1, 3, "cn", 'n', 0, f_rand, kFnNotFromArguments},
      {"CALL STREAMINIT", 1, 1, "n", 'n', 0, f_streaminit},
      {"CALL SEED", 0, 0, "n", 'n', 0, f_seed},
  };
  for (const auto& r : kRows) register_function(r);
}

}  // namespace qor::platform::language

// The Mersenne-twister stream and the variates drawn from it (uniform, normal, gamma, beta,
// binomial, Poisson, Cauchy, discrete table), and the small multiplicative generator. Each
// distribution block keeps the set-up of its last parameters so that repeated draws with the same
// parameters skip it.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "host/missing.h"
#include "support/numeric/random.h"

namespace qor {
namespace {

constexpr int kMtShift = 397;
constexpr std::uint32_t kUpperBit = 0x80000000u;
constexpr std::uint32_t kLowerBits = 0x7FFFFFFFu;
constexpr std::uint32_t kTwist = 0x9908B0DFu;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kTiny = 2.2250738585072018e-307;  // smallest probability the walks carry
constexpr double kCdfCap = 1.0 - 0x1p-53;
constexpr double kEps53 = 0x1p-53;

void regenerate(ZRNDMT* g) {
  std::uint32_t* mt = g->mt;
  int kk = 0;
  for (; kk < kMtWords - kMtShift; ++kk) {
    std::uint32_t y = (mt[kk] & kUpperBit) | (mt[kk + 1] & kLowerBits);
    mt[kk] = mt[kk + kMtShift] ^ (y >> 1) ^ g->mag01[y & 1u];
  }
  for (; kk < kMtWords - 1; ++kk) {
    std::uint32_t y = (mt[kk] & kUpperBit) | (mt[kk + 1] & kLowerBits);
    mt[kk] = mt[kk + (kMtShift - kMtWords)] ^ (y >> 1) ^ g->mag01[y & 1u];
  }
  std::uint32_t y = (mt[kMtWords - 1] & kUpperBit) | (mt[0] & kLowerBits);
  mt[kMtWords - 1] = mt[kMtShift - 1] ^ (y >> 1) ^ g->mag01[y & 1u];
  g->mti = 0;
}

// One uniform in (0, 1): a tempered word of 0 is skipped.
inline double uniform(ZRNDSTREAM* s) {
  std::uint32_t w;
  do {
    w = mersenne_twister_word(&s->gen);
  } while (w == 0);
  return w * 0x1p-32;
}

void fill_uniforms(ZRNDSTREAM* s, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = uniform(s);
}

// The polar method's factor for an accepted pair; false when the pair is rejected. s = 0 (both
// uniforms exactly 0.5) is rejected as well: it has no finite factor.
inline bool polar_pair(double u1, double u2, double* z1, double* z2) {
  double v1 = 2.0 * u1 - 1.0;
  double v2 = 2.0 * u2 - 1.0;
  double s = v1 * v1 + v2 * v2;
  if (s >= 1.0 || s == 0.0) return false;
  double f = std::sqrt(-2.0 * std::log(s) / s);
  *z1 = v1 * f;
  *z2 = v2 * f;
  return true;
}

// A normal in single mode: the cached variate, or the first of a new pair (the second is cached).
double normal_single(ZRNDSTREAM* s) {
  ZRNDNORM& nb = s->norm;
  if (nb.cached) {
    nb.cached = 0;
    return nb.value;
  }
  double z1, z2;
  do {
    nb.work[0] = uniform(s);
    nb.work[1] = uniform(s);
  } while (!polar_pair(nb.work[0], nb.work[1], &z1, &z2));
  nb.value = z2;
  nb.cached = 1;
  return z1;
}

// Batch normals: the cached variate first, then pairs converted in place from uniforms drawn into
// the buffer (accepted pairs compacted to the front), then for an odd remainder one single-mode
// pair whose second variate stays cached. The values equal those of count single-mode calls.
void fill_normals(ZRNDSTREAM* s, double* b, int n) {
  int k = 0;
  if (n > 0 && s->norm.cached) {
    b[k++] = s->norm.value;
    s->norm.cached = 0;
  }
  int pairs_end = k + ((n - k) / 2) * 2;
  while (k < pairs_end) {
    int need = pairs_end - k;
    fill_uniforms(s, b + k, need);
    int out = k;
    for (int i = k; i < k + need; i += 2) {
      double z1, z2;
      if (polar_pair(b[i], b[i + 1], &z1, &z2)) {
        b[out] = z1;
        b[out + 1] = z2;
        out += 2;
      }
    }
    k = out;
  }
  if (k < n) b[k] = normal_single(s);
}

// ---- Gamma ----------------------------------------------------------------------------

void gamma_setup(ZRNDGAMMA& g, double a) {
  g.ready = 1;
  g.a = a;
  g.n = std::trunc(a);
  g.f = a - g.n;
  if (a > 1.0) {
    double r = std::sqrt(2.0 * a - 1.0);
    g.c[0] = 1.0 / r;
    g.c[1] = a - std::log(4.0);
    g.c[2] = a + r;
  } else {
    g.c[0] = 0.5 / (0.5 + 0.606530659712633 * g.f);
  }
}

// Cheng's algorithm GB for a > 1.
double gamma_gb(ZRNDSTREAM* s, const ZRNDGAMMA& g) {
  for (;;) {
    double u1 = uniform(s);
    double u2 = uniform(s);
    double v = g.c[0] * std::log(u1 / (1.0 - u1));
    double x = g.a * std::exp(v);
    if (g.c[1] + g.c[2] * v - x >= std::log(u1 * u1 * u2)) return x;
  }
}

// a <= 1: the fractional part by two-branch rejection split at 0.5, then the integer part (0 or 1)
// as minus the log of a product of uniforms.
double gamma_small(ZRNDSTREAM* s, const ZRNDGAMMA& g) {
  double y = 0.0;
  if (g.f > 0.0) {
    for (;;) {
      double u1 = uniform(s);
      double u2 = uniform(s);
      double u3 = uniform(s);
      if (u1 <= g.c[0]) {
        y = 0.5 * std::pow(u2, 1.0 / g.f);
        if (u3 <= std::exp(-y)) break;
      } else {
        y = 0.5 - std::log(u2);
        if (u3 <= std::pow(2.0 * y, g.f - 1.0)) break;
      }
    }
  }
  double product = 1.0;
  for (int i = 0; i < g.n; ++i) product *= uniform(s);
  return y - std::log(product);
}

// ---- Beta -----------------------------------------------------------------------------

enum BetaMethod { kBetaUnusable = 0, kBetaSwitching, kBetaShapeOne, kBetaBC, kBetaBB };

void beta_setup(ZRNDBETA& bb, double a, double b) {
  bb.ready = 1;
  bb.a = a;
  bb.b = b;
  double* c = bb.c;
  if (a > 0.0 && a < 1.0 && b > 0.0 && b < 1.0) {
    bb.method = kBetaSwitching;
    double t = 1.0 / (1.0 + std::sqrt(b * (1.0 - b) / (a * (1.0 - a))));
    c[0] = t;
    c[1] = b * t / (a * (1.0 - t) + b * t);
  } else if ((a == 1.0 && b > 0.0) || (b == 1.0 && a > 0.0)) {
    bb.method = kBetaShapeOne;
  } else if ((a > 0.0 && a < 1.0 && b > 1.0) || (b > 0.0 && b < 1.0 && a > 1.0)) {
    bb.method = kBetaBC;
    double big = std::fmax(a, b), small = std::fmin(a, b);
    double beta = 1.0 / small;
    double delta = 1.0 + big - small;
    c[0] = big;
    c[1] = small;
    c[2] = big + small;
    c[3] = beta;
    c[4] = delta;
    c[5] = delta * (0.0138888889 + 0.0416666667 * small) / (big * beta - 0.777777778);
    c[6] = 0.25 + (0.5 + 0.25 / delta) * small;
    c[7] = (a == big) ? 1.0 : 0.0;
  } else if (a > 1.0 && b > 1.0) {
    bb.method = kBetaBB;
    double small = std::fmin(a, b), big = std::fmax(a, b);
    double alpha = small + big;
    double beta = std::sqrt((alpha - 2.0) / (2.0 * small * big - alpha));
    c[0] = small;
    c[1] = big;
    c[2] = alpha;
    c[3] = beta;
    c[4] = small + 1.0 / beta;
    c[5] = (a == small) ? 1.0 : 0.0;
  } else {
    bb.method = kBetaUnusable;
  }
}

// W = A e^v of Cheng's algorithms, DBL_MAX when it overflows.
inline double cheng_w(double big_a, double v) {
  if (v > 709.78271289339) return DBL_MAX;
  double w = big_a * std::exp(v);
  return std::isfinite(w) ? w : DBL_MAX;
}

// Atkinson and Whittaker's switching algorithm for both shapes below 1.
double beta_switching(ZRNDSTREAM* s, double a, double b, const double* c) {
  double t = c[0], p = c[1];
  for (;;) {
    double u = uniform(s);
    double e = -std::log(uniform(s));
    if (u <= p) {
      double x = t * std::pow(u / p, 1.0 / a);
      if ((1.0 - b) * (t - x) / (1.0 - t) <= e) return x;
      if ((1.0 - b) * std::log((1.0 - x) / (1.0 - t)) <= e) return x;
    } else {
      double x = 1.0 - (1.0 - t) * std::pow((1.0 - u) / (1.0 - p), 1.0 / b);
      if ((1.0 - a) * (x / t - 1.0) <= e) return x;
      if ((1.0 - a) * std::log(x / t) <= e) return x;
    }
  }
}

double beta_shape_one(ZRNDSTREAM* s, double a, double b) {
  double u = uniform(s);
  if (a == 1.0 && b == 1.0) return u;
  if (b == 1.0) return std::pow(u, 1.0 / a);
  return 1.0 - std::pow(u, 1.0 / b);
}

// Cheng's algorithm BC: one shape in (0, 1), the other above 1.
double beta_bc(ZRNDSTREAM* s, const double* c) {
  double big = c[0], small = c[1], alpha = c[2], beta = c[3], k1 = c[5], k2 = c[6];
  bool a_is_big = c[7] != 0.0;
  double w, v, z;
  for (;;) {
    double u1 = uniform(s);
    double u2 = uniform(s);
    if (u1 < 0.5) {
      double y = u1 * u2;
      z = u1 * y;
      if (0.25 * u2 + z - y >= k1) continue;
    } else {
      z = u1 * u1 * u2;
      if (z <= 0.25) {
        v = beta * std::log(u1 / (1.0 - u1));
        w = cheng_w(big, v);
        break;
      }
      if (z >= k2) continue;
    }
    v = beta * std::log(u1 / (1.0 - u1));
    w = cheng_w(big, v);
    if (w == DBL_MAX) break;
    if (alpha * (std::log(alpha / (small + w)) + v) - 1.38629436 >= std::log(z)) break;
  }
  if (w == DBL_MAX) return a_is_big ? 1.0 : 0.0;
  return a_is_big ? w / (small + w) : small / (small + w);
}

// Cheng's algorithm BB: both shapes above 1.
double beta_bb(ZRNDSTREAM* s, const double* c) {
  double small = c[0], big = c[1], alpha = c[2], beta = c[3], gamma = c[4];
  bool a_is_small = c[5] != 0.0;
  double w;
  for (;;) {
    double u1 = uniform(s);
    double u2 = uniform(s);
    double v = beta * std::log(u1 / (1.0 - u1));
    w = cheng_w(small, v);
    double z = u1 * u1 * u2;
    double r = gamma * v - 1.38629436;
    double t = small + r - w;
    if (t + 2.60943791 >= 5.0 * z) break;
    double lz = std::log(z);
    if (t > lz) break;
    if (r + alpha * std::log(alpha / (big + w)) >= lz) break;
  }
  return a_is_small ? w / (big + w) : big / (big + w);
}

// ---- Binomial and Poisson -------------------------------------------------------------

// The set-up of a Binomial(n, p) block: the normal approximation when normal is true, else the
// inversion constants on q = min(p, 1 - p).
void binomial_setup(ZRNDBINOM& k, double n, double p, bool normal) {
  k.ready = 1;
  k.n = n;
  k.p = p;
  if (normal) {
    k.method = 1;
    k.mean = n * p;
    k.sd = std::sqrt((1.0 - p) * n * p);
  } else {
    k.method = 0;
    double q = p <= 0.5 ? p : 1.0 - p;
    k.f0 = std::exp(n * std::log(1.0 - q));
    k.r = q / (1.0 - q);
    k.g = k.r * (n + 1.0);
  }
}

// The candidate of the normal approximation from two uniforms; the caller rejects values outside
// 0 .. n.
inline double binomial_normal(const ZRNDBINOM& k, double u1, double u2) {
  return std::trunc(std::cos(kTwoPi * u2) * std::sqrt(-2.0 * std::log(u1)) * k.sd + k.mean + 0.5);
}

// The inversion walk on q from x = 0 up to u; it also stops when the cdf reaches 1 - 2^-53 or a
// term falls below floor. Mirrored (n - x) when p > 0.5.
double binomial_inversion(const ZRNDBINOM& k, double u, double floor) {
  double x = 0.0, f = k.f0, cdf = k.f0;
  while (u > cdf && cdf <= kCdfCap && f >= floor) {
    x += 1.0;
    f = (k.g / x - k.r) * f;
    cdf += f;
  }
  return k.p <= 0.5 ? x : k.n - x;
}

// Inversion of a Poisson(mean) from 0 starting at probability d = e^-mean.
double poisson_from_zero(ZRNDSTREAM* s, double mean, double d) {
  double u = uniform(s);
  double k = 0.0, p = d, cdf = d;
  while (u > cdf && cdf <= kCdfCap && p >= kEps53) {
    k += 1.0;
    p = p * mean / k;
    cdf += p;
  }
  return k;
}

void poisson_setup(ZRNDPOIS& pb, double mean) {
  pb.ready = 1;
  pb.mean = mean;
  pb.cap = kCdfCap;
  pb.m = std::trunc(mean);
  bool integral = mean == pb.m;
  if (mean >= 85.0) {
    pb.method = 2;
  } else if (mean >= 8.0 || integral) {
    pb.method = 1;
    double m = pb.m;
    double p = std::exp(-m), cdf = p;
    for (double i = 1.0; i <= m; i += 1.0) {
      p = p * m / i;
      cdf += p;
    }
    pb.pm = p;
    pb.cdfm = cdf;
    pb.efrac = std::exp(-(mean - m));
  } else {
    pb.method = 0;
    pb.emean = std::exp(-mean);
  }
}

// Poisson(m) for integral m by walking down or up from the mode.
double poisson_from_mode(ZRNDSTREAM* s, const ZRNDPOIS& pb) {
  double m = pb.m, x = m, p = pb.pm, cdf = pb.cdfm;
  double u = uniform(s);
  if (u <= cdf) {
    while (x > 0.0) {
      cdf -= p;
      if (cdf < u) break;
      p = p * x / m;
      x -= 1.0;
    }
  } else {
    for (;;) {
      x += 1.0;
      p = p * m / x;
      cdf += p;
      if (u <= cdf || cdf >= pb.cap || p <= kEps53) break;
    }
  }
  return x;
}

}  // namespace

// ---- Generator ------------------------------------------------------------------------

void seed_mersenne_twister(ZRNDSTREAM* stream, std::uint32_t seed) {
  ZRNDMT& g = stream->gen;
  g.mt[0] = seed;
  for (int i = 1; i < kMtWords; ++i) g.mt[i] = 69069u * g.mt[i - 1];
  g.mti = kMtWords;
  g.mag01[0] = 0;
  g.mag01[1] = kTwist;
}

std::uint32_t mersenne_twister_word(ZRNDMT* gen) {
  if (gen->mti >= kMtWords) regenerate(gen);
  std::uint32_t y = gen->mt[gen->mti++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

double zrndmt(ZRNDSTREAM* stream) {
  if (stream->count == 1 && !stream->buffer) return uniform(stream);
  if (!stream->buffer) return 1.0;
  if (stream->count > 0) fill_uniforms(stream, stream->buffer, stream->count);
  return 0.0;
}

double zrndnor(ZRNDSTREAM* stream) {
  if (stream->count == 1 && !stream->buffer) return normal_single(stream);
  if (!stream->buffer) return 1.0;
  if (stream->count > 0) fill_normals(stream, stream->buffer, stream->count);
  return 0.0;
}

double zrndgam(double a, ZRNDSTREAM* stream) {
  ZRNDGAMMA& g = stream->gamma;
  if (!g.ready || g.a != a) gamma_setup(g, a);
  return a > 1.0 ? gamma_gb(stream, g) : gamma_small(stream, g);
}

double zrndbet(double a, double b, ZRNDSTREAM* stream) {
  ZRNDBETA& bb = stream->beta;
  if (!bb.ready || bb.a != a || bb.b != b) beta_setup(bb, a, b);
  switch (bb.method) {
    case kBetaSwitching:
      return beta_switching(stream, a, b, bb.c);
    case kBetaShapeOne:
      return beta_shape_one(stream, a, b);
    case kBetaBC:
      return beta_bc(stream, bb.c);
    case kBetaBB:
      return beta_bb(stream, bb.c);
    default:
      return missing_value();
  }
}

double binomial_variate(double n, double p, ZRNDSTREAM* stream) {
  ZRNDBINOM& k = stream->binom;
  if (!k.ready || k.n != n || k.p != p)
    binomial_setup(k, n, p, n > 300.0 && n * p > 5.0 && n * (1.0 - p) > 5.0);
  if (k.method == 1) {
    for (;;) {
      double u1 = uniform(stream);
      double u2 = uniform(stream);
      double x = binomial_normal(k, u1, u2);
      if (x >= 0.0 && x <= n) return x;
    }
  }
  if (k.f0 < kTiny) return missing_value();
  return binomial_inversion(k, uniform(stream), kTiny);
}

// The binomial draw of the bootstrap's resampling: inversion for n <= 50 or n p <= 5 (its walk
// stops at terms below 2^-53), the normal approximation otherwise, on zranuni uniforms.
double ranbin(std::int32_t* seed, double n, double p, ZRNDBINOM* work) {
  ZRNDBINOM& k = *work;
  if (!k.ready || k.n != n || k.p != p) binomial_setup(k, n, p, !(n <= 50.0 || n * p <= 5.0));
  if (k.method == 1) {
    for (;;) {
      double u1 = zranuni(seed);
      double u2 = zranuni(seed);
      double x = binomial_normal(k, u1, u2);
      if (x >= 0.0 && x <= n) return x;
    }
  }
  return binomial_inversion(k, zranuni(seed), kEps53);
}

double zrndpoi(double mean, ZRNDSTREAM* stream) {
  ZRNDPOIS& pb = stream->pois;
  if (!pb.ready || pb.mean != mean) poisson_setup(pb, mean);
  if (pb.method == 2) {
    double u1 = uniform(stream);
    double u2 = uniform(stream);
    double x =
        std::trunc(std::cos(kTwoPi * u2) * std::sqrt(-2.0 * mean * std::log(u1)) + mean + 0.5);
    return x < 0.0 ? 0.0 : x;
  }
  if (pb.method == 0) return poisson_from_zero(stream, mean, pb.emean);
  double x = poisson_from_mode(stream, pb);
  if (mean == pb.m) return x;
  return x + poisson_from_zero(stream, mean - pb.m, pb.efrac);
}

// The ratio of two uniforms in the disc; a zero denominator is rejected (it has no finite
// quotient).
double zrndcau(ZRNDSTREAM* stream) {
  for (;;) {
    double a = uniform(stream) - 0.5;
    double b = uniform(stream) - 0.5;
    if (a * a + b * b <= 0.25 && b != 0.0) return a / b;
  }
}

int zrndtbl(int n, const double* probabilities, ZRNDSTREAM* stream) {
  double u = uniform(stream);
  if (n < 1) return 1;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += probabilities[i];
    if (u <= sum) return i + 1;
  }
  return n + 1;
}

double zranuni(std::int32_t* state) {
  constexpr std::int64_t kModulus = 2147483647;
  std::int64_t s = (397204094LL * *state) % kModulus;
  if (s < 0) s += kModulus;
  *state = static_cast<std::int32_t>(s);
  return static_cast<double>(s) / 2147483647.0;
}

}  // namespace qor

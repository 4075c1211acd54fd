// Kernel density estimation on a grid of 2^k points: linear binning, a real
// Fourier transform built from a complex radix-2 transform, multiplication by
// the kernel's transform, clean-up of small oscillations, and reflection of the
// density at known bounds of the variable.
#include "support/numeric/kernel_density.h"

#include <cmath>
#include <utility>

#include "host/missing.h"
#include "support/numeric/vector_kernels.h"

namespace qor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLogHuge = 709.78271289339; // ln of the largest double
constexpr double kOnGrid = 1.110223024625157e-13;

// log2 of m when m is a power of two of at least 1, else -1.
int power_of_two(std::int32_t m) {
  if (m <= 0)
    return -1;
  int k = 0;
  for (std::int32_t v = m; v > 1; v /= 2) {
    if (v % 2 != 0)
      return -1;
    ++k;
  }
  return k;
}

// A grid index from a double, kept within a range where the conversion is
// defined.
long long trunc_index(double v) {
  if (!(v > -1e15))
    return -1000000000000000LL;
  if (v > 1e15)
    return 1000000000000000LL;
  return static_cast<long long>(v);
}

// The transform of the Epanechnikov kernel, 3 (sin x - x cos x) / x^3; its
// series near 0, where the difference loses every digit.
double epanechnikov_factor(double x) {
  if (std::fabs(x) < 1e-2) {
    double x2 = x * x;
    return 1.0 - x2 / 10.0 + x2 * x2 / 280.0;
  }
  return 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
}

// Removes isolated sign changes and the oscillations around them, then negative
// values.
void clean_density(double *d, std::int32_t m) {
  int s = 0;
  for (std::int32_t i = 0; i < m; ++i) {
    if (s == 0) {
      if (i == m - 1 || d[i] * d[i + 1] < 0 ||
          (i < m - 2 && d[i] * d[i + 2] < 0))
        d[i] = 0.0;
      else
        s = d[i] > 0 ? 1 : (d[i] < 0 ? -1 : 0);
    } else if (d[i] == 0.0) {
      s = 0;
    } else if (i < m - 1 && d[i] * d[i + 1] < 0 && s * d[i] < 0) {
      d[i] = 0.0;
      s = 0;
    }
  }
  for (std::int32_t i = 0; i < m; ++i)
    if (d[i] < 0)
      d[i] = 0.0;
}

} // namespace

void scrag(double *v, std::int32_t length, std::int32_t k) {
  // j runs through the bit-reversed counterparts of i by a reversed increment.
  std::int32_t j = 0;
  for (std::int32_t i = 0; i < length - 1; ++i) {
    if (i < j)
      std::swap(v[i], v[j]);
    std::int32_t bit = length >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

void fastg(double *re, double *im, std::int32_t length,
           std::int32_t direction) {
  if (direction < 0)
    zvscl11(im, im, length, -1.0);
  // Decimation in frequency: natural order in, bit-reversed order out.
  for (std::int32_t span = length; span >= 2; span /= 2) {
    std::int32_t half = span / 2;
    double theta = -2.0 * kPi / span;
    for (std::int32_t j = 0; j < half; ++j) {
      double wr = std::cos(theta * j), wi = std::sin(theta * j);
      for (std::int32_t a = j; a < length; a += span) {
        std::int32_t b = a + half;
        double dr = re[a] - re[b], di = im[a] - im[b];
        re[a] += re[b];
        im[a] += im[b];
        re[b] = dr * wr - di * wi;
        im[b] = dr * wi + di * wr;
      }
    }
  }
  if (direction >= 0) {
    zvscl11(re, re, length, 1.0 / length);
    zvscl11(im, im, length, 1.0 / length);
  } else {
    zvscl11(im, im, length, -1.0);
  }
}

void zkerft(double *y, std::int32_t m, std::int32_t k) {
  std::int32_t h = m / 2, q = m / 4;
  // Even samples to the first half and odd samples to the second: the real and
  // imaginary parts of m/2 complex points.
  scrag(y, m, k);
  scrag(y, h, k - 1);
  scrag(y + h, h, k - 1);
  fastg(y, y + h, h, 1);
  scrag(y, h, k - 1);
  scrag(y + h, h, k - 1);
  // Split the transform Z of the complex points into the transform of the real
  // sequence: Y(j) = (E(j) + exp(-i j theta) O(j)) / 2, E and O the transforms
  // of the even and odd parts.
  double a = y[0], b = y[h];
  y[0] = (a + b) / 2;
  y[h] = (a - b) / 2;
  y[q] *= 0.5;
  y[h + q] *= -0.5;
  double theta = 2.0 * kPi / m;
  for (std::int32_t j = 1; j < q; ++j) {
    double c = std::cos(j * theta), s = -std::sin(j * theta);
    double u = (y[j] + y[h - j]) / 4, v = (y[h + j] - y[m - j]) / 4;
    double p = (y[h + j] + y[m - j]) / 4, z = (y[h - j] - y[j]) / 4;
    double re = c * p - s * z, im = p * s + z * c;
    y[j] = u + re;
    y[h + j] = v + im;
    y[h - j] = u - re;
    y[m - j] = im - v;
  }
}

void zkerfti(double *y, std::int32_t m, std::int32_t k) {
  std::int32_t h = m / 2, q = m / 4;
  double a = y[0], b = y[h];
  y[0] = a + b;
  y[h] = a - b;
  y[q] *= 2.0;
  y[h + q] *= -2.0;
  double theta = 2.0 * kPi / m;
  for (std::int32_t j = 1; j < q; ++j) {
    double c = std::cos(j * theta), s = -std::sin(j * theta);
    // E = Y(j) + conj Y(h-j), O = conj(w) (Y(j) - conj Y(h-j)), Z(j) = E + i O.
    double er = y[j] + y[h - j], ei = y[h + j] - y[m - j];
    double dr = y[j] - y[h - j], di = y[h + j] + y[m - j];
    double orr = c * dr + s * di, oi = c * di - s * dr;
    y[j] = er - oi;
    y[h + j] = ei + orr;
    y[h - j] = er + oi;
    y[m - j] = orr - ei;
  }
  fastg(y, y + h, h, -1);
  // Bit-reversed real and imaginary halves interleave back into natural order.
  scrag(y, m, k);
}

std::int32_t zkerset(const double *x, const double *w, const double *f,
                     std::int32_t n, double lo, double hi, double *grid,
                     double *y, std::int32_t m) {
  int k = power_of_two(m);
  if (k < 3)
    return 1;
  double delta = (hi - lo) / m;
  if (grid) {
    double g = lo;
    for (std::int32_t j = 0; j < m; ++j, g += delta)
      grid[j] = g;
  }
  for (std::int32_t j = 0; j < m; ++j)
    y[j] = 0.0;
  double total = 0.0;
  if (f)
    for (std::int32_t i = 0; i < n; ++i)
      total += f[i];
  else
    total = n;
  for (std::int32_t i = 0; i < n; ++i) {
    // Cell and fraction both come from floor, so a value below lo is refused
    // rather than spread onto the first two points with the weights of a
    // position it does not have.
    double t = (x[i] - lo) / delta;
    if (!(t >= 0.0) || !(t < m + 1.0))
      return 2;
    double cell = std::floor(t);
    auto j = static_cast<std::int32_t>(cell);
    double p = t - cell;
    double mass = (f ? f[i] : 1.0) * (w ? w[i] : 1.0);
    if (j < m - 1) {
      y[j] += (1.0 - p) * mass;
      y[j + 1] += p * mass;
    }
  }
  zvscl11(y, y, m, 1.0 / (delta * total));
  zkerft(y, m, k);
  return 0;
}

std::int32_t zkerfit(std::int32_t kernel, double h, double lo, double hi,
                     const double *transform, double *density, std::int32_t m) {
  int k = power_of_two(m);
  if (k < 2)
    return 1;
  double span = hi - lo;
  std::int32_t half = m / 2;
  for (std::int32_t j = 0; j < m; ++j)
    density[j] = 0.0;
  density[0] = transform[0];
  auto apply = [&](std::int32_t j, double phi) {
    density[j] = phi * transform[j];
    if (j < half)
      density[half + j] = phi * transform[half + j];
  };
  if (kernel == 1) {
    double c = kPi * h / span, a = 2.0 * c * c;
    std::int32_t last = half - 1;
    if (a > 0) {
      // Beyond this index the factor underflows; those elements stay 0.
      double limit = std::floor(std::sqrt(kLogHuge / a));
      if (limit < last)
        last = static_cast<std::int32_t>(limit);
    }
    for (std::int32_t j = 1; j <= last; ++j)
      apply(j, std::exp(-a * j * j));
    apply(half, std::exp(-a * half * static_cast<double>(half)));
  } else if (kernel == 2) {
    double c = 2.0 * kPi * h / span;
    if (10.0 * c * 0x1p-53 < 1.0) {
      for (std::int32_t j = 1; j <= half; ++j) {
        double x = c * j / 2, r = std::sin(x) / x;
        apply(j, r * r);
      }
    }
  } else if (kernel == 3) {
    double c = 2.0 * kPi * h / span;
    if (3.0 * c * 1.053671212772351e-08 < 1.0) {
      for (std::int32_t j = 1; j <= half; ++j)
        apply(j, epanechnikov_factor(c * j));
    }
  }
  zkerfti(density, m, k);
  clean_density(density, m);
  return 0;
}

std::int32_t zkermod(std::int32_t kernel, double h, double xmin, double xmax,
                     double lower, double upper, const double *grid,
                     double *density, std::int32_t m) {
  bool low = !is_missing(lower) && lower > grid[0];
  bool up = !is_missing(upper) && upper < grid[m - 1];
  if (!low && !up)
    return 0;
  double reach = kernel == 1 ? 3.0 * h : h;
  double lo = xmin - reach, hi = xmax + reach;
  if (low && up) {
    if (lower <= lo)
      low = false;
    else if (upper >= hi)
      up = false;
    else if (2 * lower - lo > upper || 2 * upper - hi < lower)
      return 1;
  }
  double delta = grid[1] - grid[0];
  // Only grid points are read and written: indexes outside 0 .. m-1 hold no
  // density.
  auto at = [&](long long i) { return i >= 0 && i < m ? density[i] : 0.0; };
  auto add = [&](long long i, double v) {
    if (i >= 0 && i < m)
      density[i] += v;
  };
  auto point = [&](long long i) {
    return i >= 0 && i < m ? grid[i] : grid[0] + i * delta;
  };
  if (low) {
    long long i0 = trunc_index((lo - grid[0]) / delta);
    long long ib = trunc_index((lower - grid[0]) / delta);
    if (point(ib) < lower)
      ++ib;
    double q = (point(ib) - lower) / delta;
    long long stop = i0 > 0 ? i0 : 0;
    if (q < kOnGrid) {
      for (long long k = 0; ib - k >= stop && ib + k < m; ++k)
        add(ib + k, at(ib - k));
    } else {
      double w = q < 0.5 ? 2 * q : 2 * q - 1;
      long long r = q < 0.5 ? ib : ib - 1;
      for (long long k = 0; r - k > i0 && r - k >= 0 && ib + k < m; ++k)
        add(ib + k, w * at(r - k - 1) + (1 - w) * at(r - k));
    }
    for (long long i = 0; i < ib && i < m; ++i)
      density[i] = 0.0;
  }
  if (up) {
    long long i1 = trunc_index((hi - grid[0]) / delta);
    if (i1 < m - 1)
      ++i1;
    long long iu = trunc_index((upper - grid[0]) / delta);
    double q = (upper - point(iu)) / delta;
    long long stop = i1 < m - 1 ? i1 : m - 1;
    if (q < kOnGrid) {
      for (long long k = 0; iu + k <= stop && iu - k >= 0; ++k)
        add(iu - k, at(iu + k));
    } else {
      double w = q <= 0.5 ? 1 - 2 * q : 2 - 2 * q;
      long long r = q <= 0.5 ? iu : iu + 1;
      for (long long k = 0; r + k <= i1 && r + k < m && iu - k >= 0; ++k)
        add(iu - k, w * at(r + k) + (1 - w) * at(r + k + 1));
    }
    for (long long i = iu + 1 > 0 ? iu + 1 : 0; i < m; ++i)
      density[i] = 0.0;
  }
  return 0;
}

} // namespace qor

// The array forms of our exp, log, sqrt and normal distribution function (vector_math.h):
// four values at a time through the vector kernels, the rest one at a time through the same
// kernels on one lane, so every element gets the same bits as the scalar path gives it.
// Each routine is built twice, for AVX2 and for the baseline, and the loader picks one.
#include <cmath>
#include <cstring>

#include "support/numeric/vector_math.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qor::vmath {
namespace {

// Each kernel as a pair of always-inlined routines, so that the clone built for the wider
// vector unit holds its own copy of the whole kernel.
struct Exp {
  QOR_VMATH_INLINE static v4d four(v4d v) { return exp_kernel(v); }
  QOR_VMATH_INLINE static double one(double v) { return exp_kernel(v); }
};
struct Log {
  QOR_VMATH_INLINE static v4d four(v4d v) { return log_kernel(v); }
  QOR_VMATH_INLINE static double one(double v) { return log_kernel(v); }
};
struct NormalCdf {
  QOR_VMATH_INLINE static v4d four(v4d v) { return normal_cdf_lanes(v); }
  QOR_VMATH_INLINE static double one(double v) { return normal_cdf_lane(v); }
};

template <class K>
QOR_VMATH_INLINE void over_array(double* out, const double* x, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    v4d v;
    std::memcpy(&v, x + i, sizeof v);
    v = K::four(v);
    std::memcpy(out + i, &v, sizeof v);
  }
  for (; i < n; ++i) out[i] = K::one(x[i]);
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void exp_array(double* out, const double* x,
                                                                  int n) {
  over_array<Exp>(out, x, n);
}

__attribute__((target_clones("avx2", "default"))) void log_array(double* out, const double* x,
                                                                  int n) {
  over_array<Log>(out, x, n);
}

// The square root is correctly rounded in hardware, one lane or four alike.
__attribute__((target_clones("avx2", "default"))) void sqrt_array(double* out, const double* x,
                                                                   int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    v4d v;
    std::memcpy(&v, x + i, sizeof v);
    v4d r = {__builtin_sqrt(v[0]), __builtin_sqrt(v[1]), __builtin_sqrt(v[2]),
             __builtin_sqrt(v[3])};
    std::memcpy(out + i, &r, sizeof r);
  }
  for (; i < n; ++i) out[i] = __builtin_sqrt(x[i]);
}

// The values in the inner range and the others are gathered apart first, so that each group
// of four computes one range only; every value still goes through the same lane operations.
__attribute__((target_clones("avx2", "default"))) void normal_cdf_array(double* out,
                                                                         const double* x, int n) {
  constexpr int kChunk = 256;
  double in[kChunk], res[kChunk];
  int where[kChunk];
  for (int base = 0; base < n; base += kChunk) {
    int m = n - base < kChunk ? n - base : kChunk;
    int lo = 0, hi = m;
    for (int i = 0; i < m; ++i) {
      double v = x[base + i];
      double y = std::fabs(v * normal_detail::kInvSqrt2);
      int at = !(y > normal_detail::kInner) ? lo++ : --hi;
      in[at] = v;
      where[at] = base + i;
    }
    over_array<NormalCdf>(res, in, m);
    for (int i = 0; i < m; ++i) out[where[i]] = res[i];
  }
}

}  // namespace qor::vmath

// The drivers of the array forms of the vector math kernels (vector_math.h), for the files
// that build them once per instruction set: vector_math.cpp (the baseline),
// vector_math_avx2.cpp and vector_math_avx512.cpp, each compiled for its own vector unit (a
// whole file built for it lets the compiler keep every vector in registers). Everything here
// is internal to the file that includes it, so no routine built for a wider unit can stand in
// for another file's copy.
#pragma once
#include <cmath>
#include <cstring>

#include "support/numeric/vector_math.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qor::vmath {

struct ArrayDrivers {
  void (*exp)(double*, const double*, int);
  void (*log)(double*, const double*, int);
  void (*sqrt)(double*, const double*, int);
  void (*normal_cdf)(double*, const double*, int);
};
// Null where the build has no such set (another processor family).
extern const ArrayDrivers* const kArraysAvx2;
extern const ArrayDrivers* const kArraysAvx512;

namespace {

// Each kernel over one lane or a vector of lanes (always inlined, so that every build of a
// driver holds its own copy). A range's kernel is given values of that range only.
#define QOR_ARRAY_KERNEL(Name, kernel)                     \
  struct Name {                                            \
    template <class T>                                     \
    QOR_VMATH_INLINE static T of(T v) { return kernel(v); } \
  };
QOR_ARRAY_KERNEL(Exp, exp_kernel)
QOR_ARRAY_KERNEL(Log, log_kernel)
QOR_ARRAY_KERNEL(NormalCdf, normal_cdf_kernel)
QOR_ARRAY_KERNEL(NormalCdfInner, normal_cdf_inner)
QOR_ARRAY_KERNEL(NormalCdfMiddle, normal_cdf_middle)
#undef QOR_ARRAY_KERNEL
// The square root is correctly rounded in hardware, one lane or many alike.
struct Sqrt {
  template <class T>
  QOR_VMATH_INLINE static T of(T v) {
    if constexpr (sizeof(T) == sizeof(double)) {
      return __builtin_sqrt(v);
    } else {
      T r;
      for (unsigned i = 0; i < sizeof(T) / sizeof(double); ++i) r[i] = __builtin_sqrt(v[i]);
      return r;
    }
  }
};

// out[i] = K(x[i]): a vector at a time, the rest one lane at a time.
template <class V, class K>
QOR_VMATH_INLINE void over_array(double* out, const double* x, int n) {
  constexpr int kWidth = sizeof(V) / sizeof(double);
  int i = 0;
  for (; i + kWidth <= n; i += kWidth) {
    V v;
    std::memcpy(&v, x + i, sizeof v);
    v = K::of(v);
    std::memcpy(out + i, &v, sizeof v);
  }
  for (; i < n; ++i) out[i] = K::of(x[i]);
}

// The values of the inner range, of the middle range and the others (the tails, values that
// are not numbers) are gathered apart first, so that each group computes its own range only;
// every value still goes through the same lane operations.
template <class V>
QOR_VMATH_INLINE void normal_cdf_groups(double* out, const double* x, int n) {
  constexpr int kChunk = 256;
  // in[0, lo) inner, in[hi, m) middle, in[kChunk, kChunk + others) the others.
  double in[2 * kChunk], res[2 * kChunk];
  int where[2 * kChunk];
  for (int base = 0; base < n; base += kChunk) {
    int m = n - base < kChunk ? n - base : kChunk;
    int lo = 0, hi = m, others = 0;
    // The place is chosen without a branch: the ranges of the values follow no pattern.
    for (int i = 0; i < m; ++i) {
      double v = x[base + i];
      double y = std::fabs(v * normal_detail::kInvSqrt2);
      bool inner = !(y > normal_detail::kInner);
      bool middle = y <= normal_detail::kOuter;
      int at = middle ? hi - 1 : kChunk + others;
      at = inner ? lo : at;
      in[at] = v;
      where[at] = base + i;
      lo += inner;
      hi -= !inner & middle;
      others += !inner & !middle;
    }
    over_array<V, NormalCdfInner>(res, in, lo);
    over_array<V, NormalCdfMiddle>(res + hi, in + hi, m - hi);
    over_array<V, NormalCdf>(res + kChunk, in + kChunk, others);
    for (int i = 0; i < lo; ++i) out[where[i]] = res[i];
    for (int i = hi; i < m; ++i) out[where[i]] = res[i];
    for (int i = kChunk; i < kChunk + others; ++i) out[where[i]] = res[i];
  }
}

template <class V>
void exp_over(double* out, const double* x, int n) { over_array<V, Exp>(out, x, n); }
template <class V>
void log_over(double* out, const double* x, int n) { over_array<V, Log>(out, x, n); }
template <class V>
void sqrt_over(double* out, const double* x, int n) { over_array<V, Sqrt>(out, x, n); }
template <class V>
void normal_cdf_over(double* out, const double* x, int n) {
  // Eight lanes compute the ranges side by side faster than the values are grouped.
  if constexpr (sizeof(V) >= 8 * sizeof(double)) over_array<V, NormalCdf>(out, x, n);
  else normal_cdf_groups<V>(out, x, n);
}

template <class V>
constexpr ArrayDrivers drivers_for() {
  return {exp_over<V>, log_over<V>, sqrt_over<V>, normal_cdf_over<V>};
}

}  // namespace
}  // namespace qor::vmath

#pragma GCC diagnostic pop

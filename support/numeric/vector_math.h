// Our own exp, log, sqrt and normal distribution function, written once as templates over the
// lane type: `double` for one value at a time (the scalar virtual machine) and vectors of four
// or eight doubles (the batch mode over a block of states). Both run the same IEEE operations
// in the same order (or, where one lane folds a choice into the arithmetic to avoid a branch,
// exact rescalings of them), so a value gives the same bits either way; no fused multiply-add
// is formed (the build turns contraction off), so the bits do not depend on the target either.
// One lane is tuned for latency: the scalar path waits on each result.
// exp and log are within 1 ulp of the correctly rounded value (table-driven argument
// reductions and short polynomials); sqrt is the hardware's correctly rounded square root;
// the normal distribution function uses a polynomial for erf near zero and the library's
// rational Chebyshev approximations of erfc beyond.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "support/numeric/erf_coefficients.h"

// Every kernel is inlined, so passing four-double vectors by value never crosses a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qor::vmath {

// The kernels are inlined into their callers, which may be compiled for a wider vector unit.
#define QOR_VMATH_INLINE inline __attribute__((always_inline))

using v4d = double __attribute__((vector_size(32)));
using v4i = std::int64_t __attribute__((vector_size(32)));
using v8d = double __attribute__((vector_size(64)));
using v8i = std::int64_t __attribute__((vector_size(64)));

// ---- the operations that differ between one lane and four ----------------------------------
QOR_VMATH_INLINE std::int64_t bits_of(double x) { return std::bit_cast<std::int64_t>(x); }
QOR_VMATH_INLINE double from_bits(std::int64_t u) { return std::bit_cast<double>(u); }
QOR_VMATH_INLINE double select(bool c, double a, double b) { return c ? a : b; }
QOR_VMATH_INLINE std::int64_t select(bool c, std::int64_t a, std::int64_t b) { return c ? a : b; }

QOR_VMATH_INLINE v4i bits_of(v4d x) { return reinterpret_cast<v4i&>(x); }
QOR_VMATH_INLINE v4d from_bits(v4i u) { return reinterpret_cast<v4d&>(u); }
QOR_VMATH_INLINE v4d select(v4i c, v4d a, v4d b) { return c ? a : b; }
QOR_VMATH_INLINE v4i select(v4i c, v4i a, v4i b) { return c ? a : b; }
QOR_VMATH_INLINE v8i bits_of(v8d x) { return reinterpret_cast<v8i&>(x); }
QOR_VMATH_INLINE v8d from_bits(v8i u) { return reinterpret_cast<v8d&>(u); }
QOR_VMATH_INLINE v8d select(v8i c, v8d a, v8d b) { return c ? a : b; }
QOR_VMATH_INLINE v8i select(v8i c, v8i a, v8i b) { return c ? a : b; }

template <class T> struct Lanes;
template <> struct Lanes<double> {
  using Int = std::int64_t;
  QOR_VMATH_INLINE static double splat(double v) { return v; }
  QOR_VMATH_INLINE static Int isplat(std::int64_t v) { return v; }
};
template <> struct Lanes<v4d> {
  using Int = v4i;
  QOR_VMATH_INLINE static v4d splat(double v) { return v4d{v, v, v, v}; }
  QOR_VMATH_INLINE static v4i isplat(std::int64_t v) { return v4i{v, v, v, v}; }
};
template <> struct Lanes<v8d> {
  using Int = v8i;
  QOR_VMATH_INLINE static v8d splat(double v) { return v8d{v, v, v, v, v, v, v, v}; }
  QOR_VMATH_INLINE static v8i isplat(std::int64_t v) { return v8i{v, v, v, v, v, v, v, v}; }
};

// A small integer held in an int64 lane as a double, exactly (|k| < 2^51).
template <class T>
QOR_VMATH_INLINE T small_int_to_double(typename Lanes<T>::Int k) {
  constexpr double kShift = 0x1.8p52;
  return from_bits(k + Lanes<T>::isplat(bits_of(kShift))) - Lanes<T>::splat(kShift);
}

// Sums and differences of integer lanes that wrap around as the hardware's do: outside a
// kernel's range the bits of its reduction are meaningless (the selects at the end replace
// the result), but they must not overflow.
using v4u = std::uint64_t __attribute__((vector_size(32)));
using v8u = std::uint64_t __attribute__((vector_size(64)));
QOR_VMATH_INLINE std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
QOR_VMATH_INLINE std::int64_t wrap_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
QOR_VMATH_INLINE v4i wrap_add(v4i a, v4i b) { return (v4i)((v4u)a + (v4u)b); }
QOR_VMATH_INLINE v4i wrap_sub(v4i a, v4i b) { return (v4i)((v4u)a - (v4u)b); }
QOR_VMATH_INLINE v8i wrap_add(v8i a, v8i b) { return (v8i)((v8u)a + (v8u)b); }
QOR_VMATH_INLINE v8i wrap_sub(v8i a, v8i b) { return (v8i)((v8u)a - (v8u)b); }

// Any and all lanes of a test.
QOR_VMATH_INLINE bool any_lane(bool m) { return m; }
QOR_VMATH_INLINE bool all_lanes(bool m) { return m; }
QOR_VMATH_INLINE bool not_lanes(bool m) { return !m; }
// A lane of a mask is all ones or all zeros: its sign bit tells which.
#if defined(__AVX__)
QOR_VMATH_INLINE int lane_bits(v4i m) { return _mm256_movemask_pd(reinterpret_cast<__m256d>(m)); }
#else
QOR_VMATH_INLINE int lane_bits(v4i m) {
  return (m[0] != 0) | (m[1] != 0) << 1 | (m[2] != 0) << 2 | (m[3] != 0) << 3;
}
#endif
#if defined(__AVX512F__)
QOR_VMATH_INLINE int lane_bits(v8i m) {
  return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(m), reinterpret_cast<__m512i>(m));
}
#else
QOR_VMATH_INLINE int lane_bits(v8i m) {
  v4i lo{m[0], m[1], m[2], m[3]}, hi{m[4], m[5], m[6], m[7]};
  return lane_bits(lo) | lane_bits(hi) << 4;
}
#endif
QOR_VMATH_INLINE bool any_lane(v4i m) { return lane_bits(m) != 0; }
QOR_VMATH_INLINE bool all_lanes(v4i m) { return lane_bits(m) == 0xf; }
QOR_VMATH_INLINE v4i not_lanes(v4i m) { return ~m; }
QOR_VMATH_INLINE bool any_lane(v8i m) { return lane_bits(m) != 0; }
QOR_VMATH_INLINE bool all_lanes(v8i m) { return lane_bits(m) == 0xff; }
QOR_VMATH_INLINE v8i not_lanes(v8i m) { return ~m; }

// ---- exp -------------------------------------------------------------------------------------
namespace exp_detail {
#include "support/numeric/exp_table.inc"
}  // namespace exp_detail

// Both columns of rows j of a two-column table. Vectors load each row whole (16 bytes) and
// split the columns with two unpacks, rather than gather each column element by element.
QOR_VMATH_INLINE void table_pair_at(const double (*t)[2], std::int64_t j, double& a, double& b) {
  a = t[j][0];
  b = t[j][1];
}
// A row of two doubles.
using v2d = double __attribute__((vector_size(16)));
QOR_VMATH_INLINE v2d row_at(const double (*t)[2], std::int64_t j) {
  v2d r;
  std::memcpy(&r, t[j], sizeof r);
  return r;
}
QOR_VMATH_INLINE void table_pair_at(const double (*t)[2], v4i j, v4d& a, v4d& b) {
  // [row0 | row2] and [row1 | row3]: the unpacks give [a0 a1 | a2 a3] and [b0 b1 | b2 b3].
  v2d r0 = row_at(t, j[0]), r1 = row_at(t, j[1]), r2 = row_at(t, j[2]), r3 = row_at(t, j[3]);
  v4d even = __builtin_shufflevector(r0, r2, 0, 1, 2, 3);
  v4d odd = __builtin_shufflevector(r1, r3, 0, 1, 2, 3);
  a = __builtin_shufflevector(even, odd, 0, 4, 2, 6);
  b = __builtin_shufflevector(even, odd, 1, 5, 3, 7);
}
QOR_VMATH_INLINE void table_pair_at(const double (*t)[2], v8i j, v8d& a, v8d& b) {
  auto rows = [&](int r0, int r1, int r2, int r3) {
    v4d lo = __builtin_shufflevector(row_at(t, j[r0]), row_at(t, j[r1]), 0, 1, 2, 3);
    v4d hi = __builtin_shufflevector(row_at(t, j[r2]), row_at(t, j[r3]), 0, 1, 2, 3);
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  };
  v8d even = rows(0, 2, 4, 6), odd = rows(1, 3, 5, 7);
  a = __builtin_shufflevector(even, odd, 0, 8, 2, 10, 4, 12, 6, 14);
  b = __builtin_shufflevector(even, odd, 1, 9, 3, 11, 5, 13, 7, 15);
}

// The first three columns of rows j of a four-column table, likewise: rows are loaded whole
// (32 bytes) and transposed.
QOR_VMATH_INLINE void table_triple_at(const double (*t)[4], std::int64_t j, double& a, double& b,
                                      double& c) {
  a = t[j][0];
  b = t[j][1];
  c = t[j][2];
}
QOR_VMATH_INLINE v4d row_at(const double (*t)[4], std::int64_t j) {
  v4d r;
  std::memcpy(&r, t[j], sizeof r);
  return r;
}
QOR_VMATH_INLINE void table_triple_at(const double (*t)[4], v4i j, v4d& a, v4d& b, v4d& c) {
  v4d q0 = row_at(t, j[0]), q1 = row_at(t, j[1]), q2 = row_at(t, j[2]), q3 = row_at(t, j[3]);
  v4d t0 = __builtin_shufflevector(q0, q1, 0, 4, 2, 6),
      t1 = __builtin_shufflevector(q0, q1, 1, 5, 3, 7);
  v4d t2 = __builtin_shufflevector(q2, q3, 0, 4, 2, 6),
      t3 = __builtin_shufflevector(q2, q3, 1, 5, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
}
QOR_VMATH_INLINE void table_triple_at(const double (*t)[4], v8i j, v8d& a, v8d& b, v8d& c) {
  // e = [row0 | row4], f = [row1 | row5], g = [row2 | row6], h = [row3 | row7]; the unpacks
  // pair the columns of neighbouring rows, and one two-source permute each puts them in order.
  auto two = [&](int r0, int r1) {
    return __builtin_shufflevector(row_at(t, j[r0]), row_at(t, j[r1]), 0, 1, 2, 3, 4, 5, 6, 7);
  };
  v8d e = two(0, 4), f = two(1, 5), g = two(2, 6), h = two(3, 7);
  v8d ef_lo = __builtin_shufflevector(e, f, 0, 8, 2, 10, 4, 12, 6, 14);
  v8d ef_hi = __builtin_shufflevector(e, f, 1, 9, 3, 11, 5, 13, 7, 15);
  v8d gh_lo = __builtin_shufflevector(g, h, 0, 8, 2, 10, 4, 12, 6, 14);
  v8d gh_hi = __builtin_shufflevector(g, h, 1, 9, 3, 11, 5, 13, 7, 15);
  a = __builtin_shufflevector(ef_lo, gh_lo, 0, 1, 8, 9, 4, 5, 12, 13);
  b = __builtin_shufflevector(ef_hi, gh_hi, 0, 1, 8, 9, 4, 5, 12, 13);
  c = __builtin_shufflevector(ef_lo, gh_lo, 2, 3, 10, 11, 6, 7, 14, 15);
}

// x = (128 k + j) ln2/128 + r with |r| <= ln2/256 (k and j by rounding x 128/ln2, ln2/128
// split so that its head times the multiple is exact); exp(x) = 2^k 2^(j/128) exp(r), with
// 2^(j/128) from a table as a double and its relative tail and exp(r) - 1 by its Taylor
// polynomial of degree 5; one rounding at the end gives 0.51 ulp at most.
// For |x| < 660, 2^k 2^(j/128) is made by adding k to the exponent bits of the table's value,
// and the result is one multiply and one add after the polynomial. Beyond, 2^k is applied in
// two exact steps after the sum (overflow, subnormal results). Both give the same bits: scaling
// by a power of two is exact, and below 660 the scale is at least 2^-958, so a product that
// falls below the normal range is far below half an ulp of the sum.
namespace exp_detail {
constexpr double kOver = 7.09782712893383973096e+02, kUnder = -7.45133219101941108420e+02;
constexpr double kScaledLimit = 660.0;  // |x| below it: the exponent bits take k

// The reduction: 128 k + j as an integer, and t = tail + exp(r) - 1 (less the terms from r^6
// on), summed so that the chain of dependent operations is short.
template <class T>
struct Reduced {
  typename Lanes<T>::Int ki, j;
  T kd, t, hi;  // hi: 2^(j/128) rounded
};
template <class T>
QOR_VMATH_INLINE Reduced<T> reduce(T x) {
  using L = Lanes<T>;
  constexpr double kShift = 0x1.8p52;
  Reduced<T> o;
  T kd = x * L::splat(kInvLn2Times128) + L::splat(kShift);
  o.ki = wrap_sub(bits_of(kd), L::isplat(bits_of(kShift)));
  o.kd = kd - L::splat(kShift);
  T r = (x - o.kd * L::splat(kLn2By128Hi)) - o.kd * L::splat(kLn2By128Lo);
  o.j = o.ki & L::isplat(127);
  T tail;
  table_pair_at(kExp2Table, o.j, o.hi, tail);
  T r2 = r * r, r4 = r2 * r2;
  o.t = ((tail + r) + r2 * (L::splat(0.5) + r * L::splat(1.0 / 6))) +
        r4 * (L::splat(1.0 / 24) + r * L::splat(1.0 / 120));
  return o;
}

// |x| < 660: 2^k 2^(j/128) is normal, its bits those of the table's value plus k << 52.
template <class T>
QOR_VMATH_INLINE T exp_scaled(const Reduced<T>& o) {
  using L = Lanes<T>;
  T scale = from_bits(wrap_add(bits_of(o.hi), (o.ki & L::isplat(~std::int64_t{127})) << 45));
  return scale + scale * o.t;
}

// Any x: the sum at 2^(j/128), scaled in two exact steps; infinite, zero and NaN results
// where x is beyond either end or not a number.
template <class T>
QOR_VMATH_INLINE T exp_two_step(T x, const Reduced<T>& o) {
  using L = Lanes<T>;
  using I = typename L::Int;
  constexpr double kShift = 0x1.8p52;
  // Outside the range k and the scale are meaningless; the selects at the end replace them.
  T kk = (o.kd - small_int_to_double<T>(o.j)) * L::splat(0x1p-7);  // k, exactly
  I k = wrap_sub(bits_of(kk + L::splat(kShift)), L::isplat(bits_of(kShift)));
  // k = k1 + k2 with both halves within the exponent range: k1 = k / 2 rounded (shifter).
  I k1 = wrap_sub(bits_of(kk * L::splat(0.5) + L::splat(kShift)), L::isplat(bits_of(kShift)));
  I k2 = wrap_sub(k, k1);
  T y = o.hi + o.hi * o.t;
  T s1 = from_bits(wrap_add(k1, L::isplat(1023)) << 52);
  T s2 = from_bits(wrap_add(k2, L::isplat(1023)) << 52);
  T result = y * s1 * s2;
  result = select(x > L::splat(kOver), L::splat(HUGE_VAL), result);
  result = select(x < L::splat(kUnder), L::splat(0.0), result);
  return select(x != x, x, result);
}
}  // namespace exp_detail

template <class T>
QOR_VMATH_INLINE T exp_kernel(T x) {
  using namespace exp_detail;
  using L = Lanes<T>;
  Reduced<T> o = reduce(x);
  T ax = select(x < L::splat(0.0), -x, x);
  auto scaled = ax < L::splat(kScaledLimit);  // false for NaN
  if constexpr (std::is_same_v<T, double>) {
    if (__builtin_expect(scaled, 1)) return exp_scaled(o);
    return exp_two_step(x, o);
  } else {
    if (all_lanes(scaled)) return exp_scaled(o);
    return select(scaled, exp_scaled(o), exp_two_step(x, o));
  }
}

// ---- log -------------------------------------------------------------------------------------
// x = 2^k z with z in [0.6855, 1.371), and z in one of 128 intervals, each with a point c
// (1/c has 24 bits; c = 1 on the interval around 1): log x = k ln2 + log c + log1p(r) with
// r = z/c - 1 = z (1/c) - 1, carried exactly as s + ds: z is split into halves of 26 and 27
// bits whose products with 1/c are exact. k ln2_hi + log c_hi is exact, and so is adding s to
// it (the sum and its error); the small terms and r^2 P(r) (|r| <= 2^-8) are added to the
// error, and one rounding at the end gives 0.51 ulp at most. No division: the chain is a
// table load, five operations to s and the polynomial. The table is log_table.inc.
namespace log_detail {
#include "support/numeric/log_table.inc"

// log x for x = 2^adj x' where x' (the argument) is a positive normal number.
template <class T>
QOR_VMATH_INLINE T log_normal(T x, typename Lanes<T>::Int adj) {
  using L = Lanes<T>;
  using I = typename L::Int;
  I ix = bits_of(x);
  I tmp = ix - L::isplat(kLogOffset);
  I i = (tmp >> 45) & L::isplat(127);
  I k = (tmp >> 52) + adj;
  T z = from_bits(ix - (tmp & L::isplat(-(std::int64_t{1} << 52))));
  T invc, logc_hi, logc_lo;
  table_triple_at(kLogTable, i, invc, logc_hi, logc_lo);
  T zh = from_bits(bits_of(z) & L::isplat(-(std::int64_t{1} << 27)));
  T zl = z - zh;
  T rhi = zh * invc - L::splat(1.0);  // exact: 50 bits, then within a factor 2 of 1
  T rlo = zl * invc;                  // exact: 51 bits
  T s = rhi + rlo;
  T ds = (rhi - s) + rlo;  // exact: |rhi| >= |rlo|, or else s is exact
  T kd = small_int_to_double<T>(k);
  T w = kd * L::splat(kLogLn2Hi) + logc_hi;  // exact
  T hi = w + s;
  T lo = ((w - hi) + s) + (ds + (kd * L::splat(kLogLn2Lo) + logc_lo));
  auto c = [](int n) { return L::splat(kLogPoly[n]); };
  T s2 = s * s, s4 = s2 * s2;
  T q = (lo + s2 * (c(0) + c(1) * s)) + s4 * ((c(2) + c(3) * s) + s2 * (c(4) + c(5) * s));
  return hi + q;
}

// Subnormal, zero, negative, infinite and NaN arguments (subnormals are scaled by 2^52 first).
// The callers test for a positive argument first; the others still get -inf, NaN or inf.
// The reduction runs on |x|: the bits of a negative x would overflow its integer steps.
template <class T>
QOR_VMATH_INLINE T log_special(T x) {
  using L = Lanes<T>;
  using I = typename L::Int;
  I ix = bits_of(x) & L::isplat(0x7fffffffffffffff);
  T ax = from_bits(ix);
  auto sub = (ix > L::isplat(0)) & (ix < L::isplat(std::int64_t{1} << 52));
  T r = log_normal(select(sub, ax * L::splat(0x1p52), ax),
                   select(sub, L::isplat(-52), L::isplat(0)));
  r = select(x > L::splat(1.7976931348623157e308), x, r);
  r = select(x == L::splat(0.0), L::splat(-HUGE_VAL), r);
  r = select(x < L::splat(0.0), L::splat(__builtin_nan("")), r);
  return select(x != x, x, r);
}
}  // namespace log_detail

template <class T>
QOR_VMATH_INLINE T log_kernel(T x) {
  using namespace log_detail;
  using L = Lanes<T>;
  using I = typename L::Int;
  I ix = bits_of(x);
  // Not a positive normal number (negative ones have the sign bit, so compare below).
  auto special = (ix < L::isplat(std::int64_t{1} << 52)) | (ix >= L::isplat(0x7ff0000000000000));
  if constexpr (std::is_same_v<T, double>) {
    if (__builtin_expect(!special, 1)) return log_normal(x, std::int64_t{0});
    return log_special(x);
  } else {
    if (!any_lane(special)) return log_normal(x, L::isplat(0));
    return log_special(x);
  }
}

// ---- the normal distribution function --------------------------------------------------------
// Phi(x) from erf and erfc of y = |x|/sqrt(2) in three ranges: y <= 0.46875 (erf = y P(y^2),
// P a polynomial), up to 4 (erfc = exp(-y^2) P/Q in y) and beyond (erfc = exp(-y^2)/y
// (1/sqrt(pi) - R(1/y^2))), the last two the library's rational approximations. exp(-y^2) is
// exp(-s) (1 - e) where s + e = y^2 exactly (Dekker's product), so the rounding of y^2 does
// not reach the result.
namespace normal_detail {
#include "support/numeric/erf_inner_table.inc"
using erf_coefficients::kC;
using erf_coefficients::kD;
using erf_coefficients::kP;
using erf_coefficients::kQ;
constexpr double kInner = 0.46875, kOuter = 4.0, kZero = 27.3;  // erfc(27.3) underflows
constexpr double kSqrtPiInv = 0.5641895835477563;
constexpr double kInvSqrt2 = 0.7071067811865476;

// P(y^2) of erf(y) = y P(y^2) for 0 <= y <= 0.46875: a polynomial of degree 8 in z = y^2
// (erf_inner_table.inc), by Estrin's scheme, so that no division lengthens the chain.
template <class T>
QOR_VMATH_INLINE T erf_inner_poly(T y) {
  using L = Lanes<T>;
  T z = select(y > L::splat(4.2e-16), y * y, L::splat(0.0));
  // P0 + (z A + z^5 B): the leading term is added last, so that the rest's roundings are
  // small beside it.
  T z2 = z * z, z4 = z2 * z2, z5 = z4 * z;
  auto c = [](int i) { return L::splat(kErfInner[i]); };
  T a = (c(1) + c(2) * z) + z2 * (c(3) + c(4) * z);
  T b = (c(5) + c(6) * z) + z2 * (c(7) + c(8) * z);
  return c(0) + (z * a + z5 * b);
}

// erf(y) for 0 <= y <= 0.46875.
template <class T>
QOR_VMATH_INLINE T erf_inner(T y) {
  return y * erf_inner_poly(y);
}

// Numerator and denominator of the rational factor of erfc(y) for 0.46875 < y <= 4.
template <class T>
QOR_VMATH_INLINE void erfc_middle_terms(T y, T& num_out, T& den_out) {
  using L = Lanes<T>;
  // num = C8 y^8 + C0 y^7 + ... + C6 y + C7, den = y^8 + D0 y^7 + ... + D6 y + D7, by
  // Estrin's scheme (pairs, then pairs of pairs): a short chain of dependent operations.
  T y2 = y * y, y4 = y2 * y2;
  auto c = [](int i) { return L::splat(kC[i]); };
  auto d = [](int i) { return L::splat(kD[i]); };
  T n01 = c(6) * y + c(7), n23 = c(4) * y + c(5), n45 = c(2) * y + c(3), n67 = c(0) * y + c(1);
  T d01 = d(6) * y + d(7), d23 = d(4) * y + d(5), d45 = d(2) * y + d(3), d67 = d(0) * y + d(1);
  num_out = (n23 * y2 + n01) + y4 * ((n67 * y2 + n45) + y4 * c(8));
  den_out = (d23 * y2 + d01) + y4 * ((d67 * y2 + d45) + y4);
}

// Numerator and denominator of R(1/y^2) in erfc(y) = exp(-y^2)/y (1/sqrt(pi) - R) for y > 4.
template <class T>
QOR_VMATH_INLINE void erfc_outer_terms(T y, T& num_out, T& den_out) {
  using L = Lanes<T>;
  T w = L::splat(1.0) / y;
  T z = w * w;
  T num = L::splat(kP[5]) * z;
  T den = z;
  for (int i = 0; i < 4; ++i) {
    num = (num + L::splat(kP[i])) * z;
    den = (den + L::splat(kQ[i])) * z;
  }
  num_out = z * (num + L::splat(kP[4]));
  den_out = den + L::splat(kQ[4]);
}

// The factor (1/sqrt(pi) - R) / y of erfc(y) for y > 4, R = num / den.
template <class T>
QOR_VMATH_INLINE T erfc_outer_ratio(T y, T r) {
  using L = Lanes<T>;
  return (L::splat(kSqrtPiInv) - r) / y;
}

// y^2 = s + e exactly (Dekker's product).
template <class T>
QOR_VMATH_INLINE T square_error(T y, T s) {
  using L = Lanes<T>;
  T c = L::splat(134217729.0) * y;  // 2^27 + 1 splits y into two halves of 26 bits
  T hi = c - (c - y);
  T lo = y - hi;
  return ((hi * hi - s) + L::splat(2.0) * hi * lo) + lo * lo;
}

// exp(-y^2) w as exp(-s) ((1 - e) w), with y^2 = s + e exactly, so that the rounding of y^2
// does not reach the result; the factor is ready before exp is, so one multiply follows it.
template <class T>
QOR_VMATH_INLINE T exp_minus_square_times(T y, T w) {
  using L = Lanes<T>;
  T s = y * y;
  return exp_kernel(-s) * ((L::splat(1.0) - square_error(y, s)) * w);
}

// y = |x| / sqrt(2); a NaN keeps its sign and payload, as on one lane (normal_cdf_lane).
template <class T>
QOR_VMATH_INLINE T scaled_abs(T x) {
  using L = Lanes<T>;
  T u = x * L::splat(kInvSqrt2);
  return select(u < L::splat(0.0), -u, u);
}

// Phi from r = erf(y) (the inner range) and from r = erfc(y) (beyond it).
template <class T, class M>
QOR_VMATH_INLINE T from_erf(M positive, T r) {
  using L = Lanes<T>;
  return select(positive, (r + L::splat(1.0)) * L::splat(0.5),
                (L::splat(1.0) - r) * L::splat(0.5));
}
template <class T, class M>
QOR_VMATH_INLINE T from_erfc(M positive, T r) {
  using L = Lanes<T>;
  return select(positive, L::splat(1.0) - r * L::splat(0.5), r * L::splat(0.5));
}
template <class T, class M>
QOR_VMATH_INLINE T assemble(M positive, M inner, T r) {
  return select(inner, from_erf(positive, r), from_erfc(positive, r));
}
}  // namespace normal_detail

// Four values: every range that one of them needs is computed and each lane picks its own.
template <class T>
QOR_VMATH_INLINE T normal_cdf_kernel(T x) {
  using namespace normal_detail;
  using L = Lanes<T>;
  T y = scaled_abs(x);
  auto inner = not_lanes(y > L::splat(kInner));
  auto outer = y > L::splat(kOuter);
  T num_m, den_m;
  if constexpr (!std::is_same_v<T, double>) {
    if (all_lanes(inner)) return assemble(x > L::splat(0.0), inner, erf_inner(y));
  }
  // The middle and outer ranges share one division (the inner range needs none).
  erfc_middle_terms(select(inner | outer, L::splat(1.0), y), num_m, den_m);
  T yt = select(inner, L::splat(1.0), select(y > L::splat(kZero), L::splat(1.0), y));
  bool some_outer = any_lane(outer);
  if (some_outer) {
    T num_o, den_o;
    erfc_outer_terms(select(outer, yt, L::splat(5.0)), num_o, den_o);
    num_m = select(outer, num_o, num_m);
    den_m = select(outer, den_o, den_m);
  }
  T q = select(inner, erf_inner(select(inner, y, L::splat(0.0))), num_m / den_m);
  T ratio = q;
  if (some_outer) ratio = select(outer, erfc_outer_ratio(select(outer, yt, L::splat(5.0)), q), q);
  T tail = exp_minus_square_times(yt, ratio);
  T r = select(inner, q, select(y > L::splat(kZero), L::splat(0.0), tail));
  return assemble(x > L::splat(0.0), inner, r);
}

// Values that all lie in the inner range (|x|/sqrt(2) <= 0.46875, or not a number), and values
// that all lie in the middle range (0.46875 < |x|/sqrt(2) <= 4): each computes its range alone,
// with the same operations as its lane above.
template <class T>
QOR_VMATH_INLINE T normal_cdf_inner(T x) {
  using namespace normal_detail;
  return from_erf(x > Lanes<T>::splat(0.0), erf_inner(scaled_abs(x)));
}
template <class T>
QOR_VMATH_INLINE T normal_cdf_middle(T x) {
  using namespace normal_detail;
  T y = scaled_abs(x);
  T num, den;
  erfc_middle_terms(y, num, den);
  return from_erfc(x > Lanes<T>::splat(0.0), exp_minus_square_times(y, num / den));
}

// A choice on one lane without a branch, in the vector registers (a mask of the comparison,
// then and, and-not, or), where a branch would be mispredicted half the time.
#if defined(__SSE2__)
QOR_VMATH_INLINE double blend_gt(double x, double y, double a, double b) {  // x > y ? a : b
  __m128d m = _mm_cmpgt_sd(_mm_set_sd(x), _mm_set_sd(y));
  return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(m, _mm_set_sd(a)), _mm_andnot_pd(m, _mm_set_sd(b))));
}
#else
QOR_VMATH_INLINE double blend_gt(double x, double y, double a, double b) { return x > y ? a : b; }
#endif

// One value computes only its own range, with the same operations as its lane above, and
// chooses the sign (of d1 and d2 of a pricing method, in no pattern) without a branch, in ways
// that give the same bits: in the inner range erf of the signed y, as (1 - r) = (1 + (-r)) and
// (-y) P = -(y P); beyond it c + h r with (c, h) = (1, -1/2) or (0, 1/2).
QOR_VMATH_INLINE double normal_cdf_lane(double x) {
  using namespace normal_detail;
  double u = x * kInvSqrt2;
  double y = __builtin_fabs(u);
  double r, num, den;
  if (!(y > kInner)) {
    // (r + 1) / 2 as r/2 + 1/2 with the halving on u: exact scalings, so the same bits (where
    // u is too small for its half to be exact, both give 1/2).
    return (u * 0.5) * erf_inner_poly(y) + 0.5;
  }
  double h = blend_gt(x, 0.0, -0.5, 0.5), c = blend_gt(x, 0.0, 1.0, 0.0);
  if (__builtin_expect(y <= kOuter, 1)) {
    // h exp(-s) w = exp(-s) (h w): h halves exactly, and the result is far from underflow
    // (erfc(4) > 1e-8), so both orders give the same bits; h w is ready before exp is.
    // s <= 16: exp's scaled form is the one that exp_kernel takes, without its range test.
    erfc_middle_terms(y, num, den);
    double s = y * y;
    double e = exp_detail::exp_scaled(exp_detail::reduce(-s));
    return c + e * (h * ((1.0 - square_error(y, s)) * (num / den)));
  }
  if (y > kZero) {
    r = 0;
  } else {
    erfc_outer_terms(y, num, den);
    r = exp_minus_square_times(y, erfc_outer_ratio(y, num / den));
  }
  return c + h * r;
}

// ---- one lane --------------------------------------------------------------------------------
inline double exp_lane(double x) { return exp_kernel(x); }
inline double log_lane(double x) { return log_kernel(x); }
inline double sqrt_lane(double x) { return std::sqrt(x); }

// ---- arrays (vector_math.cpp): out[i] = f(x[i]) for i < n, out may be x ----------------------
// The instruction sets the array forms are built for; the widest that the processor runs is
// used unless a test asks for another (false: the processor does not run it).
enum class ArrayIsa { Baseline, Avx2, Avx512 };
bool use_array_isa(ArrayIsa isa);
ArrayIsa array_isa();  // the one in use
void use_widest_array_isa();
void exp_array(double* out, const double* x, int n);
void log_array(double* out, const double* x, int n);
void sqrt_array(double* out, const double* x, int n);
void normal_cdf_array(double* out, const double* x, int n);

}  // namespace qor::vmath

#pragma GCC diagnostic pop

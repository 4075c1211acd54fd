// The batch mode's vector loops over the lanes of a block, for the files that build them once
// per instruction set: lane_kernels.cpp (the baseline), lane_kernels_avx2.cpp and
// lane_kernels_avx512.cpp, each compiled whole for its vector unit. Everything here is internal
// to the file that includes it. Each arithmetic loop writes every lane's result to `out` and
// returns nonzero when some lane needs the operation's rare path.
#pragma once
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/batchvm/lane_kernels.h"
#include "support/numeric/vector_math.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qor::platform::batchvm {

// Null where the build has no such set (another processor family).
extern const LaneLoops* const kLaneLoopsAvx2;
extern const LaneLoops* const kLaneLoopsAvx512;

namespace {

// step(V{}, l) for the lanes from l on, a vector at a time over whole vectors (the buffers hold
// the lanes up to the next multiple of kLanePad); nonzero when some lane below n asks for the
// rare path (the lanes past n are computed but never ask).
template <class V, class Step>
QOR_VMATH_INLINE int over_lanes(int n, Step step) {
  constexpr int kWidth = sizeof(V) / sizeof(double);
  static_assert(kLanePad % kWidth == 0, "whole vectors fill the padded lanes");
  using Mask = decltype(step(V{}, 0));
  Mask any_v{};
  int l = 0;
  for (; l + kWidth <= n; l += kWidth) any_v |= step(V{}, l);
  if (l < n) {
    Mask lane{};
    for (int k = 0; k < kWidth; ++k) lane[k] = k;
    any_v |= step(V{}, l) & (lane < n - l);
  }
  return vmath::any_lane(any_v);
}

template <class T>
QOR_VMATH_INLINE T load(const double* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// out = op(x, y); nonzero when bad(x, y, r) holds for a lane.
template <class V, class Op, class Bad>
QOR_VMATH_INLINE int arith(double* out, const double* x, const double* y, int n, Op op, Bad bad) {
  return over_lanes<V>(n, [&](auto t, int l) __attribute__((always_inline)) {
    using T = decltype(t);
    T a = load<T>(x + l), b = load<T>(y + l);
    T r = op(a, b);
    std::memcpy(out + l, &r, sizeof r);
    return bad(a, b, r);
  });
}

struct Add {
  template <class T>
  QOR_VMATH_INLINE T operator()(T a, T b) const { return a + b; }
};
struct Sub {
  template <class T>
  QOR_VMATH_INLINE T operator()(T a, T b) const { return a - b; }
};
struct Mul {
  template <class T>
  QOR_VMATH_INLINE T operator()(T a, T b) const { return a * b; }
};
struct Div {
  template <class T>
  QOR_VMATH_INLINE T operator()(T a, T b) const { return a / b; }
};
struct Neg {
  template <class T>
  QOR_VMATH_INLINE T operator()(T a, T) const { return -a; }
};
struct NotANumber {
  template <class T>
  QOR_VMATH_INLINE auto operator()(T, T, T r) const { return r != r; }
};
struct ZeroOrNotANumber {
  template <class T>
  QOR_VMATH_INLINE auto operator()(T, T b, T r) const { return (b == 0) | (r != r); }
};
// The domain tests of the math functions: 0 x > 0, 1 x >= 0, 2 x is a number, 3 r finite
// (as a loop over x and r: a lane fails the test where this is true).
template <int kTest>
struct Outside {
  template <class T>
  QOR_VMATH_INLINE auto operator()(T x, T r, T) const {
    const T zero = T{};
    if constexpr (kTest == 0) return ~(x > zero);
    else if constexpr (kTest == 1) return ~(x >= zero);
    else if constexpr (kTest == 2) return x != x;
    else return (r - r) != zero;
  }
};
template <class V, class Op, class Bad>
int binary_over(double* out, const double* x, const double* y, int n) {
  return arith<V>(out, x, y, n, Op{}, Bad{});
}
template <class V>
int neg_over(double* out, const double* x, int n) {
  return arith<V>(out, x, x, n, Neg{}, NotANumber{});
}
template <class V, int kTest>
QOR_VMATH_INLINE int outside_test(const double* x, const double* r, int n) {
  return over_lanes<V>(n, [&](auto t, int l) __attribute__((always_inline)) {
    using T = decltype(t);
    T b = load<T>(r + l);
    return Outside<kTest>{}(load<T>(x + l), b, b);
  });
}
// out = f(x) for one of the functions of one argument, over whole vectors; nonzero when some
// lane below n is outside f's domain (its test as Outside numbers them). On eight lanes at a
// time the kernel and the test run in one pass, each vector tested as it is computed: the
// kernels are the ones the array forms of the vector math run (vmath::array_isa() picks the
// eight-lane forms exactly when it picks these loops), so the bits are theirs. On fewer lanes
// the array forms run, with the test after them.
template <class V, int kTest, class Kernel>
QOR_VMATH_INLINE int function_test(double* out, const double* x, int n, Kernel kernel) {
  return over_lanes<V>(n, [&](auto, int l) __attribute__((always_inline)) {
    const V a = load<V>(x + l);
    const V r = kernel(a);
    std::memcpy(out + l, &r, sizeof r);
    return Outside<kTest>{}(a, r, r);
  });
}
template <class V>
int function_over(LaneFunction f, double* out, const double* x, int n) {
  const int all = padded_lanes(n);
  if constexpr (sizeof(V) == 8 * sizeof(double)) {
    switch (f) {
      case LaneFunction::Log:
        return function_test<V, 0>(out, x, n, [](V a) { return vmath::log_kernel(a); });
      case LaneFunction::Exp:
        return function_test<V, 3>(out, x, n, [](V a) { return vmath::exp_kernel(a); });
      case LaneFunction::NormalCdf:
        return function_test<V, 2>(out, x, n, [](V a) { return vmath::normal_cdf_kernel(a); });
      default:
        break;
    }
  }
  switch (f) {
    case LaneFunction::Log:
      vmath::log_array(out, x, all);
      return outside_test<V, 0>(x, out, n);
    case LaneFunction::Exp:
      vmath::exp_array(out, x, all);
      return outside_test<V, 3>(x, out, n);
    case LaneFunction::NormalCdf:
      vmath::normal_cdf_array(out, x, all);
      return outside_test<V, 2>(x, out, n);
    case LaneFunction::Sqrt:
      vmath::sqrt_array(out, x, all);
      return outside_test<V, 1>(x, out, n);
    case LaneFunction::Abs:
      break;
  }
  for (int l = 0; l < all; ++l) out[l] = __builtin_fabs(x[l]);
  return outside_test<V, 2>(x, out, n);
}

QOR_VMATH_INLINE double value_at(const char* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}
// The vector of the values at p, p + stride, p + 2 * stride ... (built in registers).
template <class V, int... k>
QOR_VMATH_INLINE V gather_lanes(const char* p, long stride, std::integer_sequence<int, k...>) {
  return V{value_at(p + k * stride)...};
}

// One value of a record at p + l * stride for each lane l (a field of records laid out at a
// fixed step): one copy for stride 0, a block copy for adjacent doubles, else a vector of
// lanes at a time.
template <class V>
void load_field(double* out, const char* p, long stride, int n) {
  constexpr int kWidth = sizeof(V) / sizeof(double);
  int l = 0;
  if (stride == 0) {
    const double v = value_at(p);
    const V all = V{} + v;
    for (; l + kWidth <= n; l += kWidth) std::memcpy(out + l, &all, sizeof all);
    for (; l < n; ++l) out[l] = v;
    return;
  }
  if (stride == static_cast<long>(sizeof(double))) {
    std::memcpy(out, p, sizeof(double) * static_cast<std::size_t>(n));
    return;
  }
  // A vector of lanes at a time: its values loaded one by one, put together and stored at once
  // (one store instead of one per lane).
  for (; l + kWidth <= n; l += kWidth) {
    const V v = gather_lanes<V>(p + l * stride, stride, std::make_integer_sequence<int, kWidth>{});
    std::memcpy(out + l, &v, sizeof v);
  }
  for (; l < n; ++l) std::memcpy(&out[l], p + l * stride, sizeof(double));
}

template <class V>
void load_strided_over(double* const* outs, const long* offsets, int fields, const char* base,
                       long stride, int n) {
  for (int f = 0; f < fields; ++f) load_field<V>(outs[f], base + offsets[f], stride, n);
}

// x[l] to at + l * stride, the lanes in order (where records overlap, the last lane's value
// stays): one copy for stride 0, a block copy for adjacent doubles, else a vector of lanes
// loaded at once and stored lane by lane.
template <class V, int... k>
QOR_VMATH_INLINE void scatter_lanes(V v, char* at, long stride, std::integer_sequence<int, k...>) {
  (std::memcpy(at + k * stride, &v[k], sizeof(double)), ...);
}
template <class V>
void store_strided_over(const double* x, char* at, long stride, int n) {
  if (n <= 0) return;
  if (stride == 0) {
    std::memcpy(at, &x[n - 1], sizeof(double));
    return;
  }
  if (stride == static_cast<long>(sizeof(double))) {
    std::memcpy(at, x, sizeof(double) * static_cast<std::size_t>(n));
    return;
  }
  constexpr int kWidth = sizeof(V) / sizeof(double);
  int l = 0;
  for (; l + kWidth <= n; l += kWidth)
    scatter_lanes<V>(load<V>(x + l), at + l * stride, stride,
                     std::make_integer_sequence<int, kWidth>{});
  for (; l < n; ++l) std::memcpy(at + l * stride, &x[l], sizeof(double));
}

template <class V>
constexpr LaneLoops lane_loops_for() {
  return {binary_over<V, Add, NotANumber>,  binary_over<V, Sub, NotANumber>,
          binary_over<V, Mul, NotANumber>,  binary_over<V, Div, ZeroOrNotANumber>,
          neg_over<V>, function_over<V>, load_strided_over<V>, store_strided_over<V>};
}

}  // namespace
}  // namespace qor::platform::batchvm

#pragma GCC diagnostic pop

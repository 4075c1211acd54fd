// The batch mode's lane loops (lane_kernels.h), written with four-double vectors so that they
// run four lanes per instruction: once built for AVX2 and once for the baseline.
#include "platform/batchvm/lane_kernels.h"

#include <cstring>

#include "support/numeric/vector_math.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qor::platform::batchvm {
namespace {
using vmath::v4d;
using vmath::v4i;

// out = x op y over the lanes, four at a time; nonzero when bad(x, y, r) holds for a lane.
template <class Op, class Bad>
QOR_VMATH_INLINE int arith(double* out, const double* x, const double* y, int n, Op op, Bad bad) {
  v4i any4 = v4i{0, 0, 0, 0};
  int l = 0;
  for (; l + 4 <= n; l += 4) {
    v4d a, b;
    std::memcpy(&a, x + l, sizeof a);
    std::memcpy(&b, y + l, sizeof b);
    v4d r = op(a, b);
    std::memcpy(out + l, &r, sizeof r);
    any4 |= bad(a, b, r);
  }
  int any = (any4[0] | any4[1] | any4[2] | any4[3]) != 0;
  for (; l < n; ++l) {
    double r = op(x[l], y[l]);
    out[l] = r;
    any |= static_cast<bool>(bad(x[l], y[l], r));
  }
  return any;
}

struct Add {
  QOR_VMATH_INLINE v4d operator()(v4d a, v4d b) const { return a + b; }
  QOR_VMATH_INLINE double operator()(double a, double b) const { return a + b; }
};
struct Sub {
  QOR_VMATH_INLINE v4d operator()(v4d a, v4d b) const { return a - b; }
  QOR_VMATH_INLINE double operator()(double a, double b) const { return a - b; }
};
struct Mul {
  QOR_VMATH_INLINE v4d operator()(v4d a, v4d b) const { return a * b; }
  QOR_VMATH_INLINE double operator()(double a, double b) const { return a * b; }
};
struct Div {
  QOR_VMATH_INLINE v4d operator()(v4d a, v4d b) const { return a / b; }
  QOR_VMATH_INLINE double operator()(double a, double b) const { return a / b; }
};
struct NotANumber {
  template <class T>
  QOR_VMATH_INLINE auto operator()(T, T, T r) const { return r != r; }
};
struct ZeroOrNotANumber {
  template <class T>
  QOR_VMATH_INLINE auto operator()(T, T b, T r) const { return (b == 0) | (r != r); }
};
}  // namespace

#define QOR_LANES __attribute__((target_clones("avx2", "default")))

QOR_LANES int lanes_add(double* out, const double* x, const double* y, int n) {
  return arith(out, x, y, n, Add{}, NotANumber{});
}
QOR_LANES int lanes_sub(double* out, const double* x, const double* y, int n) {
  return arith(out, x, y, n, Sub{}, NotANumber{});
}
QOR_LANES int lanes_mul(double* out, const double* x, const double* y, int n) {
  return arith(out, x, y, n, Mul{}, NotANumber{});
}
QOR_LANES int lanes_div(double* out, const double* x, const double* y, int n) {
  return arith(out, x, y, n, Div{}, ZeroOrNotANumber{});
}

bool lanes_present(char* const* bases, int n) {
  bool all = true;
  for (int l = 0; l < n; ++l) all &= bases[l] != nullptr;
  return all;
}

void lanes_load(double* const* outs, const long* offsets, int fields, char* const* bases, int n) {
  for (int f = 0; f < fields; ++f) {
    double* out = outs[f];
    const long off = offsets[f];
    for (int l = 0; l < n; ++l) std::memcpy(&out[l], bases[l] + off, sizeof(double));
  }
}

void lanes_store(const double* x, char* const* bases, long offset, int n) {
  for (int l = 0; l < n; ++l) std::memcpy(bases[l] + offset, &x[l], sizeof(double));
}

QOR_LANES int lanes_outside(int test, const double* x, const double* r, int n) {
  v4i any4 = v4i{0, 0, 0, 0};
  int l = 0;
  for (; l + 4 <= n; l += 4) {
    v4d a, b;
    std::memcpy(&a, x + l, sizeof a);
    std::memcpy(&b, r + l, sizeof b);
    v4d zero = v4d{0, 0, 0, 0};
    switch (test) {
      case 0: any4 |= ~(a > zero); break;
      case 1: any4 |= ~(a >= zero); break;
      case 2: any4 |= a != a; break;
      default: any4 |= (b - b) != zero; break;
    }
  }
  int any = (any4[0] | any4[1] | any4[2] | any4[3]) != 0;
  for (; l < n; ++l) {
    double a = x[l], b = r[l];
    any |= test == 0 ? !(a > 0) : test == 1 ? !(a >= 0) : test == 2 ? a != a : (b - b) != 0;
  }
  return any;
}

}  // namespace qor::platform::batchvm

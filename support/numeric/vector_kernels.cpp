// Numeric vector kernels of the host (see vector_kernels.h). The loops are kept free of
// aliasing doubts and branches so that the compiler turns them into vector code.
#include "support/numeric/vector_kernels.h"

namespace qor {

double zinner(const double* __restrict x, const double* __restrict y, int count) {
  // Four partial sums break the dependency chain of a single accumulator.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int t = 0;
  for (; t + 4 <= count; t += 4) {
    s0 += x[t] * y[t];
    s1 += x[t + 1] * y[t + 1];
    s2 += x[t + 2] * y[t + 2];
    s3 += x[t + 3] * y[t + 3];
  }
  for (; t < count; ++t) s0 += x[t] * y[t];
  return (s0 + s1) + (s2 + s3);
}

double zvsum(const double* x, int count) {
  double s0 = 0.0, s1 = 0.0;
  int t = 0;
  for (; t + 2 <= count; t += 2) {
    s0 += x[t];
    s1 += x[t + 1];
  }
  for (; t < count; ++t) s0 += x[t];
  return s0 + s1;
}

void zvaxpy(double* out, const double* y, const double* x, int count, double alpha) {
  for (int t = 0; t < count; ++t) out[t] = y[t] + alpha * x[t];
}

double zvdots1(const double* row_j, int j, const double* x, int count) {
  int own = count < j + 1 ? count : j + 1;
  double s = zinner(row_j, x, own);
  // Element (t, j) for t > j lies t(t+1)/2 - j(j+1)/2 + j places after the start of row j;
  // moving from row t to row t+1 adds t+1.
  long off = j;  // offset of (j, j)
  for (int t = j + 1; t < count; ++t) {
    off += t;
    s += row_j[off] * x[t];
  }
  return s;
}

void zvxay11(double* __restrict y, const double* __restrict x, int count, double alpha) {
  for (int t = 0; t < count; ++t) y[t] += alpha * x[t];
}

void zvscl11(double* out, const double* x, int count, double alpha) {
  for (int t = 0; t < count; ++t) out[t] = alpha * x[t];
}

}  // namespace qor

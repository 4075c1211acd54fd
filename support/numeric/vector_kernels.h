// Numeric vector kernels of the host: dot products, sums, scaled updates and products with a
// row of a packed symmetric matrix. Plain loops that the compiler vectorises; no state.
#pragma once

namespace qor {

// The dot product of the first count elements of x and y.
double zinner(const double* x, const double* y, int count);

// The sum of the first count elements of x.
double zvsum(const double* x, int count);

// out[t] = y[t] + alpha * x[t] for t < count; out may be y.
void zvaxpy(double* out, const double* y, const double* x, int count, double alpha);

// The dot product of row j of a packed symmetric matrix with x: elements (j, t) for t < count,
// taken from row j for t <= j and from column j of the rows below for t > j. row_j points at
// the start of packed row j (position j(j+1)/2).
double zvdots1(const double* row_j, int j, const double* x, int count);

// y[t] += alpha * x[t] for t < count.
void zvxay11(double* y, const double* x, int count, double alpha);

// out[t] = alpha * x[t] for t < count; out may be x.
void zvscl11(double* out, const double* x, int count, double alpha);

}  // namespace qor

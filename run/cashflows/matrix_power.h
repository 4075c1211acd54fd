// Matrix power and matrix exponential of user methods: the numerical routines (integer power
// by repeated squaring, Pade exponential with scaling and squaring) and the run-time routines
// of the built-ins MAT_POWER and MAT_EXP that apply them to a method's square matrix.
#pragma once


namespace qor {

// Row-major n x n matrices of doubles. product = a * b; product must not overlap a or b.
void matrix_product(const double* a, const double* b, double* product, int n);

// result = a raised to the integer power p (a negative p counts as 0 and gives the identity).
// work holds two matrices: the running power and a product buffer.
void mpower(const double* a, double* result, double* work, int n, int p);

// result = exp(a * t) by a Pade approximation with scaling and squaring (a negative t counts
// as 0 and gives the identity). work holds three matrices (series term, denominator, product
// buffer), pivots n words. 0, or 1 when the denominator is singular, the scaling fails, an
// element of a is missing or the result overflows.
[[nodiscard]] int mexp_pade(const double* a, double* result, double* work, int* pivots, int n, double t);

// The run-time routines rskmpw (MAT_POWER) and rskmexp (MAT_EXP) are declared with the other
// built-ins in compiler/run_routines.h. Arguments: input matrix, output matrix, power or t. The
// output is pointed at the call site's result area (n x n); it holds missing values when the
// computation does not complete. 0, or 1 after the message (the state's program run fails).

}  // namespace qor

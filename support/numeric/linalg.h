// Linear algebra of the numerical library: the symmetric eigenproblem on packed storage, the
// covariance repair built on it, and small dense matrix routines. Symmetric matrices are packed
// lower triangles by rows: element (i, j), j <= i, at i(i+1)/2 + j (see zisub). All storage
// comes from the caller unless stated; nothing is kept between calls.
#pragma once
#include <cstddef>

namespace qor {

// ---- Symmetric eigenproblem (eigen.cpp) ------------------------------------------------

// Packed position of element (i, j) of a symmetric matrix, for either order of i and j.
int zisub(int i, int j);

// All n eigenvalues of the packed symmetric matrix a, largest first, and unit eigenvectors
// of the k largest into z (vector j at j*n ... j*n+n-1). work holds 9n doubles; a is
// overwritten. Results: 0 success; -1 bisection replaced a failed QL method; -10/-20/-30
// (-11/-21/-31 after a failed QL method) a vector accepted under a weaker test; 97 a group of
// nearly equal eigenvalues had linearly dependent vectors; 98 bisection found fewer than n
// eigenvalues; 99 bad arguments.
[[nodiscard]] int zeigen2(int n, double* a, double* w, int k, double* z, double* work);

// Householder reduction of packed a to tridiagonal form: d, e, e2 in work[0 .. 3n).
void ztred3(int n, double* a, double* work);

// Eigenvalues of the tridiagonal form by the implicit QL method, descending into w with their
// block tags. 0, or -(l+1) when eigenvalue l did not converge. scratch: n doubles.
[[nodiscard]] int zimtqlv(int n, double* work, double* w, int* ind, double* scratch);

// Eigenvalues by bisection: the m largest (m > 0, descending) or the |m| smallest (m < 0,
// ascending). Returns the number delivered. scratch: 2n doubles.
int zbisect(int n, int m, double eps, double* work, double* w, int* ind, double* scratch);

// Eigenvectors of the tridiagonal form for the first k eigenvalues by inverse iteration.
// 0, or -10/-20/-30 for the weakest acceptance met. scratch: 5n doubles.
[[nodiscard]] int ztinvit(int n, int k, double* work, const double* w, const int* ind, double* z,
                          double* scratch);

// Back-transformation of k tridiagonal eigenvectors with the data left in a by ztred3.
void ztrbak3(int n, int k, const double* a, double* z);

// Replaces the vectors of each group of nearly equal eigenvalues by a canonical orthonormal
// basis of their span. 0, or 1 when a group is rank-deficient. scratch: from work + 4n.
[[nodiscard]] int zeiggrp(int n, int k, const double* work, const double* w, double* z,
                          double* scratch);

// Householder QR with column pivoting of the g member vectors (rows) of z; the vectors are
// replaced by the rows of the triangular factor. Returns the number of rank-deficient steps.
int modqrd(int g, int n, const int* members, int* pivots, double tol, double* z, double* nrm,
           double* ref);

// Zeroes negligible components of the k vectors and gives each a fixed sign.
void zeigref(int n, int k, double* z);

// ---- Covariance repair (covariance_repair.cpp) -----------------------------------------

// Replaces packed covariance matrix a by a nearby matrix that can be factored: method 1
// clips negative eigenvalues of the correlation matrix, 2 shrinks the off-diagonal, 3 keeps
// the eigenpairs above 1.491668147e-154 (k receives their number). diff receives the largest
// relative change (1.0 for method 2). 0 success; 1 failure, a left unchanged.
[[nodiscard]] int zfxmat(int n, int* k, double* a, int method, double* diff);

// The spectral repair of methods 1 and 3 into copy (a is read only). *z is the n*n eigenvector
// block for method 1; for method 3 it starts null and may receive the block of zeigen3, which
// the caller releases. 0, or the failing result of the decomposition.
[[nodiscard]] int do_spectral(int n, int* k, const double* a, double* w, double** z, double* work,
                              double* copy, double* scale, int method);

// zeigen2 computing eigenvectors only for the eigenvalues above 1.491668147e-154; k receives
// their number and *z a new block of n*k doubles (released with release_repair_block).
[[nodiscard]] int zeigen3(int n, double* a, double* w, int* k, double** z, double* work);

// The largest relative difference between packed matrices a and b.
double get_diff(int n, const double* a, const double* b);

// True when a decomposition result leaves no usable eigenpairs for the repair: vectors not
// accepted (-30, -31), a rank-deficient group (97), eigenvalues missing (98), bad arguments or
// no room for the vectors (99).
bool spectral_result_fails(int rc);

// Scratch blocks of the covariance repair. Tests install hooks to simulate a shortage of
// memory or a failing decomposition; a null member keeps the default (malloc, free, the
// decomposition's own result).
struct RepairHooks {
  void* (*take)(std::size_t bytes) = nullptr;
  void (*release)(void* block) = nullptr;
  int (*decomposition_result)(int rc) = nullptr;  // may replace the decomposition's result
};
void set_repair_hooks(const RepairHooks& hooks);
void* take_repair_block(std::size_t bytes);
void release_repair_block(void* block);

// ---- Dense matrix routines (dense_matrix.cpp) ------------------------------------------

// y[i] = sum_{j<=i} L(i, j) x[j] for the packed lower triangle L.
void zsymvec(const double* l, const double* x, double* y, int n);

// y[perm[i]] = sum_{j<=i} L(i, j) x[j].
void zsymvecp(const double* l, const double* x, double* y, const int* perm, int n);

// Cholesky row i of packed a whose rows 0 .. i-1 hold the factor; returns the pivot residual.
double zchol(int i, double* a, double tol);

// out(i, j) = sum_{t<k} A(i, t) d[t] B(j, t), j <= i, packed; A and B column-major n x k.
void zmpscdr(double* out, const double* a, const double* d, const double* b, int n, int k);

// LU decomposition with partial pivoting of the row-major n x n matrix a (leading dimension
// ld). det (mantissa, power of ten) may be null. Returns the number of pivots not above tol.
int zludec(int n, int ld, double tol, double* det, double* a, int* pivots);

// Solves A x = b (trans 0) or A' x = b (trans nonzero) for nrhs right-hand sides, the columns
// of the row-major b (leading dimension ldb), with the factors of zludec.
void zlusol(int trans, int n, int nrhs, int ld, int ldb, const double* a, double* b,
            const int* pivots);

// Three-way comparison of doubles that orders every missing value below every number.
int zdblcom(double a, double b);

}  // namespace qor

namespace qor {

// ---- Sweep operator (sweep.cpp) ----------------------------------------------------------

// Sweeps pivot k of the packed symmetric n x n matrix a when |a(k, k)| > tol: a(i, j) -=
// a(i, k) a(k, j) / a(k, k), then a(i, k) /= a(k, k) and a(k, k) = -1 / a(k, k). After the
// swept set S, a(i, j) with i not in S and j in S is the coefficient of column j in the
// regression of column i on the columns of S. flags[k] becomes '1' when swept (flags may be
// null). 0 swept; 1 not swept (pivot within the tolerance); 2 bad arguments.
[[nodiscard]] int zsweep(int n, double* a, int k, double tol, char* flags);

}  // namespace qor

// Small dense matrix routines: products with packed triangular matrices, a Cholesky factor
// row at a time, the spectral rebuild E diag(d) E', LU decomposition with partial pivoting and
// its solver, and the ordering of doubles with missing values.
#include <cmath>
#include <limits>
#include <utility>

#include "host/missing.h"
#include "support/numeric/linalg.h"
#include "support/numeric/vector_kernels.h"

namespace qor {

// Works on lower triangles packed by rows, where row i holds i + 1 elements, and on full matrices
// stored by rows with a stride of ld. zchol builds a packed factor that zsymvec and zsymvecp can
// multiply by a vector. zludec overwrites its matrix with the factors and records the row swaps,
// and zlusol needs both, with the same ld, to solve. zdblcom stands apart and only compares two
// values.
void zsymvec(const double* l, const double* x, double* y, int n) {
  for (int i = 0; i < n; ++i) {
    y[i] = zinner(l, x, i + 1);
    l += i + 1;
  }
}

// Element i of the product lands in y[perm[i]], so y must not overlap x.
void zsymvecp(const double* l, const double* x, double* y, const int* perm, int n) {
  for (int i = 0; i < n; ++i) {
    y[perm[i]] = zinner(l, x, i + 1);
    l += i + 1;
  }
}

// Factors row i in place from the finished rows above it, so call it with i rising from 0. The
// result is the pivot before its square root. For packed 4, 2, 5, row 0 becomes 2 and row 1
// becomes 1, 2, returning 5 - 1 = 4.
double zchol(int i, double* a, double tol) {
  if (i < 0) return std::numeric_limits<double>::quiet_NaN();
  double* row_i = a + static_cast<long>(i) * (i + 1) / 2;
  double r = 0.0;
  const double* row_j = a;
  for (int j = 0; j <= i; ++j) {
    r = row_i[j] - zinner(row_j, row_i, j);
    if (j < i) {
      double ljj = row_j[j];
      // A row whose pivot was zeroed contributes nothing, which avoids a division by zero.
      row_i[j] = ljj == 0.0 ? 0.0 : r / ljj;
    } else {
      row_i[i] = (r > tol || r != r) ? std::sqrt(r) : 0.0;
    }
    row_j += j + 1;
  }
  return r;
}

void zmpscdr(double* out, const double* a, const double* d, const double* b, int n, int k) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int t = 0; t < k; ++t)
        s += a[static_cast<long>(t) * n + i] * d[t] * b[static_cast<long>(t) * n + j];
      *out++ = s;
    }
}

namespace {

// Brings the determinant's mantissa into [1, 10) with the power of ten adjusted.
void normalise_det(double* det) {
  // Zero must leave here, since multiplying it by ten would never end the loop below.
  if (std::fabs(det[0]) <= 2.225073858507202e-308) {
    det[0] = 0.0;
    det[1] = 1.0;
    return;
  }
  while (std::fabs(det[0]) < 1.0) {
    det[0] *= 10.0;
    det[1] -= 1.0;
  }
  while (std::fabs(det[0]) >= 10.0) {
    det[0] /= 10.0;
    det[1] += 1.0;
  }
}

}  // namespace

// Returns how many pivots are at most tol in magnitude. U ends on and above the diagonal, the
// negated multipliers below it.
int zludec(int n, int ld, double tol, double* det, double* a, int* pivots) {
  auto at = [&](int i, int j) -> double& { return a[static_cast<long>(i) * ld + j]; };
  if (det) {
    det[0] = 1.0;
    det[1] = 0.0;
  }
  if (n <= 0) return 0;
  int singular = 0;
  for (int k = 0; k < n - 1; ++k) {
    int l = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(at(i, k)) > std::fabs(at(l, k))) l = i;
    pivots[k] = l;
    if (std::fabs(at(l, k)) <= tol) {
      ++singular;
      continue;
    }
    if (l != k) std::swap(at(l, k), at(k, k));
    double mult = -1.0 / at(k, k);
    for (int i = k + 1; i < n; ++i) at(i, k) *= mult;
    for (int j = k + 1; j < n; ++j) {
      // Only columns from k on are swapped; earlier multipliers stay put, so zlusol must
      // interleave swaps with elimination.
      if (l != k) std::swap(at(l, j), at(k, j));
      double t = at(k, j);
      for (int i = k + 1; i < n; ++i) at(i, j) += t * at(i, k);
    }
  }
  pivots[n - 1] = n - 1;
  if (std::fabs(at(n - 1, n - 1)) <= tol) ++singular;
  if (det) {
    if (singular) {
      det[0] = 0.0;
      det[1] = 0.0;
    } else {
      for (int i = 0; i < n; ++i) {
        // Each swap flips the sign: rows (0, 2) and (3, 4) give pivots 3 and 2 and determinant -6.
        if (pivots[i] != i) det[0] = -det[0];
        det[0] *= at(i, i);
        normalise_det(det);
        if (det[0] == 0.0) break;
      }
    }
  }
  return singular;
}

// Solves for each column of b in place, with the transposed matrix when trans is nonzero. The
// diagonal is divided by unchecked, so it must hold no zero.
void zlusol(int trans, int n, int nrhs, int ld, int ldb, const double* a, double* b,
            const int* pivots) {
  auto at = [&](int i, int j) { return a[static_cast<long>(i) * ld + j]; };
  for (int c = 0; c < nrhs; ++c) {
    auto x = [&](int i) -> double& { return b[static_cast<long>(i) * ldb + c]; };
    if (trans == 0) {
      for (int k = 0; k < n - 1; ++k) {
        int l = pivots[k];
        double t = x(l);
        if (l != k) {
          x(l) = x(k);
          x(k) = t;
        }
        for (int i = k + 1; i < n; ++i) x(i) += t * at(i, k);
      }
      for (int k = n - 1; k >= 0; --k) {
        x(k) /= at(k, k);
        double t = x(k);
        for (int i = 0; i < k; ++i) x(i) -= t * at(i, k);
      }
    } else {
      for (int k = 0; k < n; ++k) {
        double s = 0.0;
        for (int i = 0; i < k; ++i) s += at(i, k) * x(i);
        x(k) = (x(k) - s) / at(k, k);
      }
      // The transpose reverses the order: U' was solved first, and the swaps are now undone from
      // last to first.
      for (int k = n - 2; k >= 0; --k) {
        double s = 0.0;
        for (int i = k + 1; i < n; ++i) s += at(i, k) * x(i);
        x(k) += s;
        int l = pivots[k];
        if (l != k) std::swap(x(l), x(k));
      }
    }
  }
}

// Missing values sort below all numbers and among themselves by code.
int zdblcom(double a, double b) {
  bool ma = is_missing(a), mb = is_missing(b);
  if (ma) {
    if (!mb) return -1;
    // Code 95 ('._') counts as 0 so that it sorts below every other missing code.
    int ka = missing_code(a), kb = missing_code(b);
    if (ka == kMissingUnderscore) ka = 0;
    if (kb == kMissingUnderscore) kb = 0;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  }
  if (mb) return 1;
  return a < b ? -1 : a == b ? 0 : 1;
}

}  // namespace qor

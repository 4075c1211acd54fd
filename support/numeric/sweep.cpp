// The sweep operator on a packed symmetric matrix: sweeping pivot k turns the matrix of
// cross-products into the regression of the other columns on column k (and, after several
// sweeps, on all swept columns at once).
#include <cmath>

#include "support/numeric/linalg.h"

namespace qor {

int zsweep(int n, double* a, int k, double tol, char* flags) {
  if (n <= 0 || k < 0 || k >= n || !a) return 2;
  double* row_k = a + k * (k + 1) / 2;
  double d = row_k[k];
  if (!(std::fabs(d) > tol)) return 1;
  // The pivot column before the sweep: a(i, k) for every i.
  auto at = [a](int i, int j) -> double& {
    return i >= j ? a[i * (i + 1) / 2 + j] : a[j * (j + 1) / 2 + i];
  };
  for (int i = 0; i < n; ++i) {
    if (i == k) continue;
    double aik = at(i, k);
    if (aik == 0.0) continue;
    double f = aik / d;
    for (int j = 0; j <= i; ++j) {
      if (j == k) continue;
      at(i, j) -= f * at(j, k);
    }
  }
  for (int i = 0; i < n; ++i)
    if (i != k) at(i, k) /= d;
  at(k, k) = -1.0 / d;
  if (flags) flags[k] = '1';
  return 0;
}

}  // namespace qor

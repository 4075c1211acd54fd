// modcholp: Cholesky factorisation with symmetric pivoting (LAPACK dpstrf) of a packed lower
// triangle, factored in place.
#include <vector>

#include "host/model_services.h"

extern "C" void dpstrf_(const char* uplo, const int* n, double* a, const int* lda, int* piv,
                        int* rank, const double* tol, double* work, int* info);

namespace qor {

int modcholp(int n, double tolerance, int* pivots, double* packed) {
  if (n <= 0 || !pivots || !packed) return n > 0 ? n : 0;
  auto at = [](int i, int j) { return static_cast<std::size_t>(i) * (i + 1) / 2 + j; };
  std::vector<double> a(static_cast<std::size_t>(n) * n), work(2 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      a[static_cast<std::size_t>(j) * n + i] = a[static_cast<std::size_t>(i) * n + j] = packed[at(i, j)];
  std::vector<double> original = a;
  std::vector<int> piv(static_cast<std::size_t>(n));
  int rank = 0, info = 0;
  dpstrf_("L", &n, a.data(), &n, piv.data(), &rank, &tolerance, work.data(), &info);
  if (info < 0) return n;
  for (int i = 0; i < n; ++i) pivots[i] = piv[static_cast<std::size_t>(i)] - 1;
  // The columns from the rank on are not factored: zero, with the residual of the diagonal
  // (what the pivot would have been) on it, so a caller sees a negative pivot.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double v = a[static_cast<std::size_t>(j) * n + i];
      if (j >= rank) {
        v = 0;
        if (i == j) {
          int p = pivots[i];
          v = original[static_cast<std::size_t>(p) * n + p];
          for (int k = 0; k < rank; ++k) v -= a[static_cast<std::size_t>(k) * n + i] * a[static_cast<std::size_t>(k) * n + i];
        }
      }
      packed[at(i, j)] = v;
    }
  return n - rank;
}

}  // namespace qor

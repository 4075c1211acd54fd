// Dense linear algebra of the model services over LAPACK.
#include <algorithm>
#include <cmath>

#include "host/missing.h"
#include "platform/models/model_fit.h"
#include "support/numeric/distributions.h"

extern "C" {
// LAPACK takes its arguments by address and its matrices column by column, with lda as the step
// from one column to the next. That is why the functions below can pass Matrix::v directly with
// the row count as lda.
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a,
            const int* lda, double* b, const int* ldb, double* work, const int* lwork, int* info);
void dtrtri_(const char* uplo, const char* diag, const int* n, double* a, const int* lda,
             int* info);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info);
}

namespace qor::platform::models {

// ta and tb use a or b transposed without building the transpose. The inner sizes must agree; they
// are not checked.
Matrix multiply(const Matrix& a, const Matrix& b, bool ta, bool tb) {
  int n = ta ? a.cols : a.rows, inner = ta ? a.rows : a.cols, m = tb ? b.rows : b.cols;
  Matrix c(n, m);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int l = 0; l < inner; ++l) s += (ta ? a(l, i) : a(i, l)) * (tb ? b(j, l) : b(l, j));
      c(i, j) = s;
    }
  return c;
}

// Works in place through the Cholesky factor. false means that no factor or inverse was obtained,
// and a has then been overwritten.
bool invert_spd(Matrix* a) {
  int n = a->rows, info = 0;
  if (n == 0) return true;
  dpotrf_("L", &n, a->v.data(), &n, &info);
  if (info != 0) return false;
  dpotri_("L", &n, a->v.data(), &n, &info);
  if (info != 0) return false;
  // dpotri fills the lower triangle only, so the upper one is mirrored from it.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) (*a)(i, j) = (*a)(j, i);
  return true;
}

bool least_squares(const Matrix& x, const std::vector<double>& y, std::vector<double>* b,
                   Matrix* xtx_inverse, std::vector<int>* dependent) {
  // lwork -1 makes the first dgels_ call a query: it solves nothing and puts the best workspace
  // size into query. x needs at least as many rows as columns for the R read below to exist.
  int m = x.rows, n = x.cols, nrhs = 1, info = 0, lwork = -1;
  Matrix a = x;
  std::vector<double> rhs = y;
  double query = 0;
  dgels_("N", &m, &n, &nrhs, a.v.data(), &m, rhs.data(), &m, &query, &lwork, &info);
  lwork = std::max(1, static_cast<int>(query));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgels_("N", &m, &n, &nrhs, a.v.data(), &m, rhs.data(), &m, work.data(), &lwork, &info);
  // The upper triangle of a is R. A column whose diagonal is negligible beside the largest
  // depends on the columns before it.
  double largest = 0;
  for (int j = 0; j < n; ++j) largest = std::max(largest, std::fabs(a(j, j)));
  dependent->clear();
  // The negated test also catches a NaN diagonal and a matrix of zeros, where 0 > 0 fails. With a
  // largest diagonal of 100 the limit is 1e-8.
  for (int j = 0; j < n; ++j)
    if (!(std::fabs(a(j, j)) > 1e-10 * largest)) dependent->push_back(j);
  if (info != 0 && dependent->empty()) dependent->push_back(info - 1);
  if (!dependent->empty()) return false;
  // dgels_ leaves the coefficients in the first n places of rhs.
  b->assign(rhs.begin(), rhs.begin() + n);
  Matrix r(n, n);
  // Below the diagonal a still holds data of the factorization, which multiply would read as part
  // of the matrix.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) r(i, j) = a(i, j);
  dtrtri_("U", "N", &n, r.v.data(), &n, &info);
  if (info != 0) {
    dependent->push_back(info - 1);
    return false;
  }
  *xtx_inverse = multiply(r, r, false, true);  // (R'R)^-1 = R^-1 R^-T
  return true;
}

// t enters squared, so its sign does not matter and the result is two-sided. With t 2 and df 10
// the first argument is 10/14. The negated test on df refuses NaN too.
double t_probability(double t, double df) {
  if (std::isnan(t) || !(df > 0)) return missing_value();
  double p = 0, density = 0;
  if (zibeta(df / (df + t * t), df / 2, 0.5, &p, &density) != 0 || p < 0) return missing_value();
  return p;
}

double chi_square_probability(double x, double df) {
  if (std::isnan(x) || !(df > 0)) return missing_value();
  double p = 0, q = 0, density = 0;
  // A chi-square value is not below 0, so the upper tail is then the whole distribution.
  if (x <= 0) return 1.0;
  if (zigamma(x / 2, df / 2, &p, &q, &density) != 0) return missing_value();
  return q;
}

}  // namespace qor::platform::models

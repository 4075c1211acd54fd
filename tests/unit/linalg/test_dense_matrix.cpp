// Dense matrix routines: triangular products, Cholesky rows, the spectral rebuild, LU
// decomposition and solves, and the ordering of doubles with missing values; the factorisations
// and solves also against the reference values of the generated matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "host/missing.h"
#include "support/numeric/linalg.h"
#include "tests/unit/linalg/linalg_fixtures.h"

namespace {

// L is packed row by row, so row i starts at i(i+1)/2. With x = (1, 1) the row sums are 1 and 2 +
// 3 = 5.
TEST(TriangularProducts, PlainAndPermuted) {
  const double l[] = {1, 2, 3};  // rows (1) and (2, 3)
  const double x[] = {1, 1};
  const int perm[] = {1, 0};
  double y[2] = {-1, -1};
  qor::zsymvec(l, x, y, 2);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], 5.0);
  qor::zsymvecp(l, x, y, perm, 2);
  EXPECT_EQ(y[0], 5.0);
  EXPECT_EQ(y[1], 1.0);
  qor::zsymvec(l, x, y, 0);  // nothing happens
  EXPECT_EQ(y[0], 5.0);
}

// zchol turns row i of the packed matrix into row i of its factor in place and returns the pivot
// left before the square root. For (4; 2, 5) row 0 gives residual 4 and factor 2; row 1 gives 2 /
// 2 = 1, residual 5 - 1 = 4 and diagonal 2. A residual of -3 leaves 0 on the diagonal.
TEST(CholeskyRow, ResidualsAndFactors) {
  struct Case {
    const char* name;
    int n;
    std::vector<double> packed, factor, residuals;
  } cases[] = {
      {"identity", 3, {1, 0, 1, 0, 0, 1}, {1, 0, 1, 0, 0, 1}, {1, 1, 1}},
      {"not positive", 2, {1, 2, 1}, {1, 2, 0}, {1, -3}},
      {"positive", 2, {4, 2, 5}, {2, 1, 2}, {4, 4}},
      {"zero pivot zeroes the column", 3, {0, 1, 1, 1, 1, 2}, {0, 0, 1, 0, 1, 1}, {0, 1, 1}},
  };
  for (auto& c : cases) {
    auto a = c.packed;
    // Rows go from the top down because each one is reduced with the finished rows above it.
    for (int i = 0; i < c.n; ++i)
      EXPECT_EQ(qor::zchol(i, a.data(), 1e-12), c.residuals[i]) << c.name;
    EXPECT_EQ(a, c.factor) << c.name;
  }
  std::vector<double> a = {1, 0, 1};
  EXPECT_TRUE(std::isnan(qor::zchol(-1, a.data(), 0.0)));
  EXPECT_EQ(a, (std::vector<double>{1, 0, 1}));
}

TEST(SpectralRebuild, SumOfScaledOuterProducts) {
  // Columns (1, 1)/sqrt2 and (1, -1)/sqrt2 with values 3 and 1 give [[2, 1], [1, 2]].
  const double r = std::sqrt(0.5);
  const double e[] = {r, r, r, -r};
  const double d[] = {3, 1};
  double out[3];
  qor::zmpscdr(out, e, d, e, 2, 2);
  EXPECT_NEAR(out[0], 2.0, 1e-15);
  EXPECT_NEAR(out[1], 1.0, 1e-15);
  EXPECT_NEAR(out[2], 2.0, 1e-15);
  // One pair of value 3 leaves 3 * 0.5 = 1.5 in each entry. out still holds 2, 1, 2 here, so it
  // must be overwritten, not added to.
  qor::zmpscdr(out, e, d, e, 2, 1);  // the leading pair only
  EXPECT_NEAR(out[0], 1.5, 1e-15);
  EXPECT_NEAR(out[1], 1.5, 1e-15);
  EXPECT_NEAR(out[2], 1.5, 1e-15);
}

TEST(LuDecomposition, PivotsCountsAndDeterminants) {
  struct Case {
    const char* name;
    std::vector<double> a;  // 2 x 2, row-major
    // Number of pivots that fail the tolerance: 2 for the zero matrix, 1 for (1, 2; 2, 4), whose
    // second pivot is 2 - 0.5 * 4 = 0.
    int want;
    // Entry i is the row, counted from 0, exchanged with row i at step i, so {1, 1} is one
    // exchange and then none.
    std::vector<int> pivots;
    // The determinant is mantissa * 10^power: 2 * 50 = 100 is kept as 1 and 2. A row exchange
    // flips the sign, and a failed pivot makes both parts 0.
    double mantissa, power;
  } cases[] = {
      {"exchange", {0, 1, 1, 0}, 0, {1, 1}, -1.0, 0.0},
      {"zero", {0, 0, 0, 0}, 2, {0, 1}, 0.0, 0.0},
      {"diagonal", {2, 0, 0, 50}, 0, {0, 1}, 1.0, 2.0},
      {"small", {0.002, 0, 0, 0.5}, 0, {0, 1}, 1.0, -3.0},
      {"singular last pivot", {1, 2, 2, 4}, 1, {1, 1}, 0.0, 0.0},
  };
  for (auto& c : cases) {
    auto a = c.a;
    int piv[2] = {-1, -1};
    double det[2] = {-9, -9};
    EXPECT_EQ(qor::zludec(2, 2, 1e-14, det, a.data(), piv), c.want) << c.name;
    EXPECT_EQ(std::vector<int>(piv, piv + 2), c.pivots) << c.name;
    EXPECT_NEAR(det[0], c.mantissa, 1e-14) << c.name;
    EXPECT_EQ(det[1], c.power) << c.name;
    // The first call has overwritten a with its factors, so the matrix is restored before the call
    // without a determinant.
    a = c.a;
    EXPECT_EQ(qor::zludec(2, 2, 1e-14, nullptr, a.data(), piv), c.want) << c.name;
  }
}

// The order fixed here is underscore, dot, A, B among missing values, with dot below even -1e300.
TEST(MissingOrder, MissingBelowNumbersByCode) {
  double dot = qor::missing_value(qor::kMissingDot);
  double under = qor::missing_value(qor::kMissingUnderscore);
  double a = qor::missing_value('A'), b = qor::missing_value('B');
  struct Case {
    double x, y;
    int want;
  } cases[] = {
      {dot, -1e300, -1}, {-1e300, dot, 1},  {2.0, 2.0, 0},   {2.0, 1.0, 1}, {1.0, 2.0, -1},
      {dot, dot, 0},     {under, dot, -1},  {dot, under, 1}, {a, b, -1},    {b, a, 1},
      {a, a, 0},         {under, under, 0}, {dot, a, -1},
  };
  for (auto& c : cases) EXPECT_EQ(qor::zdblcom(c.x, c.y), c.want) << c.x << " " << c.y;
}

struct SolveReference {
  int n = 0;
  std::vector<double> chol_diag, spd_x, lu_x, lu_xt;
  double mantissa = 0, power = 0;
};

std::map<int, SolveReference> solve_reference() {
  std::map<int, SolveReference> refs;
  // Column 2 is not read: components keep the order of the rows in the file, so within a matrix
  // those rows must run by ascending index.
  for (auto& row : linalg_test::read_reference("linalg_solve.csv")) {
    auto& r = refs[static_cast<int>(row[0])];
    r.n = static_cast<int>(row[1]);
    r.chol_diag.push_back(row[3]);
    r.spd_x.push_back(row[4]);
    r.lu_x.push_back(row[5]);
    r.lu_xt.push_back(row[6]);
  }
  for (auto& row : linalg_test::read_reference("linalg_det.csv")) {
    refs[static_cast<int>(row[0])].mantissa = row[2];
    refs[static_cast<int>(row[0])].power = row[3];
  }
  return refs;
}

double rhs(int i) { return 1.0 + i % 3; }

TEST(CholeskyRow, GeneratedMatricesAgreeWithReference) {
  auto refs = solve_reference();
  ASSERT_EQ(refs.size(), 50u);
  for (auto& [m, ref] : refs) {
    int n = ref.n;
    auto l = linalg_test::generate(m, n).packed;
    // The reference diagonal and solution belong to the matrix with n added to its diagonal.
    for (int i = 0; i < n; ++i) l[qor::zisub(i, i)] += n;
    for (int i = 0; i < n; ++i) ASSERT_GT(qor::zchol(i, l.data(), 0.0), 0.0) << m << " " << i;
    // Solve L y = b with the triangular product as the check of each row, then L' x = y.
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
      const double* row = l.data() + qor::zisub(i, 0);
      double s = rhs(i);
      for (int j = 0; j < i; ++j) s -= row[j] * x[j];
      x[i] = s / row[i];
    }
    // L y has to be formed here, while x still holds y; the loop below overwrites it with the
    // final solution.
    std::vector<double> lx(n);
    qor::zsymvec(l.data(), x.data(), lx.data(), n);
    for (int i = n - 1; i >= 0; --i) {
      double s = x[i];
      // Row i of L' is column i of L, hence the swapped indices. Going from the last row up, x[j]
      // for j > i is already final.
      for (int j = i + 1; j < n; ++j) s -= l[qor::zisub(j, i)] * x[j];
      x[i] = s / l[qor::zisub(i, i)];
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(lx[i], rhs(i), 1e-12 * n) << m << " " << i;
      EXPECT_NEAR(l[qor::zisub(i, i)], ref.chol_diag[i], 1e-12 * n) << m << " " << i;
      EXPECT_NEAR(x[i], ref.spd_x[i], 1e-12) << m << " " << i;
    }
  }
}

TEST(LuDecomposition, GeneratedMatricesAgreeWithReference) {
  for (auto& [m, ref] : solve_reference()) {
    // Both strides are wider than the data they step over, so confusing n with ld, or the count 2
    // with ldb, would pick the wrong elements.
    int n = ref.n, ld = n + 3, ldb = 3;
    auto g = linalg_test::generate(m, n).general;
    std::vector<double> a(static_cast<size_t>(n) * ld, 1e300);  // padding must stay unread
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        a[static_cast<size_t>(i) * ld + j] = g[static_cast<size_t>(i) * n + j];
    std::vector<int> piv(n);
    double det[2];
    ASSERT_EQ(qor::zludec(n, ld, 0.0, det, a.data(), piv.data()), 0) << m;
    EXPECT_NEAR(det[0], ref.mantissa, 1e-9 * std::fabs(ref.mantissa)) << m;
    EXPECT_EQ(det[1], ref.power) << m;
    // Two right-hand sides, b and 2b, in columns 0 and 2 of a row-major block of width 3.
    for (int trans : {0, 1}) {
      // b is rebuilt for each pass because the solve replaces it with the solution, while one set
      // of factors serves both the plain and the transposed system.
      std::vector<double> b(static_cast<size_t>(n) * ldb, 0.0);
      for (int i = 0; i < n; ++i) {
        b[static_cast<size_t>(i) * ldb] = rhs(i);
        // Column 1 takes 2b, so it must end as twice column 0; column 2 stays 0 and must come back
        // unchanged.
        b[static_cast<size_t>(i) * ldb + 1] = 2 * rhs(i);
      }
      qor::zlusol(trans, n, 2, ld, ldb, a.data(), b.data(), piv.data());
      const auto& want = trans ? ref.lu_xt : ref.lu_x;
      for (int i = 0; i < n; ++i) {
        double tol = 1e-9 * std::max(1.0, std::fabs(want[i]));
        EXPECT_NEAR(b[static_cast<size_t>(i) * ldb], want[i], tol)
            << m << " t" << trans << " " << i;
        EXPECT_NEAR(b[static_cast<size_t>(i) * ldb + 1], 2 * want[i], 2 * tol) << m << " " << i;
        EXPECT_EQ(b[static_cast<size_t>(i) * ldb + 2], 0.0);
      }
    }
  }
}

}  // namespace

// The symmetric eigenproblem: small cases with known answers, argument checks, the bisection
// fallback, and 50 generated matrices against the reference eigenvalues and vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "support/numeric/linalg.h"
#include "support/numeric/vector_kernels.h"
#include "tests/unit/linalg/linalg_fixtures.h"

namespace {

using qor::zeigen2;

// Result of one call: the return code, n eigenvalues from largest to smallest, and the vectors one
// after another, with vector t starting at z[t * n].
struct Decomposition {
  int rc;
  std::vector<double> w, z;
};

// The matrix is taken by value, so the caller's copy stays intact and can still be used to check
// residuals. With k = 0 the solver gets a null vector block, and z keeps n zeros.
Decomposition decompose(std::vector<double> packed, int n, int k) {
  Decomposition d;
  d.w.assign(n, 0.0);
  d.z.assign(static_cast<size_t>(n) * (k > 0 ? k : 1), 0.0);
  std::vector<double> work(9 * n);
  d.rc = zeigen2(n, packed.data(), d.w.data(), k, k > 0 ? d.z.data() : nullptr, work.data());
  return d;
}

// The larger index selects the row of the packed lower triangle: (2, 5) and (5, 2) both give 5 * 6
// / 2 + 2 = 17.
TEST(PackedIndex, EitherOrderOfIndices) {
  struct Case {
    int i, j, want;
  } cases[] = {{2, 5, 17}, {5, 2, 17}, {0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {3, 3, 9}, {4, 0, 10}};
  for (auto& c : cases) EXPECT_EQ(qor::zisub(c.i, c.j), c.want) << c.i << "," << c.j;
}

TEST(VectorKernels, ResultsOfEachKernel) {
  // Packed 3x3 symmetric [[1,2,4],[2,3,5],[4,5,6]].
  double a[] = {1, 2, 3, 4, 5, 6};
  // Powers of ten keep the terms apart in the decimal digits of a sum, so a skipped or doubled
  // element shows at once.
  double x[] = {1, 10, 100, 1000, 10000};
  EXPECT_EQ(qor::zinner(x, x, 3), 10101.0);
  EXPECT_EQ(qor::zinner(x, x, 5), 101010101.0);
  EXPECT_EQ(qor::zvsum(x, 4), 1111.0);
  EXPECT_EQ(qor::zvsum(x, 0), 0.0);
  // Each want is the start of row times x for the full symmetric matrix. Past the diagonal the
  // elements come from later packed rows: row 1 gives 2 * 1 + 3 * 10 + 5 * 100 = 532, where the 5
  // is stored in row 2.
  struct Case {
    int row, count;
    double want;
  } rows[] = {{0, 3, 1 + 20 + 400},
              {1, 3, 2 + 30 + 500},
              {2, 3, 4 + 50 + 600},
              {0, 1, 1},
              {1, 1, 2},
              {0, 2, 21}};
  for (auto& c : rows)
    EXPECT_EQ(qor::zvdots1(a + qor::zisub(c.row, 0), c.row, x, c.count), c.want) << c.row;
  double y[] = {1, 2, 3};
  // y is updated in place to y + 2x, for example 2 + 2 * 10 = 22, and the next kernel starts from
  // these new values: 22 - 10 = 12.
  qor::zvxay11(y, x, 3, 2.0);
  EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{3, 22, 203}));
  double out[3];
  qor::zvaxpy(out, y, x, 3, -1.0);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{2, 12, 103}));
}

TEST(SymmetricEigen, SmallMatricesWithKnownAnswers) {
  const double r = std::sqrt(0.5);
  // Vectors are compared with their signs, so the sign the solver settles on is part of the
  // answer. The diagonal case also checks the reordering: the value 5 stands third on the
  // diagonal, so its vector (0, 0, 1, 0) comes first. Repeated values give the unit vectors in
  // index order.
  struct Case {
    const char* name;
    int n;
    std::vector<double> packed, values, vectors;
  } cases[] = {
      {"order one", 1, {-2.5}, {-2.5}, {1.0}},
      {"diagonal",
       4,
       {3, 0, -1, 0, 0, 5, 0, 0, 0, 0},
       {5, 3, 0, -1},
       {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0}},
      {"two by two", 2, {2, 1, 2}, {3, 1}, {r, r, r, -r}},
      {"identity", 3, {1, 0, 1, 0, 0, 1}, {1, 1, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"zero", 2, {0, 0, 0}, {0, 0}, {1, 0, 0, 1}},
  };
  for (auto& c : cases) {
    auto d = decompose(c.packed, c.n, c.n);
    EXPECT_EQ(d.rc, 0) << c.name;
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(d.w[i], c.values[i], 1e-14) << c.name << i;
    for (size_t i = 0; i < c.vectors.size(); ++i)
      EXPECT_NEAR(d.z[i], c.vectors[i], 1e-14) << c.name << " component " << i;
  }
}

TEST(SymmetricEigen, ArgumentsAreChecked) {
  // The cases below keep the data pointers of these vectors, so refilling them inside the loop
  // must not make them grow. The value -7 marks entries that have not been written.
  std::vector<double> a = {2, 1, 2}, w(2, -7), z(4, -7), work(18);
  struct Case {
    const char* name;
    int n, k;
    double *a, *w, *z, *work;
    int want;
  } cases[] = {
      {"eigenvalues only", 2, 0, a.data(), w.data(), nullptr, work.data(), 0},
      {"k above n", 2, 3, a.data(), w.data(), z.data(), work.data(), 99},
      {"n zero", 0, 0, a.data(), w.data(), z.data(), work.data(), 99},
      {"k negative", 2, -1, a.data(), w.data(), z.data(), work.data(), 99},
      {"no matrix", 2, 1, nullptr, w.data(), z.data(), work.data(), 99},
      {"no eigenvalues", 2, 1, a.data(), nullptr, z.data(), work.data(), 99},
      {"no work", 2, 1, a.data(), w.data(), z.data(), nullptr, 99},
      {"no vector block", 2, 1, a.data(), w.data(), nullptr, work.data(), 99},
  };
  for (auto& c : cases) {
    a = {2, 1, 2};
    std::fill(w.begin(), w.end(), -7.0);
    EXPECT_EQ(zeigen2(c.n, c.a, c.w, c.k, c.z, c.work), c.want) << c.name;
    // A refused call must return before it touches the matrix or the eigenvalues.
    if (c.want == 99) {
      EXPECT_EQ(a, (std::vector<double>{2, 1, 2})) << c.name;
      EXPECT_EQ(w[0], -7.0) << c.name;
    } else {
      EXPECT_NEAR(w[0], 3.0, 1e-14);
      EXPECT_NEAR(w[1], 1.0, 1e-14);
    }
  }
}

TEST(SymmetricEigen, NotANumberInputReportsMissingEigenvalues) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  // The NaN sits in element (1, 0). Code 98 keeps a failed computation apart from 99, which is for
  // refused arguments.
  std::vector<double> a = {1, nan, 1, 0.5, 0.2, 1};
  auto d = decompose(a, 3, 3);
  EXPECT_EQ(d.rc, 98);
}

// The tridiagonal matrix with 2 on the diagonal and -1 beside it: eigenvalues
// 2 - 2 cos(j pi / (n + 1)).
TEST(Bisection, SmallestAscendingOrLargestDescending) {
  const int n = 6;
  std::vector<double> packed(n * (n + 1) / 2, 0.0);
  for (int i = 0; i < n; ++i) {
    packed[qor::zisub(i, i)] = 2.0;
    if (i > 0) packed[qor::zisub(i, i - 1)] = -1.0;
  }
  std::vector<double> exact;
  // The cosine falls as j grows, so exact is ascending: for n = 6 it runs from about 0.198 to
  // about 3.802.
  for (int j = 1; j <= n; ++j) exact.push_back(2.0 - 2.0 * std::cos(j * M_PI / (n + 1)));
  struct Case {
    // The size of m is the number of eigenvalues wanted and its sign picks the end: -2 gives the
    // two smallest, ascending, and 2 the two largest, descending.
    int m;
    std::vector<double> want;
    double flag;
  } cases[] = {
      {-2, {exact[0], exact[1]}, 0.0},
      {2, {exact[5], exact[4]}, 2.0},
      {n, {exact[5], exact[4], exact[3], exact[2], exact[1], exact[0]}, 2.0},
      {-n, exact, 0.0},
  };
  for (auto& c : cases) {
    std::vector<double> a = packed, work(9 * n), w(n);
    std::vector<int> ind(n);
    // The reduction must come first, since zbisect reads the tridiagonal form from the start of
    // work. The scratch space handed over begins at 4n, behind that form.
    qor::ztred3(n, a.data(), work.data());
    int got = qor::zbisect(n, c.m, 0.0, work.data(), w.data(), ind.data(), work.data() + 4 * n);
    ASSERT_EQ(got, static_cast<int>(c.want.size())) << c.m;
    for (int i = 0; i < got; ++i) EXPECT_NEAR(w[i], c.want[i], 1e-14) << c.m << " " << i;
    // ztred3 is never given m, so this value, which differs with the sign of m, is set by zbisect.
    EXPECT_EQ(work[2 * n], c.flag) << c.m;
  }
}

struct Reference {
  int n = 0;
  // v0 is the first component of each vector, and checksum is a weighted sum over its components.
  // Together they stand in for storing whole vectors.
  std::vector<double> values, v0, checksum;
};

std::map<int, Reference> eigen_reference() {
  std::map<int, Reference> refs;
  for (auto& row : linalg_test::read_reference("linalg_eigen.csv")) {
    auto& r = refs[static_cast<int>(row[0])];
    r.n = static_cast<int>(row[1]);
    // Values are appended in file order, which must be descending to line up with the solver's
    // output.
    r.values.push_back(row[3]);
    r.v0.push_back(row[4]);
    r.checksum.push_back(row[5]);
  }
  return refs;
}

TEST(SymmetricEigen, GeneratedMatricesAgreeWithReference) {
  auto refs = eigen_reference();
  ASSERT_EQ(refs.size(), 50u);
  for (auto& [m, ref] : refs) {
    int n = ref.n;
    ASSERT_EQ(static_cast<int>(ref.values.size()), n);
    auto gen = linalg_test::generate(m, n);
    auto d = decompose(gen.packed, n, n);
    ASSERT_EQ(d.rc, 0) << "matrix " << m;
    // The tolerance grows with the first reference eigenvalue but never drops below the one for
    // size 1.
    double scale = std::max(1.0, std::fabs(ref.values[0]));
    for (int t = 0; t < n; ++t) {
      EXPECT_NEAR(d.w[t], ref.values[t], 1e-12 * scale) << "matrix " << m << " value " << t;
      const double* v = &d.z[static_cast<size_t>(t) * n];
      double sum = 0.0;
      // The weights run 1 to 7 and repeat, so exchanged components or a flipped sign would
      // normally change the sum.
      for (int i = 0; i < n; ++i) sum += (1.0 + i % 7) * v[i];
      EXPECT_NEAR(v[0], ref.v0[t], 1e-9) << "matrix " << m << " vector " << t;
      EXPECT_NEAR(sum, ref.checksum[t], 1e-8) << "matrix " << m << " vector " << t;
    }
    // The eigenvalues alone come out the same without vectors.
    auto values_only = decompose(gen.packed, n, 0);
    EXPECT_EQ(values_only.rc, 0);
    // This is exact equality, without a tolerance: leaving out the vectors must not change the
    // rounding of the eigenvalues.
    EXPECT_EQ(values_only.w, d.w) << "matrix " << m;
  }
}

// Residuals and orthonormality of the computed pairs, and the same leading vectors when fewer
// are asked for.
TEST(SymmetricEigen, GeneratedMatricesGiveOrthonormalPairs) {
  for (int m : {7, 23, 41, 49}) {
    int n = eigen_reference()[m].n;
    auto gen = linalg_test::generate(m, n);
    auto d = decompose(gen.packed, n, n);
    ASSERT_EQ(d.rc, 0);
    double worst_residual = 0.0, worst_dot = 0.0;
    for (int t = 0; t < n; ++t) {
      const double* v = &d.z[static_cast<size_t>(t) * n];
      for (int i = 0; i < n; ++i) {
        // Element i of A v, taken from the packed matrix that decompose left unchanged.
        double av = qor::zvdots1(gen.packed.data() + qor::zisub(i, 0), i, v, n);
        worst_residual = std::max(worst_residual, std::fabs(av - d.w[t] * v[i]));
      }
      // s runs up to t, which covers each pair once and includes the vector with itself, where the
      // product must be 1.
      for (int s = 0; s <= t; ++s) {
        double dot = qor::zinner(v, &d.z[static_cast<size_t>(s) * n], n);
        worst_dot = std::max(worst_dot, std::fabs(dot - (s == t ? 1.0 : 0.0)));
      }
    }
    EXPECT_LT(worst_residual, 1e-11) << "matrix " << m;
    EXPECT_LT(worst_dot, 1e-12) << "matrix " << m;
    // This lies between 1 and n for n of at least 1; n = 10 gives 4.
    int k = n / 3 + 1;
    auto few = decompose(gen.packed, n, k);
    ASSERT_EQ(few.rc, 0);
    for (size_t i = 0; i < static_cast<size_t>(k) * n; ++i)
      ASSERT_NEAR(few.z[i], d.z[i], 1e-12) << "matrix " << m;
  }
}

// Bisection over all eigenvalues, the fallback of the QL method, agrees with the reference.
TEST(Bisection, GeneratedMatricesAgreeWithReference) {
  auto refs = eigen_reference();
  for (int m : {3, 12, 30, 49}) {
    auto& ref = refs[m];
    int n = ref.n;
    auto gen = linalg_test::generate(m, n);
    std::vector<double> work(9 * n), w(n);
    std::vector<int> ind(n);
    qor::ztred3(n, gen.packed.data(), work.data());
    // Asking for m = n returns the eigenvalues largest first, the same order as in the reference.
    ASSERT_EQ(qor::zbisect(n, n, 0.0, work.data(), w.data(), ind.data(), work.data() + 4 * n), n);
    double scale = std::max(1.0, std::fabs(ref.values[0]));
    for (int t = 0; t < n; ++t) EXPECT_NEAR(w[t], ref.values[t], 1e-12 * scale) << m << " " << t;
  }
}

}  // namespace

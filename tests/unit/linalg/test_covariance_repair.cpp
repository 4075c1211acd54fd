// Covariance repair: the three methods on matrices with known results, and the failures that
// must leave the matrix as it was (no memory, unusable eigenpairs) with every block released.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

#include "host/log.h"
#include "host/options.h"
#include "platform/kernel/log_sink.h"
#include "support/covariance_report.h"
#include "support/numeric/linalg.h"
#include "tests/unit/linalg/linalg_fixtures.h"

namespace {

// A positive definite covariance matrix of order n with unequal variances.
std::vector<double> covariance(int n) {
  // The packed form holds the lower triangle row by row, so element (2, 0) is at index 3.
  // Generated values lie in [-0.5, 0.5); adding n to the diagonal makes each diagonal element
  // larger than the sum of the others in its row, hence a positive definite matrix.
  auto a = linalg_test::generate(7, n).packed;
  for (int i = 0; i < n; ++i) a[qor::zisub(i, i)] += n;
  std::vector<double> sd(n);
  // Scaling rows and columns by the same positive factors 0.1, 0.2, ... makes the variances
  // unequal and keeps the matrix positive definite.
  for (int i = 0; i < n; ++i) sd[i] = 0.1 * (i + 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) a[qor::zisub(i, j)] *= sd[i] * sd[j];
  return a;
}

struct Repair {
  int rc;
  int k;
  double diff;
  std::vector<double> a;
};

// The matrix is taken by value, so the caller's copy stays as it was and can be compared with the
// result. The count k goes in as the request and comes back as zfxmat leaves it.
Repair repair(std::vector<double> a, int n, int method, int k) {
  Repair r{0, k, -1.0, {}};
  r.rc = qor::zfxmat(n, &r.k, a.data(), method, &r.diff);
  r.a = std::move(a);
  return r;
}

TEST(CovarianceRepair, MethodsOnMatricesWithKnownResults) {
  struct Case {
    const char* name;
    int method, n;
    // In the zero-variance rows the second variable has variance 0 but covariance 9 with the
    // first. The repair sets that covariance to 0 and keeps the valid covariance 1 between the
    // other two.
    std::vector<double> a, want;
    double diff;  // negative: not checked
    // Clipping {1, 2, 1} shows why rounding is allowed for: the eigenvalues 3 and -1 become 3 and
    // 0, which gives 1.5 everywhere, and scaling back to the unit diagonal gives 1.
    double tol;
  } cases[] = {
      {"shrink leaves a dominant matrix", 2, 3, {4, 1, 3, -1, 1, 5}, {4, 1, 3, -1, 1, 5}, 1.0, 0.0},
      {"shrink two by two", 2, 2, {1, 2, 1}, {1, 1, 1}, 1.0, 1e-15},
      {"clip two by two", 1, 2, {1, 2, 1}, {1, 1, 1}, -1, 1e-14},
      {"clip with a zero variance", 1, 3, {4, 9, 0, 1, 0, 1}, {4, 0, 0, 1, 0, 1}, -1, 1e-14},
      {"truncate with a zero variance", 3, 3, {4, 9, 0, 1, 0, 1}, {4, 0, 0, 1, 0, 1}, -1, 1e-14},
  };
  for (auto& c : cases) {
    auto r = repair(c.a, c.n, c.method, c.n);
    EXPECT_EQ(r.rc, 0) << c.name;
    for (size_t p = 0; p < c.want.size(); ++p) EXPECT_NEAR(r.a[p], c.want[p], c.tol) << c.name << p;
    // Method 2 reports 1.0 even where the matrix is unchanged, so its diff is not the relative
    // difference of get_diff, which would be 0 there.
    if (c.diff >= 0) {
      EXPECT_EQ(r.diff, c.diff) << c.name;
    }
  }
}

TEST(CovarianceRepair, SpectralMethodsKeepAPositiveDefiniteMatrix) {
  const int n = 30;
  auto a = covariance(n);
  // Both methods rebuild the matrix from its eigenpairs, so the result matches within a tolerance,
  // not bit for bit. With k = n, truncation has nothing to drop.
  for (int method : {1, 3}) {
    auto r = repair(a, n, method, n);
    ASSERT_EQ(r.rc, 0) << method;
    EXPECT_LT(r.diff, 1e-10) << method;
    EXPECT_EQ(r.k, n) << method;
    for (size_t p = 0; p < a.size(); ++p) EXPECT_NEAR(r.a[p], a[p], 1e-12) << method << " " << p;
  }
}

TEST(CovarianceRepair, RepairedMatrixCanBeFactored) {
  // An indefinite correlation-like matrix: ones on the diagonal, large off-diagonal values.
  const int n = 12;
  auto a = linalg_test::generate(11, n).packed;
  for (int i = 0; i < n; ++i) {
    // The diagonal runs from 2 to 13 while the other elements reach up to 3 in size, too large for
    // the small variances in the first rows.
    a[qor::zisub(i, i)] = 2.0 + i;
    for (int j = 0; j < i; ++j) a[qor::zisub(i, j)] *= 6.0;
  }
  for (int method : {1, 2, 3}) {
    auto r = repair(a, n, method, 0);
    ASSERT_EQ(r.rc, 0) << method;
    // Whatever the method, the variances must survive; only covariances may change.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(r.a[qor::zisub(i, i)], a[qor::zisub(i, i)], 1e-12);
    // The factorization works in place, row by row, so it gets a copy. The bound is slightly below
    // zero because a repaired matrix may be singular and rounding can push a zero pivot just under
    // it.
    auto l = r.a;
    for (int i = 0; i < n; ++i)
      EXPECT_GT(qor::zchol(i, l.data(), 1e-10), -1e-10) << "method " << method << " row " << i;
    if (method == 3) {
      // Asked for 0, truncation picks the count itself: some eigenpairs are kept, but not all, as
      // the matrix is indefinite.
      EXPECT_GT(r.k, 0);
      EXPECT_LT(r.k, n);
    }
  }
}

TEST(CovarianceRepair, TruncationCountsTheKeptEigenpairs) {
  // Two zero variances give two exact zero eigenvalues of the correlation matrix.
  std::vector<double> a = {2, 0, 0, 0.5, 0, 1, 0, 0, 0, 0};
  // Only variables 0 and 2 have variance, and their correlation of about 0.35 gives two positive
  // eigenvalues. Requests below, at and above that number all end with 2.
  for (int k : {0, 2, 4}) {
    auto r = repair(a, 4, 3, k);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.k, 2) << "asked for " << k;
    EXPECT_NEAR(r.a[qor::zisub(2, 0)], 0.5, 1e-14);
  }
}

// ---- Failures ----------------------------------------------------------------------------

// Counts the live scratch blocks and fails the allocation numbered fail_at (1 = the first).
struct Blocks {
  // The counters are static and outlive a test, so they must be reset. A fail_at of 0 fails
  // nothing, because taken is at least 1 when compared.
  static inline int taken = 0, live = 0, fail_at = 0, forced = 0;
  static void* take(std::size_t bytes) {
    // A refused request counts as taken but not as live, so live returns to 0 only if exactly the
    // blocks handed out are released.
    if (++taken == fail_at) return nullptr;
    ++live;
    return std::malloc(bytes);
  }
  static void release(void* b) {
    --live;
    std::free(b);
  }
  // Replaces the result of the decomposition by the forced code; 0 lets the real result through.
  static int force(int rc) { return forced ? forced : rc; }
};

class RepairFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    Blocks::taken = Blocks::live = Blocks::fail_at = Blocks::forced = 0;
    qor::RepairHooks hooks;
    hooks.take = Blocks::take;
    hooks.release = Blocks::release;
    hooks.decomposition_result = Blocks::force;
    qor::set_repair_hooks(hooks);
  }
  // The hooks outlast the test, so the defaults are put back for the tests that follow.
  void TearDown() override { qor::set_repair_hooks({}); }
};

TEST_F(RepairFailure, EveryAllocationFailureLeavesTheMatrix) {
  // Method 2 takes one block; method 1 five; method 3 four and then the eigenvector block.
  const int n = 6;
  auto a = covariance(n);
  a[qor::zisub(4, 1)] = 3.0;  // indefinite, so a completed repair would change it
  struct Case {
    int method, blocks;
  } cases[] = {{1, 5}, {2, 1}, {3, 5}};
  for (auto& c : cases) {
    // Each allocation fails in turn, so the cleanup is checked with zero, one, two or more blocks
    // already held. The matrix must be equal to the last bit, and the requested k unchanged.
    for (int fail_at = 1; fail_at <= c.blocks; ++fail_at) {
      Blocks::taken = Blocks::live = 0;
      Blocks::fail_at = fail_at;
      auto r = repair(a, n, c.method, 2);
      EXPECT_EQ(r.rc, 1) << "method " << c.method << " allocation " << fail_at;
      EXPECT_EQ(r.a, a) << "method " << c.method << " allocation " << fail_at;
      EXPECT_EQ(r.k, 2) << "method " << c.method << " allocation " << fail_at;
      EXPECT_EQ(Blocks::live, 0) << "method " << c.method << " allocation " << fail_at;
    }
    Blocks::taken = Blocks::live = 0;
    // Failing one allocation past the expected number means none fails. The taken count then
    // proves the table right, so the loop above has reached every allocation.
    Blocks::fail_at = c.blocks + 1;
    EXPECT_EQ(repair(a, n, c.method, 2).rc, 0) << "method " << c.method;
    EXPECT_EQ(Blocks::taken, c.blocks) << "method " << c.method;
    EXPECT_EQ(Blocks::live, 0) << "method " << c.method;
  }
}

TEST_F(RepairFailure, UnusableEigenpairsStopTheRepair) {
  const int n = 5;
  auto a = covariance(n);
  // The variances here are about 0.05 and 0.8, so a covariance of 2 means a correlation near 10: a
  // completed repair has to change the matrix.
  a[qor::zisub(3, 0)] = 2.0;
  struct Case {
    int rc;
    bool fails;
  } cases[] = {{0, false},  {-1, false}, {-10, false}, {-11, false}, {-20, false}, {-21, false},
               {-30, true}, {-31, true}, {97, true},   {98, true},   {99, true}};
  for (int method : {1, 3}) {
    for (auto& c : cases) {
      Blocks::live = 0;
      Blocks::forced = c.rc;
      auto r = repair(a, n, method, n);
      EXPECT_EQ(r.rc, c.fails ? 1 : 0) << "method " << method << " result " << c.rc;
      // This checks both directions: a failing code must leave the matrix equal, and a tolerated
      // one must still lead to a repair that changes it.
      EXPECT_EQ(r.a == a, c.fails) << "method " << method << " result " << c.rc;
      EXPECT_EQ(Blocks::live, 0) << "method " << method << " result " << c.rc;
      if (c.fails) {
        EXPECT_EQ(r.k, n) << "method " << method << " result " << c.rc;
      }
    }
  }
}

TEST_F(RepairFailure, NotANumberElementFailsInsteadOfSpreading) {
  const int n = 4;
  auto a = covariance(n);
  // A NaN is not equal to itself, so whole vectors cannot be compared here; the loop below checks
  // every other element and skips this one.
  a[qor::zisub(2, 1)] = std::numeric_limits<double>::quiet_NaN();
  for (int method : {1, 3}) {
    auto r = repair(a, n, method, n);
    EXPECT_EQ(r.rc, 1) << method;
    for (size_t p = 0; p < a.size(); ++p)
      if (p != static_cast<size_t>(qor::zisub(2, 1))) {
        EXPECT_EQ(r.a[p], a[p]) << method << p;
      }
    EXPECT_EQ(Blocks::live, 0);
  }
}

TEST(CovarianceRepair, ArgumentsAndMethodCodes) {
  std::vector<double> a = {1, 2, 1};
  for (int method : {0, 4, -1}) {
    auto r = repair(a, 2, method, 2);
    EXPECT_EQ(r.rc, 1) << method;
    EXPECT_EQ(r.a, a) << method;
  }
  EXPECT_EQ(repair(a, 0, 1, 0).rc, 1);
  double diff;
  // Truncation needs the pointer to k, and clipping works without it. These calls bypass the
  // copying helper, so the second one repairs a itself.
  EXPECT_EQ(qor::zfxmat(2, nullptr, a.data(), 3, &diff), 1);
  EXPECT_EQ(qor::zfxmat(2, nullptr, a.data(), 1, &diff), 0);
}

TEST(CovarianceRepair, RelativeDifference) {
  struct Case {
    std::vector<double> a, b;
    double want;
  } cases[] = {
      {{1, 0, 1}, {1, 0, 1}, 0.0},
      {{1, 2, 3}, {1, 2, 3.3}, 0.3 / 3.15},
      {{1, 1e-17, 4}, {1, -1e-17, 2}, 2.0 / 3.0},  // near-zero means are skipped
      {{0, 0, 0}, {0, 0, 0}, 0.0},
  };
  // The measure is the difference over the mean of the two values: 3 and 3.3 give 0.3 / 3.15.
  // Equal elements do not dilute it, as 4 against 2 gives 2/3 although the first pair agrees.
  for (auto& c : cases) EXPECT_NEAR(qor::get_diff(2, c.a.data(), c.b.data()), c.want, 1e-15);
}

TEST(CovarianceReport, MessagesWithAndWithoutTimer) {
  struct Case {
    int stimer;
    std::vector<int> numbers;
  } cases[] = {{0, {302}}, {1, {301, 302}}};
  for (auto& c : cases) {
    EXPECT_EQ(qor::xoptbst("STIMER", c.stimer), 0);
    qor::platform::clear_message_events();
    std::vector<double> a = {1, 2, 1};
    int k = 2;
    EXPECT_EQ(qor::wfxmat(2, &k, a.data(), 2), 0);
    std::vector<int> got;
    // Messages of other sets are ignored. Message 302 comes in both cases, and the timer option
    // adds 301 before it.
    for (auto& ev : qor::platform::message_events())
      if (ev.set == 423) got.push_back(ev.number);
    EXPECT_EQ(got, c.numbers) << "STIMER " << c.stimer;
  }
  // The option is global, so it is switched off again before the last check and for later tests.
  EXPECT_EQ(qor::xoptbst("STIMER", 0), 0);
  qor::platform::clear_message_events();
  std::vector<double> a = {1, 2, 1};
  int k = 2;
  // An unknown method returns 1 and writes no message at all.
  EXPECT_EQ(qor::wfxmat(2, &k, a.data(), 7), 1);
  EXPECT_TRUE(qor::platform::message_events().empty());
}

}  // namespace

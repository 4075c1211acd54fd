// Covariance repair: replaces a packed covariance matrix that cannot be factored by a nearby
// one that can. Method 1 clips the negative eigenvalues of the correlation matrix, method 2
// shrinks the off-diagonal elements, method 3 keeps the eigenpairs above tiny. The variances
// are never changed. A repair either completes or leaves the matrix exactly as it was.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/numeric/linalg.h"

namespace qor {
namespace {

constexpr double kTiny = 1.491668147e-154;
constexpr double kHuge = 1.3407807929943e154;

RepairHooks g_hooks;

long packed_size(int n) { return static_cast<long>(n) * (n + 1) / 2; }

// The scratch blocks of one repair, released together whatever the outcome.
struct Scratch {
  void* blocks[6] = {};
  int count = 0;
  bool short_of_memory = false;

  double* take(std::size_t doubles) {
    void* b = take_repair_block(sizeof(double) * doubles);
    if (!b)
      short_of_memory = true;
    else
      blocks[count++] = b;
    return static_cast<double*>(b);
  }
  void adopt(void* b) {
    if (b) blocks[count++] = b;
  }
  ~Scratch() {
    for (int i = count - 1; i >= 0; --i) release_repair_block(blocks[i]);
  }
};

// Method 2: every off-diagonal element shrinks by factors that depend on the worst margin of
// diagonal dominance; a dominant matrix stays as it is.
int shrink(int n, double* a, double* diff) {
  Scratch scratch;
  double* s = scratch.take(n);
  if (!s) return 1;
  double margin = 0.0;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += std::fabs(a[zisub(i, j)]);
    margin = std::fmin(margin, 2.0 * a[zisub(i, i)] - sum);
  }
  double big_m = std::fabs(margin);
  // With no negative margin a zero diagonal gives 0/0; fmax turns it into 0, and its row is
  // all zero anyway (its margin could not be negative otherwise).
  for (int i = 0; i < n; ++i) {
    double aii = a[zisub(i, i)];
    s[i] = std::sqrt(std::fmax(0.0, aii / (big_m + aii)));
  }
  for (int i = 1; i < n; ++i) {
    double* row = a + packed_size(i);
    for (int j = 0; j < i; ++j) row[j] *= s[i] * s[j];
  }
  *diff = 1.0;
  return 0;
}

// Method 1 after the decomposition: clip, rescale the rows to unit correlation diagonal and
// rebuild the correlation matrix into copy. rowscale has room for 2n doubles.
void clip_and_rebuild(int n, double* w, double* z, double* rowscale, double* copy) {
  for (int t = 0; t < n; ++t)
    if (w[t] < 0.0) w[t] = 0.0;
  for (int i = 0; i < n; ++i) {
    double t_i = 0.0;
    for (int t = 0; t < n; ++t) {
      double e = z[static_cast<long>(t) * n + i];
      t_i += std::fabs(e) > kHuge ? 5.643803094122288e102 : e * e * w[t];
    }
    rowscale[i] = t_i <= 0.0 ? 1.0 : std::sqrt(1.0 / t_i);
  }
  for (int t = 0; t < n; ++t) w[t] = std::sqrt(w[t]);
  for (int t = 0; t < n; ++t) {
    double* zt = z + static_cast<long>(t) * n;
    for (int i = 0; i < n; ++i) zt[i] *= rowscale[i];
  }
  for (int t = 0; t < n; ++t) {
    double* zt = z + static_cast<long>(t) * n;
    for (int i = 0; i < n; ++i) zt[i] *= w[t];
  }
  // copy(i, j) = sum_t B(i, t) B(j, t): the spectral rebuild with unit weights.
  double* ones = rowscale + n;
  for (int t = 0; t < n; ++t) ones[t] = 1.0;
  zmpscdr(copy, z, ones, z, n, n);
}

}  // namespace

void set_repair_hooks(const RepairHooks& hooks) { g_hooks = hooks; }

void* take_repair_block(std::size_t bytes) {
  return g_hooks.take ? g_hooks.take(bytes) : std::malloc(bytes);
}

void release_repair_block(void* block) {
  if (!block) return;
  if (g_hooks.release)
    g_hooks.release(block);
  else
    std::free(block);
}

bool spectral_result_fails(int rc) { return rc < -21 || rc >= 97; }

double get_diff(int n, const double* a, const double* b) {
  double result = 0.0;
  long size = packed_size(n);
  for (long p = 0; p < size; ++p) {
    double m = (a[p] + b[p]) * 0.5;
    if (m == 0.0 || std::fabs(m) <= 1.110223024625157e-16) continue;
    result = std::fmax(result, std::fabs((a[p] - b[p]) / m));
  }
  return result;
}

int do_spectral(int n, int* k, const double* a, double* w, double** z, double* work, double* copy,
                double* scale, int method) {
  std::memcpy(copy, a, sizeof(double) * packed_size(n));
  // The correlation matrix: unit diagonal where the variance is positive, 0 where it is not.
  for (int i = 0; i < n; ++i) {
    scale[i] = std::sqrt(std::fmax(0.0, a[zisub(i, i)]));
    double* row = copy + packed_size(i);
    for (int j = 0; j <= i; ++j) {
      double p = scale[i] * scale[j];
      row[j] = p <= 2.812644285236322e-102 ? 0.0 : row[j] / p;
    }
  }

  // Method 3 hangs its own eigenvector block on *z; the caller releases it.
  int rc = method == 3 ? zeigen3(n, copy, w, k, z, work) : zeigen2(n, copy, w, n, *z, work);
  if (g_hooks.decomposition_result) rc = g_hooks.decomposition_result(rc);
  // Eigenpairs that were not all computed, not accepted or not orthonormalised would rebuild
  // a matrix from garbage: the repair stops instead.
  if (spectral_result_fails(rc)) return rc;

  if (method == 3) {
    zmpscdr(copy, *z, w, *z, n, *k);
    for (int i = 0; i < n; ++i) {
      double c = copy[zisub(i, i)];
      if (c != 0.0 && c < kHuge) scale[i] /= std::sqrt(c);
    }
  } else {
    clip_and_rebuild(n, w, *z, work, copy);
  }
  for (int i = 0; i < n; ++i) {
    double* row = copy + packed_size(i);
    for (int j = 0; j <= i; ++j) row[j] *= scale[i] * scale[j];
  }
  return 0;
}

int zfxmat(int n, int* k, double* a, int method, double* diff) {
  if (n < 1 || !a || !diff || (method == 3 && !k)) return 1;
  if (method == 2) return shrink(n, a, diff);
  if (method != 1 && method != 3) return 1;

  Scratch scratch;
  double* copy = scratch.take(packed_size(n));
  double* w = scratch.take(n);
  double* scale = scratch.take(n);
  double* work = scratch.take(9L * n);
  double* z = method == 1 ? scratch.take(static_cast<std::size_t>(n) * n) : nullptr;
  if (scratch.short_of_memory) return 1;

  int kk = k ? *k : n;
  int rc = do_spectral(n, &kk, a, w, &z, work, copy, scale, method);
  if (method == 3) scratch.adopt(z);
  if (rc != 0) return 1;
  if (method == 3) *k = kk;
  *diff = get_diff(n, a, copy);
  std::memcpy(a, copy, sizeof(double) * packed_size(n));
  return 0;
}

}  // namespace qor

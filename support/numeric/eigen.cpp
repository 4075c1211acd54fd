// The symmetric eigenproblem on packed storage: Householder tridiagonalisation, eigenvalues by
// the implicit QL method with bisection as the fallback, eigenvectors by inverse iteration and
// back-transformation, a canonical basis for groups of nearly equal eigenvalues and a fixed
// sign for every vector. Everything works in caller storage (one work array of 9n doubles).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/numeric/linalg.h"
#include "support/numeric/vector_kernels.h"

namespace qor {
namespace {

constexpr double kU = 1.110223024625157e-16;       // relative precision, 2^-53
constexpr double kTiny = 1.491668147e-154;         // square root of the smallest normal
constexpr double kSmall = 2.225073858507202e-308;  // smallest normal
constexpr double kSqrtU = 1.053671212772351e-8;
constexpr double kHuge = 1.3407807929943e154;  // square root of the largest double

long packed_row(int i) { return static_cast<long>(i) * (i + 1) / 2; }

int* tags_of(double* work, int n) { return reinterpret_cast<int*>(work + 3L * n); }

}  // namespace

int zisub(int i, int j) {
  int m = i > j ? i : j;
  int l = i > j ? j : i;
  return m * (m + 1) / 2 + l;
}

// ---- Tridiagonalisation ------------------------------------------------------------------

void ztred3(int n, double* a, double* work) {
  double* d = work;
  double* e = work + n;
  double* e2 = work + 2L * n;
  for (int i = n - 1; i >= 0; --i) {
    double* row = a + packed_row(i);
    double scale = 0.0;
    for (int t = 0; t < i; ++t) {
      d[t] = row[t];
      scale += std::fabs(d[t]);
    }
    double h = 0.0;
    if (scale <= kSmall) {
      // Also rows whose scale would underflow count as reduced already.
      e[i] = 0.0;
      e2[i] = 0.0;
    } else {
      for (int t = 0; t < i; ++t) d[t] /= scale;
      h = zinner(d, d, i);
      e2[i] = scale * scale * h;
      double f = d[i - 1];
      double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
      e[i] = scale * g;
      h -= f * g;
      d[i - 1] = f - g;
      row[i - 1] = scale * d[i - 1];
      if (i >= 2) {
        f = 0.0;
        for (int j = 0; j < i; ++j) {
          e[j] = zvdots1(a + packed_row(j), j, d, i) / h;
          f += e[j] * d[j];
        }
        double hh = f / (h + h);
        for (int j = 0; j < i; ++j) {
          f = d[j];
          g = e[j] - hh * f;
          e[j] = g;
          double* rj = a + packed_row(j);
          zvxay11(rj, e, j + 1, -f);
          zvxay11(rj, d, j + 1, -g);
        }
      }
    }
    d[i] = row[i];
    row[i] = scale <= kSmall ? 0.0 : scale * std::sqrt(h);
  }
}

// ---- Eigenvalues by the implicit QL method -------------------------------------------------

int zimtqlv(int n, double* work, double* w, int* ind, double* rv1) {
  const double* d = work;
  const double* e = work + n;
  double* e2 = work + 2L * n;
  for (int i = 0; i < n; ++i) w[i] = d[i];
  for (int i = 1; i < n; ++i) rv1[i - 1] = e[i];
  rv1[n - 1] = 0.0;
  e2[0] = 0.0;
  int tag = 0;
  int k = -1;  // last row at which a split was recorded

  for (int l = 0; l < n; ++l) {
    int sweeps = 0;
    bool stagnant = false;
    for (;;) {
      int m = l;
      bool counted = false;  // split already counted while searching
      if (!stagnant) {
        for (m = l; m < n - 1; ++m) {
          double am = std::fabs(rv1[m]);
          if (am <= kU * (std::fabs(w[m]) + std::fabs(w[m + 1])) || am <= kTiny) break;
          if (e2[m + 1] == 0.0) {
            k = m;
            ++tag;
            counted = true;
            break;
          }
        }
      } else if (std::fabs(rv1[l]) > kTiny) {
        // The last sweep changed nothing: accept the remaining coupling only when it is
        // negligible against a tiny diagonal element.
        if (std::fabs(w[l]) > kU) return -(l + 1);
        if (std::fabs(rv1[l]) > std::fabs(w[l]) * kSqrtU) return -(l + 1);
      }
      if (!counted && m > k) {
        if (m < n - 1) e2[m + 1] = 0.0;
        k = m;
        ++tag;
      }
      double p = w[l];
      if (m == l) {
        // Eigenvalue found: insert it into w[0 .. l] in descending order.
        int i = l;
        while (i > 0 && p > w[i - 1]) {
          w[i] = w[i - 1];
          ind[i] = ind[i - 1];
          --i;
        }
        w[i] = p;
        ind[i] = tag;
        e2[0] = 2.0;
        break;
      }
      if (sweeps == 50) return -(l + 1);
      ++sweeps;
      double g = (w[l + 1] - p) / (2.0 * rv1[l]);
      double r = std::fabs(g) <= 1.0 ? std::sqrt(g * g + 1.0)
                                     : std::fabs(g) * std::sqrt((1.0 / g) * (1.0 / g) + 1.0);
      g = w[m] - p + (g >= 0.0 ? rv1[l] / (g + r) : rv1[l] / (g - r));
      double s = 1.0, c = 1.0;
      p = 0.0;
      for (int i = m - 1; i >= l; --i) {
        double f = s * rv1[i];
        double b = c * rv1[i];
        if (std::fabs(f) < std::fabs(g)) {
          double sp = std::fabs(g) <= kSmall ? 0.0 : f / g;
          double q = std::sqrt(sp * sp + 1.0);
          rv1[i + 1] = g * q;
          c = 1.0 / q;
          s = sp * c;
        } else {
          double cp = std::fabs(f) <= kSmall ? 0.0 : g / f;
          double q = std::sqrt(cp * cp + 1.0);
          rv1[i + 1] = f * q;
          s = 1.0 / q;
          c = cp * s;
        }
        g = w[i + 1] - p;
        r = (w[i] - g) * s + 2.0 * c * b;
        p = s * r;
        w[i + 1] = g + p;
        g = c * r - b;
      }
      stagnant = std::fabs(p) <= kSmall && std::fabs(rv1[l] - g) <= kSmall;
      w[l] -= p;
      rv1[l] = g;
      rv1[m] = 0.0;
    }
  }
  return 0;
}

// ---- Eigenvalues by bisection on Sturm counts ----------------------------------------------

namespace {

// Rows are numbered 1 .. n here; the arrays are addressed through 1-based views.
struct Bisection {
  int n;
  const double* d;  // d[1 .. n]
  const double* e;
  const double* e2;
  int p = 1, q = 0;  // the block the counts run over
  int flag = -1;     // set by cut when it could not separate

  // Eigenvalues of the block below x, plus p - 1.
  int sturm(double x) const {
    int count = p - 1;
    double v = 1.0;
    for (int i = p; i <= q; ++i) {
      double wp = v == 0.0 ? std::fabs(e[i]) / kU : e2[i] / v;
      v = d[i] - x - wp;
      if (v < 0.0) ++count;
    }
    return count;
  }

  void gersch(double* lo, double* hi) const {
    *lo = *hi = d[p];
    for (int i = p; i <= q; ++i) {
      double r = (i == p ? 0.0 : std::fabs(e[i])) + (i == n ? 0.0 : std::fabs(e[i + 1]));
      *lo = std::min(*lo, d[i] - r);
      *hi = std::max(*hi, d[i] + r);
    }
  }

  // A point with exactly k eigenvalues below it, found by halving [lo, hi]; flag receives the
  // count when the interval cannot be halved any further.
  double cut(int k, double lo, double hi) {
    for (;;) {
      double x = (lo + hi) * 0.5;
      int cnt = sturm(x);
      if (!(x > lo && x < hi)) {  // also ends on a not-a-number bound
        flag = cnt;
        return x;
      }
      if (cnt < k)
        lo = x;
      else if (cnt > k)
        hi = x;
      else
        return x;
    }
  }
};

}  // namespace

int zbisect(int n, int m, double eps, double* work, double* w, int* ind, double* scratch) {
  double* e2 = work + 2L * n;
  Bisection b{n, work - 1, work + n - 1, e2 - 1};
  const double* d = b.d;
  const double* e = b.e;
  double* w1 = w - 1;  // 1-based views
  int* ind1 = ind - 1;
  double* lob = scratch - 1;
  double* hib = scratch + n - 1;

  e2[0] = 0.0;
  for (int i = 2; i <= n; ++i)
    if (std::fabs(e[i]) <= kU * (std::fabs(d[i]) + std::fabs(d[i - 1]))) e2[i - 1] = 0.0;

  b.p = 1;
  b.q = n;
  double lb, ub;
  b.gersch(&lb, &ub);
  double t = std::max(std::fabs(lb), std::fabs(ub)) * kU * n;
  lb -= t;
  ub += t;

  int mm = m < 0 ? -m : m;
  int m11 = m > 0 ? n - m + 1 : 1;
  int m22 = m11 + mm - 1;
  if (m11 > 1) {
    b.flag = -1;
    lb = b.cut(m11 - 1, lb, ub);
    if (b.flag != -1) {
      lb -= t;
      m11 = b.sturm(lb) + 1;
    }
  }
  if (m22 < n) {
    b.flag = -1;
    ub = b.cut(m22, lb, ub);
    if (b.flag != -1) {
      ub += t;
      m22 = b.sturm(ub);
    }
  }
  int count = m22 - m11 + 1;
  if (count < 1) return 0;

  int merged = 0;
  int tag = 0;
  int q = 0;
  while (merged < count && q < n) {
    int p = q + 1;
    q = p;
    while (q < n && e2[q] != 0.0) ++q;  // e2[q] is row q+1's mark
    ++tag;
    b.p = p;
    b.q = q;
    int r, s;
    if (p == q) {
      if (!(lb <= d[p] && d[p] <= ub)) continue;
      r = s = p;
      hib[p] = d[p];
    } else {
      double lo, hi;
      b.gersch(&lo, &hi);
      double tb = std::max(std::fabs(lo), std::fabs(hi)) * kU;
      double tol = eps > 0.0 ? eps : tb;
      int size = q - p + 1;
      double xu = std::max(lb, lo - tb * size);
      double x0 = std::min(ub, hi + tb * size);
      r = b.sturm(xu) + 1;
      s = b.sturm(x0);
      if (r > s) continue;
      for (int i = r; i <= s; ++i) {
        hib[i] = x0;
        lob[i] = xu;
      }
      double hip = x0;
      for (int k = s; k >= r; --k) {
        double lop = xu;
        for (int i = k; i >= r; --i)
          if (lob[i] > lop) {
            lop = lob[i];
            break;
          }
        hip = std::min(hip, hib[k]);
        double x1 = (lop + hip) * 0.5;
        while (!(hip - lop <=
                 2.220446049250314e-16 * (std::fabs(lop) + std::fabs(hip)) + std::fabs(tol))) {
          if (!(x1 > lop && x1 < hip)) break;  // cannot halve further (or a bound is NaN)
          int cnt = b.sturm(x1);
          if (cnt < k) {
            lop = x1;
            if (cnt >= r) {
              lob[cnt + 1] = x1;
              hib[cnt] = std::min(hib[cnt], x1);
            } else {
              lob[r] = x1;
            }
          } else {
            hip = x1;
          }
          x1 = (lop + hip) * 0.5;
        }
        hib[k] = (lop < 0.0 && 0.0 < hip) ? 0.0 : x1;
      }
    }
    // Merge the block's eigenvalues (ascending) into w; equal values after earlier ones.
    for (int k = r; k <= s && merged < n; ++k) {
      double x = hib[k];
      int at = merged + 1;
      while (at > 1 && w1[at - 1] > x) {
        w1[at] = w1[at - 1];
        ind1[at] = ind1[at - 1];
        --at;
      }
      w1[at] = x;
      ind1[at] = tag;
      ++merged;
    }
  }
  // Report what was actually found, so that a short count is seen by the caller.
  if (merged < count) count = merged;
  if (m > 0) {
    std::reverse(w, w + count);
    std::reverse(ind, ind + count);
    e2[0] = 2.0;
  }
  return count;
}

// ---- Eigenvectors by inverse iteration -----------------------------------------------------

int ztinvit(int n, int k, double* work, const double* w, const int* ind, double* z,
            double* scratch) {
  const double* d = work;
  const double* e = work + n;
  const double* e2 = work + 2L * n;
  double* rv1 = scratch;  // pivots (diagonal of U)
  double* rv2 = scratch + n;
  double* rv3 = scratch + 2L * n;
  double* rv4 = scratch + 3L * n;  // multipliers
  double* rv6 = scratch + 4L * n;  // the iterate
  std::memset(z, 0, sizeof(double) * n * static_cast<std::size_t>(k));
  int result = 0;
  int* tags = const_cast<int*>(ind);
  if (n == 1) tags[0] = 1;
  double order = 1.0 - e2[0];

  int tag = 0;
  int q = -1;
  while (q < n - 1) {
    int p = q + 1;
    q = p;
    while (q < n - 1 && e2[q + 1] != 0.0) ++q;
    ++tag;
    bool first = true;
    double x0 = 0.0, eps2 = 0.0, eps3 = 0.0, eps4 = 0.0, uk = 0.0, start = 0.0, xu = 1.0;
    int group = 0;
    int refill = p;
    for (int r = 0; r < k; ++r) {
      if (ind[r] != tag) continue;
      double x1 = w[r];
      double* zr = z + static_cast<long>(r) * n;
      if (first) {
        first = false;
        if (p == q) {
          zr[p] = 1.0;
          x0 = x1;
          continue;
        }
        double norm = std::fabs(d[p]);
        for (int i = p + 1; i <= q; ++i) norm += std::fabs(d[i]) + std::fabs(e[i]);
        eps2 = 1.0e-3 * norm;
        eps3 = kU * norm;
        uk = q - p + 1;
        eps4 = uk * eps3;
        start = eps4 / std::sqrt(uk);
        refill = p;
        group = 0;
      } else if (std::fabs(x1 - x0) < eps2) {
        ++group;
        if (order * (x1 - x0) <= 0.0) x1 = x0 + order * eps3;
      } else {
        group = 0;
      }

      // Triangular decomposition of T - x1 I with row interchanges; start vector.
      double u = 0.0, v = 0.0;
      for (int i = p; i <= q; ++i) {
        rv6[i] = start;
        if (i != p) {
          if (std::fabs(e[i]) >= std::fabs(u)) {
            xu = u / e[i];
            rv4[i] = xu;
            rv1[i - 1] = e[i];
            rv2[i - 1] = d[i] - x1;
            rv3[i - 1] = i != q ? e[i + 1] : 0.0;
            u = v - xu * rv2[i - 1];
            v = -xu * rv3[i - 1];
            continue;
          }
          xu = e[i] / u;
          rv4[i] = xu;
          rv1[i - 1] = u;
          rv2[i - 1] = v;
          rv3[i - 1] = 0.0;
        }
        u = d[i] - x1 - xu * v;
        if (i != q) v = e[i + 1];
      }
      if (u == 0.0) u = eps3;
      rv1[q] = u;
      rv2[q] = 0.0;
      rv3[q] = 0.0;

      int len = q - p + 1;
      for (int its = 1;; ++its) {
        // Back substitution.
        u = 0.0;
        v = 0.0;
        for (int i = q; i >= p; --i) {
          rv6[i] = (rv6[i] - u * rv2[i] - v * rv3[i]) / rv1[i];
          v = u;
          u = rv6[i];
        }
        // Orthogonalise against the earlier members of the group, nearest first.
        int j = r;
        for (int g = 0; g < group; ++g) {
          do --j;
          while (ind[j] != tag);
          const double* zj = z + static_cast<long>(j) * n + p;
          double dot = zinner(rv6 + p, zj, len);
          zvaxpy(rv6 + p, rv6 + p, zj, len, -dot);
        }
        double norm1 = 0.0;
        for (int i = p; i <= q; ++i) norm1 += std::fabs(rv6[i]);
        if (norm1 >= 1.0) break;
        if (its > 2 && norm1 >= 0.01) {
          result = std::min(result, -10);
          break;
        }
        if (its > 9 && norm1 >= 1.0e-4) {
          result = std::min(result, -20);
          break;
        }
        // A not-a-number iterate (from not-a-number input) is given up on too.
        if (its > 9 && (norm1 > 0.0 || norm1 != norm1)) {
          result = -30;
          break;
        }
        if (norm1 == 0.0) {
          rv6[refill] = eps4;
          if (++refill > q) refill = p;
        } else {
          double scale = eps4 / norm1;
          for (int i = p; i <= q; ++i) rv6[i] *= scale;
        }
        // Apply the interchanges and multipliers of the decomposition to the next iterate;
        // rv1[i-1] equal to e[i] marks a row interchange.
        for (int i = p + 1; i <= q; ++i) {
          u = rv6[i];
          if (rv1[i - 1] == e[i]) {
            u = rv6[i - 1];
            rv6[i - 1] = rv6[i];
          }
          rv6[i] = u - rv4[i] * rv6[i - 1];
        }
      }

      // Normalise to unit length, guarding the sum of squares against overflow.
      double mx = 0.0;
      for (int i = p; i <= q; ++i) mx = std::max(mx, std::fabs(rv6[i]));
      if (mx > kHuge / std::sqrt(uk))
        for (int i = p; i <= q; ++i) rv6[i] /= mx;
      xu = 1.0 / std::sqrt(zinner(rv6 + p, rv6 + p, len));
      for (int i = p; i <= q; ++i) zr[i] = rv6[i] * xu;
      x0 = x1;
    }
  }
  return result;
}

// ---- Back-transformation -------------------------------------------------------------------

void ztrbak3(int n, int k, const double* a, double* z) {
  for (int i = 1; i < n; ++i) {
    const double* row = a + packed_row(i);
    double h = row[i];
    if (std::fabs(h) <= kTiny) continue;
    for (int j = 0; j < k; ++j) {
      double* zj = z + static_cast<long>(j) * n;
      double s = zinner(row, zj, i);
      zvaxpy(zj, zj, row, i, -(s / h) / h);
    }
  }
}

// ---- Regrouping of nearly equal eigenvalues ------------------------------------------------

int modqrd(int g, int n, const int* members, int* pivots, double tol, double* z, double* nrm,
           double* ref) {
  // X(t, c): component c of member vector t.
  auto x = [&](int t, int c) -> double& { return z[static_cast<long>(members[t]) * n + c]; };
  auto col_norm = [&](int from, int c) {
    double s = 0.0;
    for (int t = from; t < g; ++t) s += x(t, c) * x(t, c);
    return std::sqrt(s);
  };
  for (int c = 0; c < n; ++c) {
    nrm[c] = ref[c] = col_norm(0, c);
    pivots[c] = c;
  }
  int count = 0;
  for (int l = 0; l < g; ++l) {
    int best = l;
    for (int c = l + 1; c < n; ++c)
      if (nrm[c] > nrm[best]) best = c;
    std::swap(pivots[l], pivots[best]);
    std::swap(nrm[l], nrm[best]);
    std::swap(ref[l], ref[best]);
    int pl = pivots[l];
    double nr = col_norm(l, pl);
    double diag = 0.0;
    if (nr <= tol) {
      ++count;
    } else {
      if (x(l, pl) < 0.0) nr = -nr;
      for (int t = l; t < g; ++t) x(t, pl) /= nr;
      x(l, pl) += 1.0;
      for (int j = l + 1; j < n; ++j) {
        int pj = pivots[j];
        double s = 0.0;
        for (int t = l; t < g; ++t) s += x(t, pl) * x(t, pj);
        double tt = -s / x(l, pl);
        for (int t = l; t < g; ++t) x(t, pj) += tt * x(t, pl);
        if (nrm[j] != 0.0) {
          double ratio = std::fabs(x(l, pj)) / nrm[j];
          double keep = std::max(0.0, 1.0 - ratio * ratio);
          double rel = nrm[j] / ref[j];
          if (1.0 + 0.5 * keep * rel * rel != 1.0) {
            nrm[j] *= std::sqrt(keep);
          } else {
            nrm[j] = ref[j] = col_norm(l + 1, pj);
          }
        }
      }
      diag = -nr;
    }
    x(l, pl) = diag;
    for (int t = l + 1; t < g; ++t) x(t, pl) = 0.0;
  }
  return count;
}

int zeiggrp(int n, int k, const double* work, const double* w, double* z, double* scratch) {
  const double* d = work;
  const double* e = work + n;
  double norm = std::fabs(d[0]);
  for (int i = 1; i < n; ++i) norm += std::fabs(d[i]) + std::fabs(e[i]);
  double thresh = norm * 1.110223024625157e-13;
  double* nrm = scratch;                                    // work + 4n
  double* ref = scratch + n;                                // work + 5n
  int* members = reinterpret_cast<int*>(scratch + 2L * n);  // work + 6n
  int* pivots = reinterpret_cast<int*>(scratch + 3L * n);   // work + 7n
  int g = 0;
  auto close_group = [&]() {
    bool deficient =
        g >= 2 && modqrd(g, n, members, pivots, 2.2250738585072018e-307, z, nrm, ref) > 0;
    g = 0;
    return deficient;
  };
  for (int i = 1; i < k; ++i) {
    if (std::fabs(w[i] - w[i - 1]) < thresh) {
      if (g == 0) members[g++] = i - 1;
      members[g++] = i;
    } else if (close_group()) {
      return 1;
    }
  }
  return close_group() ? 1 : 0;
}

// ---- Clean-up ------------------------------------------------------------------------------

void zeigref(int n, int k, double* z) {
  double negligible = n * 1.110223024625157e-14;
  for (int j = 0; j < k; ++j) {
    double* v = z + static_cast<long>(j) * n;
    for (int i = 0; i < n; ++i)
      if (std::fabs(v[i]) <= negligible) v[i] = 0.0;
    double s = zvsum(v, n);
    bool negate;
    if (s >= kSqrtU) {
      negate = false;
    } else if (s <= -kSqrtU) {
      negate = true;
    } else {
      // Components sum to about zero: the first of the nearly largest components decides.
      double chosen = 0.0;
      int at = -1;
      for (int i = 0; i < n; ++i)
        if (std::fabs(v[i]) > chosen + kSqrtU) {
          chosen = std::fabs(v[i]);
          at = i;
        }
      negate = at >= 0 && v[at] < 0.0;
    }
    if (negate)
      for (int i = 0; i < n; ++i) v[i] = -v[i];
  }
}

// ---- Drivers -------------------------------------------------------------------------------

namespace {

// Tridiagonalisation and all eigenvalues, descending: 0, or 98 when bisection had to step in
// and found fewer than n. ql_failed tells whether bisection supplied them.
int eigenvalues_of(int n, double* a, double* w, double* work, bool* ql_failed) {
  double* saved = work + 5L * n;
  ztred3(n, a, work);
  std::memcpy(saved, work, sizeof(double) * 3 * n);
  *ql_failed = zimtqlv(n, work, w, tags_of(work, n), work + 4L * n) != 0;
  if (*ql_failed) {
    std::memcpy(work, saved, sizeof(double) * 3 * n);
    if (zbisect(n, n, 0.0, work, w, tags_of(work, n), work + 4L * n) < n) return 98;
  }
  return 0;
}

// Eigenvectors of the k largest eigenvalues: the inverse-iteration code, or 97 when a group of
// nearly equal eigenvalues had linearly dependent vectors.
int eigenvectors_of(int n, int k, const double* a, const double* w, double* z, double* work) {
  int rc = ztinvit(n, k, work, w, tags_of(work, n), z, work + 4L * n);
  ztrbak3(n, k, a, z);
  if (k > 1 && zeiggrp(n, k, work, w, z, work + 4L * n) != 0) return 97;
  zeigref(n, k, z);
  return rc;
}

}  // namespace

int zeigen2(int n, double* a, double* w, int k, double* z, double* work) {
  if (n < 1 || k < 0 || k > n || !a || !w || !work || (k > 0 && !z)) return 99;
  bool ql_failed;
  if (eigenvalues_of(n, a, w, work, &ql_failed) != 0) return 98;
  if (k < 1 || !z) return ql_failed ? -1 : 0;
  int rc = eigenvectors_of(n, k, a, w, z, work);
  if (rc == 97) return rc;
  return ql_failed ? rc - 1 : rc;
}

int zeigen3(int n, double* a, double* w, int* k, double** z, double* work) {
  if (n < 1 || !k || *k < 0 || *k > n || !a || !w || !work || !z) return 99;
  bool ql_failed;
  if (eigenvalues_of(n, a, w, work, &ql_failed) != 0) return 98;
  // Keep exactly the eigenvalues above tiny (one equal to tiny stays when it was asked for).
  int kk = *k;
  while (kk < n && w[kk] > kTiny) ++kk;
  while (kk > 0 && w[kk - 1] < kTiny) --kk;
  if (kk == 0) {
    *k = 0;
    return ql_failed ? -1 : 0;
  }
  auto* block = static_cast<double*>(take_repair_block(sizeof(double) * n * kk));
  if (!block) return 99;
  *k = kk;
  *z = block;  // handed over at once, so that the caller releases it whatever follows
  int rc = eigenvectors_of(n, kk, a, w, block, work);
  if (rc == 97) return rc;
  return ql_failed ? rc - 1 : rc;
}

}  // namespace qor

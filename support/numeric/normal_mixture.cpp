// Finite mixture of normal laws on a caller's control block: validation (and sorting by the
// means for the quantile), log probabilities and log density at x, and the quantile of p by a
// bracketed search on the log scale (Newton in the tails, a cubic Hermite model in between).
#include <cmath>
#include <limits>
#include <utility>

#include "host/missing.h"
#include "support/numeric/distributions.h"

namespace qor {

namespace {
constexpr double kSdFloor = 1.053671212772351e-8;

// A point of the quantile search: x, working value and slope, log cdf and log sf.
struct Point {
  double x, F, D, lc, ls;
};

// Shell sort of the three arrays by ascending mean; equal means are exchanged too.
void SortAccordingToTheMeans(ZMIXNORM* b) {
  int k = b->k;
  for (int gap = k / 2; gap > 0; gap /= 2) {
    for (int i = gap; i < k; ++i) {
      for (int j = i; j >= gap && b->means[j - gap] >= b->means[j]; j -= gap) {
        std::swap(b->means[j], b->means[j - gap]);
        std::swap(b->weights[j], b->weights[j - gap]);
        std::swap(b->stddevs[j], b->stddevs[j - gap]);
      }
    }
  }
}

std::int32_t VerifyQ(ZMIXNORM* b) {
  int k = b->k;
  double total = 0;
  for (int i = 0; i < k; ++i) {
    double w = b->weights[i];
    if (!(w > 0 && w <= 1)) return 3 * k + i;
    total += w;
    if (total > 1.000000000000001) return 10 * k;
    if (b->stddevs[i] < 0) return 2 * k + i;
  }
  if (total < 0.9999999999999989 || total > 1.000000000000001) return 10 * k;
  if (b->options & 2) SortAccordingToTheMeans(b);
  b->flags |= 1;
  return 0;
}

// log(e^a + e^b), capped at 0 for probabilities.
double LogSumOfExpProb(double a, double b, bool probability) {
  double r = zlnSumOfExp(a, b);
  return probability && r > 0 ? 0 : r;
}

std::int32_t ComputeTheProbOrTheDens(ZMIXNORM* b) {
  const double log0 = -9007199254740992.0;  // -2^53 stands for log 0
  double lc = log0, ls = log0, lp = log0;
  for (int i = 0; i < b->k; ++i) {
    double s = std::fmax(b->stddevs[i], kSdFloor);
    double ci, si, pi;
    if (zlognrm((b->x - b->means[i]) / s, &ci, &si, &pi) != 0) {
      b->logcdf = b->logsf = b->logpdf = missing_value();
      return 1;
    }
    double w = std::log(b->weights[i]);
    lc = LogSumOfExpProb(lc, w + ci, true);
    ls = LogSumOfExpProb(ls, w + si, true);
    lp = LogSumOfExpProb(lp, w - std::log(s) + pi, false);
  }
  b->logcdf = lc;
  b->logsf = ls;
  b->logpdf = lp;
  return 0;
}

std::int32_t ComputeF(ZMIXNORM* b, Point* pt) {
  b->x = pt->x;
  if (ComputeTheProbOrTheDens(b) != 0) return 1;
  pt->lc = b->logcdf;
  pt->ls = b->logsf;
  switch (b->tailmode) {
    case 1: pt->F = b->logcdf; pt->D = b->logpdf; break;
    case 2: pt->F = b->logcdf; pt->D = std::exp(b->logpdf - b->logcdf); break;
    default: pt->F = b->logsf; pt->D = b->logpdf; break;
  }
  return 0;
}

// Cubic Hermite model of log F on [x0, x1] (times h^2) and its derivative.
struct Hermite {
  double x0, x1, F0, F1, D0, D1, h, A;
  double value(double x) const {
    double a = x - x0, b = x - x1;
    return ((a * a * a * D1 + b * b * b * D0) / 3 + b * b * (a / 2 - b / 6) * A +
            h * h * (F1 - h * D1 / 3)) / (h * h);
  }
  double slope(double x) const {
    double a = x - x0, b = x - x1;
    return (a * a * D1 + b * b * D0 + a * b * A) / (h * h);
  }
};

// Newton on the model from one end; false when a step leaves the open bracket.
bool hermite_newton(const Hermite& m, double start, double target, double* x) {
  double xc = start;
  for (int it = 0; it < 30; ++it) {
    double step = (m.value(xc) - target) / m.slope(xc);
    xc -= step;
    if ((xc - m.x0) * (xc - m.x1) >= 0 || !std::isfinite(xc)) return false;
    if (std::fabs(step) < 1e-7 * std::fmax(std::fabs(xc), 0.001)) break;
  }
  *x = xc;
  return true;
}

std::int32_t SolveApproxF(const ZMIXNORM* b, const Point* pts, double* x) {
  double target = b->target;
  if (b->tailmode == 1) {
    const Point& p0 = pts[0];
    double t = p0.x + std::exp(p0.F - p0.D) * (target - p0.F);
    *x = t > pts[1].x ? pts[1].x : t;
    return 0;
  }
  if (b->tailmode == 3) {
    const Point& p1 = pts[1];
    double t = p1.x - std::exp(p1.F - p1.D) * (target - p1.F);
    *x = t < pts[0].x ? pts[0].x : t;
    return 0;
  }
  Hermite m{pts[0].x, pts[1].x, pts[0].F, pts[1].F, pts[0].D, pts[1].D, 0, 0};
  m.h = m.x1 - m.x0;
  m.A = 2 * (m.D0 + m.D1) + 6 * (m.F0 - m.F1) / m.h;
  double start = m.x0;
  double disc = m.A * m.A - 4 * m.D0 * m.D1;
  if (disc > 0) {
    double sq = std::sqrt(disc);
    double r1 = (-m.A - sq) / (2 * m.D1);
    double r2 = (-m.A + sq) / (2 * m.D1);
    double s1 = (m.x0 - r1 * m.x1) / (1 - r1);
    double s2 = (m.x0 - r2 * m.x1) / (1 - r2);
    start = m.value(std::fmin(s1, s2)) <= target ? m.x1 : m.x0;
  }
  double r;
  if (!hermite_newton(m, start, target, &r) &&
      !hermite_newton(m, start == m.x0 ? m.x1 : m.x0, target, &r))
    return 1;
  *x = std::fmin(std::fmax(r, pts[3].x), pts[4].x);
  return 0;
}

void ResetBracket(ZMIXNORM* b, Point* pts) {
  if (b->tailmode == 1) {
    pts[0] = pts[2];
  } else if (b->tailmode == 3) {
    pts[1] = pts[2];
  } else {
    if ((b->target - pts[3].F >= 0) == (b->target - pts[2].F >= 0))
      pts[3] = pts[2];
    else
      pts[4] = pts[2];
    pts[0] = pts[3];
    pts[1] = pts[4];
  }
}

// Moves a fresh interior point into point 3 or 4 by the sign of its distance to the target.
void place_interior(ZMIXNORM* b, Point* pts, const Point& q) {
  if (q.F <= b->target)
    pts[3] = q;
  else
    pts[4] = q;
}

std::int32_t ComputeTheQuantile(ZMIXNORM* b) {
  Point pts[5] = {};
  int k = b->k;
  double tlow = std::log(b->p);
  double thigh = zln1px(-b->p);
  b->tailmode = 1;
  int m = 0;
  for (; m < k; ++m) {
    pts[4].x = b->means[m];
    if (ComputeF(b, &pts[4]) != 0) return 1;
    if (pts[4].lc >= tlow) break;
    pts[3] = pts[4];
  }
  if (m == 0) {
    b->target = tlow;
    pts[1] = pts[4];
    pts[0].x = zprobit(b->p) * b->stddevs[0] + b->means[0];
    if (ComputeF(b, &pts[0]) != 0) return 1;
  } else if (m < k) {
    b->tailmode = 2;
    b->target = tlow;
    pts[3].D = std::exp(pts[3].D - pts[3].lc);
    pts[4].D = std::exp(pts[4].D - pts[4].lc);
    double t = b->means[m - 1] + 5 * b->stddevs[m - 1];
    if (t < pts[4].x) {
      pts[2].x = t;
      if (ComputeF(b, &pts[2]) != 0) return 1;
      place_interior(b, pts, pts[2]);
    }
    t = pts[4].x - 5 * b->stddevs[m];
    if (!(t < pts[3].x)) {
      pts[1].x = t;
      if (ComputeF(b, &pts[1]) != 0) return 1;
      place_interior(b, pts, pts[1]);
    }
    pts[0] = pts[3];
    pts[1] = pts[4];
  } else {
    b->tailmode = 3;
    b->target = thigh;
    pts[4].F = pts[4].ls;
    pts[0] = pts[4];
    pts[1].x = zprobit(b->p) * b->stddevs[k - 1] + b->means[k - 1];
    if (ComputeF(b, &pts[1]) != 0) return 1;
  }
  double prev = std::numeric_limits<double>::max();
  for (int it = 0; it < 40; ++it) {
    double x;
    if (SolveApproxF(b, pts, &x) != 0) return 1;
    pts[2].x = x;
    if (ComputeF(b, &pts[2]) != 0) return 1;
    if (std::fabs(pts[2].F - b->target) < 1e-5 && std::fabs(pts[2].x - prev) < 1e-5) {
      b->x = pts[2].x;
      return 0;
    }
    prev = pts[2].x;
    ResetBracket(b, pts);
  }
  b->x = pts[2].x;
  return 1;
}
}  // namespace

std::int32_t zmxnorm(ZMIXNORM* blk) {
  if (blk->k < 1) return -1;
  if (!(blk->flags & 1)) {
    std::int32_t rc = VerifyQ(blk);
    if (rc != 0) return rc;
  }
  if (blk->options & 2) return ComputeTheQuantile(blk);
  return ComputeTheProbOrTheDens(blk);
}

}  // namespace qor

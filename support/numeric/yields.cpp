// Present values, durations and yields of cash flows; the yield search brackets
// the root in steps of 0.5, scans the bracket in 100 steps and refines with the
// safeguarded Newton method.
#include "support/numeric/yields.h"

#include <cmath>

#include "host/missing.h"
#include "support/numeric/distributions.h"

namespace qor {

namespace {

// Bounds the exponent in func and, separately, the rate itself in zduracc, which refuses r from
// this value up.
constexpr double kLogHuge = 709.78271289339;
constexpr double kTermLimit = 1.3407807929942597e+152; // 2^512 / 100

// The yield function: f = present value - price, fprime the modified duration.
void func(ZNRFUNC *F) {
  const auto *d = static_cast<const ZYTMDATA *>(F->data);
  double r = F->x;
  // Failure is assumed until the last line, so each early return reports it without further work.
  F->error = 1;
  // For kind 2 the unknown is the log of 1 + r: x = 0.05 gives r of about 0.05127, while x = 7
  // gives about 1096, which zduracc refuses.
  if (d->kind == 2) {
    if (F->x > kLogHuge)
      return;
    r = std::exp(F->x) - 1;
  }
  double A = 0, B = 0;
  std::int32_t err = 0;
  for (std::int32_t i = 0; i < d->n; ++i) {
    zduracc(&A, &B, 1, d->times + i, d->flows + i, r, &err);
    if (err != 0)
      return;
  }
  F->f = B - d->price;
  double duration;
  zdurmod(&duration, A, B, r, &err);
  if (err != 0)
    return;
  F->fprime = duration;
  F->error = 0;
}

std::int32_t check(double y, double *f, ZNRFUNC *F) {
  F->x = y;
  func(F);
  if (F->error != 0)
    return 3;
  *f = F->f;
  return 0;
}

// Evaluates the block's function at x; false when it failed.
bool evaluate(ZNRBIS *b, double x) {
  b->block->x = x;
  b->function(b->block);
  return b->block->error == 0;
}

} // namespace

// Adds to A and B rather than setting them, so the caller must zero them first; on an error both
// stay as they were. A flow of 100 at time 2 with r = 0.1 adds about 82.64 to B and 165.29 to A.
void zduracc(double *A, double *B, std::int32_t n, const double *times,
             const double *flows, double r, std::int32_t *error) {
  *error = 0;
  if (n <= 0 || is_missing(r) || r < 0 || r >= kLogHuge) {
    *error = 1;
    return;
  }
  double a_sum = 0, b_sum = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    double t = times[i];
    // A missing time drops the flow, whereas a missing flow counts as zero but its time is still
    // checked.
    if (is_missing(t))
      continue;
    if (t < 0) {
      *error = 1;
      return;
    }
    std::int32_t status;
    double v = zpower(1 / (1 + r), t, &status);
    if (status != 0) {
      *error = status;
      return;
    }
    double c = is_missing(flows[i]) ? 0.0 : flows[i];
    double a = c * t * v, b = c * v;
    // With each term held to this limit, even the largest 32-bit count of terms cannot overflow
    // the local sums.
    if (std::fabs(a) > kTermLimit || std::fabs(b) > kTermLimit) {
      *error = 1;
      return;
    }
    a_sum += a;
    b_sum += b;
  }
  *A += a_sum;
  *B += b_sum;
}

void zdurmac(double *duration, double A, double B, std::int32_t *error) {
  *error = 0;
  if (is_missing(A) || is_missing(B) || A < 0 || B == 0) {
    *error = 1;
    return;
  }
  *duration = A / B;
}

void zdurmod(double *duration, double A, double B, double r,
             std::int32_t *error) {
  *error = 0;
  // Opposite signs are refused, but two negative sums pass, since their ratio is positive.
  if (is_missing(A) || is_missing(B) || is_missing(r) || (A < 0 && B > 0) ||
      (A > 0 && B < 0)) {
    *error = 1;
    return;
  }
  if (B == 0) {
    *error = 2;
    return;
  }
  *duration = A / ((1 + r) * B);
}

// Returns 0 with the root set, 1 when the iterations run out, 2 when both ends have the same sign
// and 3 when an evaluation fails.
std::int32_t znrbis(ZNRBIS *b) {
  double x1 = b->lower, x2 = b->upper;
  if (!evaluate(b, x1))
    return 3;
  double fl = b->block->f;
  if (!evaluate(b, x2))
    return 3;
  double fh = b->block->f;
  if ((fl > 0 && fh > 0) || (fl < 0 && fh < 0))
    return 2;
  if (fl == 0) {
    b->root = x1;
    return 0;
  }
  if (fh == 0) {
    b->root = x2;
    return 0;
  }
  // The ends are ordered by sign, not size: f is negative at xl and positive at xh, so xl may be
  // the larger and dx negative.
  double xl = fl < 0 ? x1 : x2, xh = fl < 0 ? x2 : x1;
  double x = (x1 + x2) / 2, dxold = std::fabs(x2 - x1), dx = dxold;
  if (!evaluate(b, x))
    return 3;
  double f = b->block->f, df = b->block->fprime;
  for (std::int32_t j = 1; j <= b->maxiter; ++j) {
    // Bisects when the Newton step would land on or outside the bracket, or would exceed half the
    // earlier step dxold. A zero df makes the product f * f, so it bisects too and f / df is not
    // reached.
    if (((x - xh) * df - f) * ((x - xl) * df - f) >= 0 ||
        std::fabs(2 * f) > std::fabs(dxold * df)) {
      dxold = dx;
      dx = (xh - xl) / 2;
      x = xl + dx;
      // The half step was too small to change x, so no closer double can be reached.
      if (x == xl) {
        b->root = x;
        return 0;
      }
    } else {
      dxold = dx;
      dx = f / df;
      double before = x;
      x -= dx;
      if (x == before) {
        b->root = x;
        return 0;
      }
    }
    if (std::fabs(dx) < b->tolerance) {
      b->root = x;
      return 0;
    }
    if (!evaluate(b, x))
      return 3;
    f = b->block->f;
    df = b->block->fprime;
    // Replacing the end of matching sign keeps the root bracketed.
    if (f < 0)
      xl = x;
    else
      xh = x;
  }
  return 1;
}

void zytm(double *yield, std::int32_t kind, std::int32_t n, const double *times,
          const double *flows, const double *price, std::int32_t *status) {
  *status = 0;
  bool valid = (kind == 1 || kind == 2) && n > 0 && !is_missing(*price);
  for (std::int32_t i = 0; valid && i < n; ++i)
    if (times[i] < 0)
      valid = false;
  if (!valid) {
    *status = 2;
    return;
  }
  ZYTMDATA data{kind, n, times, flows, *price};
  ZNRFUNC F{0, 0, 0, &data, 0};
  // The search shares F with check, so each evaluation overwrites the same f; the scan therefore
  // keeps its own copies.
  ZNRBIS root{0, 0, 1e-10, func, 1000, 0, &F};
  // Climb in steps of 0.5 until the present value crosses the price.
  double lo = 0, hi = 0.5, flo, fhi;
  if (check(lo, &flo, &F) != 0 || check(hi, &fhi, &F) != 0) {
    *status = 3;
    return;
  }
  // A price that is not crossed ends the climb through a failed check, once the rate passes the
  // limit in zduracc.
  while (flo * fhi > 0) {
    lo = hi;
    hi += 0.5;
    flo = fhi;
    if (check(hi, &fhi, &F) != 0) {
      *status = 3;
      return;
    }
  }
  // Scan the bracket in 100 steps and refine the first crossing.
  double s = (hi - lo) / 100, x = lo, fprev = flo;
  std::int32_t rc = 1;
  bool found = false;
  for (int i = 1; i <= 100 && !found; ++i) {
    x += s;
    double f;
    if (check(x, &f, &F) != 0) {
      *status = 3;
      return;
    }
    // Sets found even if znrbis fails, so the scan stops at the first crossing and a failure there
    // becomes status 1.
    auto refine = [&](double a, double b) {
      root.lower = a;
      root.upper = b;
      rc = znrbis(&root);
      found = true;
    };
    if (fprev == 0)
      refine(x - 1.5 * s, x - 0.5 * s);
    // An exact hit is bracketed half a step each side: with s = 0.005, a hit at 0.1 searches
    // 0.0975 to 0.1025.
    if (f == 0)
      refine(x - 0.5 * s, x + 0.5 * s);
    if (fprev * f < 0)
      refine(x - s, x);
    fprev = f;
  }
  // On failure the yield is left unwritten; on success kind 2 gets the log rate, not r.
  if (!found || rc != 0) {
    *status = 1;
    return;
  }
  *yield = root.root;
}

} // namespace qor

// Trapezoidal quadrature after an exponential change of variable: the rule in u on the whole
// line after x = a + e^u (half line) or x = (a + b e^u)/(1 + e^u) (interval). A first sweep sums
// outward from the centre until the terms are negligible; each level then halves the step and
// adds only the new midpoints. Scaled mode keeps sums as a mantissa and a separate exponent.
#include <cmath>

#include "support/numeric/distributions.h"

namespace qor {

namespace {
constexpr double kHuge = 1.3407807929943e+154;
constexpr double kLnMax = 709.78271289339;
constexpr double kLnMin = -708.3964185;
constexpr double kMaxDouble = 1.7976931348623157e308;

// One evaluation at the transformed point *t; advances *t by the step factor r.
std::int32_t map(double* contrib, double* t, double r, ZHRDYSCTL* c) {
  double f = 0;
  double x;
  bool end_point = false;
  switch (c->mode) {
    case 1:
      if (c->integrand(*t, c->userdata, &f) != 0) return 1;
      *contrib = f;
      *t += r;
      break;
    case 2:
      x = c->lower + *t;
      if (x == c->lower) {
        end_point = true;
        break;
      }
      if (c->integrand(x, c->userdata, &f) != 0) return 1;
      *contrib = f * *t;
      *t *= r;
      break;
    case 3: {
      double tt = *t;
      x = (c->upper * tt + c->lower) / (1 + tt);
      if (x == c->lower || x == c->upper) {
        end_point = true;
        break;
      }
      if (c->integrand(x, c->userdata, &f) != 0) return 1;
      *contrib = f * tt / ((1 + tt) * (1 + tt));
      *t *= r;
      break;
    }
    default:
      end_point = true;
      break;
  }
  if (end_point) {
    *contrib = 0;
    if (std::fabs(c->lastval) > c->eps * std::fabs(c->refmag)) return c->endcode;
  }
  if (*t > kHuge) return 1;
  c->lastval = *contrib;
  return 0;
}

// Terms along one direction: first point c + B (mode 1) or c B, then step factor A.
std::int32_t add(bool test, std::int32_t* count, double A, double B, ZHRDYSCTL* c) {
  double t = c->mode == 1 ? c->centre + B : c->centre * B;
  double m2 = kHuge, m1 = kHuge;  // magnitudes of the two terms before this one
  std::int32_t n = *count;
  for (std::int32_t k = 1; k <= n + 1; ++k) {
    double v;
    if (map(&v, &t, A, c) != 0 || c->abort) return 1;
    if (c->logscale && c->valexp != c->curexp) {
      double g = -c->lnbase * (c->valexp - c->curexp);
      double factor;
      if (g <= kLnMin)
        factor = 0;
      else if (g >= kLnMax)
        return 1;
      else
        factor = std::exp(g);
      c->sum *= factor;
      c->integral *= factor;
      m2 *= factor;
      m1 *= factor;
      c->curexp = c->valexp;
    }
    c->sum += v;
    double mv = std::fabs(v);
    if (test && k >= 3 && m2 + m1 + mv <= std::fabs(c->tailtol * c->sum)) {
      *count = k;
      return 0;
    }
    m2 = m1;
    m1 = mv;
    if (std::fabs(c->sum) > kHuge) {
      c->abort = 1;
      return 1;
    }
  }
  return 0;
}

std::int32_t shaccum(bool first, ZHRDYSCTL* c) {
  double h = c->step;
  if (first) {
    if (c->mode == 2) {
      c->centre -= c->lower;
      if (c->centre <= 0) c->centre = c->step0;
    } else if (c->mode == 3) {
      c->width = c->upper - c->lower;
      double ce = c->centre;
      if (std::fabs(ce - c->upper) < std::fabs(c->upper) * 1.053671212772351e-08) {
        c->centre = 1;
      } else {
        c->centre = (ce - c->lower) / (c->upper - ce);
        if (c->centre < 0) c->centre = 1;
      }
    }
  }
  double t = c->centre;
  if (map(&c->integral, &t, 1, c) != 0) return 1;
  if (c->logscale) c->curexp = c->valexp;
  if (!(std::fabs(c->integral) >= 1 / (c->eps * kMaxDouble)) || c->abort) return 1;
  c->sum = 0;
  c->refmag = 1 + (c->logscale ? c->valexp : 0);
  double up = c->mode == 1 ? h : std::exp(h);
  if (add(true, &c->npos, up, up, c) != 0) return 1;
  c->refmag = c->sum + (c->logscale ? c->valexp : 0);
  if (c->abort) return 1;
  double down = c->mode == 1 ? -h : std::exp(-h);
  if (add(true, &c->nneg, down, down, c) != 0 || c->abort) return 1;
  double est = (c->sum + c->integral) * h;
  c->refmag = est + (c->logscale ? c->valexp : 0);
  c->integral = c->mode == 3 ? est * c->width : est;
  return 0;
}

// The value compared between levels: the estimate, or its log in the base plus the exponent.
double compared(const ZHRDYSCTL* c, double v) {
  if (!c->logscale) return v;
  return std::log(std::fabs(v)) * c->invlnbase + c->curexp;
}
}  // namespace

std::int32_t zhrdys(ZHRDYSCTL* c, double* result) {
  c->integral = 0;
  c->nneg = c->npos = 10000;
  c->tailtol = c->eps * 0.33333333333333;
  double tau = c->tightflag == 1234567 ? std::pow(c->eps, 0.75) : std::sqrt(c->eps);
  std::int32_t budget = c->maxcount > 32767 ? c->maxcount : 32767;
  if (c->logscale) {
    c->lnbase = std::log(c->logbase);
    c->invlnbase = 1 / c->lnbase;
  }
  c->halfstep = c->step0;
  c->step = c->halfstep;
  if (shaccum(true, c) != 0) return 1;
  c->halfstep = c->step / 2;
  c->level = 0;
  std::int32_t nn = c->nneg, np = c->npos;
  double P = compared(c, c->integral);
  for (;;) {
    if (c->level + 1 > c->maxlevel || c->abort) return 1;
    ++c->level;
    c->sum = 0;
    bool line = c->mode == 1;
    double B = line ? c->halfstep : std::exp(c->halfstep);
    double A = line ? c->step : std::exp(c->step);
    if (add(false, &np, A, B, c) != 0 || c->abort) return 1;
    B = line ? -c->halfstep : std::exp(-c->halfstep);
    A = line ? -c->step : std::exp(-c->step);
    if (add(false, &nn, A, B, c) != 0 || c->abort) return 1;
    double part = c->sum * c->step;
    if (c->mode == 3) part *= c->width;
    c->integral = (part + c->integral) / 2;
    double Q = compared(c, c->integral);
    c->step = c->halfstep;
    c->halfstep /= 2;
    nn *= 2;
    np *= 2;
    if (c->nneg > budget || c->npos > budget) return 1;
    c->nneg += nn;
    c->npos += np;
    double diff = std::fabs(P - Q);
    c->relchange = Q == 0 ? kHuge : diff / std::fabs(Q);
    bool done = false;
    if (c->criterion == 0)
      done = diff < std::fmax(std::fabs(tau * Q), c->eps);
    else if (c->criterion == 1)
      done = diff < std::fabs(tau * Q) || (c->logscale && c->smallok && std::fabs(Q) < c->eps);
    if (done) {
      *result = c->integral;
      return 0;
    }
    P = Q;
  }
}

}  // namespace qor

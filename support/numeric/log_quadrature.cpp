// Integration of exp(g(x)) in scaled form: the integrand hands its value over as a mantissa and
// a power of e relative to the running exponent, so integrals far outside the range of a double
// keep their relative precision.
#include "support/numeric/log_quadrature.h"

#include <cmath>

#include "support/numeric/distributions.h"

namespace qor::numeric_detail {

namespace {
struct Scaled {
  LogIntegrand g;
  const void* data;
  ZHRDYSCTL* ctl;
};

std::int32_t scaled_value(double x, void* user, double* value) {
  auto* s = static_cast<Scaled*>(user);
  double lv = s->g(x, s->data);
  if (std::isnan(lv)) return 1;
  ZHRDYSCTL* c = s->ctl;
  if (lv - c->curexp > 600) {
    // A value far above the running exponent becomes the new exponent.
    c->valexp = static_cast<std::int32_t>(std::lround(lv));
  } else {
    c->valexp = c->curexp;
  }
  *value = std::exp(lv - c->valexp);
  return 0;
}
}  // namespace

std::int32_t log_integral(LogIntegrand g, const void* data, int mode, double lower,
                          double upper, double centre, double step0, double eps,
                          double* result) {
  double lc = g(centre, data);
  if (!std::isfinite(lc) || std::fabs(lc) > 2e9) return 1;
  ZHRDYSCTL c{};
  Scaled s{g, data, &c};
  c.eps = eps;
  c.lower = lower;
  c.upper = upper;
  c.centre = centre;
  c.step0 = step0;
  c.maxlevel = 30;
  c.mode = mode;
  c.criterion = 0;
  c.logscale = 1;
  c.logbase = 2.718281828459045;
  c.curexp = static_cast<std::int32_t>(std::lround(lc));
  c.valexp = c.curexp;
  c.userdata = &s;
  c.integrand = scaled_value;
  c.maxcount = 1 << 20;
  c.tightflag = 1234567;  // level-to-level agreement eps^(3/4)
  double mant;
  if (zhrdys(&c, &mant) != 0 || !(mant > 0)) return 1;
  *result = std::log(mant) + c.curexp;
  return 0;
}

}  // namespace qor::numeric_detail

// Numerical integration of exp(g(x)) with the result on the log scale: the fallback of the
// log-scale distribution routines when their series and continued fractions do not settle.
#pragma once
#include <cstdint>

namespace qor::numeric_detail {

using LogIntegrand = double (*)(double x, const void* data);  // g(x); -inf where f is 0

// ln of the integral of exp(g) over the whole line (mode 1), (lower, inf) (mode 2) or
// (lower, upper) (mode 3), by trapezoidal quadrature in scaled form; 0, or 1 on failure.
std::int32_t log_integral(LogIntegrand g, const void* data, int mode, double lower,
                          double upper, double centre, double step0, double eps,
                          double* result);

}  // namespace qor::numeric_detail

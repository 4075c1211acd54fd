// The array forms of our exp, log, sqrt and normal distribution function (vector_math.h):
// a vector of values at a time through the vector kernels, the rest one at a time through the
// same kernels on one lane, so every element gets the same bits as the scalar path gives it.
// The drivers are built three times (vector_math_arrays.h): here for the baseline, and for
// AVX2 and AVX-512 in files of their own; the first call picks the widest set that the
// processor runs. Every lane runs the same IEEE operations in each of them, so the choice
// changes the speed and never the bits.
#include <initializer_list>

#include "support/numeric/vector_math_arrays.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qor::vmath {
namespace {

constexpr ArrayDrivers kBaseline = drivers_for<v4d>();

const ArrayDrivers* drivers_of(ArrayIsa isa) {
#if defined(__x86_64__)
  __builtin_cpu_init();  // the processor's features may be asked before constructors ran
  switch (isa) {
    case ArrayIsa::Avx512:
      return __builtin_cpu_supports("avx512f") ? kArraysAvx512 : nullptr;
    case ArrayIsa::Avx2:
      return __builtin_cpu_supports("avx2") ? kArraysAvx2 : nullptr;
    case ArrayIsa::Baseline:
      break;
  }
#endif
  return isa == ArrayIsa::Baseline ? &kBaseline : nullptr;
}

struct Current {
  ArrayIsa isa;
  const ArrayDrivers* drivers;
};

Current widest() {
  for (ArrayIsa isa : {ArrayIsa::Avx512, ArrayIsa::Avx2})
    if (const ArrayDrivers* d = drivers_of(isa)) return {isa, d};
  return {ArrayIsa::Baseline, &kBaseline};
}

Current& current_set() {
  static Current c = widest();
  return c;
}

const ArrayDrivers* current() { return current_set().drivers; }

}  // namespace

bool use_array_isa(ArrayIsa isa) {
  const ArrayDrivers* d = drivers_of(isa);
  if (d) current_set() = {isa, d};
  return d != nullptr;
}

ArrayIsa array_isa() { return current_set().isa; }

void use_widest_array_isa() { current_set() = widest(); }

void exp_array(double* out, const double* x, int n) { current()->exp(out, x, n); }
void log_array(double* out, const double* x, int n) { current()->log(out, x, n); }
void sqrt_array(double* out, const double* x, int n) { current()->sqrt(out, x, n); }
void normal_cdf_array(double* out, const double* x, int n) { current()->normal_cdf(out, x, n); }

}  // namespace qor::vmath

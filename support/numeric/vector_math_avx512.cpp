// The array forms of the vector math kernels built for AVX-512 (this file is compiled for it):
// vectors of eight doubles.
#include "support/numeric/vector_math_arrays.h"

namespace qor::vmath {
#if defined(__x86_64__)
namespace {
constexpr ArrayDrivers kDrivers = drivers_for<v8d>();
}
const ArrayDrivers* const kArraysAvx512 = &kDrivers;
#else
const ArrayDrivers* const kArraysAvx512 = nullptr;
#endif
}  // namespace qor::vmath

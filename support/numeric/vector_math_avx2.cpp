// The array forms of the vector math kernels built for AVX2 (this file is compiled for it):
// vectors of four doubles.
#include "support/numeric/vector_math_arrays.h"

namespace qor::vmath {
#if defined(__x86_64__)
namespace {
constexpr ArrayDrivers kDrivers = drivers_for<v4d>();
}
const ArrayDrivers* const kArraysAvx2 = &kDrivers;
#else
const ArrayDrivers* const kArraysAvx2 = nullptr;
#endif
}  // namespace qor::vmath

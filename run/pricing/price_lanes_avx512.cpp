// The post-processing of plain priced runs built for AVX-512 (this file is compiled for it):
// eight records at a time.
#include "run/pricing/price_lanes.h"

namespace qor {
#if defined(__x86_64__)
const PriceLanes kPriceLanesAvx512 = &price_lanes<8>;
#else
const PriceLanes kPriceLanesAvx512 = nullptr;
#endif
}  // namespace qor

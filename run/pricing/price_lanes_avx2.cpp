// The post-processing of plain priced runs built for AVX2 (this file is compiled for it):
// four records at a time.
#include "run/pricing/price_lanes.h"

namespace qor {
#if defined(__x86_64__)
const PriceLanes kPriceLanesAvx2 = &price_lanes<4>;
#else
const PriceLanes kPriceLanesAvx2 = nullptr;
#endif
}  // namespace qor

// The batch mode's lane loops built for AVX2 (this file is compiled for it): vectors of
// four doubles.
#include "platform/batchvm/lane_loops.h"

namespace qor::platform::batchvm {
#if defined(__x86_64__)
namespace {
constexpr LaneLoops kLoops = lane_loops_for<vmath::v4d>();
}
const LaneLoops* const kLaneLoopsAvx2 = &kLoops;
#else
const LaneLoops* const kLaneLoopsAvx2 = nullptr;
#endif
}  // namespace qor::platform::batchvm

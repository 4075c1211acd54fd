// The batch mode's lane loops built for AVX-512 (this file is compiled for it): vectors of
// eight doubles.
#include "platform/batchvm/lane_loops.h"

namespace qor::platform::batchvm {
#if defined(__x86_64__)
namespace {
constexpr LaneLoops kLoops = lane_loops_for<vmath::v8d>();
}
const LaneLoops* const kLaneLoopsAvx512 = &kLoops;
#else
const LaneLoops* const kLaneLoopsAvx512 = nullptr;
#endif
}  // namespace qor::platform::batchvm

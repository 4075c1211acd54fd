// The batch mode's lane loops (lane_kernels.h). The vector loops are built three times
// (lane_loops.h): here for the baseline, and for AVX2 and AVX-512 in files of their own; they
// follow the instruction set that the vector math kernels use (vmath::array_isa()).
#include "platform/batchvm/lane_kernels.h"

#include <cstring>

#include "platform/batchvm/lane_loops.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace qor::platform::batchvm {
namespace {

constexpr LaneLoops kBaseline = lane_loops_for<vmath::v4d>();

}  // namespace

const LaneLoops& lane_loops() {
  switch (vmath::array_isa()) {
    case vmath::ArrayIsa::Avx512:
      if (kLaneLoopsAvx512) return *kLaneLoopsAvx512;
      break;
    case vmath::ArrayIsa::Avx2:
      if (kLaneLoopsAvx2) return *kLaneLoopsAvx2;
      break;
    case vmath::ArrayIsa::Baseline:
      break;
  }
  return kBaseline;
}

bool lanes_present(char* const* bases, int n) {
  for (int l = 0; l < n; ++l)
    if (!bases[l]) return false;
  return true;
}

void lanes_load(double* const* outs, const long* offsets, int fields, char* const* bases, int n) {
  for (int f = 0; f < fields; ++f) {
    double* out = outs[f];
    const long off = offsets[f];
    for (int l = 0; l < n; ++l) std::memcpy(&out[l], bases[l] + off, sizeof(double));
  }
}

void lanes_store(const double* x, char* const* bases, long offset, int n) {
  for (int l = 0; l < n; ++l) std::memcpy(bases[l] + offset, &x[l], sizeof(double));
}

}  // namespace qor::platform::batchvm

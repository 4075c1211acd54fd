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

const LaneLoops& loops() {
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

}  // namespace

int lanes_add(double* out, const double* x, const double* y, int n) {
  return loops().add(out, x, y, n);
}
int lanes_sub(double* out, const double* x, const double* y, int n) {
  return loops().sub(out, x, y, n);
}
int lanes_mul(double* out, const double* x, const double* y, int n) {
  return loops().mul(out, x, y, n);
}
int lanes_div(double* out, const double* x, const double* y, int n) {
  return loops().div(out, x, y, n);
}
int lanes_neg(double* out, const double* x, int n) { return loops().neg(out, x, n); }
int lanes_outside(int test, const double* x, const double* r, int n) {
  return loops().outside(test, x, r, n);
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

void lanes_load_strided(double* const* outs, const long* offsets, int fields, const char* base,
                        long stride, int n) {
  loops().load_strided(outs, offsets, fields, base, stride, n);
}

void lanes_store_strided(const double* x, char* at, long stride, int n) {
  loops().store_strided(x, at, stride, n);
}

}  // namespace qor::platform::batchvm

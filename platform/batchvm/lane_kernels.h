// Loops of the batch mode over the lanes of a block, built for AVX2, AVX-512 and the baseline
// (the loader picks one). Each arithmetic loop writes every lane's result to `out` (a buffer
// apart from the operands, which may be one register) and returns nonzero when some lane needs
// the operation's rare path (a NaN result, a zero divisor).
#pragma once

namespace qor::platform::batchvm {

// The arithmetic loops and the tests run over whole vectors: the buffers they are given hold
// n lanes rounded up to a multiple of kLanePad, and the lanes past n are read and written (as
// the registers' padding) but never decide a result. No lane goes through a one-lane tail.
constexpr int kLanePad = 8;
constexpr int padded_lanes(int n) { return (n + kLanePad - 1) / kLanePad * kLanePad; }

using LanesBinary = int (*)(double* out, const double* x, const double* y, int n);

// The functions of one argument that run over lanes, each with its domain test.
enum class LaneFunction { Log, Exp, Sqrt, NormalCdf, Abs };

// The loops of one instruction set.
struct LaneLoops {
  LanesBinary add, sub, mul, div;
  // out = -x; nonzero when some lane is missing.
  int (*neg)(double* out, const double* x, int n);
  // out = f(x) by the vector math kernels (the same bits lane by lane as their one-lane forms);
  // nonzero when some lane fails f's domain test: LOG x > 0, SQRT x >= 0, PROBNORM and ABS x is
  // a number, EXP a finite result.
  int (*function)(LaneFunction f, double* out, const double* x, int n);
  // outs[f][l] = the double at base + l * stride + offsets[f], for each of `fields` values of a
  // record laid out at a fixed step (any stride, 0 and negative ones included).
  void (*load_strided)(double* const* outs, const long* offsets, int fields, const char* base,
                       long stride, int n);
  // x[l] to at + l * stride, the lanes in order, so that where records overlap the last lane's
  // store stays, as when the states run one after the other.
  void (*store_strided)(const double* x, char* at, long stride, int n);
};

// The loops of the instruction set that the vector math kernels use (vmath::array_isa()),
// looked up on each call: a run looks them up once and keeps them.
const LaneLoops& lane_loops();

// Whether every lane has storage at this base (no lane's load or store can fail).
[[nodiscard]] bool lanes_present(char* const* bases, int n);
// outs[f][l] = *(double*)(bases[l] + offsets[f]) for each of `fields` values of a record.
void lanes_load(double* const* outs, const long* offsets, int fields, char* const* bases, int n);
// *(double*)(bases[l] + offset) = x[l].
void lanes_store(const double* x, char* const* bases, long offset, int n);

}  // namespace qor::platform::batchvm

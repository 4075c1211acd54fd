// Loops of the batch mode over the lanes of a block, built for AVX2 and for the baseline (the
// loader picks one). Each arithmetic loop writes every lane's result to `out` (a buffer apart
// from the operands, which may be one register) and returns nonzero when some lane needs the
// operation's rare path (a NaN result, a zero divisor).
#pragma once

namespace qor::platform::batchvm {

[[nodiscard]] int lanes_add(double* out, const double* x, const double* y, int n);
[[nodiscard]] int lanes_sub(double* out, const double* x, const double* y, int n);
[[nodiscard]] int lanes_mul(double* out, const double* x, const double* y, int n);
[[nodiscard]] int lanes_div(double* out, const double* x, const double* y, int n);
// out = -x; nonzero when some lane is missing.
[[nodiscard]] int lanes_neg(double* out, const double* x, int n);
// Whether every lane has storage at this base (no lane's load or store can fail).
[[nodiscard]] bool lanes_present(char* const* bases, int n);
// outs[f][l] = *(double*)(bases[l] + offsets[f]) for each of `fields` values of a record.
void lanes_load(double* const* outs, const long* offsets, int fields, char* const* bases, int n);
// *(double*)(bases[l] + offset) = x[l].
void lanes_store(const double* x, char* const* bases, long offset, int n);
// The same over records at a fixed step from base (lane l's record at base + l * stride; any
// stride, 0 and negative ones included): the lanes in order, so that where records overlap
// the last lane's store stays, as when the states run one after the other.
void lanes_load_strided(double* const* outs, const long* offsets, int fields, const char* base,
                        long stride, int n);
void lanes_store_strided(const double* x, char* at, long stride, int n);
// Nonzero when some lane's x fails the test: 0 x > 0, 1 x >= 0, 2 x is a number, 3 r finite.
[[nodiscard]] int lanes_outside(int test, const double* x, const double* r, int n);

}  // namespace qor::platform::batchvm

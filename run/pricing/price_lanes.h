// The post-processing of plain priced runs in vector lanes, for the files that build it once
// per vector unit: price_lanes_avx2.cpp and price_lanes_avx512.cpp, each compiled whole for its
// unit (the processor picks). Everything but the routine pointers is internal to the file that
// includes this header, and it calls no inline routine of another header: a copy of one built
// for a wider unit could be the one the linker keeps for every caller.
#pragma once
#include <cstdint>
#include <cstring>

#include "run/pricing/price_processing.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qor {

// Stored prices of `count` records of exactly a value and its exposure from their raw values:
// each raw value times quantity, its sign flipped when flip is set; a value that is no sound
// price gives `missing` (the plain missing value) as value and exposure; a negative price gives
// a zero exposure unless keep_negative. Returns the records done (a multiple of the lane
// count); the caller does the rest one at a time.
using PriceLanes = int (*)(double* records, int count, double quantity, bool flip,
                           bool keep_negative, double missing);
// Null where the build has no such unit (another processor family).
extern const PriceLanes kPriceLanesAvx2;
extern const PriceLanes kPriceLanesAvx512;

namespace {

// Lanes of n doubles, of their bits and of compare masks.
template <int n>
struct PriceLaneTypes;
template <>
struct PriceLaneTypes<4> {
  using Doubles = double __attribute__((vector_size(32)));
  using Words = std::uint64_t __attribute__((vector_size(32)));
  using Masks = std::int64_t __attribute__((vector_size(32)));
};
template <>
struct PriceLaneTypes<8> {
  using Doubles = double __attribute__((vector_size(64)));
  using Words = std::uint64_t __attribute__((vector_size(64)));
  using Masks = std::int64_t __attribute__((vector_size(64)));
};

// A PriceLanes routine over n records at a time: per lane the IEEE operations and selections
// of the one-record loop, so the same bits.
// The records it priced (a count, not a status).
template <int n>
int price_lanes(double* records, int count, double q, bool flip, bool keep_negative,
                double missing_price) {
  using Doubles = typename PriceLaneTypes<n>::Doubles;
  using Words = typename PriceLaneTypes<n>::Words;
  using Masks = typename PriceLaneTypes<n>::Masks;
  // Every lane the same (no arithmetic: 0 + -0.0 would be +0.0).
  std::uint64_t missing_bits;
  std::memcpy(&missing_bits, &missing_price, sizeof missing_bits);
  Doubles quantity, upper;
  Words flips, missing;
  for (int k = 0; k < n; ++k) {
    quantity[k] = q;
    upper[k] = kPriceBound;
    flips[k] = flip ? 0x8000000000000000ULL : 0;
    missing[k] = missing_bits;
  }
  const Doubles lower = -upper, zero = {};
  const Masks zero_negative = keep_negative ? Masks{} : ~Masks{};
  constexpr std::uint64_t kTop = 0xFFFF;  // the top 16 bits of every missing value
  // Lane indexes: the values among 2n doubles (the even ones), and the records of n values
  // and n exposures interleaved, low and high halves.
  Masks evens, low_half, high_half;
  for (int k = 0; k < n; ++k) {
    evens[k] = 2 * k;
    low_half[k] = k / 2 + (k % 2) * n;
    high_half[k] = n / 2 + k / 2 + (k % 2) * n;
  }
  const int done = count / n * n;
  for (int i = 0; i < done; i += n) {
    double* at = records + 2 * i;
    Doubles low, high;
    std::memcpy(&low, at, sizeof low);
    std::memcpy(&high, at + n, sizeof high);
    const Doubles raw = __builtin_shuffle(low, high, evens);
    // Vector casts are bit casts.
    const Words p = (Words)(raw * quantity) ^ flips;
    const Masks bad = (((Words)raw >> 48) == kTop) | (raw < lower) | (raw >= upper);
    const Masks zeroed = ((Doubles)p < zero) & zero_negative;
    const Words sound = (Words)~bad, kept = (Words)~(bad | zeroed);
    const Doubles v = (Doubles)((p & sound) | (missing & ~sound));
    const Doubles e = (Doubles)((p & kept) | (missing & ~sound));
    low = __builtin_shuffle(v, e, low_half);
    high = __builtin_shuffle(v, e, high_half);
    std::memcpy(at, &low, sizeof low);
    std::memcpy(at + n, &high, sizeof high);
  }
  return done;
}

}  // namespace
}  // namespace qor

#pragma GCC diagnostic pop

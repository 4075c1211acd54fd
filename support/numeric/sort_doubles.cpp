#include "support/numeric/sort_doubles.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qor {

namespace {

constexpr std::int64_t kRadixFrom = 256;  // below this the comparison sort is as fast
constexpr std::int64_t kWideFrom = 8192;  // from here eleven-bit digits (six passes, not eight)
constexpr std::uint64_t kSign = std::uint64_t{1} << 63;

// The bit pattern of a double turned into an unsigned key in the values' order: negative
// values have every bit flipped, the others only the sign bit.
std::uint64_t key_of(std::uint64_t bits) { return bits & kSign ? ~bits : bits | kSign; }
std::uint64_t bits_of(std::uint64_t key) { return key & kSign ? key & ~kSign : ~key; }

// Keys live in the doubles' storage; they are read and written as bytes.
std::uint64_t load(const double* p, std::int64_t i) {
  std::uint64_t k = 0;
  std::memcpy(&k, p + i, 8);
  return k;
}
void store(double* p, std::int64_t i, std::uint64_t k) { std::memcpy(p + i, &k, 8); }

// The radix passes over keys already in x: digits of `Bits` bits from the lowest, a pass
// skipped where every key has the same digit; the values back in x at the end.
template <int Bits>
void radix_passes(double* x, std::int64_t n, double* scratch,
                  std::uint32_t (*counts)[std::size_t{1} << Bits]) {
  constexpr int kDigits = (64 + Bits - 1) / Bits;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << Bits) - 1;
  double* from = x;
  double* to = scratch;
  for (int d = 0; d < kDigits; ++d) {
    std::uint32_t* c = counts[d];
    const int shift = Bits * d;
    // A digit every key shares leaves the order as it is.
    if (c[(load(from, 0) >> shift) & kMask] == static_cast<std::uint32_t>(n)) continue;
    std::uint32_t start = 0;
    for (std::uint64_t b = 0; b <= kMask; ++b) {
      const std::uint32_t here = c[b];
      c[b] = start;
      start += here;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      const std::uint64_t k = load(from, i);
      store(to, c[(k >> shift) & kMask]++, k);
    }
    std::swap(from, to);
  }
  for (std::int64_t i = 0; i < n; ++i) store(x, i, bits_of(load(from, i)));
}

// Makes the keys in x and counts their digits; false (x as it was) when a negative zero
// (equal to zero but not the same pattern) or a NaN (unordered) is among the values.
template <int Bits>
bool make_keys(double* x, std::int64_t n, std::uint32_t (*counts)[std::size_t{1} << Bits]) {
  constexpr int kDigits = (64 + Bits - 1) / Bits;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << Bits) - 1;
  for (std::int64_t i = 0; i < n; ++i) {
    const double v = x[i];
    const std::uint64_t bits = load(x, i);
    if (v != v || bits == kSign) {
      for (std::int64_t j = 0; j < i; ++j) store(x, j, bits_of(load(x, j)));
      return false;
    }
    const std::uint64_t k = key_of(bits);
    store(x, i, k);
    for (int d = 0; d < kDigits; ++d) ++counts[d][(k >> (Bits * d)) & kMask];
  }
  return true;
}

template <int Bits>
bool radix_sort(double* x, std::int64_t n, double* scratch) {
  constexpr int kDigits = (64 + Bits - 1) / Bits;
  std::vector<std::uint32_t> room(static_cast<std::size_t>(kDigits) << Bits);
  auto* counts = reinterpret_cast<std::uint32_t(*)[std::size_t{1} << Bits]>(room.data());
  if (!make_keys<Bits>(x, n, counts)) return false;
  radix_passes<Bits>(x, n, scratch, counts);
  return true;
}

}  // namespace

void sort_doubles(double* x, std::int64_t n, double* scratch) {
  if (n < 2) return;
  // Equal keys are equal bit patterns, so the radix order is the unique ascending one, the
  // same as the comparison sort's, unless a negative zero or a NaN is among the values.
  bool sorted = false;
  if (scratch && n >= kRadixFrom && n <= INT32_MAX)
    sorted = n >= kWideFrom ? radix_sort<11>(x, n, scratch) : radix_sort<8>(x, n, scratch);
  if (!sorted) std::sort(x, x + n);
}

}  // namespace qor

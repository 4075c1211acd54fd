// Normalised sort keys: each BY value becomes bytes whose memcmp order is the store's order of
// values (numbers as order-preserving unsigned integers in big-endian, characters as they are,
// DESCENDING values with every bit inverted), so a sort compares whole keys with memcmp.
#include <cstring>

#include "host/missing.h"
#include "platform/data/sort.h"

namespace qor::platform::data {
namespace {

// Rank of a missing value: ._ first, then . (and any NaN that carries no letter), then .A-.Z.
std::uint64_t missing_rank(double v) {
  int code = missing_code(v);
  if (code == kMissingUnderscore) return 0;
  if (code >= 'A' && code <= 'Z') return static_cast<std::uint64_t>(2 + code - 'A');
  return 1;
}

void store_big_endian(std::uint64_t v, unsigned char* out) {
  for (int i = 7; i >= 0; --i, v >>= 8) out[i] = static_cast<unsigned char>(v);
}

}  // namespace

// Numbers map to their bits with the sign bit set (positive) or all bits inverted
// (negative), which orders them as unsigned integers; every such key is above 2^52, so the
// missing ranks 0..27 sort below all numbers.
std::uint64_t number_order_key(double v) {
  if (v != v) return missing_rank(v);
  if (v == 0) v = 0;  // -0 sorts with 0
  std::uint64_t bits = double_bits(v);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

int compare_numbers(double a, double b) {
  std::uint64_t x = number_order_key(a), y = number_order_key(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

int normalized_key_length(const std::vector<SortKey>& keys) {
  int n = 0;
  for (const SortKey& k : keys) n += k.numeric ? 8 : k.length;
  return n;
}

void encode_key(const std::vector<SortKey>& keys, const unsigned char* row, unsigned char* out) {
  for (const SortKey& k : keys) {
    if (k.numeric) {
      double v;
      std::memcpy(&v, row + k.offset, 8);
      std::uint64_t key = number_order_key(v);
      store_big_endian(k.descending ? ~key : key, out);
      out += 8;
      continue;
    }
    const auto n = static_cast<std::size_t>(k.length);
    std::memcpy(out, row + k.offset, n);
    if (k.descending)
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(~out[i]);
    out += n;
  }
}

int compare_rows(const std::vector<SortKey>& keys, const unsigned char* a,
                 const unsigned char* b) {
  for (const SortKey& k : keys) {
    int c;
    if (k.numeric) {
      double x, y;
      std::memcpy(&x, a + k.offset, 8);
      std::memcpy(&y, b + k.offset, 8);
      c = compare_numbers(x, y);
    } else {
      c = std::memcmp(a + k.offset, b + k.offset, static_cast<std::size_t>(k.length));
      c = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (c != 0) return k.descending ? -c : c;
  }
  return 0;
}

}  // namespace qor::platform::data

// Missing values: NaN bit patterns whose top 16 bits are all ones; bits 40-47 hold the
// negated code of the missing letter ('.', '._', '.A' ... '.Z'). Used everywhere numbers flow.
#pragma once
#include <cstdint>
#include <cstring>

namespace qor {

// Codes of the missing letters: '.' is 0 ('.' itself), '._' is 95 ('_'), '.A'..'.Z' are 'A'..'Z'.
constexpr int kMissingDot = '.';
constexpr int kMissingUnderscore = '_';

inline std::uint64_t double_bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline double bits_double(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The missing value of a letter code: '.' (plain), '_' or 'A'..'Z'.
inline double missing_value(int code = kMissingDot) {
  std::uint64_t byte = static_cast<std::uint8_t>(-static_cast<std::int8_t>(code));
  return bits_double(0xFFFF000000000000ULL | (byte << 40));
}

inline bool is_missing(double v) { return (double_bits(v) >> 48) == 0xFFFFu; }

// The letter code of a missing value (0 when the value is not missing).
inline int missing_code(double v) {
  if (!is_missing(v)) return 0;
  auto byte = static_cast<std::int8_t>((double_bits(v) >> 40) & 0xFF);
  return -static_cast<int>(byte);
}

}  // namespace qor

// The header of a market-state block and of a state read back from stored results, and the
// change-flag bits (the engine's market-state buffer in engine/market_state_buffer.h keeps the
// blocks).
#pragma once
#include <cstdint>

#include "records/names.h"

namespace qor {

struct RSKANL;
struct RSKVAR;

// The nine words that start every market-state block.
struct MarketStateHeader {
  std::int64_t check;            // the execution block's check value
  std::int64_t state;            // states completed before this one
  RSKANL* analysis;              // the analysis that produced the state
  std::int16_t analysis_number;  // word 3: two 16-bit values
  std::int16_t second_value;
  std::int32_t unused3;
  std::int64_t item;  // within the analysis
  RSKVAR* factor1;    // the named risk factors, or null
  RSKVAR* factor2;
  std::int32_t simulation2;  // word 7: the second simulation index
  std::int32_t unused7;
  std::int16_t simulation1;  // word 8: the first and third simulation indices
  std::int16_t simulation3;
  std::int32_t unused8;
};
static_assert(sizeof(MarketStateHeader) == 9 * 8);

// The header values of a state read back from stored results: numbers as stored (missing
// allowed) and the names of the two named risk factors.
struct StoredStateHeader {
  double item;
  double state;
  double simulation[3];
  RSKNAME names[2];
};

// Change flags: bit b is the bit of value 128 >> (b mod 8) in byte b div 8.
inline void set_change_bit(unsigned char* set, int bit) {
  set[bit >> 3] = static_cast<unsigned char>(set[bit >> 3] | (0x80u >> (bit & 7)));
}
inline bool change_bit(const unsigned char* set, int bit) {
  return (set[bit >> 3] & (0x80u >> (bit & 7))) != 0;
}

}  // namespace qor

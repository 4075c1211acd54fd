// The market-state buffer: every completed market state is kept as one block, an image of the
// execution block's current-state area (a state header, then the cells of the variables
// carried in market states), together with the risk factor change flags that say which
// variables differ from the base case. Blocks live in memory only and are never written out.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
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
// The current state's change-flag set, or null when the run has none.
unsigned char* current_change_set(RSKCON* con);
// Whether bit b is a bit of the run's change-flag sets.
bool change_bit_in_range(RSKCON* con, int bit);

// Two doubles differ: exactly one missing, or both present and unequal (two missing values
// are equal whatever their letters).
bool state_value_changed(double current, double base);

// The block of state number state (-1: the base case), or null after counting a bad request.
void* rskmkti(RSKCON* con, std::int64_t state);
// Completes the state being built and stores it; reuse nonzero lets the action list of the
// previous state stand. 0, or 1 when a step failed (the state is then not counted).
int rskmktu(RSKCON* con, int reuse);
// Evaluates the market part of the state being built: transformations, arrays, header and
// exchange rates. The compiled program's result.
int rskmktx(RSKCON* con);
// Takes the header of a state read back and evaluates its exchange rates.
void rskmktx1(RSKCON* con);
// Sets the current state's change flags against the base case.
void set_change_flags(RSKCON* con);

// Debugging aids: the headers of count blocks from block first, and the changed variables
// of the current state with the number m.
void print_block(RSKCON* con, std::int64_t first, std::int64_t count);
void print_change_flags(RSKCON* con, int m);

}  // namespace qor

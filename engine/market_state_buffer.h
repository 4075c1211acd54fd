// The market-state buffer: every completed market state is kept as one block, an image of the
// execution block's current-state area (a state header, then the cells of the variables
// carried in market states), together with the risk factor change flags that say which
// variables differ from the base case. Blocks live in memory only and are never written out.
#pragma once
#include <cstdint>

#include "engine/names.h"
#include "records/market_state.h"

namespace qor {

struct RSKCON;
struct RSKANL;
struct RSKVAR;

// The current state's change-flag set, or null when the run has none.
unsigned char* current_change_set(RSKCON* con);
// Whether bit b is a bit of the run's change-flag sets.
bool change_bit_in_range(RSKCON* con, int bit);

// Two doubles differ: exactly one missing, or both present and unequal (two missing values
// are equal whatever their letters).
bool state_value_changed(double current, double base);

// The block of state number state (-1: the base case), or null after counting a bad request.
void* rskmkti(RSKCON* con, std::int64_t state);
// The run's number of the state kept in slot (the second word of its block's header); the
// slot itself when the buffer keeps no such block (prices read back), -1 for the base case.
// Unlike rskmkti it reports nothing.
std::int64_t recorded_state_number(RSKCON* con, std::int64_t slot);
// The run's number of the state whose stored block starts at block (the header's second word,
// which write_header put into the current-state area before the block was kept).
std::int64_t block_state_number(const unsigned char* block);
// Completes the state being built and stores it; reuse nonzero lets the action list of the
// previous state stand. 0, or 1 when a step failed (the state is then not counted).
[[nodiscard]] int rskmktu(RSKCON* con, int reuse);
// Evaluates the market part of the state being built: transformations, arrays, header and
// exchange rates. The compiled program's result.
[[nodiscard]] int rskmktx(RSKCON* con);
// Takes the header of a state read back and evaluates its exchange rates.
void rskmktx1(RSKCON* con);
// Sets the current state's change flags against the base case.
void set_change_flags(RSKCON* con);

// Debugging aids: the headers of count blocks from block first, and the changed variables
// of the current state with the number m.
void print_block(RSKCON* con, std::int64_t first, std::int64_t count);
void print_change_flags(RSKCON* con, int m);

}  // namespace qor

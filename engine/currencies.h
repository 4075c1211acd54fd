// The run context's currency table (every currency the engine knows, by three-letter code)
// and the exchange-rate entries of ordered currency pairs on top of it: defined by an FX spot
// risk factor, or derived on demand from the inverse pair or a chain of defined rates.
#pragma once
#include <cstdint>

#include "engine/names.h"

namespace qor {

struct RSKCON;
struct RSKVAR;

struct RSKCUR {
  RSKCUR* chain;         // next currency of the bucket
  std::uint32_t packed;  // the code packed as hash_name packs it
  char code[3];          // upper case
  unsigned char hidden;  // 1: left out of displays
  char name[32];
  std::int16_t name_length;
  std::int16_t index;    // row and column of the rate matrix
  std::uint16_t in_use;  // a variable uses the currency
};

// States of a rate entry.
enum FxState : unsigned char {
  kFxUnresolved = 0,
  kFxNotFound = 1,
  kFxDefined = 2,   // by a rate variable (the first rate slot)
  kFxDerived = 3,   // from the inverse pair or a chain
  kFxIdentity = 4,  // a currency with itself
};

constexpr int kFxChainMax = 4;

// The rate entry of an ordered pair (first, second): first-currency units per unit of the
// second currency. Its name reads second, "->", first.
struct RSKFX {
  RSKFX* next;      // creation order; the free-list link while free
  RSKFX* run_link;  // the run's list of rates in use
  std::int16_t second;
  std::int16_t first;
  RSKNAME name;
  RSKVAR* rates[kFxChainMax];
  unsigned char inverted[kFxChainMax];
  double* value_cell;
  std::int32_t change_bit;
  std::int32_t block_offset;
  unsigned char state;     // FxState
  unsigned char reported;  // run field: its bad value was reported
  unsigned char visited;   // on the current search path
};

constexpr int kCurrencyBuckets = 1013;
constexpr int kBuiltinCurrencies = 219;

struct CurrencyTable {
  RSKCUR* buckets[kCurrencyBuckets];
  RSKCUR* entries;        // task memory, capacity entries
  std::int32_t capacity;  // entries allocated; also the matrix's row length
  std::int16_t count;
  std::int16_t shown;
  RSKFX* rates_head;  // creation order
  RSKFX* rates_tail;
  std::int16_t rate_count;
  std::int32_t fx_spot_count;  // pairs with a spot variable in use
  RSKFX** matrix;              // capacity x capacity; (first, second) at [second][first]
};

// One row of the built-in currency table.
struct CurrencyRow {
  char code[4];
  char name[27];  // 26 characters, blank padded
  bool shown;
};
extern const CurrencyRow curcodes[kBuiltinCurrencies];

RSKCUR* rskcur(RSKCON* con, const char* code);
void rskcur0(RSKCON* con);
[[nodiscard]] int fill_currency_table(RSKCON* con);
// Releases the table's task memory (at the end of the run context).
void free_currency_table(RSKCON* con);
[[nodiscard]] int rskcurm(RSKCON* con, const char* code, int mode);
void rskcurp(RSKCON* con, int all);

// The matrix cell of the pair (first, second).
RSKFX** fx_cell(RSKCON* con, const RSKCUR* first, const RSKCUR* second);
RSKFX* rskfx(RSKCON* con, const char* first, const char* second);
RSKFX* rskfx2(RSKCON* con, const char* first, const char* second);
[[nodiscard]] int rskfxa(RSKCON* con, RSKCUR* first, RSKCUR* second, RSKFX** entry);
[[nodiscard]] int rskfxv(RSKCON* con, const RSKFX* entry, double* value);
// Resolves the pair (state 4 identity, 3 derived or 1 not found) unless it already has a state.
RSKFX* find_fx(RSKCON* con, RSKCUR* first, RSKCUR* second);
void rskfxp(RSKCON* con);
void rskfxp1(RSKCON* con, const char* first, const char* second);
// Empties the rate list and the matrix: the entries go back to their free list, and every
// variable's FX entry field is cleared first.
void drop_fx_entries(RSKCON* con);

}  // namespace qor
